// What the floating panels need of the window manager beyond Qt's window flags.
#include "core/DebugLogger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillmot::x11 {

bool hasCompositingManager()
{
    const auto connection = X11Connection::shared();
    if (!connection || !connection->isAlive())
        return false;
    Display *display = connection->display();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, connection->atom(name.constData())) != 0;
}

void showOnAllDesktops(unsigned long windowId)
{
    const auto connection = X11Connection::shared();
    if (!connection || !connection->isAlive() || !windowId)
        return;
    // 0xFFFFFFFF is "all desktops"; the window manager reads it when the window is mapped.
    const unsigned long allDesktops = 0xFFFFFFFFUL;
    const int error = connection->checked([&] {
        XChangeProperty(connection->display(), windowId, connection->atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32,
            PropModeReplace, reinterpret_cast<const unsigned char *>(&allDesktops), 1);
    });
    if (error != 0)
        DebugLogger::log(QStringLiteral("panels: could not put window on every desktop, X error %1").arg(error));
}

} // namespace quillmot::x11
