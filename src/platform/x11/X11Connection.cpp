/*
 * Opens one X connection for its users, reads its events and hands each to the registered
 * listeners. Events come in through a socket notifier, backed by a look at Xlib's own queue around
 * the event loop's sleep. Requests that may fail run inside an error trap, which needs the
 * process-wide handler the constructor installs. Once the server is lost, `m_broken` stays set and
 * requests are refused early. Raw input events are selected from two user counts, which must
 * change before the selection is made again.
 */
#include "platform/x11/X11Connection.h"

#include "core/DebugLogger.h"
#include "platform/x11/X11KeyTable.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h> // the resource id mask of the connection set-up
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace quillmot::x11 {
namespace {

// The error trap of `checked`: only the first error of the trapped requests is kept. Each thread
// that talks to the server on a connection of its own traps its own errors.
struct ErrorTrap {
    Display *display = nullptr;
    unsigned long firstSerial = 0;
    int errorCode = 0;
};
thread_local ErrorTrap *activeTrap = nullptr;

// Installed for the whole process: an X error never ends the program, it is logged.
int logErrorHandler(Display *display, XErrorEvent *error)
{
    // The serial tells whose error this is: with `firstSerial` 120, a late error of request 118
    // goes to the log and is not blamed on the trapped requests.
    if (activeTrap && activeTrap->display == display && error->serial >= activeTrap->firstSerial) {
        if (activeTrap->errorCode == 0)
            activeTrap->errorCode = error->error_code;
        return 0;
    }
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    DebugLogger::log(QStringLiteral("X11 error: %1 (code=%2, request=%3.%4)")
                         .arg(QString::fromLatin1(text))
                         .arg(error->error_code)
                         .arg(error->request_code)
                         .arg(error->minor_code));
    return 0;
}

} // namespace

std::shared_ptr<X11Connection> X11Connection::shared()
{
    // Weak, so the connection closes with its last user and a later call opens a new one.
    static std::weak_ptr<X11Connection> instance;
    static bool failed = false;
    if (auto existing = instance.lock())
        return existing;
    // A failed open is remembered and not tried again; an empty DISPLAY is not, so a call after it
    // is set can still connect.
    if (failed || qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        failed = true;
        DebugLogger::log(QStringLiteral("X11: cannot open display %1").arg(qEnvironmentVariable("DISPLAY")));
        return nullptr;
    }
    std::shared_ptr<X11Connection> connection(new X11Connection(display));
    instance = connection;
    return connection;
}

X11Connection::X11Connection(Display *display)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
{
    XSetErrorHandler(&logErrorHandler);
    XSetIOErrorExitHandler(display, &X11Connection::onIoErrorExit, this);

    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        // In and out: we announce 2.2 and the server's version comes back. An answer of 2.1 leaves
        // `m_xiOpcode` at -1, which the retain methods take as no raw events.
        int major = 2, minor = 2;
        if (XIQueryVersion(display, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2)))
            m_xiOpcode = opcode;
    }
    int major = 0, minor = 0;
    m_hasXTest = XTestQueryExtension(display, &event, &error, &major, &minor);
    // Every client gets the same mask; the bits outside it name the client.
    m_resourceMask = display->resource_mask;

    auto *notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { dispatchPending(); });
    // Xlib may read events while it waits for a reply; they would sit in its queue unseen by the
    // notifier. Look at the queue before the loop sleeps, and whenever it runs again (a loop that
    // is only spun, never left to sleep, would otherwise not see them).
    if (auto *dispatcher = QAbstractEventDispatcher::instance()) {
        const auto dispatchQueued = [this] {
            if (!isAlive())
                return;
            // Requests still in Xlib's output buffer would otherwise wait there while the loop
            // sleeps. The check after it, with QueuedAlready, only looks at events in memory and
            // never reads the socket.
            XFlush(m_display);
            if (XEventsQueued(m_display, QueuedAlready) > 0)
                dispatchPending();
        };
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, dispatchQueued);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, dispatchQueued);
    }
}

X11Connection::~X11Connection()
{
    // XCloseDisplay talks to the server once more, which a lost connection cannot do.
    if (m_display && !m_broken)
        XCloseDisplay(m_display);
}

void X11Connection::onIoErrorExit(Display *, void *data)
{
    // The server went away. Xlib calls this instead of exiting; the connection is dead from now on.
    auto *self = static_cast<X11Connection *>(data);
    self->m_broken = true;
    DebugLogger::log(QStringLiteral("X11: connection to the display lost"));
}

int X11Connection::addListener(Listener listener)
{
    // Ids start at 1, which leaves 0 free to mean "no listener" for the callers.
    m_listeners.emplace(++m_nextListener, std::move(listener));
    return m_nextListener;
}

void X11Connection::removeListener(int id)
{
    m_listeners.erase(id);
}

int X11Connection::checked(const std::function<void()> &requests)
{
    // X error codes are positive, so -1 stands apart, and callers that test for non-zero still see
    // a failure.
    if (!isAlive())
        return -1;
    return checkedRequests(m_display, requests);
}

int checkedRequests(Display *display, const std::function<void()> &requests)
{
    // The serial is taken before `requests` runs, so its first request is already covered.
    ErrorTrap trap { display, NextRequest(display), 0 };
    ErrorTrap *previous = activeTrap;
    activeTrap = &trap;
    requests();
    // Errors arrive asynchronously: the round trip brings them in while the trap is still active.
    // False keeps the queued events.
    XSync(display, False);
    // Put back rather than cleared, so a checked call may run inside another one.
    activeTrap = previous;
    return trap.errorCode;
}

Atom X11Connection::atom(const char *name)
{
    const QByteArray key(name);
    const auto it = m_atoms.find(key);
    if (it != m_atoms.end())
        return it->second;
    // False creates the atom when no client has named it yet, so a name can be looked up before
    // its owner appears.
    const Atom value = isAlive() ? XInternAtom(m_display, name, False) : 0;
    m_atoms.emplace(key, value);
    return value;
}

WindowProperty X11Connection::property(Window window, Atom name, Atom type, long maxItems)
{
    WindowProperty result;
    if (!isAlive() || !window)
        return result;
    unsigned char *data = nullptr;
    unsigned long after = 0;
    // The window may belong to another client and vanish at any time; the trap turns that error
    // into an empty result. `maxItems` counts 32-bit units: 1024 reads up to 1024 cardinals or
    // 4096 characters.
    const int error = checked([&] {
        XGetWindowProperty(m_display, window, name, 0, maxItems, False, type, &result.type, &result.format,
            &result.count, &after, &data);
    });
    // Owned before the result is judged, so the failure path frees it too. A property of another
    // type than asked for comes with a count of 0 and reads as empty.
    result.data.reset(data);
    if (error != 0 || result.type == 0) {
        result.data.reset();
        result.count = 0;
    }
    return result;
}

unsigned long X11Connection::keysymOf(unsigned int keycode)
{
    if (!isAlive())
        return 0;
    return XkbKeycodeToKeysym(m_display, KeyCode(keycode), 0, 0);
}

ModifierFlags X11Connection::modifiersDown()
{
    ModifierFlags flags;
    if (!isAlive())
        return flags;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    // X keycodes start at 8. The map has one bit per key: keycode 50 is bit 2 of byte 6.
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (!(keys[keycode / 8] & (1 << (keycode % 8))))
            continue;
        if (const auto flag = modifierForKeysym(keysymOf(unsigned(keycode))))
            flags |= *flag;
    }
    return flags;
}

bool X11Connection::nonModifierKeyDown()
{
    if (!isAlive())
        return false;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    for (int keycode = 8; keycode < 256; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) && !modifierForKeysym(keysymOf(unsigned(keycode))))
            return true;
    }
    return false;
}

unsigned int X11Connection::modifierMaskOf(unsigned long keysym)
{
    if (!isAlive())
        return 0;
    const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
    // Unused slots of the modifier map hold 0, so a keysym without a key would match one of them.
    if (!keycode)
        return 0;
    ModifierKeymapPtr map(XGetModifierMapping(m_display));
    if (!map)
        return 0;
    // The map is eight rows of `max_keypermod` keycodes, from Shift to Mod5. With 4 per row, a
    // match at index 26 is in row 6, giving 1 << 6, Mod4Mask. The lowest row wins when a key is in
    // several.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == keycode)
                return 1u << modifier;
        }
    }
    return 0;
}

bool X11Connection::sameClient(unsigned long a, unsigned long b) const
{
    if (!a || !b || !m_resourceMask)
        return false;
    // With a mask of 0x1fffff, 0x3a00007 and 0x3a00123 both reduce to 0x3a00000, the same client;
    // 0x3c00007 does not.
    return (a & ~m_resourceMask) == (b & ~m_resourceMask);
}

qint32 X11Connection::processOf(Window window)
{
    return qint32(property(window, atom("_NET_WM_PID"), XA_CARDINAL).first());
}

bool X11Connection::retainRawKeyEvents()
{
    if (!isAlive() || m_xiOpcode < 0)
        return false;
    // Counted first because `selectRawEvents` reads the counts; later users share the selection
    // already made.
    if (m_rawKeyUsers++ > 0)
        return true;
    if (!selectRawEvents()) {
        --m_rawKeyUsers;
        // With the count taken back, this asks again for what remains, so button users keep their
        // events.
        selectRawEvents();
        return false;
    }
    return true;
}

void X11Connection::releaseRawKeyEvents()
{
    // A release without a matching retain is ignored. The count drops even on a dead connection;
    // only the last user's release changes the selection.
    if (m_rawKeyUsers <= 0 || --m_rawKeyUsers > 0 || !isAlive())
        return;
    selectRawEvents();
}

bool X11Connection::retainRawButtonEvents()
{
    if (!isAlive() || m_xiOpcode < 0)
        return false;
    if (m_rawButtonUsers++ > 0)
        return true;
    if (!selectRawEvents()) {
        --m_rawButtonUsers;
        // The selection is shared, so key users must be selected again here.
        selectRawEvents();
        return false;
    }
    return true;
}

void X11Connection::releaseRawButtonEvents()
{
    if (m_rawButtonUsers <= 0 || --m_rawButtonUsers > 0 || !isAlive())
        return;
    selectRawEvents();
}

bool X11Connection::selectRawEvents()
{
    // A new selection replaces the old one, so the mask is built from both counts each time; all
    // zero bits end the selection.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (m_rawKeyUsers > 0) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    if (m_rawButtonUsers > 0)
        XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask { XIAllMasterDevices, int(sizeof bits), bits };
    const int error = checked([&] { XISelectEvents(m_display, m_root, &mask, 1); });
    if (error != 0) {
        DebugLogger::log(QStringLiteral("X11: selecting raw input events failed error=%1").arg(error));
        return false;
    }
    return true;
}

void X11Connection::dispatchPending()
{
    if (!isAlive())
        return;
    // `m_broken` is tested each round, since a listener's requests may be what finds the server
    // gone.
    while (!m_broken && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // The payload of a generic event must be fetched before listeners can read it, and is
        // freed after the last one: a listener must copy what it wants to keep.
        const bool hasCookie = event.type == GenericEvent && XGetEventData(m_display, &event.xcookie);
        const auto listeners = m_listeners; // a listener may add or remove listeners
        for (const auto &[id, listener] : listeners)
            listener(event);
        if (hasCookie)
            XFreeEventData(m_display, &event.xcookie);
    }
}

} // namespace quillmot::x11
