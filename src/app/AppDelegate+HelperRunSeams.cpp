// Stand-ins for the helper runs and the voice recording they start. The dispatcher and the hold
// keys already call these; each only says in the debug log that it was reached.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "platform/UserDefaults.h"

namespace quillmot {

void AppDelegate::runHelper(const Helper &helper, VoiceTrigger trigger)
{
    DebugLogger::log(
        QStringLiteral("helper run seam: helper=") + helper.name + QStringLiteral(" trigger=") + toString(trigger));
}

void AppDelegate::stopVoiceRecordingAndTranscribe()
{
    DebugLogger::log(QStringLiteral("voice recording stop seam: helper=")
        + (voice.activeHelper ? voice.activeHelper->name : QStringLiteral("nil")));
}

void AppDelegate::setRecordingBlockedNotice(const QString &requestedHelperName)
{
    DebugLogger::log(QStringLiteral("recording blocked notice seam: requested=") + requestedHelperName);
}

void AppDelegate::dismissStaleStatusPanelIfNeeded()
{
    DebugLogger::log(QStringLiteral("stale status dismissal seam"));
}

void AppDelegate::discardRecoverableVoiceFilesForNewWorkflow()
{
    DebugLogger::log(QStringLiteral("recoverable voice discard seam"));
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
