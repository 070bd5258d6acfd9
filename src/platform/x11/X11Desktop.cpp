// What the desktop tells about the system tray and window compositing.
#include "platform/x11/X11Platform.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace quillmot::x11 {
namespace {

Window selectionOwner(X11Connection &x, const char *prefix)
{
    const QByteArray name = QByteArray(prefix) + QByteArray::number(DefaultScreen(x.display()));
    return XGetSelectionOwner(x.display(), x.atom(name.constData()));
}

} // namespace

std::optional<QColor> trayForegroundColor()
{
    const auto x = X11Connection::shared();
    if (!x || !x->isAlive())
        return std::nullopt;
    const Window tray = selectionOwner(*x, "_NET_SYSTEM_TRAY_S");
    if (!tray)
        return std::nullopt;
    // Twelve cardinals: red, green and blue (16 bits each) of the normal, error, warning and
    // success colours; the normal one is the icons' foreground.
    const WindowProperty colors = x->property(tray, x->atom("_NET_SYSTEM_TRAY_COLORS"), XA_CARDINAL, 12);
    if (colors.isEmpty() || colors.format != 32 || colors.count < 3)
        return std::nullopt;
    const unsigned long *rgb = colors.longs();
    const auto channel = [](unsigned long value) { return int(std::min<unsigned long>(value, 0xffff) >> 8); };
    return QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

bool hasCompositingManager()
{
    const auto x = X11Connection::shared();
    return x && x->isAlive() && selectionOwner(*x, "_NET_WM_CM_S") != 0;
}

} // namespace quillmot::x11
