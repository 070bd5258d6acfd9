// The selection probe that comes before the helpers panel shows.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "platform/UserDefaults.h"
#include "system/AutoPasteService.h"
#include "workflows/HelperRun/HelperRunWorkflow.h"

#include <QCoroTask>
#include <QElapsedTimer>

namespace quillmot {

void AppDelegate::showHelpersPanelAfterSelectionProbe(
    qint64 showRequestedAtMs, std::shared_ptr<KeyboardHold> keyboardHold)
{
    // The selection of the application in front is read before the panel takes the keyboard;
    // the next helper run from the panel works on it. A keyboard hold keeps the keys typed
    // meanwhile for the panel (the application in front keeps its focus under it), and goes
    // with this task when the panel does not come up.
    [](AppDelegate *self, std::weak_ptr<char> alive, qint64 startedAtMs,
        std::shared_ptr<KeyboardHold> keyboardHold) -> QCoro::Task<void> {
        DebugLogger::log(QStringLiteral("perf: helpers panel show selection-capture begin"));
        QElapsedTimer capture;
        capture.start();
        AutoPasteService::InvocationSelection selection;
        if (self->m_autoPaste)
            selection = co_await self->m_autoPaste->captureSelectedTextAtInvocation(
                AutoPasteService::SelectedTextProbeTrigger::helpersPanelOpen);
        if (!alive.lock())
            co_return;
        DebugLogger::log(QStringLiteral("perf: helpers panel show selection-capture end durationMs=%1 chars=%2")
                             .arg(QString::asprintf("%.1f", double(capture.nsecsElapsed()) / 1e6))
                             .arg(selection.text.size()));
        self->m_helperRuns->freezeSelection(selection.text, selection.ownWindow);
        DebugLogger::log(QStringLiteral("helpers panel frozen selection captured before panel show: chars=%1")
                             .arg(selection.text.size()));
        self->panels.suppressHelpersPanelExternalActivationHideUntil = self->clock().now().addMSecs(1000);
        if (!self->panels.helpersPanelController)
            co_return;
        QElapsedTimer show;
        show.start();
        self->panels.helpersPanelController->show(true, {}, std::move(keyboardHold));
        DebugLogger::log(QStringLiteral("perf: helpers panel controller.show returned durationMs=")
            + QString::asprintf("%.1f", double(show.nsecsElapsed()) / 1e6));
        self->logHelpersPanelAppDelegatePerf(QStringLiteral("show-after-controller-show"), startedAtMs);
        self->defaults().setBoolean(QStringLiteral("Quillmot.HelpersPanelVisible"), true);
        self->scheduleDeferredStatusMenuRebuild();
        self->logHelpersPanelAppDelegatePerf(QStringLiteral("show-menu-rebuild-scheduled"), startedAtMs);
    }(this, m_alive, showRequestedAtMs, std::move(keyboardHold));
}

} // namespace quillmot
