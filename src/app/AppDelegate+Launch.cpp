// Bringing the system up once the event loop runs.
#include "app/AppDelegate.h"

#include "app/AppRuntimeMetadata.h"
#include "app/DebugLogger.h"

namespace quillmot {

void AppDelegate::applicationDidFinishLaunching()
{
    DebugLogger::configure(AppRuntimeMetadata::documentsDirectory() + QLatin1Char('/')
                           + AppRuntimeMetadata::dataDirectoryName());
    DebugLogger::log(QStringLiteral("applicationDidFinishLaunching"));
    DebugLogger::log(QStringLiteral("Build info: ") + AppRuntimeMetadata::logSummary());
    DebugLogger::log(AppRuntimeMetadata::launchIdentitySummary());
    applyIdleStatus();
    rebuildStatusItemMenu();
}

} // namespace quillmot
