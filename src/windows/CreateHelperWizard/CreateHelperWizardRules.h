#pragma once

#include "CreateHelperWizardTypes.h"

#include "model/CreateHelperDraft.h"
#include "model/Helper.h"
#include "model/PromptCatalog.h"

#include <QString>

namespace quillmot {

// Whitespace and line breaks removed at both ends.
QString createHelperWizardTrimmed(const QString &text);

// The helper a new wizard starts from: "Text Helper", a transform of selected text.
Helper createHelperWizardInitialHelper();

bool createHelperWizardCanGoBack(CreateHelperWizardStep step, bool isCreating);
// A voice or assistant helper may go on without a prompt; any other needs one. The last step also
// needs a name.
bool createHelperWizardCanGoNext(
    CreateHelperWizardStep step, bool isCreating, const Helper &draft, const QString &prompt);

// A kind chosen on the type step: its source and workflow always; its name, symbol and accent only
// for a draft that was not started from a library prompt (that one keeps the prompt's).
void createHelperWizardSelectType(Helper &draft, Helper::DisplayType type, bool startedFromTemplate);

// A voice helper for a prompt about dictation or speech, else one on selected text.
Helper::Source createHelperWizardSuggestedSource(const PromptTemplate &promptTemplate);
// Name, symbol, accent and (except for an assistant) source and workflow from a library prompt.
void createHelperWizardApplyTemplate(Helper &draft, const PromptTemplate &promptTemplate);

// The type card that shows as chosen: exactly one for any draft.
Helper::DisplayType createHelperWizardSelectedCard(const Helper &draft);

QString createHelperWizardPromptPlaceholder(Helper::Source source);

// What the application is handed to make the helper from; the shortcut keys as they are stored
// (trimmed, lower-cased, a blank key is none).
CreateHelperDraft createHelperWizardDraft(const Helper &draft);

// How a step shows in the step indicator, and how the connector between two steps is tinted.
enum class CreateHelperWizardStepState { completed, current, upcoming };
CreateHelperWizardStepState createHelperWizardStepState(CreateHelperWizardStep step, CreateHelperWizardStep current);
enum class CreateHelperWizardConnectorTone { done, idle, active };
CreateHelperWizardConnectorTone createHelperWizardConnectorTone(
    CreateHelperWizardStep from, CreateHelperWizardStep to, CreateHelperWizardStep current);

} // namespace quillmot
