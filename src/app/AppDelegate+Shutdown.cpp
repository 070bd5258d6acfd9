// Winding down when the application quits: the history is left truthful, recordings stay for
// recovery, and whatever must not outlive the process is released.
#include "app/AppDelegate.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "platform/Workspace.h"
#include "workflows/WorkflowCoordinator.h"

#include "core/DebugLogger.h"
#include "core/FileSystemMonitor.h"
#include "storage/LogHistoryStore.h"
#include "storage/LogHistoryWriter.h"
#include "system/GlobalKeyMonitor.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

#include <QCoreApplication>

namespace quillmot {
namespace {

const QString &interruptedOutput()
{
    static const QString text
        = QStringLiteral("Interrupted because Quillmot was restarted before a result was produced.");
    return text;
}

// What the history file could not take before the process ends: one more attempt (the folder
// may have become writable since the last change), then it is written to the log as lost.
void finishRunHistoryWrites(AppDelegate &app)
{
    app.history.finishWritesBeforeQuit();
}

} // namespace

void AppDelegate::applicationWillTerminate()
{
    if (shell.isTerminatingApplication)
        return; // a quit request and the session's end may both arrive
    DebugLogger::log(QStringLiteral("applicationWillTerminate"));
    shell.isTerminatingApplication = true;
    // From here on no queued work of ours runs: a deferred menu rebuild, a cancelled run's
    // continuation or a late timer finds the flag gone. The quit may spin the event loop
    // (closing a sound output does) while the stores those would read are being torn down.
    m_alive.reset();
    // Every family marks what it holds in the Activity Log; the processing task is cancelled.
    m_workflows->markInterruptedAtQuit();

    status.autoDismissTask.cancel();
    stopStatusAnimation();
    cleanupCompletionEffect();
    shell.pendingAutoReloadTask.cancel();
    shell.fileSystemMonitor->stop();
    triggers.holdVoiceStartDelayTask.cancel();
    voice.levelTask.cancel();
    triggers.holdAccessibilityPollingTask.cancel();
    if (shell.updateControllerInstance)
        shell.updateControllerInstance->stop();

    if (voice.activeRecording)
        voice.activeRecording->preserveForRecovery();
    voice.activeRecording.reset();
    if (voice.activeAskInstructionRecording)
        voice.activeAskInstructionRecording->preserveForRecovery();
    voice.activeAskInstructionRecording.reset();

    voiceAudio.volumeDucker->end();

    // The region overlay comes with the capture workflow; its state is reset here.
    m_askCaptureRuns->dropCapture();

    if (triggers.holdShortcutMonitor)
        triggers.holdShortcutMonitor->stop();
    if (KeyEventMonitor *monitor = m_services.keyEventMonitor) {
        monitor->removeMonitor(shell.globalEscapeMonitor);
        monitor->removeMonitor(shell.localEscapeMonitor);
    }
    shell.globalEscapeMonitor = 0;
    shell.localEscapeMonitor = 0;
    if (shell.observingActiveWindow) {
        shell.observingActiveWindow = false;
        m_services.workspace->observeActiveWindow({});
    }
    if (shell.windowWillCloseObserver) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(shell.windowWillCloseObserver.get());
        shell.windowWillCloseObserver.reset();
    }
    // Open viewers write their pending edits before their process ends.
    panels.floatingPanelManager.reset();
    finishRunHistoryWrites(*this);
    DebugLogger::flush();
}

void AppDelegate::markActiveVoiceEntryInterrupted()
{
    if (voice.activeRecording) {
        std::optional<double> duration;
        if (voice.recordingStartedAt)
            duration = std::max(0.0, double(voice.recordingStartedAt->msecsTo(clock().now())) / 1000.0);
        ensureActiveVoiceHistoryEntry(voice.activeHelper, voice.activeRecording->recoveryEntryID, duration);
    }
    if (!voice.activeHistoryEntryID)
        return;
    RunHistoryPipelineUpdate update;
    update.kind = RunHistoryEntry::EntryKind::workflow;
    update.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    update.inputText = voice.activeEntryID ? QStringLiteral("Audio recorded. Waiting for transcription.")
                                           : QStringLiteral("Recording interrupted.");
    update.outputText = interruptedOutput();
    if (voice.activeRecording)
        update.recoveryEntryID = FieldUpdate<QUuid>::set(voice.activeRecording->recoveryEntryID);
    updateRunHistoryPipeline(voice.activeHistoryEntryID, update);
    voice.activeHistoryEntryID.reset();
}

void AppDelegate::persistInterruptedWorkflowSnapshotIfNeeded()
{
    m_askCaptureRuns->persistInterruptedWorkflowSnapshotIfNeeded();
}

} // namespace quillmot
