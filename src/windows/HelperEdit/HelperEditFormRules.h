#pragma once

#include "HelperEditTarget.h"

#include "model/GeneratedPromptResult.h"
#include "model/Helper.h"
#include "model/HelperPromptOtherVersion.h"
#include "windows/HelperAuthoring/HelperPromptImportRules.h"

#include <QString>

namespace quillmot {

// The rules of the helper edit form, free of any window.

// Why a helper changed, as the save log names it: the first difference of prompt ("prompt"),
// name ("name"), symbol or accent ("style"), source ("source"), output mode ("outputMode"),
// effective key ("hotkey"); then "helper" when hotkey mode, effective modifiers (none in hold
// mode) and hold key are all equal, else "hotkey".
QString helperChangeReason(const Helper &from, const Helper &to);

// The prompt editor's placeholder for a custom helper of this source.
QString helperPromptPlaceholder(Helper::Source source);
// The Ask form's baseline prompt placeholder.
QString askBaselinePromptPlaceholder();

// The "TYPE" card: a helper that is an assistant and not universal shows its type locked.
bool helperTypeIsLocked(const Helper &helper);
// The caption under the type: by universal, then source.
QString helperTypeCaption(const Helper &helper);

// What the form tells when another program changed the same lines of the prompt as the person:
// their text was kept, and where the other version went (or why it could not be kept).
QString promptClashNoticeTitle();
QString promptClashNoticeDetail(const KeptPromptVersion &kept);

// The helper the form starts from: the target's own for a custom target; for Ask, a helper
// derived from its settings (new id, trimmed name and prompt, assistant source, symbol and
// accent from the settings); for Screenshot, "Screenshot" with selected text, empty prompt,
// "sparkles" and blue.
Helper helperEditInitialHelper(const HelperEditTarget &target);

// Generate and Import put their prompt into the helper, and a suggestion or template identity
// (name, symbol, accent; blue when a template's accent cannot be inferred) with it.
void applyGeneratedPrompt(Helper &helper, const GeneratedPromptResult &result);
void applyImportedPrompt(Helper &helper, const HelperPromptImportOption &option);
void applyGeneratedPrompt(AskWindowActionSettings &settings, const GeneratedPromptResult &result);
void applyImportedPrompt(AskWindowActionSettings &settings, const HelperPromptImportOption &option);

} // namespace quillmot
