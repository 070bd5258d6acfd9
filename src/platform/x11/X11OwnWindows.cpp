#include "platform/x11/X11OwnWindows.h"

// Qt before Xlib, whose macros clash with Qt's names.
#include <QGuiApplication>
#include <QWindow>

#include "platform/x11/X11Connection.h"

#include <algorithm>

namespace quillmot::x11 {

unsigned long keyboardFocus(X11Connection &x)
{
    if (!x.isAlive())
        return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.display(), &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

bool isOwnWindow(const X11Connection &x, unsigned long window)
{
    if (window == 0)
        return false;
    // Every window of ours is made on Qt's connection: one client.
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
        [&](const QWindow *ours) { return ours->handle() && x.sameClient(window, ours->winId()); });
}

} // namespace quillmot::x11
