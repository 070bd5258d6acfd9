// Stand-ins for the helper runs and the voice recording they start. The dispatcher and the hold
// keys already call these; each only says in the debug log that it was reached.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "platform/UserDefaults.h"

namespace quillmot {


void AppDelegate::stopVoiceRecordingAndTranscribe()
{
    DebugLogger::log(QStringLiteral("voice recording stop seam: helper=")
        + (voice.activeHelper ? voice.activeHelper->name : QStringLiteral("nil")));
}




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
