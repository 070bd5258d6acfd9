// A helper's recording paused by a cancel: the five-second offer to go on, the resume that
// starts a new segment on the same clock (the stop or the next cancel joins the segments), the
// dropping of the offer, and the return from a warning laid over a running recording.
#include "app/AppDelegate.h"
#include "core/LogText.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "app/ControllerWorkflowPorts.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "panels/StatusPanelController.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRunSegments.h"

namespace quillmot {
namespace {

constexpr int resumeOfferSeconds = 5;

} // namespace

void AppDelegate::showInterruptedVoiceResumeStatus(const PendingVoiceResumeContext &context)
{
    voiceRuns().pendingResume() = context;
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
        if (alive.lock() && voiceRuns().pendingResume() && voiceRuns().pendingResume()->resumeID == resumeID)
            voiceRuns().pendingResume().reset();
    };
    startTerminalStatus(terminal);
}

void AppDelegate::resumeInterruptedVoiceRecording(const QUuid &id)
{
    if (!voiceRuns().pendingResume() || voiceRuns().pendingResume()->resumeID != id) {
        DebugLogger::log(QStringLiteral("Voice resume refused: no open offer ") + idText(id));
        beep();
        return;
    }
    if (m_workflows->processingTask().isActive() || voiceRuns().recording()
        || m_askCaptureRuns->instructionRecording()) {
        DebugLogger::log(QStringLiteral("Voice resume refused: another workflow is running"));
        beep();
        return;
    }
    const PendingVoiceResumeContext context = *voiceRuns().pendingResume();
    voiceRuns().pendingResume().reset();
    status.autoDismissTask.cancel();
    bumpStatusInteractionGeneration(QStringLiteral("resume-voice-recording"));

    VoiceRunSegments segments(voiceRuns(), *m_ports, *m_ports, clock());
    // The window is used again only while the Generate Prompt window still is that window.
    const VoiceRunWorkflow::Run &voice
        = segments.beginResumedRun(context, windows.generatePrompt ? windows.generatePrompt->window() : nullptr);

    std::shared_ptr<VoiceRecordingSession> session;
    try {
        // The paused segment's files must survive the new segment's start.
        // Its manifest names the paused one: a crash before the stop still leaves one recording.
        session = std::make_shared<VoiceRecordingSession>(voiceRuns().recoveryStore(), voice.promptContext,
            shell.config.voice.selectedMicrophoneID, false, true, voiceAudioServices(), context.firstSegmentEntryID);
    } catch (...) {
        const QString description = errorDescription(std::current_exception());
        DebugLogger::log(QStringLiteral("Voice resume failed: ") + description);
        voiceRuns().endRun();
        voiceRuns().volumeDucker().end();
        // The paused audio is still kept: it can be transcribed as it is.
        setErrorStatus(QStringLiteral("Voice resume failed"), description,
            retryOrOpenLogAction(context.firstSegmentEntryID), true);
        return;
    }

    segments.resumedSegmentStarted(session, context);
    triggers.ignoreNextHoldReleaseAfterToggle = false;
    status.menuWaveformSamples = QList<double>(VoiceRecordingRules::waveformSampleCount, 0.0);

    setActiveStatus(StatusPanelPhase::recording, QStringLiteral("Recording"),
        recordingTimerText(context.firstSegmentDuration), std::nullopt);
    startRecordingLevelUpdates();
    if (shell.config.voice.ducksOutputWhileRecording)
        voiceRuns().volumeDucker().begin(shell.config.voice.duckedOutputVolume);
    refreshPanels(true);
    DebugLogger::log(
        QStringLiteral("Voice recording resumed: helper=%1, firstSegment=%2, newSegment=%3")
            .arg(context.helper.name, idText(context.firstSegmentEntryID), idText(session->recoveryEntryID)));
}

void AppDelegate::cancelPendingVoiceResume(const std::optional<QUuid> &id)
{
    if (id && (!voiceRuns().pendingResume() || voiceRuns().pendingResume()->resumeID != *id))
        return;
    // The paused audio stays a recovery entry, retryable from the Activity Log until it expires.
    voiceRuns().pendingResume().reset();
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
    if (!voiceRuns().recording()) {
        dismissStatusPanel(source);
        return;
    }
    const QDateTime now = clock().now();
    const double elapsed = std::max(0.0, double(voiceRuns().recordingStartedAt().value_or(now).msecsTo(now)) / 1000.0);
    setActiveStatus(
        StatusPanelPhase::recording, QStringLiteral("Recording"), recordingTimerText(elapsed), std::nullopt);
    DebugLogger::log(QStringLiteral("recording warning overlay dismissed source=") + source);
}

} // namespace quillmot
