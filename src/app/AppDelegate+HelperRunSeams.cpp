// Stand-in for the helpers panel's selection probe: the panel shows without a frozen selection.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "platform/UserDefaults.h"

namespace quillmot {

void AppDelegate::showHelpersPanelAfterSelectionProbe(qint64 showRequestedAtMs)
{
    // Without the selection probe the panel shows with no frozen selection.
    DebugLogger::log(QStringLiteral("helpers panel selection probe seam"));
    panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addMSecs(1000);
    if (!panels.helpersPanelController)
        return;
    panels.helpersPanelController->show();
    logHelpersPanelAppDelegatePerf(QStringLiteral("show-after-controller-show"), showRequestedAtMs);
    defaults().setBoolean(QStringLiteral("Quillmot.HelpersPanelVisible"), true);
    scheduleDeferredStatusMenuRebuild();
    logHelpersPanelAppDelegatePerf(QStringLiteral("show-menu-rebuild-scheduled"), showRequestedAtMs);
}

} // namespace quillmot
