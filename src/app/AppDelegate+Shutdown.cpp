// Winding down when the application quits.
#include "app/AppDelegate.h"

#include "app/DebugLogger.h"

namespace quillmot {

void AppDelegate::applicationWillTerminate()
{
    isTerminatingApplication = true;
    processingTask.cancel();
    pendingAutoReloadTask.cancel();
    statusAutoDismissTask.cancel();
    stopStatusAnimation();
    DebugLogger::log(QStringLiteral("applicationWillTerminate"));
    DebugLogger::flush();
}

} // namespace quillmot
