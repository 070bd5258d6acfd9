// The window in front and its application, from the window manager's EWMH properties.
#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace quillmot::x11 {
namespace {

// Queries the server anew on each call and caches no window state; only the change callback and
// its listener are kept. The methods that talk to the server first check that the connection
// exists and is alive.
class X11Workspace final : public Workspace {
public:
    X11Workspace()
        : m_x(X11Connection::shared())
    {
    }

    ~X11Workspace() override
    {
        // The connection is shared and may outlive this object, while the listener captures this.
        if (m_x && m_listener)
            m_x->removeListener(m_listener);
    }

    bool observeActiveWindow(std::function<void()> onChange) override
    {
        if (!m_x || !m_x->isAlive() || !windowManagerPublishesActiveWindow())
            return false;
        // Calling again only swaps the callback: the listener looks up m_onActiveWindowChange at
        // each event, so it is registered once.
        m_onActiveWindowChange = std::move(onChange);
        if (!m_listener) {
            // The window manager rewrites _NET_ACTIVE_WINDOW on the root window at each
            // activation; a property-change event wakes us then and only then.
            XWindowAttributes attributes;
            long mask = 0;
            if (XGetWindowAttributes(m_x->display(), m_x->root(), &attributes))
                mask = attributes.your_event_mask;
            // XSelectInput replaces this client's whole event mask for the window. Merging in the
            // current mask keeps what other users of the same connection have selected on the
            // root.
            XSelectInput(m_x->display(), m_x->root(), mask | PropertyChangeMask);
            XFlush(m_x->display());
            const Atom active = m_x->atom("_NET_ACTIVE_WINDOW");
            m_listener = m_x->addListener([this, active](XEvent &event) {
                if (event.type == PropertyNotify && event.xproperty.window == m_x->root()
                    && event.xproperty.atom == active && m_onActiveWindowChange)
                    m_onActiveWindowChange();
            });
        }
        return true;
    }

    std::optional<FrontmostApplication> frontmostApplication() override
    {
        if (!m_x || !m_x->isAlive())
            return std::nullopt;
        Window window = activeWindow();
        if (!window)
            return std::nullopt;
        FrontmostApplication app;
        // X resource ids fit in 32 bits, so the narrowing loses nothing and activateWindow() can
        // take the number back.
        app.windowNumber = quint32(window);
        app.processIdentifier = qint32(pidOf(window));
        // Both pointers start as null because a window without WM_CLASS leaves them untouched; the
        // two fields are then not assigned. XPtr frees the strings that Xlib allocated.
        XClassHint hint { nullptr, nullptr };
        if (m_x->checked([&] { XGetClassHint(m_x->display(), window, &hint); }) == 0) {
            XPtr<char> name(hint.res_name), cls(hint.res_class);
            if (cls)
                app.bundleIdentifier = QString::fromLocal8Bit(cls.get());
            if (name)
                app.localizedName = QString::fromLocal8Bit(name.get());
        }
        app.isRegular = isNormalWindow(window);
        return app;
    }

    std::optional<quint32> frontmostWindowNumber(qint32 processIdentifier) override
    {
        if (!m_x || !m_x->isAlive())
            return std::nullopt;
        WindowProperty list = m_x->property(m_x->root(), m_x->atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
        // _NET_CLIENT_LIST is ordered by when windows were mapped, not by stacking, so with this
        // fallback the match is the most recently mapped window rather than the topmost.
        if (list.isEmpty())
            list = m_x->property(m_x->root(), m_x->atom("_NET_CLIENT_LIST"), XA_WINDOW);
        // Bottom to top: walk from the top.
        for (long i = long(list.count) - 1; i >= 0; --i) {
            // The signed index makes an empty list start at -1 and skip the loop; three windows
            // are visited as 2, 1, 0.
            const Window window = list.longs()[i];
            if (qint32(pidOf(window)) != processIdentifier || !isNormalWindow(window))
                continue;
            XWindowAttributes attributes;
            // A window can close between reading the list and this query. The checked call turns
            // that into a skipped candidate.
            if (m_x->checked([&] { XGetWindowAttributes(m_x->display(), window, &attributes); }) != 0)
                continue;
            // Minimized windows are normally unmapped, so they are passed over in favour of a
            // lower window that is on screen.
            if (attributes.map_state == IsViewable)
                return quint32(window);
        }
        return std::nullopt;
    }

    bool activateWindow(quint32 windowNumber) override
    {
        if (!m_x || !m_x->isAlive())
            return false;
        const Window window = windowNumber;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_x->atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager-like tool: honoured without focus-stealing rules
        event.xclient.data.l[1] = CurrentTime;
        // With a window manager the message alone asks for activation, and the manager decides.
        // Without one nobody would act on it, so the window is raised and focused directly.
        const bool hasWindowManager
            = !m_x->property(m_x->root(), m_x->atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).isEmpty();
        const int error = m_x->checked([&] {
            XSendEvent(m_x->display(), m_x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            if (!hasWindowManager) {
                XRaiseWindow(m_x->display(), window);
                XSetInputFocus(m_x->display(), window, RevertToParent, CurrentTime);
            }
        });
        // True means the server accepted the requests, not that the window is in front already.
        // Focusing a window that is not viewable is an X error and gives false.
        return error == 0;
    }

    qint32 currentProcessIdentifier() const override { return qint32(QCoreApplication::applicationPid()); }

private:
    bool windowManagerPublishesActiveWindow()
    {
        // _NET_SUPPORTED lists the hints a window manager implements. If the active-window hint is
        // absent, observeActiveWindow() returns false and installs no listener.
        const WindowProperty supported = m_x->property(m_x->root(), m_x->atom("_NET_SUPPORTED"), XA_ATOM, 4096);
        const Atom active = m_x->atom("_NET_ACTIVE_WINDOW");
        for (unsigned long i = 0; i < supported.count; ++i) {
            if (Atom(supported.longs()[i]) == active)
                return true;
        }
        return false;
    }

    Window activeWindow()
    {
        const WindowProperty active = m_x->property(m_x->root(), m_x->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
        // A property that is present but holds 0 means no window is active; the search then goes
        // on with the input focus.
        if (!active.isEmpty() && active.first())
            return active.first();
        // Without a window manager: the focus window, up to its top-level.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x->display(), &focus, &revert);
        // These two are special focus values, not windows that could be queried.
        if (focus == PointerRoot || focus == None)
            return 0;
        Window current = focus;
        // Climbs from the focus to the window that carries WM_STATE, or else to the child of the
        // root. If focus is on a text field inside window T, and T sits directly under the root, T
        // is returned. The limit of 32 levels bounds the round trips; when it is reached or a
        // query fails, the focus window itself is the answer.
        for (int depth = 0; depth < 32 && current; ++depth) {
            if (!m_x->property(current, m_x->atom("WM_STATE"), AnyPropertyType).isEmpty())
                return current;
            Window root = 0, parent = 0;
            Window *children = nullptr;
            unsigned int count = 0;
            if (m_x->checked([&] { XQueryTree(m_x->display(), current, &root, &parent, &children, &count); }) != 0)
                break;
            XPtr<Window> owned(children);
            if (parent == root)
                return current;
            current = parent;
        }
        return focus;
    }

    unsigned long pidOf(Window window) { return m_x->property(window, m_x->atom("_NET_WM_PID"), XA_CARDINAL).first(); }

    bool isNormalWindow(Window window)
    {
        const WindowProperty types = m_x->property(window, m_x->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
        // Many plain X clients set no type, so a missing property counts as normal. The property
        // may list several types, and one match is enough; a window typed only as a dock gives
        // false.
        if (types.isEmpty())
            return true;
        const Atom normal = m_x->atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const Atom dialog = m_x->atom("_NET_WM_WINDOW_TYPE_DIALOG");
        for (unsigned long i = 0; i < types.count; ++i) {
            if (types.longs()[i] == normal || types.longs()[i] == dialog)
                return true;
        }
        return false;
    }

    std::shared_ptr<X11Connection> m_x;
    int m_listener = 0;
    std::function<void()> m_onActiveWindowChange;
};

} // namespace

std::unique_ptr<Workspace> createWorkspace()
{
    // Creation succeeds even without a usable connection; observing and activating then return
    // false and the window queries return nullopt.
    return std::make_unique<X11Workspace>();
}

} // namespace quillmot::x11
