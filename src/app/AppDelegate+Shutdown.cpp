// Winding down when the application quits: the history is left truthful, recordings stay for
// recovery, and whatever must not outlive the process is released.
#include "app/AppDelegate.h"
#include "panels/HelpersPanelController.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "platform/Workspace.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "core/DebugLogger.h"
#include "core/FileSystemMonitor.h"
#include "model/ConfigLoader.h"
#include "model/InvalidSettingsFileError.h"
#include "storage/LogHistoryStore.h"
#include "storage/LogHistoryWriter.h"
#include "system/GlobalKeyMonitor.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

namespace quillmot {
namespace {

// What the history file could not take before the process ends: one more attempt (the folder
// may have become writable since the last change), then it is written to the log as lost.
void finishRunHistoryWrites(AppDelegate &app)
{
    app.history.finishWritesBeforeQuit();
}

// A quit closes no window: what each open one still holds back is written here, as its close
// would, before anything is torn down (the Activity Log's edited result before the history's last
// write). Each save writes only what its window changed, onto the files as the saves before it
// left them, so none undoes another's whatever the order; the helpers panel's editor goes first,
// Settings last.
void writeWindowsWaitingChanges(AppDelegate &app)
{
    if (app.panels.helpersPanelController)
        app.panels.helpersPanelController->writeWaitingEdit();
    const auto windows = app.windows.all();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (*window)
            (*window)->writeWaitingChanges();
    }
}

} // namespace

void AppDelegate::applicationWillTerminate()
{
    if (shell.isTerminatingApplication)
        return; // a quit request and the session's end may both arrive
    DebugLogger::log(QStringLiteral("applicationWillTerminate"));
    shell.isTerminatingApplication = true;
    // The desktop's keyboard first: a panel on its way will not come.
    if (panels.helpersPanelController)
        panels.helpersPanelController->letGoOfKeyboardAtQuit();
    writeWindowsWaitingChanges(*this);
    saveChangesWaitingForReadBeforeQuit();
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
    clock().cancel(std::exchange(shell.autoReloadRecheck, 0));
    shell.fileSystemMonitor->stop();
    clock().cancel(std::exchange(triggers.holdCountdownTimer, 0));
    voiceRuns().levelTask().cancel();
    triggers.holdAccessibilityPollingTask.cancel();
    if (shell.updateControllerInstance)
        shell.updateControllerInstance->stop();

    if (const std::shared_ptr<VoiceRecordingSession> recording = voiceRuns().recording())
        recording->preserveForRecovery();
    voiceRuns().endRun();
    if (const std::shared_ptr<VoiceRecordingSession> &dictation = m_askCaptureRuns->instructionRecording())
        dictation->preserveForRecovery();
    m_askCaptureRuns->setInstructionRecording(nullptr);

    voiceRuns().volumeDucker().end();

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
    shell.inAppKeys.reset();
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

void AppDelegate::saveChangesWaitingForReadBeforeQuit()
{
    // Settings keeps its own refused change and makes it again once it has the configuration as
    // read; every other window's waits here.
    const auto somethingWaits = [this] {
        return !shell.savesWaitingForRead.isEmpty() || (windows.settings && windows.settings->model().isSavePending());
    };
    if (!somethingWaits())
        return;
    const std::chrono::milliseconds settle = ConfigLoader::invalidSettingsSettle;
    // The file is given as long as the running app would have given it: the reload on its way
    // settles from its own first read, which may not have come yet, and never less than a settle
    // from now.
    const qint64 now = clock().elapsedMs();
    const qint64 settleFrom
        = shell.pendingAutoReloadTask.isActive() ? std::max(now, shell.pendingAutoReloadFirstReadMs) : now;
    const qint64 waitMs = settleFrom - now + settle.count() * ConfigLoader::invalidSettingsRereads;
    const int rereads = int((waitMs + settle.count() - 1) / settle.count());
    DebugLogger::log(
        QStringLiteral("quit: changes wait for the settings file to read; waiting at most %1 ms").arg(waitMs));
    // The read on its way is made here, on the reload's rhythm: the quit cannot wait for its timer.
    shell.pendingAutoReloadTask.cancel();
    QString notSaved = QStringLiteral("Quillmot quit before the settings file could be read.");
    for (int reread = 0;; ++reread) {
        const bool lastRead = reread >= rereads;
        try {
            reloadConfiguration(lastRead ? InvalidSettingsFile::setAside : InvalidSettingsFile::leaveForAReread);
            if (windows.settings)
                windows.settings->writeWaitingChanges();
        } catch (const InvalidSettingsFileError &) {
            DebugLogger::log(QStringLiteral("quit: the settings file does not read yet (read %1 of %2)")
                                 .arg(reread + 1)
                                 .arg(rereads + 1));
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("quit: reading the settings file for the waiting changes failed"));
            notSaved = QString::fromUtf8(error.what());
            break;
        }
        if (!somethingWaits() || lastRead)
            break;
        if (m_services.pauseAtQuit)
            m_services.pauseAtQuit(settle);
        else
            QThread::msleep(static_cast<unsigned long>(settle.count()));
    }
    // Told in the log: the person has quit, and the windows that would have shown it are going.
    shell.savesWaitingForRead.giveUp(notSaved);
}

void AppDelegate::persistInterruptedWorkflowSnapshotIfNeeded()
{
    m_askCaptureRuns->persistInterruptedWorkflowSnapshotIfNeeded();
}

} // namespace quillmot
