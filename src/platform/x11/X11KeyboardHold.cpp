// The keyboard held for no window while one of our windows hands it to another not on screen yet.
#include "core/DebugLogger.h"
#include "platform/x11/X11Platform.h"

#include <QGuiApplication>
#include <QString>

#include <X11/Xlib.h>

namespace quillmot::x11 {
namespace {

// Qt's own connection to the server: a grab a window of ours takes there later replaces the hold
// (one client grabbing again moves its grab), where a grab on another connection would be refused.
Display *qtDisplay()
{
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->display() : nullptr;
}

} // namespace

bool holdKeyboard()
{
    Display *display = qtDisplay();
    if (!display) {
        DebugLogger::log(QStringLiteral("keyboard hold unavailable: no X11 display"));
        return false;
    }
    // Owner events off: every key goes to the root window, which no window of ours is, so Qt
    // delivers it to nothing.
    const int status
        = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status != GrabSuccess) {
        DebugLogger::log(QStringLiteral("keyboard hold refused: X grab status %1").arg(status));
        return false;
    }
    DebugLogger::log(QStringLiteral("keyboard hold taken"));
    return true;
}

void releaseKeyboard()
{
    Display *display = qtDisplay();
    if (!display)
        return;
    XUngrabKeyboard(display, CurrentTime);
    XFlush(display);
    DebugLogger::log(QStringLiteral("keyboard hold released"));
}

} // namespace quillmot::x11
