// Press shortcuts as passive key grabs on the root window.
//
// A passive grab that fires becomes an active keyboard grab until its key goes up: meanwhile the
// application in front has lost the focus (GTK then tells the accessibility bus that nothing is
// focused) and synthetic key strokes come to us instead of it. So the grab is ended as soon as
// the press arrives, and the key's release is followed through the XInput 2 raw events, which
// arrive whoever has the keyboard. Every grab is asynchronous: a press nobody answers (the
// process stopped or busy) stops no keyboard.
//
// A shortcut that opens a window of ours holds the keyboard instead until that window has it:
// keys typed meanwhile would otherwise reach the application in front. Its grab and the hold
// belong to the keeper's thread (X11KeyboardHoldKeeper), which answers the press at once and ends
// the hold at its limit whatever this thread does; this thread hears of the press afterwards.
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
#include "platform/x11/X11KeyboardHoldKeeper.h"
#include "platform/x11/X11OwnWindows.h"

#include <QCoreApplication>
#include <QPointer>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <memory>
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

// A hold the keeper took for a press, as the press's handler keeps it.
class X11KeyboardHold final : public KeyboardHold {
public:
    X11KeyboardHold(std::shared_ptr<X11KeyboardHoldKeeper> keeper, quint64 hold, std::shared_ptr<X11Connection> x)
        : m_keeper(std::move(keeper))
        , m_hold(hold)
        , m_x(std::move(x))
    {
    }

    ~X11KeyboardHold() override { m_keeper->letGo(m_hold, false); }

    QList<HeldKey> letGo(LateKeys late) override
    {
        std::function<void(const QList<HeldKey> &)> onKeeperThread;
        if (late) {
            onKeeperThread = [late = std::move(late)](const QList<HeldKey> &keys) {
                // The application outlives every keeper: its thread may be left to end with it.
                if (QCoreApplication *application = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        application, [late, keys] { late(keys); }, Qt::QueuedConnection);
            };
        }
        // Kept for a window the person went on without: nobody's.
        const bool handedOver = !personWentOn();
        return m_keeper->letGo(std::exchange(m_hold, 0), handedOver, std::move(onKeeperThread));
    }

    bool isHeld() const override { return m_keeper->isHolding(m_hold); }

    bool personWentOn() const override
    {
        if (m_keeper->personWentOn(m_hold))
            return true;
        // The keeper sees every key pressed; the focus moved by the pointer it does not follow:
        // asked now, a window neither the person's of then nor ours has it.
        const std::optional<unsigned long> focusThen = m_keeper->focusWhenKept(m_hold);
        if (!focusThen || !m_x)
            return false;
        const unsigned long focusNow = keyboardFocus(*m_x);
        return focusNow != *focusThen && !isOwnWindow(*m_x, focusNow);
    }

private:
    std::shared_ptr<X11KeyboardHoldKeeper> m_keeper;
    quint64 m_hold;
    std::shared_ptr<X11Connection> m_x;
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
        m_pendingHold.reset();
        // A hold a handler kept may outlive us, with the keeper; what the keeper tells then finds
        // nobody (m_alive).
        m_keeper.reset();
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
        tellKeeperShortcuts();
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

    QList<unsigned int> statesOf(const Grab &grab)
    {
        QList<unsigned int> states;
        for (unsigned int extra : lockVariants())
            states << (grab.modifiers | extra);
        return states;
    }

    // The keeper of the holds, started with the first shortcut that needs it; null without one.
    X11KeyboardHoldKeeper *keeper()
    {
        if (!m_keeper) {
            m_keeper = X11KeyboardHoldKeeper::start(
                [this, alive = std::weak_ptr<char>(m_alive)](const KeeperNotice &notice) {
                    // Told on the keeper's thread; handled on ours, in order, whenever it runs, and
                    // only while we are there: we may go while the keeper's thread tells.
                    QCoreApplication *application = QCoreApplication::instance();
                    if (!application)
                        return;
                    QMetaObject::invokeMethod(
                        application,
                        [this, alive, notice] {
                            if (alive.lock())
                                onKeeperNotice(notice);
                        },
                        Qt::QueuedConnection);
                });
        }
        return m_keeper.get();
    }

    int grabNow(const Grab &grab)
    {
        // A holding shortcut's press goes to the keeper's thread, which holds the keyboard at
        // once whatever this thread is doing; the grab stays asynchronous, so a press that nobody
        // answers stops no keyboard.
        if (grab.holdsKeyboard) {
            X11KeyboardHoldKeeper *holds = keeper();
            return holds ? holds->grab(grab.keycode, statesOf(grab)) : statusNoDisplay;
        }
        // Each grab is checked at once: another client's grab of the same combination comes
        // back as BadAccess, which only a synchronous round trip reveals.
        const auto variants = lockVariants();
        QList<unsigned int> done;
        for (unsigned int extra : variants) {
            const int error = m_x->checked([&] {
                XGrabKey(m_x->display(), grab.keycode, grab.modifiers | extra, m_x->root(), False, GrabModeAsync,
                    GrabModeAsync);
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
        if (grab.holdsKeyboard) {
            if (m_keeper)
                m_keeper->ungrab(grab.keycode, statesOf(grab));
            return;
        }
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
        if (event.type == KeyPress) {
            Grab *pressed = freshPressOf(event.xkey);
            if (m_rawKeys) {
                // The repeats are caught before the keyboard is given back: no gap for one to
                // slip through to the window in front.
                if (pressed)
                    swallowRepeats(pressed->keycode);
                // Give the keyboard back before anything else: the handler below reads the
                // focused field and types into it. Every press we receive (a repeat included)
                // activated a grab; it is given back the same way.
                // Synchronously: the application must have its focus back before it is asked.
                XUngrabKeyboard(m_x->display(), CurrentTime);
                XSync(m_x->display(), False);
            }
            if (!pressed)
                return; // a repeat, or another combination on the same key
            press(*pressed, nullptr);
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

    // A shortcut the keeper saw: its press (with the hold it took, for the handler to keep) or
    // its key going up. The registration may be gone by now.
    void onKeeperNotice(const KeeperNotice &notice)
    {
        std::unique_ptr<KeyboardHold> hold;
        if (notice.kind == KeeperNotice::Kind::pressed && !takeUp(notice, hold))
            return;
        for (auto &[id, grab] : m_grabs) {
            if (grab.keycode != notice.shortcut.keycode)
                continue;
            if (notice.kind == KeeperNotice::Kind::released) {
                if (releaseHeld(grab))
                    return;
                continue;
            }
            if (grab.modifiers != notice.shortcut.modifiers)
                continue;
            // Its key is down still: once the keyboard is back, its repeats come to us. A holding
            // shortcut's come to the keeper, whose thread lets the key go at its release even
            // while this one is stalled.
            if (m_rawKeys && !grab.holdsKeyboard)
                swallowRepeats(grab.keycode);
            press(grab, std::move(hold));
            return;
        }
    }

    // Takes up a holding shortcut's press: its hold, when it took one and is still on or kept
    // what was typed. False for a press that came before the stall that kept us from it past its
    // hold's limit: its keys were the desktop's, and whoever went on typing is not interrupted
    // by a window of ours now; it is dropped.
    bool takeUp(const KeeperNotice &notice, std::unique_ptr<KeyboardHold> &hold)
    {
        bool late = notice.late;
        if (notice.hold && m_keeper) {
            // A hold another shortcut ended comes along over, as one the handler is too late for.
            late = m_keeper->takeUp(notice.hold) == X11KeyboardHoldKeeper::TakeUp::late;
            if (!late)
                hold = std::make_unique<X11KeyboardHold>(m_keeper, notice.hold, m_x);
        }
        if (late) {
            DebugLogger::log(QStringLiteral("Hot key press dropped: taken up after its keyboard hold's limit of %1 ms "
                                            "(keycode=%2)")
                                 .arg(keyboardHoldLimit.count())
                                 .arg(notice.shortcut.keycode));
        }
        return !late;
    }

    void press(Grab &grab, std::unique_ptr<KeyboardHold> hold)
    {
        grab.held = true;
        m_pendingHold = std::move(hold);
        const auto handler = grab.onEvent;
        handler(HotKeyEventKind::pressed);
        // A hold the handler did not keep is let go now.
        m_pendingHold.reset();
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
        // The keeper's grabs of a holding shortcut on this key stay: its repeats come to the keeper.
        const bool keeperHasKey = std::any_of(m_grabs.cbegin(), m_grabs.cend(),
            [&](const auto &entry) { return entry.second.keycode == keycode && entry.second.holdsKeyboard; });
        if (!keeperHasKey) {
            const int refused = m_x->checked(
                [&] { XGrabKey(display, keycode, AnyModifier, m_x->root(), False, GrabModeAsync, GrabModeAsync); });
            if (refused == 0)
                return;
        }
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
        if (!keeperHasKey) {
            DebugLogger::log(QStringLiteral("Hot keys: another program grabs key %1 with some modifiers; its repeats "
                                            "are caught with the others")
                                 .arg(keycode));
        }
    }

    // The held key went up: its states are given back, which drops our shortcuts on the key
    // too (the same passive grabs); they are taken again.
    void stopSwallowing(KeyCode keycode)
    {
        if (!m_swallowing.erase(keycode) || !m_x || !m_x->isAlive())
            return;
        XUngrabKey(m_x->display(), keycode, AnyModifier, m_x->root());
        for (auto &[id, grab] : m_grabs) {
            // A holding shortcut's grab is the keeper's, untouched by ours.
            if (grab.keycode != keycode || grab.holdsKeyboard)
                continue;
            if (const int status = grabNow(grab); status != 0) {
                DebugLogger::log(QStringLiteral("Hot key grab refused after its key was released: keyCode=%1 status=%2")
                                     .arg(grab.keyCode)
                                     .arg(status));
            }
        }
        XFlush(m_x->display());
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
        tellKeeperShortcuts();
    }

    // The keeper ends a hold for a press of any of our shortcuts: it knows them all.
    void tellKeeperShortcuts()
    {
        if (!m_keeper)
            return;
        std::vector<KeeperShortcut> shortcuts;
        for (const auto &[id, grab] : m_grabs) {
            if (grab.keycode)
                shortcuts.push_back({ grab.keycode, grab.modifiers, grab.holdsKeyboard });
        }
        m_keeper->setShortcuts(std::move(shortcuts), LockMask | m_x->modifierMaskOf(XK_Num_Lock), relevantModifiers());
    }

    std::shared_ptr<X11Connection> m_x;
    int m_listener = 0;
    bool m_rawKeys = false;
    quint64 m_nextId = 0;
    std::map<quint64, Grab> m_grabs;
    std::set<KeyCode> m_swallowing; // held shortcut keys whose repeats come to us
    std::shared_ptr<X11KeyboardHoldKeeper> m_keeper; // the holding shortcuts' presses
    std::unique_ptr<KeyboardHold> m_pendingHold; // taken by a press, not yet by its handler
    std::shared_ptr<char> m_alive = std::make_shared<char>();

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
    tellKeeperShortcuts();
    return std::make_unique<GrabRegistration>(this, id);
}

} // namespace

std::unique_ptr<HotKeyCenter> createHotKeyCenter()
{
    return std::make_unique<X11HotKeyCenter>();
}

} // namespace quillmot::x11
