// What the floating panels need of the window manager beyond Qt's window flags.
#include "core/DebugLogger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillmot::x11 {

// Sets and reads window manager properties over the shared X11 connection. One function writes a
// panel's desktop and taskbar hints, one asks for the keyboard on its behalf, and one reads which
// window the window manager calls active. Each returns early without a live connection, and the
// two that change something run their requests through the connection's error check, so a window
// already gone ends in a log line.
void preparePanelWindow(unsigned long windowId)
{
    const auto connection = X11Connection::shared();
    if (!connection || !connection->isAlive() || !windowId)
        return;
    Display *display = connection->display();
    const Atom stateAtom = connection->atom("_NET_WM_STATE");
    // Whatever state Qt or others put there stays; ours is added.
    QList<unsigned long> states;
    const WindowProperty current = connection->property(windowId, stateAtom, XA_ATOM);
    // Atom lists have format 32. With another format or no property, the list starts empty and
    // ends up with just the two states below.
    for (unsigned long i = 0; i < current.count && current.format == 32; ++i)
        states << current.longs()[i];
    for (const char *name : { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" }) {
        const unsigned long state = connection->atom(name);
        if (!states.contains(state))
            states << state;
    }
    // 0xFFFFFFFF is "all desktops".
    const unsigned long allDesktops = 0xFFFFFFFFUL;
    const int error = connection->checked([&] {
        // Xlib takes format 32 data as an array of longs, even where a long has 64 bits, so the
        // value must be an unsigned long and not a 32-bit integer.
        XChangeProperty(display, windowId, connection->atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char *>(&allDesktops), 1);
        // Replacing writes the whole list, which is why the present states were read first.
        XChangeProperty(display, windowId, stateAtom, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char *>(states.constData()), int(states.size()));
    });
    if (error != 0)
        DebugLogger::log(
            QStringLiteral("panels: could not set the panel's desktop and taskbar hints, X error %1").arg(error));
}

void activatePanelWindow(unsigned long windowId)
{
    const auto connection = X11Connection::shared();
    if (!connection || !connection->isAlive() || !windowId)
        return;
    Display *display = connection->display();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = connection->atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager or launcher: no focus-stealing rules apply
    event.xclient.data.l[1] = CurrentTime;
    const bool hasWindowManager
        = !connection->property(connection->root(), connection->atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).isEmpty();
    const int error = connection->checked([&] {
        // Window managers select these two event masks on the root window, so the request goes
        // there and names the panel in its window field.
        XSendEvent(display, connection->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        if (!hasWindowManager)
            XSetInputFocus(display, windowId, RevertToParent, CurrentTime);
    });
    if (error != 0)
        DebugLogger::log(QStringLiteral("panels: could not ask for the keyboard, X error %1").arg(error));
}

unsigned long activeWindow()
{
    const auto connection = X11Connection::shared();
    if (!connection || !connection->isAlive())
        return 0;
    return connection->property(connection->root(), connection->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW).first();
}

} // namespace quillmot::x11
