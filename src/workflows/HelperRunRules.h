#pragma once

// The small decisions of a helper run, kept apart from the controller so they can be tested
// without a desktop: what counts as the user cancelling, what text a run works on, and how a
// result will be delivered.

#include "model/Helper.h"
#include "openai/OpenAIPromptResult.h"
#include "system/AutoPasteService.h"
#include "workflows/WorkflowTypes.h"

#include <QString>

#include <exception>
#include <optional>

namespace quillmot {

// The selection probe a trigger asks for.
AutoPasteService::SelectedTextProbeTrigger probeTrigger(VoiceTrigger trigger);

// Whether a failure means the user cancelled: only the cancellation of the run's task. An error
// whose message happens to mention cancelling ("The request was Cancelled upstream") is a
// failure like any other, with its entry and its status.
bool isUserCancellationLikeError(const std::exception_ptr &error);
// The message a failure shows the user.
QString errorDescription(const std::exception_ptr &error);
// The error's type name, for log lines.
QString errorTypeName(const std::exception_ptr &error);

// The part of an answer the model gave before it stopped, when the failure carries one: the
// Activity Log keeps it although nothing is pasted.
std::optional<QString> partialOutputOf(const std::exception_ptr &error);

// The text a run works on: trimmed; throws AutoPasteService::Error (copyTimedOut) when a
// required selection is empty, so that a missing selection reaches the run as the same error a
// copy without result raises.
QString resolveInvocationSelection(const QString &captured, bool required);

// The kind word of an answer in log lines: "text", "image" or "multimodal".
QString outputKindWord(const OpenAIPromptResult &result);
// How the answer will be delivered, for the log only.
QString deliveryPlanWord(const OpenAIPromptResult &result, Helper::OutputMode mode);

// The helper's prompt when a dictation should be transformed by it; none for plain dictation.
std::optional<QString> dictatePrompt(const Helper &helper);

} // namespace quillmot
