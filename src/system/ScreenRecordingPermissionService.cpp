/*
 * Answers whether the screen can be read by checking that Qt lists at least one screen; requesting
 * access repeats that check, and opening settings only logs.
 */
#include "system/ScreenRecordingPermissionService.h"

#include "core/DebugLogger.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillmot {

bool ScreenRecordingPermissionService::preflightScreenCaptureAccess()
{
    // The list is filled by QGuiApplication, so the application object must exist first.
    return !QGuiApplication::screens().isEmpty();
}

bool ScreenRecordingPermissionService::requestScreenCaptureAccess()
{
    return preflightScreenCaptureAccess();
}

void ScreenRecordingPermissionService::openSettings()
{
    DebugLogger::log(QStringLiteral("screen recording settings: nothing to open; X11 has no screen-recording "
                                    "permission, every client of the display may read the screen"));
}

} // namespace quillmot
