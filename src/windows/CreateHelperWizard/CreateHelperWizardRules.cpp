/*
 * Answers the create-helper wizard's questions about its steps and its draft helper, through free
 * functions that keep no state of their own. Two of them rewrite a draft in place, one for a
 * chosen type and one for a library prompt; the rest only read what they are given. Blank text is
 * judged the same way throughout, by trimming first, so spaces alone never count as a name, a
 * prompt or a shortcut key. When the wizard is done, the draft is copied field by field into the
 * value the helper is created from.
 */
#include "CreateHelperWizardRules.h"

#include "model/HelperCreationAppearance.h"

namespace quillmot {

QString createHelperWizardTrimmed(const QString &text)
{
    return text.trimmed();
}

Helper createHelperWizardInitialHelper()
{
    Helper::Fields fields;
    // Name, symbol and accent match the transform case of createHelperWizardSelectType, so picking
    // that type on a fresh draft changes none of the three. Keep both places in step.
    fields.name = QStringLiteral("Text Helper");
    fields.source = Helper::Source::selectedText;
    fields.symbolName = QStringLiteral("text.alignleft");
    fields.accent = Helper::Accent::blue;
    fields.outputMode = Helper::OutputMode::automatic;
    fields.isUniversal = false;
    return Helper(fields);
}

// No step lies before the type step, and while a helper is being created the step stays where it
// is.
bool createHelperWizardCanGoBack(CreateHelperWizardStep step, bool isCreating)
{
    return step != CreateHelperWizardStep::type && !isCreating;
}

namespace {

// A prompt of only spaces and line breaks counts as none: " \n " trims to nothing, so a
// selected-text draft is held back while a voice draft still passes.
bool createHelperWizardPromptSatisfied(const Helper &draft, const QString &prompt)
{
    return draft.source == Helper::Source::assistant || draft.source == Helper::Source::voice
        || !createHelperWizardTrimmed(prompt).isEmpty();
}

} // namespace

bool createHelperWizardCanGoNext(
    CreateHelperWizardStep step, bool isCreating, const Helper &draft, const QString &prompt)
{
    if (isCreating)
        return false;
    switch (step) {
    case CreateHelperWizardStep::type:
        return true;
    case CreateHelperWizardStep::prompt:
        return createHelperWizardPromptSatisfied(draft, prompt);
    // The prompt is tested again here, so the answer does not rest on the prompt step having been
    // passed, for example when the wizard opens directly on this step.
    case CreateHelperWizardStep::setup:
        return !createHelperWizardTrimmed(draft.name).isEmpty() && createHelperWizardPromptSatisfied(draft, prompt);
    }
    // Reached only for a value outside the three steps, which then allows nothing.
    return false;
}

void createHelperWizardSelectType(Helper &draft, Helper::DisplayType type, bool startedFromTemplate)
{
    draft.setDisplayType(type);
    if (startedFromTemplate)
        return;
    // Replaces whatever the draft holds, including a name typed earlier.
    switch (type) {
    case Helper::DisplayType::transform:
        draft.name = QStringLiteral("Text Helper");
        draft.symbolName = QStringLiteral("text.alignleft");
        draft.accent = Helper::Accent::blue;
        break;
    case Helper::DisplayType::dictate:
        draft.name = QStringLiteral("Voice Helper");
        draft.symbolName = QStringLiteral("waveform");
        draft.accent = Helper::Accent::amber;
        break;
    case Helper::DisplayType::universal:
        draft.name = QStringLiteral("Universal Helper");
        draft.symbolName = QStringLiteral("wand.and.stars");
        draft.accent = Helper::Accent::sage;
        break;
    case Helper::DisplayType::assistant:
        draft.name = QStringLiteral("Assistant Helper");
        draft.symbolName = QStringLiteral("sparkles");
        draft.accent = Helper::Accent::lilac;
        break;
    }
}

Helper::Source createHelperWizardSuggestedSource(const PromptTemplate &promptTemplate)
{
    // Title and tags become one lower-case text, so the search ignores case and finds word stems:
    // the title "Clean Dictation" with the tag "Email" gives "clean dictation email", which
    // contains "dictat" and suggests voice.
    const QString words = (QStringList { promptTemplate.title } + promptTemplate.tags).join(QLatin1Char(' ')).toLower();
    for (const char *word : { "voice", "dictat", "speech" }) {
        if (words.contains(QLatin1String(word)))
            return Helper::Source::voice;
    }
    return Helper::Source::selectedText;
}

void createHelperWizardApplyTemplate(Helper &draft, const PromptTemplate &promptTemplate)
{
    draft.name = promptTemplate.title;
    draft.symbolName = HelperCreationAppearance::symbolName(promptTemplate);
    draft.accent = HelperCreationAppearance::explicitOrInferredAccent(promptTemplate).value_or(Helper::Accent::blue);
    if (draft.source == Helper::Source::assistant)
        return;
    draft.source = createHelperWizardSuggestedSource(promptTemplate);
    // Must follow the line above, because the workflow is derived from the source just set.
    draft.workflow = draft.source == Helper::Source::voice ? Helper::Workflow::dictate : Helper::Workflow::transform;
}

Helper::DisplayType createHelperWizardSelectedCard(const Helper &draft)
{
    // Tested before the source, since a universal draft has a source too: with selectedText it
    // would otherwise show as transform.
    if (draft.isUniversal)
        return Helper::DisplayType::universal;
    switch (draft.source) {
    case Helper::Source::voice:
        return Helper::DisplayType::dictate;
    case Helper::Source::assistant:
        return Helper::DisplayType::assistant;
    case Helper::Source::selectedText:
    // A screenshot helper has no case of its own among the cards and shows as transform.
    case Helper::Source::screenshot:
        break;
    }
    return Helper::DisplayType::transform;
}

// The sources told here that the prompt is optional are the ones createHelperWizardPromptSatisfied
// lets through without one. Change both together.
QString createHelperWizardPromptPlaceholder(Helper::Source source)
{
    switch (source) {
    case Helper::Source::assistant:
        return QStringLiteral("Optional: shape how Assistant responds, or leave empty for a blank start.\n\n"
                              "You can also import a Prompt Library template or enable Improve with AI.");
    case Helper::Source::voice:
        return QStringLiteral(
            "Optional: tell Quillmot how to refine dictated speech, or leave empty for plain dictation.\n\n"
            "You can also import a Prompt Library template or enable Improve with AI.");
    case Helper::Source::selectedText:
    case Helper::Source::screenshot:
        break;
    }
    return QStringLiteral("Write what this helper should do with its input — rewrite, summarize, translate, change "
                          "tone, extract tasks, and more.\n\n"
                          "You can write it manually, import a Prompt Library template, or enable Improve with AI.");
}

namespace {

std::optional<QString> createHelperWizardStoredKey(const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    const QString stored = key->trimmed().toLower();
    // The explicit optional is needed because std::nullopt and a plain QString share no common
    // type for the conditional. " A " is stored as "a", and "  " as no key.
    return stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
}

} // namespace

CreateHelperDraft createHelperWizardDraft(const Helper &draft)
{
    // Fields are copied one by one, so a field that creation should also receive has to be added
    // here.
    CreateHelperDraft made;
    made.source = draft.source;
    made.name = draft.name;
    made.symbolName = draft.symbolName;
    made.accent = draft.accent;
    made.outputMode = draft.outputMode;
    made.hotkeyMode = draft.hotkeyMode;
    made.pressKey = createHelperWizardStoredKey(draft.pressKey);
    made.pressModifiers = draft.pressModifiers;
    made.holdKey = createHelperWizardStoredKey(draft.holdKey);
    return made;
}

// Relies on the numeric order of the steps. With prompt (1) as current, type (0) is completed and
// setup (2) is upcoming.
CreateHelperWizardStepState createHelperWizardStepState(CreateHelperWizardStep step, CreateHelperWizardStep current)
{
    if (step < current)
        return CreateHelperWizardStepState::completed;
    return step == current ? CreateHelperWizardStepState::current : CreateHelperWizardStepState::upcoming;
}

CreateHelperWizardConnectorTone createHelperWizardConnectorTone(
    CreateHelperWizardStep from, CreateHelperWizardStep to, CreateHelperWizardStep current)
{
    // Tested first, because a connector wholly behind the current step touches it at neither end
    // and would otherwise pass as idle. With prompt current, type to prompt is done and prompt to
    // setup is active; with type current, prompt to setup is idle.
    if (from < current && to <= current)
        return CreateHelperWizardConnectorTone::done;
    if (from != current && to != current)
        return CreateHelperWizardConnectorTone::idle;
    return CreateHelperWizardConnectorTone::active;
}

} // namespace quillmot
