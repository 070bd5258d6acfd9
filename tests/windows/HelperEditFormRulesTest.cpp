/*
 * Checks the rules behind the helper edit form as plain functions on values, with no window
 * involved. They cover the reason reported for a change, the type caption, lock and prompt
 * placeholder, the helper that an editing target starts from, and what a generated or imported
 * prompt replaces. Most checks run from tables: a row changes or describes a fresh value, and its
 * name or label is printed on failure. The tests share no mutable state, so their order does not
 * matter.
 */
#include "windows/HelperEdit/HelperEditFormRules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillmot;
using namespace Qt::StringLiterals;

namespace {

// Built anew for each call, so a case can alter its copy freely. It has a press hotkey of command,
// shift and g, which the hotkey cases below change one part at a time.
Helper reasonBaseHelper()
{
    return Helper({ .name = u"Fix Grammar"_s,
        .prompt = u"Fix the grammar."_s,
        .pressKey = u"g"_s,
        .pressModifiers = { HotkeyModifier::command, HotkeyModifier::shift },
        .symbolName = u"text.bubble"_s,
        .accent = Helper::Accent::lilac });
}

// The change is applied to a copy of the base helper, and expected is the reason for going from
// the base to that copy.
struct ReasonCase {
    const char *name;
    std::function<void(Helper &)> change;
    const char *expected;
};

} // namespace

// Cases with several differences fix the order: prompt comes before name and hotkey, name before
// the accent, and style, meaning symbol or accent, before output mode. A difference that has no
// reason of its own is reported as "helper".
TEST(HelperEditFormRules, ChangeReasonIsTheFirstDifferenceInOrder)
{
    const ReasonCase cases[] = {
        { "prompt wins over everything",
            [](Helper &h) {
                h.prompt = u"Shorter."_s;
                h.name = u"Other"_s;
                h.pressKey = u"k"_s;
            },
            "prompt" },
        { "name and accent",
            [](Helper &h) {
                h.name = u"Grammar"_s;
                h.accent = Helper::Accent::sage;
            },
            "name" },
        { "symbol", [](Helper &h) { h.symbolName = u"star"_s; }, "style" },
        { "accent and output mode",
            [](Helper &h) {
                h.accent = Helper::Accent::amber;
                h.outputMode = Helper::OutputMode::popupWindow;
            },
            "style" },
        { "source (Transform to Dictate)", [](Helper &h) { h.setDisplayType(Helper::DisplayType::dictate); },
            "source" },
        { "output mode", [](Helper &h) { h.outputMode = Helper::OutputMode::autoPaste; }, "outputMode" },
        { "press key", [](Helper &h) { h.pressKey = u"k"_s; }, "hotkey" },
        { "press key removed", [](Helper &h) { h.pressKey.reset(); }, "hotkey" },
        { "press modifiers", [](Helper &h) { h.pressModifiers = { HotkeyModifier::control }; }, "hotkey" },
        { "same key in hold mode",
            [](Helper &h) {
                // The key is still g, yet moving it from press to hold counts as a hotkey change.
                h.hotkeyMode = Helper::HotkeyMode::hold;
                h.holdKey = u"g"_s;
            },
            "hotkey" },
        { "Transform to Universal", [](Helper &h) { h.setDisplayType(Helper::DisplayType::universal); }, "helper" },
        { "order and visibility",
            [](Helper &h) {
                // Neither field has a reason of its own, so the pair ends in the general one.
                h.order = 7;
                h.showInPanel = false;
            },
            "helper" },
        { "press modifiers moved to the legacy list they stand for",
            [](Helper &h) {
                // With pressModifiers empty, the legacy list supplies command and shift, so the
                // effective hotkey is the same as before. The stored helper still differs, which
                // leaves "helper" and not "hotkey".
                h.modifiers = h.pressModifiers;
                h.pressModifiers.clear();
            },
            "helper" },
    };
    for (const ReasonCase &c : cases) {
        Helper changed = reasonBaseHelper();
        c.change(changed);
        EXPECT_EQ(helperChangeReason(reasonBaseHelper(), changed), QString::fromUtf8(c.expected)) << c.name;
    }

    // Hold mode: the effective key is the hold key, else the legacy key, and leftover press
    // modifiers do not count.
    Helper hold({ .key = u"right_option"_s, .hotkeyMode = Helper::HotkeyMode::hold, .holdKey = u"fn"_s });
    Helper holdChanged = hold;
    // The press modifiers are not part of a hold hotkey, so this is a difference in the stored
    // helper and nothing more.
    holdChanged.pressModifiers = { HotkeyModifier::command };
    EXPECT_EQ(helperChangeReason(hold, holdChanged), u"helper"_s);
    // Without the hold key the legacy key takes over, so the effective key goes from fn to
    // right_option and the reason becomes "hotkey".
    holdChanged.holdKey.reset();
    EXPECT_EQ(helperChangeReason(hold, holdChanged), u"hotkey"_s);
}

TEST(HelperEditFormRules, TypeCardAndPlaceholderFollowTheHelper)
{
    const QString selectedTextPlaceholder
        = u"Write what this helper should do with selected text — rewrite, summarize, translate, change tone, "
          u"extract tasks, and more.\n\nYou can write it manually, import a Prompt Library template, or use Generate."_s;
    const QString voicePlaceholder
        = u"Optional: tell Quillmot how to refine dictated speech, or leave empty for plain dictation.\n\n"
          u"You can write it manually, import a Prompt Library template, or use Generate."_s;
    const QString assistantPlaceholder = u"Optional: shape how Assistant responds, or leave empty for a blank "
                                         u"start.\n\nYou can also import a Prompt Library template or use Generate."_s;
    // The universal flag decides caption and lock ahead of the source: a plain assistant helper is
    // locked, a universal one is not. The placeholder depends on the source alone, so the
    // universal assistant row still expects the assistant text. Screenshot shares caption and
    // placeholder with selected text.
    struct Case {
        Helper::Source source;
        bool universal;
        bool locked;
        QString caption;
        QString placeholder;
    };
    const Case cases[] = {
        { Helper::Source::selectedText, false, false, u"Transform selected text with your prompt"_s,
            selectedTextPlaceholder },
        { Helper::Source::screenshot, false, false, u"Transform selected text with your prompt"_s,
            selectedTextPlaceholder },
        { Helper::Source::voice, false, false, u"Dictate text and refine it with your prompt"_s, voicePlaceholder },
        { Helper::Source::assistant, false, true, u"Quick answers with text or pictures"_s, assistantPlaceholder },
        { Helper::Source::selectedText, true, false, u"Auto-detects selected text or starts dictation"_s,
            selectedTextPlaceholder },
        { Helper::Source::assistant, true, false, u"Auto-detects selected text or starts dictation"_s,
            assistantPlaceholder },
    };
    for (const Case &c : cases) {
        Helper helper({ .name = u"H"_s, .source = c.source, .isUniversal = c.universal });
        const std::string row = toString(c.source).toStdString() + (c.universal ? " universal" : "");
        EXPECT_EQ(helperTypeIsLocked(helper), c.locked) << row;
        EXPECT_EQ(helperTypeCaption(helper), c.caption) << row;
        EXPECT_EQ(helperPromptPlaceholder(c.source), c.placeholder) << row;
    }
    // The Ask settings use the same wording as an assistant helper, so the two must change
    // together.
    EXPECT_EQ(askBaselinePromptPlaceholder(), assistantPlaceholder);
}

// A custom target gives back its own helper unchanged. Ask and capture have no helper, so one is
// built for the form from their settings or from fixed values.
TEST(HelperEditFormRules, WindowActionTargetsStartFromAStandInHelper)
{
    const Helper own({ .name = u"Mine"_s, .prompt = u"Do it."_s });
    EXPECT_EQ(helperEditInitialHelper(HelperEditTarget::custom(own)), own);

    // The Ask settings' fields are plain, so the form may hold untrimmed text; a name saying
    // "universal" still makes no universal helper.
    AskWindowActionSettings ask(u"x"_s, u"globe"_s, Helper::Accent::sage, QString(), RuntimeInputMode::keyboard, true);
    // Set after construction with spaces and a line break around it, to show that the trimming
    // happens when the helper is built.
    ask.name = u"  Universal Ask \n"_s;
    ask.baselinePrompt = u"\n Be brief. "_s;
    const Helper fromAsk = helperEditInitialHelper(HelperEditTarget::ask(ask, std::nullopt));
    EXPECT_FALSE(fromAsk.id.isNull());
    EXPECT_EQ(fromAsk.name, u"Universal Ask"_s);
    EXPECT_EQ(fromAsk.prompt, u"Be brief."_s);
    EXPECT_EQ(fromAsk.source, Helper::Source::assistant);
    EXPECT_EQ(fromAsk.workflow, Helper::Workflow::transform);
    EXPECT_EQ(fromAsk.symbolName, u"globe"_s);
    EXPECT_EQ(fromAsk.accent, Helper::Accent::sage);
    EXPECT_FALSE(fromAsk.isUniversal);
    EXPECT_FALSE(fromAsk.hasHotkey());
    EXPECT_FALSE(fromAsk.askLastInputMode.has_value());
    EXPECT_FALSE(fromAsk.askLastCompactView.has_value());
    // The file name comes from the trimmed name, in lower case with a hyphen for the space.
    EXPECT_EQ(fromAsk.storageFileName, u"universal-ask.md"_s);

    const Helper fromCapture = helperEditInitialHelper(HelperEditTarget::capture({ true, RuntimeInputMode::keyboard }));
    EXPECT_EQ(fromCapture.name, u"Screenshot"_s);
    // The name says Screenshot, but the source is selected text.
    EXPECT_EQ(fromCapture.source, Helper::Source::selectedText);
    EXPECT_TRUE(fromCapture.prompt.isEmpty());
    EXPECT_EQ(fromCapture.symbolName, u"sparkles"_s);
    EXPECT_EQ(fromCapture.accent, Helper::Accent::blue);
    EXPECT_FALSE(fromCapture.isUniversal);
    EXPECT_EQ(fromCapture.storageFileName, u"screenshot.md"_s);
}

namespace {

// Leaving out symbol and accent gives a template without a look of its own, so the title is what
// the look has to be inferred from. The body differs from the option's text on purpose of the
// cases below, which expect the latter.
PromptTemplate promptTemplate(const QString &title, std::optional<QString> symbol = std::nullopt,
    std::optional<Helper::Accent> accent = std::nullopt)
{
    return PromptTemplate { u"work::x::1"_s, u"Work"_s, title, {}, std::move(symbol), accent, u"Template body."_s };
}

// A common shape for Helper and the Ask settings, so one expected value serves both. The defaulted
// comparison covers all four fields.
struct Identity {
    QString prompt;
    QString name;
    QString symbolName;
    Helper::Accent accent;
    friend bool operator==(const Identity &, const Identity &) = default;
};

// The prompt is passed separately because its field is called prompt in one type and
// baselinePrompt in the other; the remaining three names agree.
template <typename Value> Identity identityOf(const Value &value, const QString &prompt)
{
    return { prompt, value.name, value.symbolName, value.accent };
}

// Holds the same input twice, once bound for a helper and once for the Ask settings.
struct ApplyCase {
    const char *name;
    std::function<void(Helper &)> toHelper;
    std::function<void(AskWindowActionSettings &)> toAsk;
    Identity expected;
};

// The two overloads differ in the type of their second parameter, which lets applyCase() use one
// name for generated and imported input.
template <typename Value> void applyPrompt(Value &value, const GeneratedPromptResult &result)
{
    applyGeneratedPrompt(value, result);
}
template <typename Value> void applyPrompt(Value &value, const HelperPromptImportOption &option)
{
    applyImportedPrompt(value, option);
}

// The lambdas capture input by copy. The argument is a temporary that is gone once the table has
// been built, while the lambdas run later in the loop.
template <typename Input> ApplyCase applyCase(const char *name, const Input &input, Identity expected)
{
    return { name, [input](Helper &h) { applyPrompt(h, input); },
        [input](AskWindowActionSettings &s) { applyPrompt(s, input); }, std::move(expected) };
}

} // namespace

// Without a suggestion or template, name, symbol and accent stay as they were. With a template,
// the name is its title ("Notes", not the option's "T") and the prompt is the option's text
// ("Picked", not the template body). A missing look is inferred from the title: "Translate to
// French" gives globe and sage, while "Meeting Notes" falls back to sparkles and blue.
TEST(HelperEditFormRules, GenerateAndImportReplaceThePromptAndOfferedIdentity)
{
    const GeneratedHelperSuggestion suggestion { u"Translate Text"_s, u"globe"_s, Helper::Accent::sage };
    const ApplyCase cases[] = {
        applyCase("generated, no suggestion", GeneratedPromptResult { u"New prompt"_s, std::nullopt },
            { u"New prompt"_s, u"Mine"_s, u"star"_s, Helper::Accent::amber }),
        applyCase("generated with a suggestion", GeneratedPromptResult { u"New prompt"_s, suggestion },
            { u"New prompt"_s, u"Translate Text"_s, u"globe"_s, Helper::Accent::sage }),
        applyCase("imported, no template", HelperPromptImportOption { u"id"_s, u"Title"_s, u"Picked"_s, std::nullopt },
            { u"Picked"_s, u"Mine"_s, u"star"_s, Helper::Accent::amber }),
        applyCase("template with its own look",
            HelperPromptImportOption {
                u"id"_s, u"T"_s, u"Picked"_s, promptTemplate(u"Notes"_s, u"doc.text"_s, Helper::Accent::stone) },
            { u"Picked"_s, u"Notes"_s, u"doc.text"_s, Helper::Accent::stone }),
        applyCase("template with an inferred look",
            HelperPromptImportOption { u"id"_s, u"T"_s, u"Picked"_s, promptTemplate(u"Translate to French"_s) },
            { u"Picked"_s, u"Translate to French"_s, u"globe"_s, Helper::Accent::sage }),
        applyCase("template whose accent cannot be inferred",
            HelperPromptImportOption { u"id"_s, u"T"_s, u"Picked"_s, promptTemplate(u"Meeting Notes"_s) },
            { u"Picked"_s, u"Meeting Notes"_s, u"sparkles"_s, Helper::Accent::blue }),
    };
    for (const ApplyCase &c : cases) {
        Helper helper(
            { .name = u"Mine"_s, .prompt = u"Old"_s, .symbolName = u"star"_s, .accent = Helper::Accent::amber });
        const Helper before = helper;
        c.toHelper(helper);
        EXPECT_EQ(identityOf(helper, helper.prompt), c.expected) << c.name;
        // Puts back the four fields that may change and then compares whole helpers, so a change
        // to any other compared field shows up without being listed here.
        helper.prompt = before.prompt;
        helper.name = before.name;
        helper.symbolName = before.symbolName;
        helper.accent = before.accent;
        EXPECT_EQ(helper, before) << c.name << ": only the prompt and the identity change";

        // Starts from the same four values as the helper above, so the same expected identity must
        // come out.
        AskWindowActionSettings ask(u"Mine"_s, u"star"_s, Helper::Accent::amber, u"Old"_s);
        c.toAsk(ask);
        EXPECT_EQ(identityOf(ask, ask.baselinePrompt), c.expected) << c.name << " (Ask)";
    }
}
