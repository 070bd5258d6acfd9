// The user's cancel of whatever runs: the Cancel button, Escape (caught in other applications and
// in our own windows), and the Ask panel closed while an instruction is dictated. A helper's
// recording pauses with an offer to resume, a long recording without a helper is kept for a
// retry, a short one goes; tasks are told to stop and record their own cancelled run.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "core/DebugLogger.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/Workspace.h"
#include "system/GlobalKeyMonitor.h"
#include "triggers/KeyMapper.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"

#include <QTimer>

namespace quillmot {
namespace {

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

void AppDelegate::resetHoldShortcutInteractionAfterCancel()
{
    ++triggers.holdShortcutPressSequence;
    triggers.activeHoldHelperID.reset();
    triggers.shouldStopHeldVoiceRecordingOnRelease = false;
    if (std::optional<VoiceRunWorkflow::Run> &voice = voiceRuns().run())
        voice->stopMode.reset();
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
    if (voiceRuns().pendingResume()) {
        DebugLogger::log(QStringLiteral("voice resume wait cancelled by Escape"));
        cancelPendingVoiceResume(voiceRuns().pendingResume()->resumeID);
        return true;
    }
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &askPanel = m_askCaptureRuns->instructionPanel();
        askPanel && askPanel->isVisible()) {
        hideAskCaptureInstructionPanel();
        return true;
    }
    if (!voiceRuns().recording() && !m_askCaptureRuns->instructionRecording()
        && !m_workflows->processingTask().current()) {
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
