/*
 * Checks how the retry of an interrupted run is routed, and how the prompt of an Ask is put
 * together. Each case hands route a stored entry, the current helpers, the name of the built-in
 * Ask action and the baseline prompt, and expects one of three routes or none: replay the stored
 * prompt, ask a certain helper, or ask the default action. The order of the tests inside route
 * matters, so several cases satisfy two conditions at once and pin down which one wins. The stored
 * prompt is the evidence for what was asked, which is why the composition rule of askPrompt is
 * tested too.
 */
#include "workflows/InterruptedRetryRoutePolicy.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::InterruptedRetryRoutePolicy;

namespace {

// Fixed for the whole run, so that an expected AskHelper can name the very helper it should find.
const QUuid firstID = QUuid::createUuid();
const QUuid secondID = QUuid::createUuid();

// Sets just the fields these cases vary. Kind and pipeline state are left at their defaults, so no
// expected route here depends on them.
RunHistoryEntry entry(const QString &input, const std::optional<QString> &instruction, const QString &helperName,
    const QString &prompt, const std::optional<QString> &image = std::nullopt)
{
    RunHistoryEntry result;
    result.id = QUuid::createUuid();
    result.inputText = input;
    result.userPromptText = instruction;
    result.helperName = helperName;
    result.prompt = prompt;
    result.sourceImageFilePath = image;
    return result;
}

} // namespace

TEST(InterruptedRetryRoutePolicyTest, Routes)
{
    // Both helpers have the same name, so the name alone can't choose between them. The first
    // prompt has white space around it, yet a stored "Explain simply." followed by a blank line
    // and "why?" must still match it: the helper's prompt is trimmed before it is compared.
    const QList<InterruptedRetryRouteHelperDescriptor> helpers = {
        { firstID, QStringLiteral("Explain"), QStringLiteral("  Explain simply.\n") },
        { secondID, QStringLiteral("Explain"), QStringLiteral("Explain in depth.") },
    };
    const QString askName = QStringLiteral("Ask AI");
    struct Case {
        const char *why;
        RunHistoryEntry entry;
        // The baseline as it is now, not as it was when the run was made. Cases that pass {} have
        // none, so the prompt expected for a default Ask is then the instruction alone.
        QString baseline;
        std::optional<Route> route;
    };
    const Case cases[] = {
        { "blank input cannot be retried",
            entry(QStringLiteral(" \n\t"), QStringLiteral("why?"), askName, QStringLiteral("why?")), {}, std::nullopt },
        { "a transform run (no instruction) replays with the trimmed input",
            entry(QStringLiteral("  text \n"), std::nullopt, QStringLiteral("Rewrite"), QStringLiteral(" Rewrite. ")),
            {}, ReplayPrompt { QStringLiteral("text"), QStringLiteral(" Rewrite. "), QStringLiteral("Rewrite") } },
        { "a blank instruction counts as none",
            entry(QStringLiteral("text"), QStringLiteral("  "), askName, QStringLiteral("p")), {},
            ReplayPrompt { QStringLiteral("text"), QStringLiteral("p"), askName } },
        { "an Ask on an image is replayed even when a helper matches",
            entry(QStringLiteral("text"), QStringLiteral("why?"), QStringLiteral("Explain"),
                QStringLiteral("Explain simply.\n\nwhy?"), QStringLiteral("/shot.png")),
            {},
            ReplayPrompt {
                QStringLiteral("text"), QStringLiteral("Explain simply.\n\nwhy?"), QStringLiteral("Explain") } },
        { "a blank image path does not count",
            entry(QStringLiteral("text"), QStringLiteral(" why? "), QStringLiteral("Explain"),
                QStringLiteral("Explain simply.\n\nwhy?"), QStringLiteral("  ")),
            {}, AskHelper { firstID, QStringLiteral("why?") } },
        { "of two helpers of one name, the one whose composed prompt matches wins",
            entry(QStringLiteral("text"), QStringLiteral("why?"), QStringLiteral("Explain"),
                QStringLiteral("Explain in depth.\n\nwhy?")),
            {}, AskHelper { secondID, QStringLiteral("why?") } },
        { "an edited helper prompt falls through to replay",
            entry(QStringLiteral("text"), QStringLiteral("why?"), QStringLiteral("Explain"),
                QStringLiteral("Old prompt.\n\nwhy?")),
            {},
            ReplayPrompt { QStringLiteral("text"), QStringLiteral("Old prompt.\n\nwhy?"), QStringLiteral("Explain") } },
        { "the built-in Ask action's name gives askDefault whatever the prompt",
            entry(QStringLiteral("text"), QStringLiteral("why?"), askName, QStringLiteral("something else")),
            QStringLiteral("Be brief."), AskDefault { QStringLiteral("why?") } },
        { "a prompt composed from the current baseline gives askDefault under another name",
            entry(QStringLiteral("text"), QStringLiteral("why?"), QStringLiteral("Renamed"),
                QStringLiteral("Be brief.\n\nwhy?")),
            QStringLiteral(" Be brief. "), AskDefault { QStringLiteral("why?") } },
        { "with a blank baseline the prompt is the trimmed instruction",
            entry(QStringLiteral("text"), QStringLiteral(" why? "), QStringLiteral("Renamed"), QStringLiteral("why?")),
            QStringLiteral("  "), AskDefault { QStringLiteral("why?") } },
        { "the stored prompt is compared with its own white space",
            entry(QStringLiteral("text"), QStringLiteral("why?"), QStringLiteral("Renamed"), QStringLiteral("why? ")),
            {}, ReplayPrompt { QStringLiteral("text"), QStringLiteral("why? "), QStringLiteral("Renamed") } },
        { "names are compared case-sensitively",
            entry(QStringLiteral("text"), QStringLiteral("why?"), QStringLiteral("ask ai"), QStringLiteral("x")), {},
            ReplayPrompt { QStringLiteral("text"), QStringLiteral("x"), QStringLiteral("ask ai") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Compares the optional as a whole, so both the kind of route and the texts it carries
        // must agree.
        EXPECT_EQ(route(c.entry, helpers, askName, c.baseline), c.route);
    }

    // Canonically equivalent names match: one with a precomposed "é", one with a combining accent.
    const RunHistoryEntry accented
        = entry(QStringLiteral("text"), QStringLiteral("why?"), QStringLiteral("Caf\u00e9"), QStringLiteral("x"));
    // The stored prompt is "x", which matches neither a helper nor the bare instruction, so only
    // the name can lead to askDefault here.
    EXPECT_EQ(route(accented, helpers, QStringLiteral("Cafe\u0301"), {}), Route(AskDefault { QStringLiteral("why?") }));
}

TEST(InterruptedRetryRoutePolicyTest, AskPrompt)
{
    // The baseline is trimmed and a blank line joins it to the instruction, whose own spaces stay.
    // The trimmed instructions expected in the routes above are therefore not the work of
    // askPrompt.
    EXPECT_EQ(
        askPrompt(QStringLiteral(" why? "), QStringLiteral("\n Be brief. \n")), QStringLiteral("Be brief.\n\n why? "));
    // A blank baseline adds no separator either; otherwise the prompt would begin with an empty
    // line.
    EXPECT_EQ(askPrompt(QStringLiteral(" why? "), QStringLiteral(" \n")), QStringLiteral(" why? "));
}
