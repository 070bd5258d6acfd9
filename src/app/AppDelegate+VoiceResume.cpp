// A helper's recording paused by a cancel: the five-second offer to go on, the resume that
// starts a new segment on the same clock (the stop or the next cancel joins the segments), the
// dropping of the offer, and the return from a warning laid over a running recording.
#include "app/AppDelegate.h"
#include "core/LogText.h"
#include "workflows/WorkflowCoordinator.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "panels/StatusPanelController.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"

#include <cmath>

namespace quillmot {
namespace {

constexpr int resumeOfferSeconds = 5;

} // namespace

void AppDelegate::showInterruptedVoiceResumeStatus(const PendingVoiceResumeContext &context)
{
    voice.pendingResumeContext = context;
    cleanupVoiceRecoveryHistoryEntries(context.firstSegmentEntryID);
    stopStatusAnimation();
    cleanupCompletionEffect();
    applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::warning;
    terminal.title = QStringLiteral("Recording paused");
    terminal.detail = QStringLiteral("Resume within 5 seconds.");
    terminal.autoDismiss = true;
    terminal.autoDismissSeconds = resumeOfferSeconds;
    terminal.action = StatusPanelTerminalAction::resumeVoiceRecording(context.resumeID);
    terminal.secondaryAction = StatusPanelTerminalAction::dismiss();
    terminal.usesCompactTerminalLayout = true;
    std::weak_ptr<char> alive = m_alive;
    terminal.onAutoDismiss = [this, alive, resumeID = context.resumeID] {
        if (alive.lock() && voice.pendingResumeContext && voice.pendingResumeContext->resumeID == resumeID)
            voice.pendingResumeContext.reset();
    };
    startTerminalStatus(terminal);
}

void AppDelegate::resumeInterruptedVoiceRecording(const QUuid &id)
{
    if (!voice.pendingResumeContext || voice.pendingResumeContext->resumeID != id) {
        DebugLogger::log(QStringLiteral("Voice resume refused: no open offer ") + idText(id));
        beep();
        return;
    }
    if (m_workflows->processingTask().isActive() || voice.activeRecording || voice.activeAskInstructionRecording) {
        DebugLogger::log(QStringLiteral("Voice resume refused: another workflow is running"));
        beep();
        return;
    }
    const PendingVoiceResumeContext context = *voice.pendingResumeContext;
    voice.pendingResumeContext.reset();
    status.autoDismissTask.cancel();
    bumpStatusInteractionGeneration(QStringLiteral("resume-voice-recording"));

    voice.activeResumedFirstSegment = context;
    voice.activeHelper = context.helper;
    voice.activePromptContext
        = context.promptContext ? context.promptContext : VoiceRecordingRules::dictatePromptContext(context.helper);
    voice.insertionRoute = context.insertionRoute;
    voice.pasteTarget = context.pasteTarget;
    voice.inputTargetTextView = context.inputTargetTextView;
    // The window is used again only while the Generate Prompt window still is that window.
    const PresentableWindow *generatePrompt = windows.generatePrompt ? windows.generatePrompt->window() : nullptr;
    voice.generatePromptWindow = context.generatePromptWindow && context.generatePromptWindow == generatePrompt
        ? context.generatePromptWindow
        : nullptr;

    std::shared_ptr<VoiceRecordingSession> session;
    try {
        // The paused segment's files must survive the new segment's start.
        // Its manifest names the paused one: a crash before the stop still leaves one recording.
        session = std::make_shared<VoiceRecordingSession>(*voiceAudio.recoveryStore, voice.activePromptContext,
            shell.config.voice.selectedMicrophoneID, false, true, voiceAudioServices(), context.firstSegmentEntryID);
    } catch (...) {
        const QString description = errorDescription(std::current_exception());
        DebugLogger::log(QStringLiteral("Voice resume failed: ") + description);
        voice.activeResumedFirstSegment.reset();
        voice.activeRecording.reset();
        voice.activeHelper.reset();
        voice.activePromptContext.reset();
        voice.recordingStartedAt.reset();
        voice.recordingElapsedOffset = 0;
        clearVoiceRunTarget();
        voiceAudio.volumeDucker->end();
        // The paused audio is still kept: it can be transcribed as it is.
        setErrorStatus(QStringLiteral("Voice resume failed"), description,
            retryOrOpenLogAction(context.firstSegmentEntryID), true);
        return;
    }

    voice.activeRecording = session;
    voice.activeHistoryEntryID = context.historyEntryID;
    voice.activeEntryID.reset();
    // Releasing a hold key does not end a resumed recording: the next press or Stop does.
    voice.recordingStopMode = VoiceRecordingStopMode::toggle;
    triggers.ignoreNextHoldReleaseAfterToggle = false;
    voice.recordingElapsedOffset = context.firstSegmentDuration;
    voice.recordingStartedAt = clock().now().addMSecs(-qint64(std::llround(context.firstSegmentDuration * 1000.0)));
    voice.didTriggerHardTimeout = false;
    voice.levels = {};
    voice.levelLogTick = 0;
    status.menuWaveformSamples = QList<double>(VoiceRecordingRules::waveformSampleCount, 0.0);

    RunHistoryPipelineUpdate recording { RunHistoryEntry::EntryKind::workflow,
        RunHistoryEntry::PipelineState::audioRecorded };
    recording.inputText = QStringLiteral("Recording in progress.");
    recording.prompt = context.helper.prompt;
    recording.outputText = QStringLiteral("Recording audio.");
    recording.audioFilePath = FieldUpdate<QString>::set(session->fileURL);
    recording.audioDurationSeconds = FieldUpdate<double>::set(context.firstSegmentDuration);
    recording.recoveryEntryID = FieldUpdate<QUuid>::set(session->recoveryEntryID);
    updateRunHistoryPipeline(context.historyEntryID, recording);

    setActiveStatus(StatusPanelPhase::recording, QStringLiteral("Recording"),
        recordingTimerText(context.firstSegmentDuration), std::nullopt);
    startRecordingLevelUpdates();
    if (shell.config.voice.ducksOutputWhileRecording)
        voiceAudio.volumeDucker->begin(shell.config.voice.duckedOutputVolume);
    refreshPanels(true);
    DebugLogger::log(
        QStringLiteral("Voice recording resumed: helper=%1, firstSegment=%2, newSegment=%3")
            .arg(context.helper.name, idText(context.firstSegmentEntryID), idText(session->recoveryEntryID)));
}

void AppDelegate::cancelPendingVoiceResume(const std::optional<QUuid> &id)
{
    if (id && (!voice.pendingResumeContext || voice.pendingResumeContext->resumeID != *id))
        return;
    // The paused audio stays a recovery entry, retryable from the Activity Log until it expires.
    voice.pendingResumeContext.reset();
    status.autoDismissTask.cancel();
    dismissStatusPanel(QStringLiteral("cancel-pending-voice-resume"));
    stopStatusAnimation();
    applyIdleStatus();
}

void AppDelegate::dismissRecordingWarningOverlay(const QString &source)
{
    if (!status.activeRecordingWarningOverlay)
        return;
    status.activeRecordingWarningOverlay = false;
    status.autoDismissTask.cancel();
    stopStatusAnimation();
    cleanupCompletionEffect();
    if (!voice.activeRecording) {
        dismissStatusPanel(source);
        return;
    }
    const QDateTime now = clock().now();
    const double elapsed = std::max(0.0, double(voice.recordingStartedAt.value_or(now).msecsTo(now)) / 1000.0);
    setActiveStatus(
        StatusPanelPhase::recording, QStringLiteral("Recording"), recordingTimerText(elapsed), std::nullopt);
    DebugLogger::log(QStringLiteral("recording warning overlay dismissed source=") + source);
}

} // namespace quillmot
