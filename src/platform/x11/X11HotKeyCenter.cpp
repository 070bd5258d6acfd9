// Press shortcuts as passive key grabs on the root window.
//
// A passive grab that fires becomes an active keyboard grab until its key goes up: meanwhile the
// application in front has lost the focus (GTK then tells the accessibility bus that nothing is
// focused) and synthetic key strokes come to us instead of it. So the grab is ended as soon as
// the press arrives, and the key's release is followed through the XInput 2 raw events, which
// arrive whoever has the keyboard.
//
// A shortcut that opens a window of ours keeps the grab instead (a KeyboardHold) until that window
// has the keyboard: keys typed meanwhile would otherwise reach the application in front. The grab
// moves onto the window that has the focus: a grab on the focus window itself moves no focus, so
// the application in front keeps its focus (and tells the accessibility bus what is focused and
// selected there) while its keys come to us. The X server ends the grab with our connection.
//
// Once the keyboard is given back, the key of a shortcut still held would auto-repeat into the
// window in front (or our own panel's field) as soon as the modifiers are let go: until its
// release, that key is grabbed with any modifiers, and each repeat comes to us instead.
#include "platform/HotKeyCenter.h"
#include "platform/KeyboardHold.h"
#include "platform/x11/X11Platform.h"

#include "core/DebugLogger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyTable.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <chrono>
#include <map>
#include <set>
#include <utility>

namespace quillmot::x11 {
namespace {

constexpr quint32 carbonCommand = 0x100, carbonShift = 0x200, carbonOption = 0x800, carbonControl = 0x1000;
constexpr int statusNoDisplay = HotKeyCenter::statusNoDisplay;
constexpr int statusNoSuchKey = HotKeyCenter::statusNoSuchKey;
// Our own grab of the same combination: the X server never sees the second one, so this must
// not read like its refusal.
constexpr int statusAlreadyRegistered = HotKeyCenter::statusAlreadyRegistered;

// However its owner fares, a hold never outlasts this: the keyboard comes back by itself.
constexpr auto holdLimit = std::chrono::milliseconds(3000);

class X11HotKeyCenter;

struct Grab {
    quint32 keyCode = 0;
    quint32 carbonModifiers = 0;
    KeyCode keycode = 0;
    unsigned int modifiers = 0;
    HotKeyCenter::EventHandler onEvent;
    bool held = false;
    bool holdsKeyboard = false;
};

// What a hold has seen; shared by the hold and the center that feeds it.
struct HoldState {
    std::shared_ptr<X11Connection> x;
    bool held = true;
    QElapsedTimer since;
    QList<HeldKey> keys;
    // Keys that went down during the hold and are down still, and whether their press was kept.
    std::map<unsigned int, bool> down;
};

int qtModifiersOf(unsigned int state)
{
    int modifiers = Qt::NoModifier;
    if (state & ShiftMask)
        modifiers |= Qt::ShiftModifier;
    if (state & ControlMask)
        modifiers |= Qt::ControlModifier;
    if (state & Mod1Mask)
        modifiers |= Qt::AltModifier;
    if (state & Mod4Mask)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

// The Qt key of a keysym, as Qt's own keyboard names it; 0 for a key it has no use for here.
int qtKeyOf(KeySym keysym, const QString &text, int &modifiers)
{
    static const std::map<KeySym, int> named = {
        { XK_Return, Qt::Key_Return },
        { XK_KP_Enter, Qt::Key_Enter },
        { XK_Escape, Qt::Key_Escape },
        { XK_Tab, Qt::Key_Tab },
        { XK_ISO_Left_Tab, Qt::Key_Backtab },
        { XK_BackSpace, Qt::Key_Backspace },
        { XK_Delete, Qt::Key_Delete },
        { XK_Home, Qt::Key_Home },
        { XK_End, Qt::Key_End },
        { XK_Left, Qt::Key_Left },
        { XK_Right, Qt::Key_Right },
        { XK_Up, Qt::Key_Up },
        { XK_Down, Qt::Key_Down },
        { XK_Page_Up, Qt::Key_PageUp },
        { XK_Page_Down, Qt::Key_PageDown },
    };
    if (const auto found = named.find(keysym); found != named.end()) {
        if (keysym == XK_KP_Enter)
            modifiers |= Qt::KeypadModifier;
        return found->second;
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        modifiers |= Qt::KeypadModifier;
        return Qt::Key_0 + int(keysym - XK_KP_0);
    }
    if (keysym >= 0x20 && keysym <= 0xff)
        return QChar(char16_t(keysym)).toUpper().unicode();
    if (!text.isEmpty() && text.at(0).isPrint())
        return text.at(0).toUpper().unicode();
    return 0;
}

// The X server ends the grab; what is kept is handed over once.
QList<HeldKey> endHold(HoldState &state)
{
    if (!state.held)
        return {};
    X11Connection &x = *state.x;
    if (x.isAlive()) {
        XUngrabKeyboard(x.display(), CurrentTime);
        // Keys sent before the grab went are read now: they were typed during the hold.
        XSync(x.display(), False);
        x.dispatchPending();
    }
    state.held = false;
    return std::exchange(state.keys, {});
}

class X11KeyboardHold final : public KeyboardHold {
public:
    explicit X11KeyboardHold(std::shared_ptr<HoldState> state)
        : m_state(std::move(state))
    {
    }

    ~X11KeyboardHold() override
    {
        if (!m_state->held)
            return;
        const auto elapsed = m_state->since.elapsed();
        const auto dropped = endHold(*m_state).size();
        DebugLogger::log(
            QStringLiteral("keyboard hold let go unused: heldMs=%1, keysDropped=%2").arg(elapsed).arg(dropped));
    }

    QList<HeldKey> letGo() override
    {
        if (!m_state->held)
            return {};
        const auto elapsed = m_state->since.elapsed();
        QList<HeldKey> keys = endHold(*m_state);
        DebugLogger::log(QStringLiteral("keyboard hold let go: heldMs=%1, keys=%2").arg(elapsed).arg(keys.size()));
        return keys;
    }

    bool isHeld() const override { return m_state->held && m_state->x->isAlive(); }

private:
    std::shared_ptr<HoldState> m_state;
};

class X11HotKeyCenter final : public QObject, public HotKeyCenter {
public:
    X11HotKeyCenter()
        : m_x(X11Connection::shared())
    {
    }

    ~X11HotKeyCenter() override
    {
        for (auto &[id, grab] : m_grabs)
            ungrab(grab);
        if (m_x && m_x->isAlive()) {
            for (KeyCode keycode : m_swallowing)
                XUngrabKey(m_x->display(), keycode, AnyModifier, m_x->root());
            XFlush(m_x->display());
        }
        if (m_listener && m_x)
            m_x->removeListener(m_listener);
        if (m_rawKeys && m_x)
            m_x->releaseRawKeyEvents();
    }

    int installEventSource() override
    {
        if (!m_x || !m_x->isAlive())
            return statusNoDisplay;
        if (!m_listener) {
            // Auto-repeat then sends presses without releases in between, which are dropped below.
            Bool supported = False;
            XkbSetDetectableAutoRepeat(m_x->display(), True, &supported);
            m_listener = m_x->addListener([this](XEvent &event) { onEvent(event); });
            // Without raw events the release is only seen while the grab lasts: keep it then.
            m_rawKeys = m_x->retainRawKeyEvents();
            if (!m_rawKeys)
                DebugLogger::log(QStringLiteral("Hot keys: no XInput 2 raw events; the keyboard stays grabbed "
                                                "while a shortcut is held"));
        }
        return 0;
    }

    std::unique_ptr<Registration> registerHotKey(
        quint32 keyCode, quint32 carbonModifiers, bool holdsKeyboard, EventHandler onEvent, int &status) override;

    std::unique_ptr<KeyboardHold> takeKeyboardHold() override { return std::move(m_pendingHold); }

    void release(quint64 id)
    {
        const auto it = m_grabs.find(id);
        if (it == m_grabs.end())
            return;
        ungrab(it->second);
        m_grabs.erase(it);
    }

private:
    // The lock modifiers the user may have on: a grab must hold with and without them.
    QList<unsigned int> lockVariants()
    {
        const unsigned int numLock = m_x->modifierMaskOf(XK_Num_Lock);
        QList<unsigned int> variants = { 0, LockMask };
        if (numLock) {
            variants << numLock << (numLock | LockMask);
        }
        return variants;
    }

    // Translates the combination for the keyboard as it is mapped now; a status on failure.
    int resolve(Grab &grab)
    {
        const auto keysym = keysymForVirtualKey(quint16(grab.keyCode));
        if (!keysym)
            return statusNoSuchKey;
        grab.keycode = XKeysymToKeycode(m_x->display(), *keysym);
        if (!grab.keycode)
            return statusNoSuchKey;
        const unsigned int superMask = m_x->modifierMaskOf(XK_Super_L);
        const unsigned int altMask = m_x->modifierMaskOf(XK_Alt_L);
        grab.modifiers = 0;
        if (grab.carbonModifiers & carbonCommand)
            grab.modifiers |= superMask ? superMask : Mod4Mask;
        if (grab.carbonModifiers & carbonShift)
            grab.modifiers |= ShiftMask;
        if (grab.carbonModifiers & carbonOption)
            grab.modifiers |= altMask ? altMask : Mod1Mask;
        if (grab.carbonModifiers & carbonControl)
            grab.modifiers |= ControlMask;
        return 0;
    }

    int grabNow(const Grab &grab)
    {
        // Each grab is checked at once: another client's grab of the same combination comes
        // back as BadAccess, which only a synchronous round trip reveals.
        const auto variants = lockVariants();
        QList<unsigned int> done;
        for (unsigned int extra : variants) {
            // A holding shortcut's press stops the keyboard until it is handled: keys typed before
            // the hold is taken wait for it, rather than reaching the window in front should the
            // shortcut's key come up first.
            const int keyboardMode = grab.holdsKeyboard ? GrabModeSync : GrabModeAsync;
            const int error = m_x->checked([&] {
                XGrabKey(m_x->display(), grab.keycode, grab.modifiers | extra, m_x->root(), False, GrabModeAsync,
                    keyboardMode);
            });
            if (error != 0) {
                for (unsigned int undo : done)
                    XUngrabKey(m_x->display(), grab.keycode, grab.modifiers | undo, m_x->root());
                XFlush(m_x->display());
                return error;
            }
            done << extra;
        }
        return 0;
    }

    void ungrab(const Grab &grab)
    {
        if (!m_x || !m_x->isAlive() || !grab.keycode)
            return;
        for (unsigned int extra : lockVariants())
            XUngrabKey(m_x->display(), grab.keycode, grab.modifiers | extra, m_x->root());
        XFlush(m_x->display());
    }

    unsigned int relevantModifiers() const
    {
        return ShiftMask | ControlMask | Mod1Mask | Mod4Mask | Mod5Mask | Mod3Mask;
    }

    void onEvent(XEvent &event)
    {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
                regrabAll();
            return;
        }
        if (event.type == GenericEvent) {
            onRawEvent(event);
            return;
        }
        if (event.type != KeyPress && event.type != KeyRelease)
            return;
        if (const auto hold = m_hold.lock(); hold && hold->held) {
            if (event.type == KeyPress && freshPressOf(event.xkey)) {
                // One of our shortcuts pressed again before the window on its way has the keyboard
                // (the panel's own, to close it, or another): it acts as a shortcut always does,
                // and what was typed for that window goes nowhere.
                supersede(*hold);
            } else {
                keep(*hold, event.xkey, event.type == KeyPress);
                // A press while the keyboard is held is typed for the window on its way; releases
                // still end the shortcuts' presses.
                if (event.type == KeyPress)
                    return;
            }
        }
        if (event.type == KeyPress) {
            Grab *pressed = freshPressOf(event.xkey);
            // Kept from the press on, with no moment between for a key to reach the window in
            // front.
            const bool holding = pressed && pressed->holdsKeyboard && startHold();
            // The keyboard goes on (a holding shortcut's press stopped it): to us under the hold;
            // otherwise the grab goes first (below), and what was typed meanwhile reaches the
            // window in front.
            if (holding || !m_rawKeys)
                XAllowEvents(m_x->display(), AsyncKeyboard, CurrentTime);
            if (m_rawKeys) {
                // The repeats are caught before the keyboard is given back: no gap for one to
                // slip through to the window in front.
                if (pressed)
                    swallowRepeats(pressed->keycode);
                // Give the keyboard back before anything else: the handler below reads the
                // focused field and types into it. Every press we receive (a repeat included)
                // activated a grab; it is given back the same way.
                // Synchronously: the application must have its focus back before it is asked.
                if (!holding) {
                    XUngrabKeyboard(m_x->display(), CurrentTime);
                    XSync(m_x->display(), False);
                }
            }
            if (!pressed)
                return; // a repeat, or another combination on the same key
            pressed->held = true;
            const auto handler = pressed->onEvent;
            handler(HotKeyEventKind::pressed);
            // A hold the handler did not keep is let go now.
            m_pendingHold.reset();
            return;
        }
        // A release that comes while a repeat's grab is still active reaches us here and not
        // through the raw events; the key may have lost its shortcut meanwhile.
        stopSwallowing(KeyCode(event.xkey.keycode));
        // Handlers may release registrations: find the target first, then call it.
        for (auto &[id, grab] : m_grabs) {
            if (grab.keycode == event.xkey.keycode && releaseHeld(grab))
                return;
        }
    }

    // The shortcut a key press is, unless its key is still down from an earlier press.
    Grab *freshPressOf(const XKeyEvent &key)
    {
        const unsigned int lockMask = LockMask | m_x->modifierMaskOf(XK_Num_Lock);
        for (auto &[id, grab] : m_grabs) {
            if (grab.keycode == key.keycode && !grab.held
                && (key.state & ~lockMask & relevantModifiers()) == grab.modifiers)
                return &grab;
        }
        return nullptr;
    }

    // Ends a hold for a shortcut pressed under it. No reading of the events queued meanwhile, as
    // a let-go does: this runs inside the handling of one of them.
    void supersede(HoldState &hold)
    {
        const auto dropped = std::exchange(hold.keys, {}).size();
        hold.held = false;
        XUngrabKeyboard(m_x->display(), CurrentTime);
        DebugLogger::log(QStringLiteral("keyboard hold ended by a shortcut: heldMs=%1, keysDropped=%2")
                             .arg(hold.since.elapsed())
                             .arg(dropped));
    }

    // The key of a grab went up (seen through the grab or the raw events, whichever comes
    // first); true when that ended a press.
    bool releaseHeld(Grab &grab)
    {
        if (!grab.held)
            return false;
        grab.held = false;
        stopSwallowing(grab.keycode);
        const auto handler = grab.onEvent;
        handler(HotKeyEventKind::released);
        return true;
    }

    // Grabs `keycode` with every modifier state until its release. Another client's grab of one
    // state of the key refuses the whole AnyModifier request: the states are then grabbed one
    // by one, all but the refused ones.
    void swallowRepeats(KeyCode keycode)
    {
        if (m_swallowing.count(keycode))
            return;
        m_swallowing.insert(keycode);
        Display *display = m_x->display();
        const int refused = m_x->checked(
            [&] { XGrabKey(display, keycode, AnyModifier, m_x->root(), False, GrabModeAsync, GrabModeAsync); });
        if (refused == 0)
            return;
        const unsigned int superMask = m_x->modifierMaskOf(XK_Super_L);
        const unsigned int altMask = m_x->modifierMaskOf(XK_Alt_L);
        const unsigned int modifiers[]
            = { ShiftMask, ControlMask, altMask ? altMask : Mod1Mask, superMask ? superMask : Mod4Mask };
        const auto variants = lockVariants();
        m_x->checked([&] {
            for (unsigned int combination = 0; combination < 16; ++combination) {
                unsigned int state = 0;
                for (unsigned int bit = 0; bit < 4; ++bit) {
                    if (combination & (1u << bit))
                        state |= modifiers[bit];
                }
                for (unsigned int extra : variants)
                    XGrabKey(display, keycode, state | extra, m_x->root(), False, GrabModeAsync, GrabModeAsync);
            }
        });
        DebugLogger::log(QStringLiteral("Hot keys: another program grabs key %1 with some modifiers; its repeats "
                                        "are caught with the others")
                             .arg(keycode));
    }

    // The held key went up: its states are given back, which drops our shortcuts on the key
    // too (the same passive grabs); they are taken again.
    void stopSwallowing(KeyCode keycode)
    {
        if (!m_swallowing.erase(keycode) || !m_x || !m_x->isAlive())
            return;
        XUngrabKey(m_x->display(), keycode, AnyModifier, m_x->root());
        for (auto &[id, grab] : m_grabs) {
            if (grab.keycode != keycode)
                continue;
            if (const int status = grabNow(grab); status != 0) {
                DebugLogger::log(QStringLiteral("Hot key grab refused after its key was released: keyCode=%1 status=%2")
                                     .arg(grab.keyCode)
                                     .arg(status));
            }
        }
        XFlush(m_x->display());
    }

    // Moves the active grab of the shortcut's press onto the window that has the focus (the root
    // window when none has), as an explicit grab that lasts until it is let go; false (logged)
    // when the server refuses.
    bool startHold()
    {
        Display *display = m_x->display();
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        const bool onFocus = focus != None && focus != PointerRoot;
        int status = GrabNotViewable;
        // The focus window may be gone by now: a refusal, never Xlib's exit.
        if (onFocus) {
            m_x->checked(
                [&] { status = XGrabKeyboard(display, focus, False, GrabModeAsync, GrabModeAsync, CurrentTime); });
        }
        if (status != GrabSuccess) {
            m_x->checked([&] {
                status = XGrabKeyboard(display, m_x->root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
            });
        }
        if (status != GrabSuccess) {
            DebugLogger::log(QStringLiteral("keyboard hold refused: X grab status %1").arg(status));
            return false;
        }
        auto state = std::make_shared<HoldState>();
        state->x = m_x;
        state->since.start();
        m_hold = state;
        m_pendingHold = std::make_unique<X11KeyboardHold>(state);
        QTimer::singleShot(holdLimit, m_x.get(), [weak = std::weak_ptr<HoldState>(state)] {
            const auto state = weak.lock();
            if (!state || !state->held)
                return;
            const auto dropped = endHold(*state).size();
            DebugLogger::log(QStringLiteral("keyboard hold let go by itself after %1 ms: keysDropped=%2")
                                 .arg(holdLimit.count())
                                 .arg(dropped));
        });
        DebugLogger::log(QStringLiteral("keyboard hold taken: window=%1, focusKept=%2")
                             .arg(onFocus ? QString::number(focus) : QStringLiteral("root"))
                             .arg(onFocus && status == GrabSuccess ? QStringLiteral("true") : QStringLiteral("false")));
        return true;
    }

    // A key typed while the keyboard is held. A press of a key already down is its auto-repeat;
    // a release of a key that went down before the hold (the shortcut's own) is not the hold's;
    // a modifier key is kept only as the state of the keys it modifies; a key typed with Ctrl,
    // Alt or Super is somebody's shortcut, not typing, and goes nowhere.
    void keep(HoldState &hold, XKeyEvent &key, bool press)
    {
        const unsigned int keycode = key.keycode;
        if (press && hold.down.count(keycode))
            return;
        if (!press && !hold.down.count(keycode))
            return;
        char buffer[32] = {};
        KeySym keysym = NoSymbol;
        const int length = XLookupString(&key, buffer, int(sizeof buffer), &keysym, nullptr);
        const QString text = QString::fromLatin1(buffer, std::max(0, length));
        int modifiers = qtModifiersOf(key.state);
        const int qtKey = qtKeyOf(keysym, text, modifiers);
        const bool typed = qtKey != 0 && !IsModifierKey(keysym)
            && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (press) {
            hold.down.emplace(keycode, typed);
        } else {
            const bool kept = hold.down[keycode];
            hold.down.erase(keycode);
            if (!kept)
                return;
        }
        if (!typed)
            return;
        hold.keys.append(
            HeldKey { press, keycode, key.state, quint32(keysym), quint64(key.time), qtKey, modifiers, text });
    }

    void onRawEvent(XEvent &event)
    {
        if (!m_rawKeys || event.xcookie.extension != m_x->xiOpcode() || !event.xcookie.data)
            return;
        if (event.xcookie.evtype != XI_RawKeyPress && event.xcookie.evtype != XI_RawKeyRelease)
            return;
        const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
        // The key may have lost its shortcut while held (the shortcuts were registered again).
        if (event.xcookie.evtype == XI_RawKeyRelease)
            stopSwallowing(KeyCode(raw->detail));
        for (auto &[id, grab] : m_grabs) {
            if (grab.keycode != unsigned(raw->detail))
                continue;
            if (event.xcookie.evtype == XI_RawKeyRelease) {
                if (releaseHeld(grab))
                    return;
            } else if (!(raw->flags & XIKeyRepeat) && grab.held) {
                // A new physical press: whatever release went unseen, the next grabbed press
                // of this key is a press again, not a repeat.
                grab.held = false;
                stopSwallowing(grab.keycode);
            }
        }
    }

    void regrabAll()
    {
        for (KeyCode keycode : std::exchange(m_swallowing, {}))
            XUngrabKey(m_x->display(), keycode, AnyModifier, m_x->root());
        for (auto &[id, grab] : m_grabs) {
            ungrab(grab);
            grab.held = false;
            if (const int status = resolve(grab); status != 0) {
                DebugLogger::log(QStringLiteral("Hot key lost after keyboard mapping change: keyCode=%1 status=%2")
                                     .arg(grab.keyCode)
                                     .arg(status));
                grab.keycode = 0;
                continue;
            }
            if (const int status = grabNow(grab); status != 0) {
                DebugLogger::log(
                    QStringLiteral("Hot key grab refused after keyboard mapping change: keyCode=%1 status=%2")
                        .arg(grab.keyCode)
                        .arg(status));
                grab.keycode = 0;
            }
        }
    }

    std::shared_ptr<X11Connection> m_x;
    int m_listener = 0;
    bool m_rawKeys = false;
    quint64 m_nextId = 0;
    std::map<quint64, Grab> m_grabs;
    std::set<KeyCode> m_swallowing; // held shortcut keys whose repeats come to us
    std::weak_ptr<HoldState> m_hold; // the keyboard hold taken last, fed while it lasts
    std::unique_ptr<KeyboardHold> m_pendingHold; // taken by a press, not yet by its handler

    friend class GrabRegistration;
};

class GrabRegistration final : public HotKeyCenter::Registration {
public:
    GrabRegistration(X11HotKeyCenter *center, quint64 id)
        : m_center(center)
        , m_id(id)
    {
    }
    ~GrabRegistration() override
    {
        if (m_center)
            m_center->release(m_id);
    }

private:
    QPointer<X11HotKeyCenter> m_center;
    quint64 m_id;
};

std::unique_ptr<HotKeyCenter::Registration> X11HotKeyCenter::registerHotKey(
    quint32 keyCode, quint32 carbonModifiers, bool holdsKeyboard, EventHandler onEvent, int &status)
{
    status = installEventSource();
    if (status != 0)
        return nullptr;
    Grab grab { keyCode, carbonModifiers, 0, 0, std::move(onEvent), false, holdsKeyboard };
    status = resolve(grab);
    if (status != 0)
        return nullptr;
    for (const auto &[id, existing] : m_grabs) {
        if (existing.keycode == grab.keycode && existing.modifiers == grab.modifiers) {
            status = statusAlreadyRegistered;
            return nullptr;
        }
    }
    status = grabNow(grab);
    if (status != 0) {
        DebugLogger::log(QStringLiteral("X11 hot key grab refused: keycode=%1 modifiers=0x%2 error=%3")
                             .arg(grab.keycode)
                             .arg(grab.modifiers, 0, 16)
                             .arg(status));
        return nullptr;
    }
    const quint64 id = ++m_nextId;
    m_grabs.emplace(id, std::move(grab));
    return std::make_unique<GrabRegistration>(this, id);
}

} // namespace

std::unique_ptr<HotKeyCenter> createHotKeyCenter()
{
    return std::make_unique<X11HotKeyCenter>();
}

} // namespace quillmot::x11
