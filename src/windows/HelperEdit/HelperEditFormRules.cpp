/*
 * Holds the edit form's decisions as free functions that keep no state: each answer follows from
 * its arguments alone. The save machine takes its starting helper from here, and asks here why a
 * helper changed before it schedules a save. The reason is more than log text, because the machine
 * treats a refused "hotkey" save differently from the rest. Generated and imported prompts are
 * written straight into the value passed in, through shared templates that serve both helpers and
 * Ask settings.
 */
#include "HelperEditFormRules.h"

#include "model/HelperCreationAppearance.h"

using namespace Qt::StringLiterals;

namespace quillmot {

namespace {

// In hold mode a shortcut has no modifiers at all, whatever the press fields still hold.
QList<HotkeyModifier> editReasonModifiers(const Helper &helper)
{
    if (helper.hotkeyMode == Helper::HotkeyMode::hold)
        return {};
    return helper.effectivePressModifiers();
}

// The helper standing in for a window action: never shown as a helper, never saved.
Helper windowActionStandInHelper(
    const QString &name, Helper::Source source, const QString &prompt, const QString &symbolName, Helper::Accent accent)
{
    // No shortcut is given here, and designated initializers must stay in the order in which the
    // fields are declared.
    return Helper({
        .name = name,
        .source = source,
        .prompt = prompt,
        .kind = Helper::Kind::custom,
        .hotkeyMode = Helper::HotkeyMode::press,
        .order = 0,
        .symbolName = symbolName,
        .accent = accent,
        .outputMode = Helper::OutputMode::automatic,
        .isUniversal = false,
    });
}

// A template because helpers and Ask settings share these three field names. The prompt is left to
// the callers, since its field is `prompt` in one and `baselinePrompt` in the other.
template <typename Target> void applyTemplateIdentity(Target &target, const PromptTemplate &promptTemplate)
{
    target.name = promptTemplate.title;
    target.symbolName = HelperCreationAppearance::symbolName(promptTemplate);
    target.accent = HelperCreationAppearance::explicitOrInferredAccent(promptTemplate).value_or(Helper::Accent::blue);
}

template <typename Target> void applySuggestedIdentity(Target &target, const GeneratedHelperSuggestion &suggestion)
{
    target.name = suggestion.name;
    target.symbolName = suggestion.symbolName;
    target.accent = suggestion.accent;
}

} // namespace

// The order of the tests matters when several fields differ. An edit of both prompt and shortcut
// gives "prompt", so if its save is refused the save machine keeps the edit instead of restoring
// the stored helper.
QString helperChangeReason(const Helper &from, const Helper &to)
{
    if (from.prompt != to.prompt)
        return u"prompt"_s;
    if (from.name != to.name)
        return u"name"_s;
    if (from.symbolName != to.symbolName || from.accent != to.accent)
        return u"style"_s;
    if (from.source != to.source)
        return u"source"_s;
    if (from.outputMode != to.outputMode)
        return u"outputMode"_s;
    if (from.effectiveKey() != to.effectiveKey())
        return u"hotkey"_s;
    // Two helpers in hold mode with equal keys that differ only in leftover press modifiers
    // compare as equal here and give "helper".
    if (from.hotkeyMode == to.hotkeyMode && editReasonModifiers(from) == editReasonModifiers(to)
        && from.holdKey == to.holdKey)
        return u"helper"_s;
    // Reached with equal effective keys, for example when only the mode went from press to hold.
    // The text must match `hotkeyReason` in the save machine, which compares against it.
    return u"hotkey"_s;
}

QString helperPromptPlaceholder(Helper::Source source)
{
    // There is no default label, so a compiler can warn when a new source is not handled; the two
    // that break share the text below.
    switch (source) {
    case Helper::Source::voice:
        return u"Optional: tell Quillmot how to refine dictated speech, or leave empty for plain dictation.\n\n"
               u"You can write it manually, import a Prompt Library template, or use Generate."_s;
    case Helper::Source::assistant:
        return askBaselinePromptPlaceholder();
    case Helper::Source::selectedText:
    case Helper::Source::screenshot:
        break;
    }
    return u"Write what this helper should do with selected text — rewrite, summarize, translate, change tone, "
           u"extract tasks, and more.\n\n"
           u"You can write it manually, import a Prompt Library template, or use Generate."_s;
}

QString askBaselinePromptPlaceholder()
{
    return u"Optional: shape how Assistant responds, or leave empty for a blank start.\n\n"
           u"You can also import a Prompt Library template or use Generate."_s;
}

bool helperTypeIsLocked(const Helper &helper)
{
    return !helper.isUniversal && helper.source == Helper::Source::assistant;
}

QString helperTypeCaption(const Helper &helper)
{
    // Tested before the source, because a universal helper has a source too and would otherwise
    // get that source's caption.
    if (helper.isUniversal)
        return u"Auto-detects selected text or starts dictation"_s;
    switch (helper.source) {
    case Helper::Source::voice:
        return u"Dictate text and refine it with your prompt"_s;
    case Helper::Source::assistant:
        return u"Quick answers with text or pictures"_s;
    case Helper::Source::selectedText:
    case Helper::Source::screenshot:
        break;
    }
    return u"Transform selected text with your prompt"_s;
}

QString promptClashNoticeTitle()
{
    return u"Another program changed the same lines of this prompt"_s;
}

QString promptClashNoticeDetail(const KeptPromptVersion &kept)
{
    // `failure` is read only when there is no path.
    if (kept.path)
        return u"Your text was kept there. The other program's version of the prompt is saved in '%1'."_s.arg(
            *kept.path);
    return u"Your text was kept there. The other program's version of the prompt could not be saved beside the "
           "helper, so it is lost: %1"_s.arg(kept.failure);
}

Helper helperEditInitialHelper(const HelperEditTarget &target)
{
    if (const auto *custom = std::get_if<HelperEditTarget::Custom>(&target.value))
        return custom->helper;
    if (const auto *ask = std::get_if<HelperEditTarget::Ask>(&target.value)) {
        const AskWindowActionSettings &settings = ask->settings;
        return windowActionStandInHelper(
            settings.name, Helper::Source::assistant, settings.baselinePrompt, settings.symbolName, settings.accent);
    }
    return windowActionStandInHelper(
        u"Screenshot"_s, Helper::Source::selectedText, QString(), u"sparkles"_s, Helper::Accent::blue);
}

// The old prompt is replaced whole, even by an empty one. Without a suggestion the name, symbol
// and accent stay as they were.
void applyGeneratedPrompt(Helper &helper, const GeneratedPromptResult &result)
{
    helper.prompt = result.prompt;
    if (result.suggestion)
        applySuggestedIdentity(helper, *result.suggestion);
}

void applyImportedPrompt(Helper &helper, const HelperPromptImportOption &option)
{
    helper.prompt = option.prompt;
    if (option.promptTemplate)
        applyTemplateIdentity(helper, *option.promptTemplate);
}

void applyGeneratedPrompt(AskWindowActionSettings &settings, const GeneratedPromptResult &result)
{
    settings.baselinePrompt = result.prompt;
    if (result.suggestion)
        applySuggestedIdentity(settings, *result.suggestion);
}

// Only the passed settings change here; the debounced save starts once they reach
// `askSettingsChanged`.
void applyImportedPrompt(AskWindowActionSettings &settings, const HelperPromptImportOption &option)
{
    settings.baselinePrompt = option.prompt;
    if (option.promptTemplate)
        applyTemplateIdentity(settings, *option.promptTemplate);
}

} // namespace quillmot
