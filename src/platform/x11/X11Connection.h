#pragma once

// Our own connection to the X server, shared by the X11 facilities of this process and kept
// apart from Qt's. Events are read on the main thread through a socket notifier.

#include "platform/ModifierFlags.h"

// Every Qt header the X11 files use comes before Xlib, whose macros (KeyPress, None, Bool …)
// would break Qt's declarations.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>

#include "platform/x11/X11Handles.h" // after Qt: Xlib's macros clash with Qt's names

#include <functional>
#include <map>
#include <memory>

namespace quillmot::x11 {

// Runs `requests` on a connection of the calling thread and waits for the server: the first X
// error they caused, 0 when none. Errors are caught by a temporary handler of that thread, never
// Xlib's default one (which exits). An X11Connection must exist: it installs the handler.
int checkedRequests(Display *display, const std::function<void()> &requests);

class X11Connection : public QObject {
public:
    using Listener = std::function<void(XEvent &event)>;

    // Opened on first use; null when there is no display.
    static std::shared_ptr<X11Connection> shared();
    ~X11Connection() override;

    Display *display() const { return m_display; }
    Window root() const { return m_root; }
    bool isAlive() const { return m_display && !m_broken; }
    int xiOpcode() const { return m_xiOpcode; } // -1 without XInput 2.2
    bool hasXTest() const { return m_hasXTest; }

    int addListener(Listener listener);
    void removeListener(int id);

    // Runs `requests` and waits for the server: the first X error they caused, 0 when none.
    // Errors are caught by a temporary handler, never Xlib's default one (which exits).
    int checked(const std::function<void()> &requests);

    Atom atom(const char *name);
    WindowProperty property(Window window, Atom property, Atom type, long maxItems = 1024);

    // The keysym on a key's first level in the first group: the key's identity, whatever layout
    // is active.
    unsigned long keysymOf(unsigned int keycode);
    // Modifier keys physically down now, from the server's key map.
    ModifierFlags modifiersDown();
    // Any other key physically down now.
    bool nonModifierKeyDown();
    // The modifier mask (Mod1Mask …) that a modifier keysym is mapped to; 0 when it is not.
    unsigned int modifierMaskOf(unsigned long keysym);

    // Whether two resources (windows) were made by the same X client: the connection that
    // owns a window, not only its process, is what ties a helper window to its application.
    bool sameClient(unsigned long a, unsigned long b) const;
    // The process that put `_NET_WM_PID` on a window; 0 when it did not.
    qint32 processOf(Window window);

    // Raw key events of the master keyboards on the root window, while at least one user wants
    // them. One selection serves every facility of this connection (a second XISelectEvents on
    // the same window would replace the first). False without XInput 2.2.
    bool retainRawKeyEvents();
    void releaseRawKeyEvents();
    // Raw button presses of the master pointers, the same way.
    bool retainRawButtonEvents();
    void releaseRawButtonEvents();

    // Reads and dispatches every event already received.
    void dispatchPending();

private:
    explicit X11Connection(Display *display);
    static void onIoErrorExit(Display *display, void *);
    // Selects the raw events that have users now (none at all when nobody wants any).
    bool selectRawEvents();

    Display *m_display = nullptr;
    Window m_root = 0;
    bool m_broken = false;
    int m_xiOpcode = -1;
    bool m_hasXTest = false;
    int m_nextListener = 0;
    int m_rawKeyUsers = 0;
    int m_rawButtonUsers = 0;
    unsigned long m_resourceMask = 0;
    std::map<int, Listener> m_listeners;
    std::map<QByteArray, Atom> m_atoms;
};

} // namespace quillmot::x11
