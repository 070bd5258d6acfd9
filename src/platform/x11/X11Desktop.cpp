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

// The tray manager announces itself with a MANAGER message to the root window, which reaches
// the clients that listen to the root's structure events.
class SystemTrayWatch final : public QObject {
public:
    SystemTrayWatch(std::shared_ptr<X11Connection> x, std::function<void()> appeared)
        : m_x(std::move(x))
    {
        XWindowAttributes attributes;
        long mask = 0;
        if (XGetWindowAttributes(m_x->display(), m_x->root(), &attributes))
            mask = attributes.your_event_mask;
        XSelectInput(m_x->display(), m_x->root(), mask | StructureNotifyMask);
        XFlush(m_x->display());
        const Atom manager = m_x->atom("MANAGER");
        const QByteArray name = QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(DefaultScreen(m_x->display()));
        const Atom tray = m_x->atom(name.constData());
        m_listener = m_x->addListener([manager, tray, appeared = std::move(appeared)](XEvent &event) {
            if (event.type == ClientMessage && event.xclient.message_type == manager
                && Atom(event.xclient.data.l[1]) == tray)
                appeared();
        });
    }
    ~SystemTrayWatch() override { m_x->removeListener(m_listener); }

private:
    std::shared_ptr<X11Connection> m_x;
    int m_listener = 0;
};

} // namespace

bool hasSystemTray()
{
    const auto x = X11Connection::shared();
    return x && x->isAlive() && selectionOwner(*x, "_NET_SYSTEM_TRAY_S") != 0;
}

std::unique_ptr<QObject> watchSystemTray(std::function<void()> appeared)
{
    const auto x = X11Connection::shared();
    if (!x || !x->isAlive())
        return nullptr;
    return std::make_unique<SystemTrayWatch>(x, std::move(appeared));
}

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
