// Dictated text that goes back into one of the application's own windows: the Generate Prompt
// description or a focused text view. The run is recorded first, so a target that went away
// meanwhile loses nothing: the text is copied and the Activity Log keeps it.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "windows/WindowControllers.h"

namespace quillmot {

namespace {

// Both deliver functions keep one order: write the history record, look up the target, then insert
// the text and report success, or hand it to showVoiceDeliveryFallback when the target is gone.
// The record they share is built here, with the transcript as input and the delivered text as
// output. The text view comes weakly held from the voice run's target, while the Generate Prompt
// controller is looked up afresh. A separate step brings the Generate Prompt window back up for a
// run that is, or will be, routed to it.
WorkflowHistoryRecord voiceDeliveryRecord(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds)
{
    WorkflowHistoryRecord record;
    record.helperName = helper.name;
    record.sourceLabel = helper.sourceHistoryLabel();
    record.inputText = transcript;
    record.prompt = prompt;
    record.outputText = text;
    record.audioDurationSeconds = audioDurationSeconds;
    return record;
}

} // namespace

void AppDelegate::deliverVoiceTextToGeneratePrompt(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds,
    const std::optional<QUuid> &historyEntryID)
{
    recordWorkflowHistoryEntry(
        historyEntryID, voiceDeliveryRecord(text, helper, transcript, prompt, audioDurationSeconds));
    GeneratePromptWindowController *controller = windows.generatePrompt.get();
    if (!controller) {
        showVoiceDeliveryFallback(text, QStringLiteral("Generate Prompt was closed."));
        return;
    }
    controller->appendDictatedText(text);
    // The text is already in the description by now, so a controller without a window still counts
    // as a success; just the raising is skipped.
    if (PresentableWindow *window = controller->window()) {
        window->setLevel(WindowLevel::aboveFloating);
        activation().activateIgnoringOtherApps();
        window->orderFrontRegardless();
        window->makeKeyAndOrderFront();
    }
    controller->focusDescriptionInput();
    setSuccessStatus(
        QStringLiteral("Transcript inserted"), QStringLiteral("Added to Generate Prompt"), std::nullopt, true);
}

void AppDelegate::deliverVoiceTextToFocusedInput(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds,
    const std::optional<QUuid> &historyEntryID)
{
    recordWorkflowHistoryEntry(
        historyEntryID, voiceDeliveryRecord(text, helper, transcript, prompt, audioDurationSeconds));
    // The run holds the view weakly, and locking it keeps it alive through the insertion. A view
    // that still exists may have become read-only or lost its window, and then the fallback takes
    // over.
    const std::shared_ptr<EditableTextView> view = voiceRuns().target().inputTextView.lock();
    if (!view || !view->isEditable() || !view->hasWindow()) {
        showVoiceDeliveryFallback(text, QStringLiteral("Focused input is unavailable."));
        return;
    }
    view->makeFirstResponder();
    view->insertText(text);
    setSuccessStatus(
        QStringLiteral("Transcript inserted"), QStringLiteral("Added to focused Quillmot field"), std::nullopt, true);
}

// Copies the text and words the warning by the outcome: a failed copy points to the Activity Log,
// where the callers have already recorded the run.
void AppDelegate::showVoiceDeliveryFallback(const QString &text, const QString &targetGone)
{
    const bool copied = copyResultText(text);
    DebugLogger::log(QStringLiteral("voice delivery target gone: copied=%1, chars=%2")
                         .arg(copied ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(text.size()));
    presentStatus(StatusPresenter::completedWithWarning(targetGone
            + (copied ? QStringLiteral(" Result copied to clipboard.") : QStringLiteral(" Copy from Activity Log.")),
        false));
}

// Does nothing unless the current target is the Generate Prompt window or such a route is pending.
void AppDelegate::ensureGeneratePromptWindowVisibleForVoice()
{
    if (voiceRuns().target().route != VoiceInsertionRoute::generatePromptPopup
        && !voiceRuns().pendingGeneratePromptRoute())
        return;
    // The remembered window counts only while it is still the open Generate Prompt window.
    PresentableWindow *window = windows.generatePrompt ? windows.generatePrompt->window() : nullptr;
    if (!window)
        return;
    // With a pending route there may be no run yet; the window is then shown without being pinned
    // to one.
    if (std::optional<VoiceRunWorkflow::Run> &voice = voiceRuns().run())
        voice->target.generatePromptWindow = window;
    // Both are read before presenting, which may change them; the log lines below tell what had to
    // be restored.
    const bool wasVisible = window->isVisible();
    const bool wasKey = windows.generatePrompt->isKeyWindow();
    presentAppWindow(window, false);
    if (!wasVisible)
        DebugLogger::log(QStringLiteral("generate prompt voice pin: restored hidden window"));
    if (!wasKey)
        DebugLogger::log(QStringLiteral("generate prompt voice pin: reactivated window"));
}

} // namespace quillmot
