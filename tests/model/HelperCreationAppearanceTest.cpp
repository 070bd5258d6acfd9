// The rules that propose a new helper's name, symbol and accent: the order of the keyword rows
// decides, text is matched lower-cased, names get a number until they are free, and the random
// accent never repeats the last one.
#include "model/HelperCreationAppearance.h"

#include <gtest/gtest.h>

using namespace quillmot;
namespace Appearance = quillmot::HelperCreationAppearance;
using Accent = Helper::Accent;

namespace {

// One prompt with the suggestion it should give. When name is null, symbol and accent are not
// looked at.
struct PromptCase {
    const char *prompt;
    const char *name; // nullptr: no suggestion
    const char *symbol;
    Accent accent;
};

TEST(HelperCreationAppearanceTest, APromptsWordsPickTheFirstMatchingRow)
{
    // Several prompts hold words of more than one row, and the row that stands first wins:
    // "summarize code" gives the code identity and not the summary one. Moving a keyword row can
    // therefore change these results.
    const PromptCase cases[] = {
        { "translate this email", "Translate Text", "globe", Accent::sage }, // before "email"
        { "Reply in chat", "Chat Reply", "bubble.left.and.bubble.right", Accent::lilac }, // before "reply"
        { "summarize code", "Code Assistant", "chevron.left.slash.chevron.right", Accent::stone },
        { "  Fix the GRAMMAR of this\n", "Correct Grammar", "text.bubble", Accent::lilac },
        { "Write a LinkedIn post", "Social Post", "paperplane", Accent::lilac },
        { "Give me a translation", "Translate Text", "globe", Accent::sage },
        { "Please clarify", "Rewrite & Clarify", "square.and.pencil", Accent::blue },
        { "a brief version", "Summarize Content", "text.alignleft", Accent::stone },
        { "clean up my dictation", "Voice Helper", "waveform", Accent::amber },
        { "answer politely", nullptr, nullptr, Accent::blue },
        { "", nullptr, nullptr, Accent::blue },
        { " \n\t ", nullptr, nullptr, Accent::blue },
    };
    for (const PromptCase &row : cases) {
        const auto suggestion = Appearance::suggestFromPromptText(QString::fromUtf8(row.prompt));
        // Ends the row here, because there is no suggestion to read in the comparison below.
        if (!row.name) {
            EXPECT_FALSE(suggestion) << row.prompt;
            continue;
        }
        // ASSERT and not EXPECT, since the next statement dereferences the suggestion.
        ASSERT_TRUE(suggestion) << row.prompt;
        EXPECT_EQ(*suggestion,
            (GeneratedHelperSuggestion { QString::fromUtf8(row.name), QString::fromLatin1(row.symbol), row.accent }))
            << row.prompt;
    }
}

TEST(HelperCreationAppearanceTest, EveryIntentButOtherHasAnIdentityAndIntentsAreMatchedExactly)
{
    using Intent = GeneratedHelperSuggestion::Intent;
    const auto translation = GeneratedHelperSuggestion::suggest(Intent::translation);
    ASSERT_TRUE(translation);
    EXPECT_EQ(*translation, (GeneratedHelperSuggestion { QStringLiteral("Translate Text"), "globe", Accent::sage }));
    EXPECT_EQ(GeneratedHelperSuggestion::suggest(Intent::qa)->symbolName, QStringLiteral("questionmark.circle"));
    // Other is the one intent without an identity, so callers must be ready for an empty result.
    EXPECT_FALSE(GeneratedHelperSuggestion::suggest(Intent::other));

    // The text form is in snake case and must match to the letter: neither "QA" nor the
    // enumerator's own spelling "customerReply" is accepted.
    EXPECT_EQ(fromString<Intent>(QStringLiteral("customer_reply")), Intent::customerReply);
    EXPECT_EQ(fromString<Intent>(QStringLiteral("qa")), Intent::qa);
    EXPECT_FALSE(fromString<Intent>(QStringLiteral("QA")));
    EXPECT_FALSE(fromString<Intent>(QStringLiteral("customerReply")));
}

// Stands for a prompt-library template: only the fields the rules read.
struct AppearanceTemplate {
    QString title;
    QString categoryTitle;
    QStringList tags;
    // Empty means that the template has no style of its own, and the symbol is then found from its
    // words. The same holds for the accent.
    std::optional<QString> symbolName;
    std::optional<Accent> accent;
};

TEST(HelperCreationAppearanceTest, ATemplateKeepsItsOwnStyleElseItsWordsDecide)
{
    struct Row {
        AppearanceTemplate promptTemplate;
        const char *symbol;
        // No value means that neither the template nor its words give an accent.
        std::optional<Accent> accent;
    };
    // Title, category and tags are all searched: "Notes" in "Misc" gets the waveform only through
    // its tag "Voice". When nothing matches, the symbol falls back to "sparkles" but the accent
    // stays empty, so the caller has to choose one.
    const Row rows[] = {
        { { "Polite reply", "Email", {}, {}, {} }, "envelope", Accent::blue },
        { { "Polite reply", "Email", {}, QStringLiteral("star"), Accent::sage }, "star", Accent::sage },
        { { "Social teaser", "Marketing", {}, {}, {} }, "paperplane", Accent::lilac },
        { { "Notes", "Misc", { QStringLiteral("Voice") }, {}, {} }, "waveform", Accent::amber },
        // The category counts: "Code" is only there.
        { { "Explain this", "Code", {}, {}, {} }, "chevron.left.slash.chevron.right", Accent::stone },
        { { "Make it shorter", "Writing", {}, {}, {} }, "text.alignleft", Accent::stone },
        { { "Plain", "Misc", {}, {}, {} }, "sparkles", std::nullopt },
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Appearance::symbolName(row.promptTemplate), QString::fromLatin1(row.symbol))
            << row.promptTemplate.title.toStdString();
        EXPECT_EQ(Appearance::explicitOrInferredAccent(row.promptTemplate), row.accent)
            << row.promptTemplate.title.toStdString();
    }
}

TEST(HelperCreationAppearanceTest, UniqueNameCountsUpFromTwoAndComparesExactly)
{
    EXPECT_EQ(Appearance::uniqueName(QString(), {}), QStringLiteral("Custom Helper"));
    // A name of blanks counts as no name, so the default is used and then numbered like any other
    // name that is taken.
    EXPECT_EQ(Appearance::uniqueName(QStringLiteral("  "), { QStringLiteral("Custom Helper") }),
        QStringLiteral("Custom Helper 2"));
    // The name is trimmed before it is compared. "Translate Text" and "Translate Text 2" are both
    // taken, so the count goes on to 3.
    EXPECT_EQ(Appearance::uniqueName(QStringLiteral(" Translate Text\n"),
                  { QStringLiteral("Translate Text"), QStringLiteral("Translate Text 2") }),
        QStringLiteral("Translate Text 3"));
    // Names that differ only in letter case are different names, so no number is added.
    EXPECT_EQ(Appearance::uniqueName(QStringLiteral("Translate Text"), { QStringLiteral("translate text") }),
        QStringLiteral("Translate Text"));
}

TEST(HelperCreationAppearanceTest, FirstMeaningfulLineSkipsBlankLinesAndCutsAt32Characters)
{
    // The line is trimmed first and cut afterwards. The 32nd character is the space after
    // "paragraph", and it stays because the result is not trimmed again.
    EXPECT_EQ(Appearance::firstMeaningfulLine(
                  QStringLiteral("\r\n  \n   Rewrite the following paragraph so it reads well  \nx")),
        QStringLiteral("Rewrite the following paragraph "));
    // The Unicode line and paragraph separators end a line just as a line feed does.
    EXPECT_EQ(
        Appearance::firstMeaningfulLine(QStringLiteral("\u2028 Short one \u2029next")), QStringLiteral("Short one"));
    // 31 plain letters and a letter written with a combining accent: the accent stays with its letter.
    const QString accented = QString(31, QLatin1Char('a')) + QStringLiteral("e\u0301zzz");
    // The result has 33 UTF-16 units but 32 characters as a reader sees them. A cut by units would
    // drop the accent and leave a bare "e".
    EXPECT_EQ(Appearance::firstMeaningfulLine(accented), QString(31, QLatin1Char('a')) + QStringLiteral("e\u0301"));
    EXPECT_FALSE(Appearance::firstMeaningfulLine(QStringLiteral(" \n\t\r\n")));
    EXPECT_FALSE(Appearance::firstMeaningfulLine(QString()));

    EXPECT_EQ(Appearance::nonEmptyTrimmed(QStringLiteral("  x \n")), QStringLiteral("x"));
    EXPECT_FALSE(Appearance::nonEmptyTrimmed(QStringLiteral(" \n")));
    // A missing value is accepted and gives a missing result, the same as blank text.
    EXPECT_FALSE(Appearance::nonEmptyTrimmed(std::nullopt));
}

TEST(HelperCreationAppearanceTest, NextRandomAccentNeverRepeatsAndReachesEveryOtherAccent)
{
    // The call both reads and updates this value, which is how one draw knows what the draw before
    // it gave.
    std::optional<Accent> last = Accent::blue;
    QSet<int> seen;
    // The draws are random, so many are needed for each accent to have its chance to turn up.
    for (int draw = 0; draw < 400; ++draw) {
        // Copied before the call, which overwrites last with the new accent.
        const Accent previous = *last;
        const Accent next = Appearance::nextRandomAccent(last);
        ASSERT_NE(next, previous);
        ASSERT_EQ(last, next);
        seen << int(next);
    }
    // Blue is only barred from the first draw and can come back later, so the 5 includes it.
    EXPECT_EQ(seen.size(), 5);

    // With no earlier accent nothing is ruled out, and the accent drawn is stored for the next
    // call.
    std::optional<Accent> none;
    Appearance::nextRandomAccent(none);
    EXPECT_TRUE(none);
}

} // namespace
