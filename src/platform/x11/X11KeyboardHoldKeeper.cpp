// The keeper's thread owns its connection: every request on it is made there, the main thread
// only posts commands and waits for their answers.
#include "platform/x11/X11KeyboardHoldKeeper.h"

#include "core/DebugLogger.h"
#include "platform/x11/X11Connection.h"

#include <QString>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/sync.h>
#include <X11/keysym.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <thread>
#include <utility>

namespace quillmot::x11 {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the main thread waits for the keeper to answer; it answers within a round trip to the
// server, and a hold it does not let go ends at its limit all the same. An answer that comes later
// is not lost: see Thread::call.
constexpr milliseconds answerWait { 500 };
// How long a quit waits for the keeper's thread to end.
constexpr milliseconds quitWait { 1000 };
// The eight modifier bits of a key event's state, all set: every state a key can come in is at
// most this.
constexpr unsigned int everyModifier
    = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// What became of a hold, as the keeper's thread and the main thread both see it. One word per
// hold, changed only by compare-and-swap: neither thread ever waits on the other for it (a
// debugger may stop the main thread anywhere, with anything held). `wentOn`: taken up in time and
// kept past its limit, then the person pressed a key before the window took the keyboard.
enum class Fate : quint64 { held, takenUp, expired, ended, wentOn };
constexpr quint64 fateWord(quint64 hold, Fate fate)
{
    return hold << 3 | quint64(fate);
}

// An answer of the keeper's thread to a waiting caller, or to nobody when the caller stopped
// waiting first; lock-free on both sides for the same reason.
template <typename T> struct Answer {
    enum State : int { waiting, answered, abandoned };
    std::atomic<int> state { waiting };
    std::binary_semaphore ready { 0 };
    T value {};
};

std::atomic<int> holdsOn { 0 };

qint64 msSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start).count();
}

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

} // namespace

class X11KeyboardHoldKeeper::Thread {
public:
    Thread(Display *display, NoticeHandler onNotice)
        : m_display(display)
        , m_root(DefaultRootWindow(display))
        , m_onNotice(std::move(onNotice))
        , m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        m_thread = std::thread([this] { run(); });
        pthread_setname_np(m_thread.native_handle(), "keyboard-hold");
    }

    // Once stopped (stop() returned true).
    ~Thread()
    {
        if (m_wake >= 0)
            ::close(m_wake);
    }

    // Asks the thread to end and waits for it, boundedly: false when it did not end in time,
    // and then it is left running (with this object, which it still uses) until the process ends.
    bool stop()
    {
        post([this] { m_stopping = true; });
        if (!m_ended.try_acquire_for(quitWait)) {
            m_thread.detach();
            DebugLogger::log(QStringLiteral(
                "keyboard hold: the keeper's thread did not end within %1 ms; left to end with the process")
                                 .arg(quitWait.count()));
            return false;
        }
        m_thread.join();
        return true;
    }

    void post(std::function<void()> command)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_commands.push_back(std::move(command));
        }
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    // Runs `command` on the thread and waits for its answer; none when the thread does not give
    // it in time (its connection lost, the thread ended, or merely late). An answer that comes
    // after the caller stopped waiting goes to `late`, on this thread, rather than nowhere.
    template <typename T> std::optional<T> call(std::function<T()> command, std::function<void(T)> late = {})
    {
        if (finished.load())
            return std::nullopt;
        auto answer = std::make_shared<Answer<T>>();
        post([answer, command = std::move(command), late = std::move(late)] {
            answer->value = command();
            int waiting = Answer<T>::waiting;
            if (answer->state.compare_exchange_strong(waiting, Answer<T>::answered))
                answer->ready.release();
            else if (late)
                late(std::move(answer->value));
        });
        if (!answer->ready.try_acquire_for(answerWait)) {
            int waiting = Answer<T>::waiting;
            if (answer->state.compare_exchange_strong(waiting, Answer<T>::abandoned))
                return std::nullopt;
            answer->ready.acquire(); // answered in the meantime: its release is on its way
        }
        return std::move(answer->value);
    }

    int grab(unsigned int keycode, const QList<unsigned int> &states)
    {
        QList<unsigned int> done;
        for (unsigned int state : states) {
            const int error = checkedRequests(m_display,
                [&] { XGrabKey(m_display, int(keycode), state, m_root, False, GrabModeAsync, GrabModeAsync); });
            if (error != 0) {
                ungrab(keycode, done);
                return error;
            }
            done << state;
        }
        m_grabbedStates[keycode] += done;
        return 0;
    }

    void ungrab(unsigned int keycode, const QList<unsigned int> &states)
    {
        for (unsigned int state : states) {
            XUngrabKey(m_display, int(keycode), state, m_root);
            m_grabbedStates[keycode].removeAll(state);
        }
        if (m_grabbedStates[keycode].isEmpty())
            m_grabbedStates.erase(keycode);
        XFlush(m_display);
    }

    void setShortcuts(std::vector<KeeperShortcut> shortcuts, unsigned int ignored, unsigned int relevant)
    {
        m_shortcuts = std::move(shortcuts);
        m_ignoredModifiers = ignored;
        m_relevantModifiers = relevant;
    }

    QList<HeldKey> letGo(quint64 hold, bool handedOver)
    {
        QList<HeldKey> keys;
        qint64 heldMs = 0;
        if (m_hold && m_hold->id == hold) {
            heldMs = msSince(m_hold->since);
            keys = endHold(Ending::letGo);
        } else if (m_kept && m_kept->hold == hold) {
            // It ended at its limit with its press taken up: what it kept waited for this.
            heldMs = keyboardHoldLimit.count();
            keys = std::exchange(m_kept, std::nullopt)->keys;
            fate(hold).store(fateWord(hold, Fate::ended));
        } else {
            return {};
        }
        if (handedOver) {
            DebugLogger::log(QStringLiteral("keyboard hold let go: heldMs=%1, keys=%2").arg(heldMs).arg(keys.size()));
            return keys;
        }
        DebugLogger::log(
            QStringLiteral("keyboard hold let go unused: heldMs=%1, keysDropped=%2").arg(heldMs).arg(keys.size()));
        return {};
    }

    std::atomic<quint64> &fate(quint64 hold) { return m_fates[hold % m_fates.size()]; }
    // The window that had the focus when the hold let the keyboard go with its keys kept.
    std::atomic<quint64> &focusWhenKept(quint64 hold) { return m_keptFocus[hold % m_keptFocus.size()]; }

    std::atomic<quint64> holding { 0 }; // the hold on now; 0 when none
    std::atomic<bool> finished { false };

private:
    struct Hold {
        quint64 id = 0;
        unsigned int shortcutKey = 0;
        HeldKeys keys;
        SteadyClock::time_point since;
        SteadyClock::time_point deadline;
    };
    // What a hold whose press was taken up in time kept when it reached its limit, for letGo.
    struct Kept {
        quint64 hold = 0;
        QList<HeldKey> keys;
    };
    enum class Ending { letGo, expired, superseded, replaced };

    // The server went away: Xlib calls this instead of exiting, and the thread ends.
    static void onIoErrorExit(Display *, void *data)
    {
        auto *self = static_cast<Thread *>(data);
        self->m_broken = true;
        DebugLogger::log(QStringLiteral("keyboard hold: connection to the display lost"));
    }

    void run()
    {
        XSetIOErrorExitHandler(m_display, &Thread::onIoErrorExit, this);
        setUp();
        while (!m_broken) {
            runCommands();
            if (m_stopping)
                break;
            handleQueuedEvents();
            if (m_broken)
                break;
            if (m_hold && SteadyClock::now() >= m_hold->deadline)
                expire();
            if (XEventsQueued(m_display, QueuedAlready) > 0)
                continue;
            int timeout = -1;
            if (m_hold) {
                const auto left = std::chrono::ceil<milliseconds>(m_hold->deadline - SteadyClock::now());
                timeout = int(std::max<qint64>(0, left.count()));
            }
            pollfd fds[2] = { { ConnectionNumber(m_display), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
            ::poll(fds, 2, timeout);
            if (fds[1].revents & POLLIN) {
                quint64 count = 0;
                [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
            }
        }
        if (m_hold) {
            if (!m_broken)
                XUngrabKeyboard(m_display, CurrentTime);
            m_hold.reset();
            holding.store(0);
            --holdsOn;
        }
        if (!m_broken)
            XCloseDisplay(m_display);
        finished.store(true);
        // Commands posted meanwhile are dropped: their callers stop waiting at their bound. The
        // last use of this object: whoever waits for the end may delete it now.
        m_ended.release();
    }

    void setUp()
    {
        Bool supported = False;
        // A held key's repeats then come as presses alone, without releases in between.
        XkbSetDetectableAutoRepeat(m_display, True, &supported);
        // Releases are followed whoever has the keyboard: a key let go after its hold ended
        // must not look down still when it is pressed again.
        int event = 0, error = 0, major = 2, minor = 2;
        if (XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error)
            && XIQueryVersion(m_display, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2))) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawKeyRelease);
            // Presses too: a person who types on once a hold has let go, before its slow window
            // came, has gone on without it.
            XISetMask(bits, XI_RawKeyPress);
            XIEventMask mask { XIAllMasterDevices, int(sizeof bits), bits };
            XISelectEvents(m_display, m_root, &mask, 1);
        } else {
            m_xiOpcode = -1;
            DebugLogger::log(QStringLiteral("keyboard hold: no XInput 2 raw events; a key is seen up only while held"));
        }
        findServerClock();
        XFlush(m_display);
    }

    // The server's own clock, the one its events are stamped with: the SYNC extension's
    // SERVERTIME counter. Read with a request that has a reply, not through an event of a
    // window or property of ours, which another client could make fail or never come.
    void findServerClock()
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (XSyncQueryExtension(m_display, &event, &error) && XSyncInitialize(m_display, &major, &minor)) {
            int count = 0;
            XSyncSystemCounter *counters = XSyncListSystemCounters(m_display, &count);
            for (int i = 0; i < count; ++i) {
                if (std::strcmp(counters[i].name, "SERVERTIME") == 0)
                    m_serverClock = counters[i].counter;
            }
            if (counters)
                XSyncFreeSystemCounterList(counters);
        }
        if (!m_serverClock)
            DebugLogger::log(QStringLiteral("keyboard hold: the display has no clock to read; a press is taken as "
                                            "read the moment it comes"));
    }

    void runCommands()
    {
        std::deque<std::function<void()>> commands;
        {
            const std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
        }
        for (auto &command : commands) {
            if (!m_broken)
                command();
        }
    }

    void handleQueuedEvents()
    {
        while (!m_broken && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event, false);
        }
    }

    void handle(XEvent &event, bool draining)
    {
        switch (event.type) {
        case KeyPress:
            onPress(event.xkey, draining);
            break;
        case KeyRelease:
            if (m_hold)
                keep(event.xkey, false);
            keyWentUp(event.xkey.keycode);
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        case GenericEvent:
            if (event.xcookie.extension == m_xiOpcode && XGetEventData(m_display, &event.xcookie)) {
                const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
                if (event.xcookie.evtype == XI_RawKeyRelease)
                    keyWentUp(unsigned(raw->detail));
                else if (event.xcookie.evtype == XI_RawKeyPress && !(raw->flags & XIKeyRepeat))
                    keyWentDownAnywhere(unsigned(raw->detail));
                XFreeEventData(m_display, &event.xcookie);
            }
            break;
        default:
            break;
        }
    }

    const KeeperShortcut *shortcutOf(const XKeyEvent &key) const
    {
        const unsigned int modifiers = key.state & ~m_ignoredModifiers & m_relevantModifiers;
        for (const KeeperShortcut &shortcut : m_shortcuts) {
            if (shortcut.keycode == key.keycode && shortcut.modifiers == modifiers)
                return &shortcut;
        }
        return nullptr;
    }

    void onPress(XKeyEvent &key, bool draining)
    {
        // Down already: its auto-repeat, never a press of a shortcut.
        const bool repeat = !m_keysDown.insert(key.keycode).second;
        const KeeperShortcut *shortcut = repeat ? nullptr : shortcutOf(key);
        if (m_hold) {
            if (!shortcut) {
                keep(key, true);
                return;
            }
            if (draining) {
                // Pressed before the hold was let go: told, without a hold of its own.
                tell({ KeeperNotice::Kind::pressed, *shortcut, 0, false });
                return;
            }
            const bool again = shortcut->holdsKeyboard;
            const qint64 heldMs = msSince(m_hold->since);
            const auto dropped = endHold(again ? Ending::replaced : Ending::superseded).size();
            DebugLogger::log(QStringLiteral("keyboard hold ended by a shortcut: heldMs=%1, keysDropped=%2")
                                 .arg(heldMs)
                                 .arg(dropped));
        } else if (!shortcut) {
            // A repeat that our passive grab caught: the grab would keep the keyboard from the
            // window in front until the key goes up.
            XUngrabKeyboard(m_display, CurrentTime);
            XFlush(m_display);
            return;
        }
        bool late = false;
        const quint64 hold = shortcut->holdsKeyboard && !draining ? startHold(key, late) : 0;
        tell({ KeeperNotice::Kind::pressed, *shortcut, hold, late });
    }

    // A key pressed wherever the keyboard is. Once a hold taken up in time has let the keyboard
    // go, a fresh press (not a key still down from before, whose repeat this is) before its window
    // has the keyboard means the person went on: what was kept is dropped, and the window takes no
    // keyboard. While a hold is on, its own presses are the kept ones.
    void keyWentDownAnywhere(unsigned int keycode)
    {
        if (m_hold || !m_kept || m_keysDown.count(keycode))
            return;
        const quint64 hold = m_kept->hold;
        quint64 takenUp = fateWord(hold, Fate::takenUp);
        if (!fate(hold).compare_exchange_strong(takenUp, fateWord(hold, Fate::wentOn)))
            return;
        DebugLogger::log(QStringLiteral("keyboard hold's kept keys dropped: a key was pressed after the hold let go, "
                                        "keysDropped=%1")
                             .arg(std::exchange(m_kept, std::nullopt)->keys.size()));
    }

    void keyWentUp(unsigned int keycode)
    {
        m_keysDown.erase(keycode);
        stopSwallowing(keycode);
        const auto told = m_toldDown.find(keycode);
        if (told == m_toldDown.end())
            return;
        const KeeperShortcut shortcut = told->second;
        m_toldDown.erase(told);
        tell({ KeeperNotice::Kind::released, shortcut, 0, false });
    }

    void tell(const KeeperNotice &notice)
    {
        if (notice.kind == KeeperNotice::Kind::pressed)
            m_toldDown[notice.shortcut.keycode] = notice.shortcut;
        if (m_onNotice)
            m_onNotice(notice);
    }

    void keep(XKeyEvent &key, bool press)
    {
        char buffer[32] = {};
        KeySym keysym = NoSymbol;
        const int length = XLookupString(&key, buffer, int(sizeof buffer), &keysym, nullptr);
        const QString text = QString::fromLatin1(buffer, std::max(0, length));
        int modifiers = qtModifiersOf(key.state);
        const int qtKey = qtKeyOf(keysym, text, modifiers);
        // A key typed with Ctrl, Alt or Super is somebody's shortcut, not typing: it goes nowhere.
        const bool typing = qtKey != 0 && !IsModifierKey(keysym)
            && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        m_hold->keys.add(
            HeldKey { press, key.keycode, key.state, quint32(keysym), quint64(key.time), qtKey, modifiers, text },
            typing);
    }

    // The X server's time now (a round trip); none when it cannot be read.
    std::optional<quint32> serverTime()
    {
        XSyncValue value;
        if (!XSyncQueryCounter(m_display, m_serverClock, &value))
            return std::nullopt;
        return quint32(XSyncValueLow32(value));
    }

    // Turns the press's passive grab into a hold on the window that has the focus (the root
    // window when none has): a grab on the focus window moves no focus, so the application in
    // front keeps it, and tells the accessibility bus what is focused and selected there. The
    // hold's id; 0 (logged) when none was taken, with `late` when the press is past its limit.
    quint64 startHold(XKeyEvent &key, bool &late)
    {
        // A press read long after it happened (the process was stopped meanwhile) is past its
        // hold: what is typed now is the desktop's, not even for a moment ours.
        quint32 pressedMsAgo = 0;
        if (m_serverClock) {
            const std::optional<quint32> now = serverTime();
            if (!now) {
                giveBackThePress();
                DebugLogger::log(QStringLiteral("keyboard hold not taken: the display's clock could not be read"));
                return 0;
            }
            pressedMsAgo = quint32(pressedAgo(*now, key.time).count());
        }
        if (pressedMsAgo > quint32(keyboardHoldLimit.count())) {
            giveBackThePress();
            late = true;
            DebugLogger::log(
                QStringLiteral("keyboard hold not taken: the shortcut was pressed %1 ms ago").arg(pressedMsAgo));
            return 0;
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        const bool onFocus = focus != None && focus != PointerRoot;
        int status = GrabNotViewable;
        // The focus window may be gone by now: a refusal, never Xlib's exit.
        if (onFocus) {
            checkedRequests(m_display,
                [&] { status = XGrabKeyboard(m_display, focus, False, GrabModeAsync, GrabModeAsync, CurrentTime); });
        }
        const bool focusKept = status == GrabSuccess;
        if (status != GrabSuccess) {
            checkedRequests(m_display,
                [&] { status = XGrabKeyboard(m_display, m_root, False, GrabModeAsync, GrabModeAsync, CurrentTime); });
        }
        if (status != GrabSuccess) {
            DebugLogger::log(QStringLiteral("keyboard hold refused: X grab status %1").arg(status));
            return 0;
        }
        const auto now = SteadyClock::now();
        const quint64 id = ++m_lastHold;
        m_hold.emplace(Hold { id, key.keycode, HeldKeys(key.keycode, key.time), now,
            now + keyboardHoldLimit - milliseconds(pressedMsAgo) });
        fate(id).store(fateWord(id, Fate::held));
        holding.store(id);
        ++holdsOn;
        DebugLogger::log(QStringLiteral("keyboard hold taken: window=%1, focusKept=%2, pressedMsAgo=%3")
                             .arg(focusKept ? QString::number(focus) : QStringLiteral("root"))
                             .arg(focusKept ? QStringLiteral("true") : QStringLiteral("false"))
                             .arg(pressedMsAgo));
        return id;
    }

    // The press's own grab, should its key be down still.
    void giveBackThePress()
    {
        XUngrabKeyboard(m_display, CurrentTime);
        XFlush(m_display);
    }

    // The keyboard goes back at the limit whatever happens. What the hold kept stays for the
    // window on its way when the main thread took up the press in time, however long that
    // window takes to come; else nobody asked for it in time, and it goes nowhere.
    void expire()
    {
        const quint64 id = m_hold->id;
        quint64 unclaimed = fateWord(id, Fate::held);
        const bool takenUp = !fate(id).compare_exchange_strong(unclaimed, fateWord(id, Fate::expired));
        if (takenUp) {
            // The person's window: the focus leaving it before ours takes the keyboard means they
            // went on. The hold moved no focus, so it is the one it was taken on.
            Window focus = None;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            focusWhenKept(id).store(focus == PointerRoot ? 0 : quint64(focus));
        }
        QList<HeldKey> keys = endHold(Ending::expired);
        if (takenUp) {
            DebugLogger::log(QStringLiteral("keyboard hold let go by itself after %1 ms: keysKept=%2")
                                 .arg(keyboardHoldLimit.count())
                                 .arg(keys.size()));
            if (m_kept)
                fate(m_kept->hold).store(fateWord(m_kept->hold, Fate::ended));
            m_kept = Kept { id, std::move(keys) };
            return;
        }
        DebugLogger::log(QStringLiteral("keyboard hold let go by itself after %1 ms: keysDropped=%2")
                             .arg(keyboardHoldLimit.count())
                             .arg(keys.size()));
    }

    // A hold ended with its shortcut's key still down: the key's auto-repeat would type into
    // whatever has the keyboard now (the panel's search, or the application). Until the key goes
    // up it is grabbed here in every state, and each repeat comes to this thread, which answers
    // at once, however the main thread fares: a press of the key after its release is the
    // person's again. The server refuses a grab of every state as a whole when another client
    // holds one combination of the key (another program, or our main connection for a shortcut
    // on the same letter): the states are then grabbed one by one, and those another client
    // holds stay its own.
    void swallowRepeats(unsigned int keycode)
    {
        if (m_xiOpcode < 0 || !m_keysDown.count(keycode) || !m_swallowing.insert(keycode).second)
            return;
        const int refused = checkedRequests(m_display,
            [&] { XGrabKey(m_display, int(keycode), AnyModifier, m_root, False, GrabModeAsync, GrabModeAsync); });
        if (refused == 0)
            return;
        int othersStates = 0;
        if (refused == BadAccess) {
            const auto started = SteadyClock::now();
            for (unsigned int state = 0; state <= everyModifier; ++state) {
                const int error = checkedRequests(m_display,
                    [&] { XGrabKey(m_display, int(keycode), state, m_root, False, GrabModeAsync, GrabModeAsync); });
                if (error != 0)
                    ++othersStates;
            }
            if (othersStates <= int(everyModifier)) {
                DebugLogger::log(QStringLiteral("keyboard hold: the repeats of key %1 are caught state by state; "
                                                "%2 of its %3 states are another client's, durationMs=%4")
                                     .arg(keycode)
                                     .arg(othersStates)
                                     .arg(everyModifier + 1)
                                     .arg(msSince(started)));
                return;
            }
        }
        m_swallowing.erase(keycode);
        DebugLogger::log(QStringLiteral("keyboard hold: the repeats of key %1 cannot be caught (X error %2)")
                             .arg(keycode)
                             .arg(refused));
    }

    // Giving back every state of the key (all of ours, however they were taken) gives back the
    // shortcuts' own grabs of it too: they are taken again.
    void stopSwallowing(unsigned int keycode)
    {
        if (!m_swallowing.erase(keycode))
            return;
        XUngrabKey(m_display, int(keycode), AnyModifier, m_root);
        if (const auto grabbed = m_grabbedStates.find(keycode); grabbed != m_grabbedStates.end()) {
            for (unsigned int state : grabbed->second)
                XGrabKey(m_display, int(keycode), state, m_root, False, GrabModeAsync, GrabModeAsync);
        }
        XFlush(m_display);
    }

    // Ends the hold and gives what it kept. A hold replaced by a new one keeps the grab for it.
    // Let go or expired, the keys sent before the grab went are read first: they were typed
    // during the hold.
    QList<HeldKey> endHold(Ending ending)
    {
        if (ending != Ending::replaced)
            XUngrabKeyboard(m_display, CurrentTime);
        if (ending == Ending::letGo || ending == Ending::expired) {
            XSync(m_display, False);
            while (!m_broken && XEventsQueued(m_display, QueuedAlready) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                handle(event, true);
            }
        } else {
            XFlush(m_display);
        }
        QList<HeldKey> keys = m_hold->keys.take();
        if (ending != Ending::expired)
            fate(m_hold->id).store(fateWord(m_hold->id, Fate::ended));
        if (ending != Ending::replaced)
            swallowRepeats(m_hold->shortcutKey);
        m_hold.reset();
        // Without raw events a key let go from now on is not seen going up.
        if (m_xiOpcode < 0 && ending != Ending::replaced)
            m_keysDown.clear();
        holding.store(0);
        --holdsOn;
        return keys;
    }

    Display *m_display;
    Window m_root;
    NoticeHandler m_onNotice;
    int m_wake;
    std::thread m_thread;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_commands; // guarded by m_mutex
    std::binary_semaphore m_ended { 0 }; // released as the thread ends
    std::array<std::atomic<quint64>, 16> m_fates {}; // by hold id, a ring: both threads'
    std::array<std::atomic<quint64>, 16> m_keptFocus {}; // the same ring: written here, read by both
    // Everything below is the thread's alone.
    bool m_stopping = false;
    bool m_broken = false;
    int m_xiOpcode = -1;
    XSyncCounter m_serverClock = 0;
    std::vector<KeeperShortcut> m_shortcuts;
    unsigned int m_ignoredModifiers = 0;
    unsigned int m_relevantModifiers = 0;
    std::set<unsigned int> m_keysDown; // as far as the keeper has seen
    std::map<unsigned int, QList<unsigned int>> m_grabbedStates; // the holding shortcuts' grabs, by key
    std::set<unsigned int> m_swallowing; // keys grabbed in every state until they go up
    std::map<unsigned int, KeeperShortcut> m_toldDown; // shortcuts told pressed, until their key goes up
    std::optional<Hold> m_hold;
    std::optional<Kept> m_kept;
    quint64 m_lastHold = 0;
};

X11KeyboardHoldKeeper::X11KeyboardHoldKeeper(std::unique_ptr<Thread> thread)
    : m_thread(std::move(thread))
{
}

X11KeyboardHoldKeeper::~X11KeyboardHoldKeeper()
{
    // A thread that does not end in time still uses what it owns: it goes with the process.
    if (!m_thread->stop())
        (void)m_thread.release();
}

std::shared_ptr<X11KeyboardHoldKeeper> X11KeyboardHoldKeeper::start(NoticeHandler onNotice)
{
    Display *display = qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : XOpenDisplay(nullptr);
    if (!display) {
        DebugLogger::log(QStringLiteral("keyboard hold unavailable: no X11 display"));
        return nullptr;
    }
    return std::shared_ptr<X11KeyboardHoldKeeper>(
        new X11KeyboardHoldKeeper(std::make_unique<Thread>(display, std::move(onNotice))));
}

bool X11KeyboardHoldKeeper::anyHoldOn()
{
    return holdsOn.load() > 0;
}

int X11KeyboardHoldKeeper::grab(unsigned int keycode, const QList<unsigned int> &states)
{
    const auto error = m_thread->call<int>([this, keycode, states] { return m_thread->grab(keycode, states); },
        [keycode](int lateError) {
            if (lateError != 0) {
                DebugLogger::log(QStringLiteral("keyboard hold: the grab of key %1 was refused (X error %2), told "
                                                "after its registration had stopped waiting")
                                     .arg(keycode)
                                     .arg(lateError));
            }
        });
    if (!error) {
        // Not refused, as far as anyone knows: a refusal that comes later is logged then.
        DebugLogger::log(
            QStringLiteral("keyboard hold: the grab of key %1 is not answered yet; taken as granted").arg(keycode));
        return 0;
    }
    return *error;
}

void X11KeyboardHoldKeeper::ungrab(unsigned int keycode, const QList<unsigned int> &states)
{
    m_thread->post([this, keycode, states] { m_thread->ungrab(keycode, states); });
}

void X11KeyboardHoldKeeper::setShortcuts(
    std::vector<KeeperShortcut> shortcuts, unsigned int ignoredModifiers, unsigned int relevantModifiers)
{
    m_thread->post([this, shortcuts = std::move(shortcuts), ignoredModifiers, relevantModifiers]() mutable {
        m_thread->setShortcuts(std::move(shortcuts), ignoredModifiers, relevantModifiers);
    });
}

X11KeyboardHoldKeeper::TakeUp X11KeyboardHoldKeeper::takeUp(quint64 hold)
{
    std::atomic<quint64> &fate = m_thread->fate(hold);
    quint64 word = fateWord(hold, Fate::held);
    if (fate.compare_exchange_strong(word, fateWord(hold, Fate::takenUp)) || word == fateWord(hold, Fate::takenUp))
        return TakeUp::inTime;
    // Its word reused by a hold sixteen presses later: long past.
    if (word == fateWord(hold, Fate::ended))
        return TakeUp::over;
    return TakeUp::late;
}

bool X11KeyboardHoldKeeper::isHolding(quint64 hold) const
{
    return hold != 0 && m_thread->holding.load() == hold;
}

std::optional<unsigned long> X11KeyboardHoldKeeper::focusWhenKept(quint64 hold) const
{
    // Taken up and no longer holding: it ended at its limit with its keys kept, and the focus
    // was written before it stopped holding.
    if (hold == 0 || isHolding(hold) || m_thread->fate(hold).load() != fateWord(hold, Fate::takenUp))
        return std::nullopt;
    return (unsigned long)m_thread->focusWhenKept(hold).load();
}

bool X11KeyboardHoldKeeper::personWentOn(quint64 hold) const
{
    return hold != 0 && m_thread->fate(hold).load() == fateWord(hold, Fate::wentOn);
}

QList<HeldKey> X11KeyboardHoldKeeper::letGo(
    quint64 hold, bool handedOver, std::function<void(const QList<HeldKey> &)> late)
{
    // Neither held nor kept past its end: nothing to ask the thread.
    if (hold == 0 || (!isHolding(hold) && m_thread->fate(hold).load() != fateWord(hold, Fate::takenUp)))
        return {};
    std::function<void(QList<HeldKey>)> lateKeys;
    if (handedOver && late)
        lateKeys = [late = std::move(late)](QList<HeldKey> keys) {
            if (!keys.isEmpty())
                late(keys);
        };
    return m_thread
        ->call<QList<HeldKey>>(
            [this, hold, handedOver] { return m_thread->letGo(hold, handedOver); }, std::move(lateKeys))
        .value_or(QList<HeldKey>());
}

} // namespace quillmot::x11
