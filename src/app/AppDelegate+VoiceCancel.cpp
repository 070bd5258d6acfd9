// The user's cancel of whatever runs: the Cancel button, Escape (caught in other applications and
// in our own windows), and the Ask panel closed while an instruction is dictated. A helper's
// recording pauses with an offer to resume, a long recording without a helper is kept for a
// retry, a short one goes; tasks are told to stop and record their own cancelled run.
#include "app/AppDelegate.h"
#include "workflows/WorkflowCoordinator.h"

#include "core/DebugLogger.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/Workspace.h"
#include "system/GlobalKeyMonitor.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceAudioMergeService.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/InterruptedHistoryRecoveryPolicy.h"

#include <QTimer>

#include <cmath>

namespace quillmot {
namespace {

constexpr int escapeKeyCode = 53;
// A recording without a helper shorter than this is not worth offering again.
constexpr double keptWithoutHelperMinimumSeconds = 5.0;

RunHistoryPipelineUpdate recoveryValues(const QString &audioFilePath, double duration, const QUuid &recoveryID)
{
    RunHistoryPipelineUpdate update { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::recovery };
    update.inputText = QStringLiteral("Recording cancelled.");
    update.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
    update.audioFilePath = FieldUpdate<QString>::set(audioFilePath);
    update.audioDurationSeconds = FieldUpdate<double>::set(duration);
    update.recoveryEntryID = FieldUpdate<QUuid>::set(recoveryID);
    return update;
}

} // namespace

void AppDelegate::cancelCurrentWorkflow()
{
    status.activeRecordingWarningOverlay = false;
    bumpStatusInteractionGeneration(QStringLiteral("cancel-workflow"));
    ++status.dismissSequence;
    status.autoDismissTask.cancel();
    const bool hadProcessingTask = m_workflows->processingTask().current() != nullptr;
    const quint64 presentedBefore = status.presentationSequence;

    m_workflows->cancelAll();

    // A family that kept something (a paused or kept recording) shows its own status.
    const bool kept = status.presentationSequence != presentedBefore;
    if (!kept && !hadProcessingTask) {
        dismissStatusPanel(QStringLiteral("cancelCurrentWorkflow()"));
        stopStatusAnimation();
        applyIdleStatus();
    }
    resetHoldShortcutInteractionAfterCancel();
    std::weak_ptr<char> alive = m_alive;
    // Keys let go while the cancel ran are known only on the next turn.
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.lock() && triggers.holdShortcutMonitor)
            triggers.holdShortcutMonitor->resetInteractionState();
    });
    refreshPanels(true);
}

void AppDelegate::cancelVoiceRuns()
{
    if (const std::shared_ptr<VoiceRecordingSession> session = voice.activeRecording) {
        const std::optional<Helper> helper = voice.activeHelper;
        const double sinceStart = double(session->startedAt.msecsTo(clock().now())) / 1000.0;
        const double duration
            = voice.recordingElapsedOffset + (std::isfinite(sinceStart) && sinceStart > 0 ? sinceStart : 0.0);
        const QUuid recoveryID = session->recoveryEntryID;
        const QString audioFile = session->fileURL;
        const std::optional<QUuid> entryID = ensureActiveVoiceHistoryEntry(helper, recoveryID, duration);
        session->preserveForRecovery();
        if (voice.activeResumedFirstSegment) {
            try {
                VoiceAudioMergeService::mergeAudioFiles(
                    { voice.activeResumedFirstSegment->firstSegmentAudioFilePath, audioFile }, audioFile);
                try {
                    voiceAudio.recoveryStore->completeSuccess(voice.activeResumedFirstSegment->firstSegmentEntryID);
                } catch (const std::exception &error) {
                    // The joined file holds its audio; whatever stays expires.
                    DebugLogger::log(error, QStringLiteral("Joined recording's first part could not be removed"));
                }
                voice.activeResumedFirstSegment.reset();
            } catch (const std::exception &error) {
                // The first segment stays a recording of its own, retryable from the Activity Log.
                DebugLogger::log(error, QStringLiteral("Failed to merge resumed voice segment during cancellation"));
            }
        }
        if (helper) {
            updateRunHistoryPipeline(entryID, recoveryValues(audioFile, duration, recoveryID));
            PendingVoiceResumeContext context;
            context.resumeID = QUuid::createUuid();
            context.firstSegmentEntryID = recoveryID;
            context.firstSegmentAudioFilePath = audioFile;
            context.firstSegmentDuration = duration;
            context.helper = *helper;
            context.promptContext = voice.activePromptContext;
            context.historyEntryID = entryID;
            context.insertionRoute = voice.insertionRoute;
            context.pasteTarget = voice.pasteTarget;
            context.inputTargetTextView = voice.inputTargetTextView;
            context.generatePromptWindow = voice.generatePromptWindow;
            showInterruptedVoiceResumeStatus(context);
        } else if (duration >= keptWithoutHelperMinimumSeconds) {
            updateRunHistoryPipeline(entryID, recoveryValues(audioFile, duration, recoveryID));
            showRecoverableVoiceCancelledStatus(std::nullopt, recoveryID, entryID);
        } else {
            session->discard();
            RunHistoryPipelineUpdate discarded { RunHistoryEntry::EntryKind::cancelled,
                RunHistoryEntry::PipelineState::cancelled };
            discarded.inputText = QStringLiteral("Recording cancelled.");
            discarded.outputText = QStringLiteral("Recording ended before a transcript could be produced.");
            discarded.audioFilePath = FieldUpdate<QString>::clear();
            discarded.recoveryEntryID = FieldUpdate<QUuid>::clear();
            updateRunHistoryPipeline(entryID, discarded);
            DebugLogger::log(QStringLiteral("Voice recording cancellation discarded silently: duration=")
                + QString::asprintf("%.2f", duration) + QStringLiteral("s"));
        }
        voice.activeRecording.reset();
    }

    if (const std::shared_ptr<VoiceRecordingSession> dictation = voice.activeAskInstructionRecording) {
        dictation->discard();
        voice.activeAskInstructionRecording.reset();
    }

    voiceAudio.volumeDucker->end();
    voice.recordingStartedAt.reset();
    voice.didTriggerHardTimeout = false;
    voice.levelTask.cancel();

    if (const std::optional<QUuid> entryID = voice.activeEntryID) {
        rewriteVoiceManifest(
            *entryID, [](VoiceRecoveryEntry &manifest) { manifest.status = VoiceRecoveryStatus::pendingRetry; });
        RunHistoryPipelineUpdate transcription { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::recovery };
        transcription.inputText = QStringLiteral("Audio recorded. Waiting for transcription.");
        transcription.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
        transcription.audioFilePath = FieldUpdate<QString>::set(voiceAudio.recoveryStore->audioFilePath(*entryID));
        transcription.recoveryEntryID = FieldUpdate<QUuid>::set(*entryID);
        updateRunHistoryPipeline(voice.activeHistoryEntryID, transcription);
        showRecoverableVoiceCancelledStatus(voice.activeHelper, *entryID, voice.activeHistoryEntryID);
        voice.activeEntryID.reset();
    }

    if (const std::optional<QUuid> entryID = voice.activeAskInstructionEntryID) {
        try {
            voiceAudio.recoveryStore->completeSuccess(*entryID);
        } catch (const std::exception &error) {
            // An instruction is never retried; its files expire.
            DebugLogger::log(error, QStringLiteral("Instruction recording's files could not be removed"));
        }
        voice.activeAskInstructionEntryID.reset();
    }

    if (const std::optional<QUuid> retryID = voice.activeRecoveredRetryID) {
        // The retry task reports its own cancellation; the recording waits for the next retry.
        rewriteVoiceManifest(
            *retryID, [](VoiceRecoveryEntry &manifest) { manifest.status = VoiceRecoveryStatus::pendingRetry; });
        voice.activeRecoveredRetryID.reset();
    }

    voice.activeHelper.reset();
    voice.activePromptContext.reset();
    voice.activeHistoryEntryID.reset();
    voice.recordingElapsedOffset = 0;
    voice.activeResumedFirstSegment.reset();
    clearVoiceRunTarget();
}

void AppDelegate::resetHoldShortcutInteractionAfterCancel()
{
    ++triggers.holdShortcutPressSequence;
    triggers.activeHoldHelperID.reset();
    triggers.shouldStopHeldVoiceRecordingOnRelease = false;
    voice.recordingStopMode.reset();
    triggers.ignoreNextHoldReleaseAfterToggle = false;
    // A modifier still held must count as held, not as a fresh press when it is let go.
    if (triggers.holdShortcutMonitor)
        triggers.holdShortcutMonitor->resetInteractionState();
}

bool AppDelegate::handleEscapeForHoldWorkflow(int virtualKeyCode)
{
    if (virtualKeyCode != escapeKeyCode)
        return false;
    if (m_askCaptureRuns->isCaptureEscapeSuppressed()) {
        DebugLogger::log(QStringLiteral("capture escape ignored during launch grace"));
        return true;
    }
    if (voice.pendingResumeContext) {
        DebugLogger::log(QStringLiteral("voice resume wait cancelled by Escape"));
        cancelPendingVoiceResume(voice.pendingResumeContext->resumeID);
        return true;
    }
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &askPanel = m_askCaptureRuns->instructionPanel();
        askPanel && askPanel->isVisible()) {
        hideAskCaptureInstructionPanel();
        return true;
    }
    if (!voice.activeRecording && !voice.activeAskInstructionRecording && !m_workflows->processingTask().current()) {
        if (!panels.statusPanelController || !isInProgress(panels.statusPanelController->state().phase))
            return false;
    }
    cancelCurrentWorkflow();
    return true;
}

bool AppDelegate::isEscapeForOwnWindows() const
{
    // X11 reports a key pressed in our own windows to the raw (global) monitor too; the local
    // monitor sees those, so the global one leaves them alone and one press cancels once.
    if (!m_services.workspace)
        return false;
    const std::optional<FrontmostApplication> front = m_services.workspace->frontmostApplication();
    return front && front->processIdentifier == m_services.workspace->currentProcessIdentifier();
}

} // namespace quillmot
