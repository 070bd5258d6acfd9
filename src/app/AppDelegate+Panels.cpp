// Keeping the panels and the tray icon in step with the controller's state.
#include "app/AppDelegate.h"
#include "core/LogText.h"
#include "workflows/HelperRun/HelperRunWorkflow.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "app/StatusItem.h"
#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/UserDefaults.h"
#include "windows/WindowControllers.h"

#include <QElapsedTimer>
#include <QTimer>

namespace quillmot {

// Brings the hold shortcut monitor, the helpers panel and, on request, the menu in step with the
// controller's state, and takes the status panel and tray icon back to idle. A refresh runs in
// that order, with the panels ensured before they are updated. Dismissing a status is refused
// during recording or processing; otherwise it resets the panel at once and looks again from the
// event loop, where two counters in status tell whether something newer has come up. Panel
// controllers and windows may be absent, so they are checked before use.
void AppDelegate::refreshPanels(bool rebuildMenu)
{
    QElapsedTimer t0;
    t0.start();
    const bool workflowActive = isWorkflowActive();
    DebugLogger::log(QStringLiteral("perf: refreshPanels begin rebuildMenu=") + boolText(rebuildMenu)
        + QStringLiteral(" helpers=") + QString::number(shell.helpers.size()) + QStringLiteral(" workflowActive=")
        + boolText(workflowActive));
    // A reconfigure put off earlier is applied only when neither a workflow nor a hold is running;
    // otherwise the flag stays set for a later refresh.
    if (triggers.needsHoldShortcutMonitorReconfigure && !workflowActive
        && !isHoldShortcutWorkflowActiveForMonitorReconfigure()) {
        DebugLogger::log(QStringLiteral("hold monitor applying deferred reconfigure"));
        configureHoldShortcutMonitor();
    }
    DebugLogger::log(QStringLiteral("perf: refreshPanels after-hold-monitor durationMs=") + ms(t0));
    ensurePanels();
    DebugLogger::log(QStringLiteral("perf: refreshPanels after-ensurePanels durationMs=") + ms(t0));

    // Times this step alone, while t0 keeps the running total: an update that starts at 8 ms and
    // takes 3 logs a duration of 3 and a total of 11.
    QElapsedTimer t1;
    t1.start();
    if (panels.helpersPanelController) {
        // The workflow state is asked for again, not taken from workflowActive, because the steps
        // since then may have changed it.
        panels.helpersPanelController->update(shell.helpers, isWorkflowActive(), shell.config.windowActions.ask,
            windowHotkeyDisplay(WindowHotkeyTarget::ask), !shell.config.askHelperMigrationCompleted,
            savedTimeMenuTitle());
    }
    DebugLogger::log(QStringLiteral("perf: refreshPanels helpersPanel.update durationMs=") + ms(t1)
        + QStringLiteral(" totalMs=") + ms(t0));
    if (rebuildMenu) {
        QElapsedTimer t2;
        t2.start();
        // Rebuilt directly, not deferred, so the menu is current when this method returns.
        rebuildStatusItemMenu();
        DebugLogger::log(QStringLiteral("perf: refreshPanels rebuildStatusItemMenu durationMs=") + ms(t2)
            + QStringLiteral(" totalMs=") + ms(t0));
    }
    DebugLogger::log(QStringLiteral("perf: refreshPanels end durationMs=") + ms(t0));
}

void AppDelegate::clearAccessibilityPermissionWarningsIfNeeded()
{
    if (!isAccessibilityTrusted())
        return;
    // Done before the panel check, so an open settings window drops its warnings even when there
    // is no status panel.
    if (windows.settings)
        windows.settings->model().refreshPermissionWarnings();
    if (!panels.statusPanelController)
        return;
    const StatusPanelState &shown = panels.statusPanelController->state();
    const bool warning = shown.phase == StatusPanelPhase::warning || shown.phase == StatusPanelPhase::error;
    // Only a warning or error whose button leads to the accessibility settings is answered by the
    // permission; any other stays up.
    if (warning && shown.terminalAction.kind == StatusPanelTerminalAction::Kind::openAccessibilitySettings) {
        dismissStatusPanel(QStringLiteral("clearAccessibilityPermissionWarningsIfNeeded()"));
        // A full dismissal has done both of these already; they are repeated because
        // dismissStatusPanel can return early.
        stopStatusAnimation();
        applyIdleStatus();
    }
}

void AppDelegate::hideHelpersPanel(bool rebuildMenu, bool preserveFrozenSelection)
{
    const qint64 t0 = clock().elapsedMs();
    const bool visibleBefore = panels.helpersPanelController && panels.helpersPanelController->isVisible();
    const bool helperEditVisible = windows.helperEdit && windows.helperEdit->isWindowVisible();
    DebugLogger::log(QStringLiteral("helpers panel hide request: visibleBefore=") + boolText(visibleBefore)
        + QStringLiteral(", helperEditVisible=") + boolText(helperEditVisible)
        + QStringLiteral(", preserveFrozenSelection=") + boolText(preserveFrozenSelection));
    // Hiding the panel also withdraws a pending wish to bring it back after a workflow.
    m_restoreHelpersPanelAfterWorkflow = false;
    if (panels.helpersPanelController)
        panels.helpersPanelController->hide();
    logHelpersPanelAppDelegatePerf(QStringLiteral("hide-after-controller-hide"), t0);
    // Stored even when the panel was already hidden or never made, so the saved value agrees with
    // this request.
    defaults().setBoolean(QStringLiteral("Quillmot.HelpersPanelVisible"), false);
    if (!preserveFrozenSelection) {
        m_helperRuns->dropFrozenSelection();
    }
    if (rebuildMenu) {
        scheduleDeferredStatusMenuRebuild();
        logHelpersPanelAppDelegatePerf(QStringLiteral("hide-menu-rebuild-scheduled"), t0);
    }
    restoreAccessoryActivationIfNeeded();
}

// Sets the idle icon without asking what is going on; callers that cannot be sure go through
// applyIdleStatusIfPossible.
void AppDelegate::applyIdleStatus()
{
    applyIndicatorSymbol(QStringLiteral("checkmark.circle"));
    if (shell.statusItem && shell.statusItem->hasButton())
        shell.statusItem->setToolTip(shell.appUpdateState.tooltipText());
}

void AppDelegate::applyIdleStatusIfPossible()
{
    if (isWorkflowActive())
        return;
    // Work can show in the panel without an active workflow, so its phase is checked as well; a
    // terminal warning still on display also keeps its icon.
    if (panels.statusPanelController && isInProgress(panels.statusPanelController->state().phase))
        return;
    if (isTerminalWarningStatusVisible())
        return;
    applyIdleStatus();
}

void AppDelegate::dismissStatusPanel(const QString &source)
{
    // Comes before the recording check, which would otherwise refuse to dismiss a warning laid
    // over a running recording.
    if (status.activeRecordingWarningOverlay)
        return dismissRecordingWarningOverlay(source);
    if (voiceRuns().recording() || m_askCaptureRuns->instructionRecording()) {
        DebugLogger::log(QStringLiteral("status dismiss skipped because recording is active source=") + source);
        return;
    }
    if (m_workflows->processingTask().isActive()) {
        DebugLogger::log(QStringLiteral("status dismiss skipped because processing is active source=") + source);
        return;
    }
    // Marks this dismissal. If 7 is followed by 8 before the event loop turns, the callback of 7
    // finds 8 in the counter and leaves the panel to the later one.
    const quint64 id = ++status.dismissSequence;
    const quint64 generation = status.interactionGeneration;
    const StatusPanelState shown
        = panels.statusPanelController ? panels.statusPanelController->state() : StatusPanelState::idle();
    const bool visible = panels.statusPanelController && panels.statusPanelController->isVisible();
    DebugLogger::log(
        QStringLiteral("status dismiss begin id=%1 source=%2 phase=%3 title=%4 action=%5 compact=%6 visible=%7")
            .arg(id)
            .arg(source, toString(shown.phase), shown.title, shown.terminalAction.logText(),
                boolText(shown.usesCompactTerminalLayout), boolText(visible)));
    // Cancelled first, so the old status's countdown cannot dismiss whatever is shown next.
    status.autoDismissTask.cancel();
    stopStatusAnimation();
    cleanupCompletionEffect();
    status.pendingResultPanelSource.reset();
    if (panels.statusPanelController)
        panels.statusPanelController->update(StatusPanelState::idle());
    DebugLogger::log(QStringLiteral("status dismiss reset id=%1 visible=%2")
                         .arg(id)
                         .arg(boolText(panels.statusPanelController && panels.statusPanelController->isVisible())));
    voiceRuns().levelTask().cancel();
    applyIdleStatus();
    ensureGeneratePromptWindowVisibleForVoice();

    const std::weak_ptr<char> alive = m_alive;
    // Runs on a later event loop pass, when the reset above has had its chance to take the panel
    // off the screen.
    QTimer::singleShot(0, this, [this, alive, id, generation, source] {
        if (!alive.lock())
            return;
        // A missing controller counts as idle, as there is nothing on show.
        const bool idle
            = !panels.statusPanelController || panels.statusPanelController->state().phase == StatusPanelPhase::idle;
        if (status.dismissSequence != id || status.interactionGeneration != generation || !idle
            || voiceRuns().recording() || m_askCaptureRuns->instructionRecording())
            return; // something newer was shown: leave it
        const bool stillVisible = panels.statusPanelController && panels.statusPanelController->isVisible();
        DebugLogger::log(
            QStringLiteral("status dismiss post-runloop id=%1 visible=%2").arg(id).arg(boolText(stillVisible)));
        // True only when the controller exists, so it can be used here unchecked; an idle panel
        // still on screen is hidden by force.
        if (stillVisible) {
            panels.statusPanelController->forceHideForDiagnostics(
                QStringLiteral("dismiss id %1 source %2").arg(id).arg(source));
            DebugLogger::log(QStringLiteral("status dismiss forced retry id=%1 visible=%2")
                                 .arg(id)
                                 .arg(boolText(panels.statusPanelController->isVisible())));
        }
    });
}

// startedAtMs must come from the same clock's elapsedMs. Both are whole milliseconds, so 1200 to
// 1215 logs "15.0" and the decimal stays zero.
void AppDelegate::logHelpersPanelAppDelegatePerf(const QString &phase, qint64 startedAtMs)
{
    DebugLogger::log(QStringLiteral("helpers panel app perf: phase=") + phase + QStringLiteral(" elapsedMs=")
        + QString::asprintf("%.1f", double(clock().elapsedMs() - startedAtMs)));
}

} // namespace quillmot
