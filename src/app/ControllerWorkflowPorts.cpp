/*
 * Connects voice and helper runs to the app's statuses, history, delivery, windows, settings and
 * trigger state. A run reads its settings and target, reports its phases, records itself in the
 * history and hands its result to a delivery coroutine, then signals its end. The object works on
 * AppDelegate's live state and caches none of it, so two reads in one run can differ if the
 * settings change between them. The status calls share one panel, one countdown and one
 * interaction generation with the rest of the app.
 */
#include "app/ControllerWorkflowPorts.h"

#include "app/AppDelegate.h"

#include "app/RecoverableVoiceStatusPolicy.h"
#include "panels/StatusPanelController.h"
#include "platform/Workspace.h"
#include "windows/WindowControllers.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/VoiceRecordingRules.h"

#include <algorithm>

namespace quillmot {
namespace {

// Translates a run's own action type into the panel's, so the workflows need not know the panel.
// The id is passed on where the action concerns a log entry or a recording, and ignored for the
// others.
StatusPanelTerminalAction panelAction(const VoiceRunStatusAction &action)
{
    switch (action.kind) {
    case VoiceRunStatusAction::Kind::dismiss:
        return StatusPanelTerminalAction::dismiss();
    case VoiceRunStatusAction::Kind::openActivityLog:
        return StatusPanelTerminalAction::openActivityLog();
    case VoiceRunStatusAction::Kind::openActivityLogEntry:
        return StatusPanelTerminalAction::openActivityLogEntry(action.id);
    case VoiceRunStatusAction::Kind::retryRecording:
        return StatusPanelTerminalAction::retryVoiceRecovery(action.id);
    case VoiceRunStatusAction::Kind::dismissRecording:
        return StatusPanelTerminalAction::dismissVoiceRecovery(action.id);
    case VoiceRunStatusAction::Kind::resumeRecording:
        return StatusPanelTerminalAction::resumeVoiceRecording(action.id);
    case VoiceRunStatusAction::Kind::addAPIKey:
        return StatusPanelTerminalAction::openAPIKeySetup();
    }
    // Reached for a kind that no case above handles; the status can then still be dismissed.
    // Leaving out a default label lets compilers warn when a new enumerator is not handled.
    return StatusPanelTerminalAction::dismiss();
}

} // namespace

void ControllerWorkflowPorts::progress(const QString &title, const QString &detail, const QString &helperName)
{
    m_app.setActiveStatus(StatusPanelPhase::applying, title, detail, helperName);
}

// Goes through presentStatus(), unlike the overload taking a VoiceRunWarning, which sets the
// indicator and starts the terminal status itself.
void ControllerWorkflowPorts::warning(const QString &title, const QString &detail)
{
    PresentedStatus status = StatusPresenter::warning(title, detail);
    status.usesCompactTerminalLayout = true;
    status.beeps = true;
    m_app.presentStatus(status);
}

void ControllerWorkflowPorts::error(const QString &title, const QString &detail, ErrorAction action, bool logToHistory)
{
    // A choice of two: whatever is not openAccessibilitySettings leads to the Activity Log.
    m_app.setErrorStatus(title, detail,
        action == ErrorAction::openAccessibilitySettings ? StatusPanelTerminalAction::openAccessibilitySettings()
                                                         : StatusPanelTerminalAction::openActivityLog(),
        logToHistory);
}

void ControllerWorkflowPorts::cancelled(const RunHistoryEntry &entry)
{
    m_app.showCancelledRunStatus(entry);
}

// The reason goes to the panel's dismissal; the animation is then stopped before the idle status
// is applied.
void ControllerWorkflowPorts::clear(const QString &reason)
{
    m_app.dismissStatusPanel(reason);
    m_app.stopStatusAnimation();
    m_app.applyIdleStatus();
}

void ControllerWorkflowPorts::append(const RunHistoryEntry &entry)
{
    // The flag is the sole difference from appendQuietly(), which passes false.
    m_app.appendRunHistoryEntry(entry, true);
}

void ControllerWorkflowPorts::update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update)
{
    m_app.updateRunHistoryPipeline(id, update);
}

// Searches the entries in order and returns a copy of the first match, so the caller's entry is
// unaffected by later changes to the history. An unknown id gives nullopt.
std::optional<RunHistoryEntry> ControllerWorkflowPorts::entry(const QUuid &id) const
{
    const QList<RunHistoryEntry> &entries = m_app.history.entries();
    const auto found = std::find_if(
        entries.cbegin(), entries.cend(), [&id](const RunHistoryEntry &candidate) { return candidate.id == id; });
    if (found == entries.cend())
        return std::nullopt;
    return *found;
}

RunHistoryEntry ControllerWorkflowPorts::recordCancelled(const CancelledRunRecord &record)
{
    return m_app.recordCancelledRun(record);
}

// Delivers a helper's result with no audio duration, but with the window the selection came from.
// deliverResult() is the counterpart for audio: it passes a duration and leaves the window at its
// default.
QCoro::Task<void> ControllerWorkflowPorts::deliver(OpenAIPromptResult result, Helper helper, OutputSource source,
    QString inputText, QString prompt, std::optional<QUuid> historyEntryID, std::optional<quint64> selectionWindow)
{
    co_await m_app.finishHelperResult(std::move(result), std::move(helper), source, std::move(inputText),
        std::move(prompt), std::nullopt, historyEntryID, selectionWindow);
}

void ControllerWorkflowPorts::appendQuietly(const RunHistoryEntry &entry)
{
    m_app.appendRunHistoryEntry(entry, false);
}

QList<RunHistoryEntry> ControllerWorkflowPorts::entries() const
{
    return m_app.history.entries();
}

RunHistoryEntry ControllerWorkflowPorts::recordCompleted(
    const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record)
{
    return m_app.recordWorkflowHistoryEntry(existingID, record);
}

void ControllerWorkflowPorts::remove(const QSet<QUuid> &ids)
{
    m_app.removeRunHistoryEntries(ids);
}

void ControllerWorkflowPorts::cleanupRecordingEntries(const std::optional<QUuid> &keepingRecoveryEntryID)
{
    m_app.cleanupVoiceRecoveryHistoryEntries(keepingRecoveryEntryID);
}

RunHistoryEntry ControllerWorkflowPorts::ensureRecordingEntry(const RecoverableRecording &recording)
{
    return m_app.ensureRecoverableVoiceHistoryEntry(recording);
}

void ControllerWorkflowPorts::select(const QUuid &id)
{
    // Selects in an Activity Log window that already exists; none is created for the purpose.
    if (m_app.windows.runHistory)
        m_app.windows.runHistory->selectEntry(id);
}

bool ControllerWorkflowPorts::retriesRecordings() const
{
    return ActivityLogWindowController::offersVoiceRecoveryRetry();
}

void ControllerWorkflowPorts::recording(double elapsedSeconds)
{
    // Flattened before the status is set, so the waveform does not open with samples left from an
    // earlier recording.
    m_app.status.menuWaveformSamples = QList<double>(VoiceRecordingRules::waveformSampleCount, 0.0);
    m_app.setActiveStatus(StatusPanelPhase::recording, QStringLiteral("Recording"),
        AppDelegate::recordingTimerText(elapsedSeconds), std::nullopt);
}

void ControllerWorkflowPorts::transcribing(const QString &title, const QString &detail, const QString &helperName)
{
    m_app.setActiveStatus(StatusPanelPhase::transcribing, title, detail, helperName);
}

void ControllerWorkflowPorts::applyingPrompt(const QString &helperName)
{
    m_app.setActiveStatus(StatusPanelPhase::postProcessing, QStringLiteral("Applying prompt"),
        QStringLiteral("Applying prompt"), helperName);
}

// Changes the animation alone; phase and texts stay as the preceding status call left them.
void ControllerWorkflowPorts::processing()
{
    m_app.startStatusAnimation(StatusAnimationKind::aiProcessing);
}

void ControllerWorkflowPorts::failed(const QString &title, const QString &detail, const VoiceRunStatusAction &action)
{
    m_app.setErrorStatus(title, detail, panelAction(action), true);
}

void ControllerWorkflowPorts::blocked(const QString &detail)
{
    m_app.presentStatus(StatusPresenter::blocked(detail));
}

void ControllerWorkflowPorts::inserted(const QString &detail)
{
    m_app.setSuccessStatus(QStringLiteral("Transcript inserted"), detail, std::nullopt, true);
}

void ControllerWorkflowPorts::deliveredWithWarning(const QString &detail)
{
    m_app.presentStatus(StatusPresenter::completedWithWarning(detail, false));
}

// Builds the terminal status field by field, because the warning brings its own countdown, second
// action and callback. The old animation and effect are ended before the triangle is applied.
void ControllerWorkflowPorts::warning(const VoiceRunWarning &warning)
{
    m_app.stopStatusAnimation();
    m_app.cleanupCompletionEffect();
    m_app.applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    AppDelegate::TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::warning;
    terminal.title = warning.title;
    terminal.detail = warning.detail;
    terminal.autoDismiss = warning.autoDismiss;
    terminal.autoDismissSeconds = warning.autoDismissSeconds;
    terminal.action = panelAction(warning.action);
    // The second action is optional, and *warning.secondaryAction may be read only when it is
    // present.
    if (warning.secondaryAction)
        terminal.secondaryAction = panelAction(*warning.secondaryAction);
    terminal.usesCompactTerminalLayout = warning.compact;
    terminal.onAutoDismiss = warning.onAutoDismiss;
    m_app.startTerminalStatus(terminal);
    // Comes after the status has been started, and only if the warning asks for it.
    if (warning.beeps)
        m_app.beep();
}

// Offers a recording kept from earlier. Texts, countdown choice and actions come from
// launchPresentation(). It sets no number of seconds, so TerminalStatus's own default applies, and
// it beeps each time, whereas warning() beeps on request.
void ControllerWorkflowPorts::keptRecordingOffer(const QUuid &recoveryEntryID, const QUuid &historyEntryID)
{
    const RecoverableVoiceStatusPresentation presentation
        = RecoverableVoiceStatusPolicy::launchPresentation(recoveryEntryID, historyEntryID);
    m_app.stopStatusAnimation();
    m_app.cleanupCompletionEffect();
    m_app.applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    AppDelegate::TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::warning;
    terminal.title = presentation.title;
    terminal.detail = presentation.detail;
    terminal.autoDismiss = presentation.autoDismiss;
    terminal.action = presentation.action;
    // Were the Activity Log unable to retry a recording, the offer would carry the retry itself,
    // so that a kept recording can be retried at all.
    if (!ActivityLogWindowController::offersVoiceRecoveryRetry())
        terminal.action = StatusPanelTerminalAction::retryVoiceRecovery(recoveryEntryID);
    // The second action is kept even when the first has been replaced by the retry.
    terminal.secondaryAction = presentation.secondaryAction;
    terminal.usesCompactTerminalLayout = true;
    m_app.startTerminalStatus(terminal);
    m_app.beep();
}

// Stops the automatic dismissal without touching the interaction generation; takeOver() does both.
void ControllerWorkflowPorts::cancelCountdown()
{
    m_app.status.autoDismissTask.cancel();
}

// Claims the status panel: the pending dismissal is cancelled first, so it cannot close what the
// new owner shows, and then the interaction generation is bumped. A caller can compare a value of
// generation() kept from before with the present one to learn whether the status has changed
// hands.
void ControllerWorkflowPorts::takeOver(const QString &reason)
{
    m_app.status.autoDismissTask.cancel();
    m_app.bumpStatusInteractionGeneration(reason);
}

quint64 ControllerWorkflowPorts::generation() const
{
    return m_app.status.interactionGeneration;
}

// A missing status panel counts as idle, and the test for it must come first, as the second
// operand dereferences it.
bool ControllerWorkflowPorts::isIdle() const
{
    return !m_app.panels.statusPanelController
        || m_app.panels.statusPanelController->state().phase == StatusPanelPhase::idle;
}

void ControllerWorkflowPorts::beep()
{
    m_app.beep();
}

QCoro::Task<void> ControllerWorkflowPorts::deliverResult(OpenAIPromptResult result, Helper helper, OutputSource source,
    QString inputText, QString prompt, std::optional<double> audioDurationSeconds, std::optional<QUuid> historyEntryID)
{
    co_await m_app.finishHelperResult(std::move(result), std::move(helper), source, std::move(inputText),
        std::move(prompt), audioDurationSeconds, historyEntryID);
}

// Passes writeRecords on without calling it, so whether and when the records are written is up to
// the delivery. Whatever the callback captures must stay valid until the awaited delivery has
// ended.
QCoro::Task<void> ControllerWorkflowPorts::deliverText(
    QString text, Helper helper, std::function<std::optional<QString>()> writeRecords)
{
    // An empty optional, held in this coroutine's frame until the delivery completes.
    const std::optional<QString> noFile;
    co_await m_app.deliverTextResult(std::move(text), std::move(helper), noFile, std::move(writeRecords));
}

std::optional<QString> ControllerWorkflowPorts::saveOutput(
    const QString &text, OutputSource source, const Helper &helper, const std::optional<double> &duration)
{
    // Of the helper, the name and prompt alone go along with the text.
    return m_app.saveOpenAIOutput(text, source, helper.name, helper.prompt, std::nullopt, duration);
}

bool ControllerWorkflowPorts::copy(const QString &text)
{
    return m_app.copyResultText(text);
}

// Returns false when there is no such window controller, with the text put nowhere, so the caller
// has to place it elsewhere. Returns true once the text has been appended, even if the controller
// has no window to raise.
bool ControllerWorkflowPorts::insertIntoGeneratePrompt(const QString &text)
{
    GeneratePromptWindowController *controller = m_app.windows.generatePrompt.get();
    if (!controller)
        return false;
    controller->appendDictatedText(text);
    if (PresentableWindow *window = controller->window()) {
        // The level is raised before the window is ordered to the front, and the app is activated
        // before the window is made key, so that typing can go to it.
        window->setLevel(WindowLevel::aboveFloating);
        m_app.activation().activateIgnoringOtherApps();
        window->orderFrontRegardless();
        window->makeKeyAndOrderFront();
    }
    // Focus is moved last, once the window has been brought forward.
    controller->focusDescriptionInput();
    return true;
}

// Returned by value, as are the dictionary and the helpers below: a run keeps what it read, and
// later edits to the configuration do not reach it. Copying the lists is cheap, since QList shares
// its data until one side changes.
VoiceSettings ControllerWorkflowPorts::voiceSettings() const
{
    return m_app.shell.config.voice;
}

QList<DictionaryEntry> ControllerWorkflowPorts::dictionary() const
{
    return m_app.shell.config.dictionary.entries;
}

QList<Helper> ControllerWorkflowPorts::helpers() const
{
    return m_app.shell.helpers;
}

std::shared_ptr<OpenAIClient> ControllerWorkflowPorts::client() const
{
    return m_app.openAI.client;
}

const VoiceAudioServices &ControllerWorkflowPorts::audio()
{
    return m_app.voiceAudioServices();
}

std::optional<VoicePasteTargetSnapshot> ControllerWorkflowPorts::captureExternalTarget()
{
    // Without a workspace service there is nothing to ask about other applications, so no target
    // is recorded.
    if (!m_app.m_services.workspace)
        return std::nullopt;
    return VoicePasteTargetSnapshot::captureCurrentExternalTarget(*m_app.m_services.workspace);
}

// Null when there is no controller, and possibly also when there is one, as
// insertIntoGeneratePrompt() allows for. The pointer is not an owning one.
PresentableWindow *ControllerWorkflowPorts::generatePromptWindow() const
{
    return m_app.windows.generatePrompt ? m_app.windows.generatePrompt->window() : nullptr;
}

std::shared_ptr<EditableTextView> ControllerWorkflowPorts::focusedTextView() const
{
    return m_app.focusedInputTextViewForVoiceInsertion();
}

void ControllerWorkflowPorts::pinGeneratePrompt()
{
    m_app.ensureGeneratePromptWindowVisibleForVoice();
}

bool ControllerWorkflowPorts::otherRecordingActive() const
{
    // From a voice run's side, the other recording is the dictation of an Ask instruction.
    return m_app.askCaptureRuns().instructionRecording() != nullptr;
}

// The flag is inverted: it is set while releasing the key should stop the recording. The answer is
// therefore also true when no hold was ever begun, and after abandonHold(true).
bool ControllerWorkflowPorts::holdReleased() const
{
    return !m_app.triggers.shouldStopHeldVoiceRecordingOnRelease;
}

// Forgets the trigger state of a run that will not go on. The toggle flag is cleared in both
// cases. The hold flag and the held helper's id are cleared only for a run started by holding, so
// giving up another run leaves a hold in progress intact.
void ControllerWorkflowPorts::abandonHold(bool heldTrigger)
{
    m_app.triggers.ignoreNextHoldReleaseAfterToggle = false;
    if (heldTrigger) {
        m_app.triggers.shouldStopHeldVoiceRecordingOnRelease = false;
        m_app.triggers.activeHoldHelperID.reset();
    }
}

void ControllerWorkflowPorts::clearHold(const Helper &helper)
{
    m_app.clearHoldWorkflowState(helper);
}

// Clears the toggle flag alone; the hold flag and the active helper's id keep their values.
void ControllerWorkflowPorts::forgetToggleRelease()
{
    m_app.triggers.ignoreNextHoldReleaseAfterToggle = false;
}

void ControllerWorkflowPorts::refreshPanels(bool rebuildMenu)
{
    m_app.refreshPanels(rebuildMenu);
}

// Lets the helpers panel return after the run, if AppDelegate finds that it is needed.
void ControllerWorkflowPorts::runEnded()
{
    m_app.restoreHelpersPanelAfterWorkflowIfNeeded();
}

void ControllerWorkflowPorts::startLevelUpdates()
{
    m_app.startRecordingLevelUpdates();
}

} // namespace quillmot
