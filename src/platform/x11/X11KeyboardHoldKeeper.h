#pragma once

// The keyboard holds of the shortcuts that open a window of ours, kept by a thread of their own on
// a connection of their own, so that the desktop's keyboard never waits on our main thread.
//
// A holding shortcut's passive grab is asynchronous: its press stops no keyboard, and a process
// stopped (Ctrl+Z, a debugger) holds up nothing beyond the shortcut's own key going up. The
// keeper's thread answers the press at once: it turns the grab into a hold (moved onto the window
// that has the focus, which therefore keeps it), keeps what is typed, and ends the hold at its
// limit by itself, whatever the main thread does. The main thread hears of the press afterwards,
// takes it up, and lets the hold go when its window has the keyboard. What the hold kept is that
// window's when the press was taken up within the limit, however long the window then takes to
// come, unless the person goes on once the keyboard is back with them: a key pressed anywhere (as
// the raw events tell) drops it, and the window must then take no keyboard. A press taken up
// after the limit (the main thread was stalled) hands over nothing. Keys
// are judged by the X server's own times: a press read late (the process was stopped) takes no
// hold when its limit has passed. No wait of the thread depends on another client, and nothing
// the main thread does makes it wait: it only posts commands and compares-and-swaps.
//
// Under a hold every key comes to the keeper, shortcuts of this process too: a fresh press of one
// ends the hold (its keys go nowhere) and is told as that shortcut's press.

#include "platform/KeyboardHold.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmot::x11 {

// A shortcut as the keeper matches it: a key code and its modifier mask (lock modifiers left out).
struct KeeperShortcut {
    unsigned int keycode = 0;
    unsigned int modifiers = 0;
    bool holdsKeyboard = false;

    friend bool operator==(const KeeperShortcut &, const KeeperShortcut &) = default;
};

// What the keeper tells the main thread, in the order it happened.
struct KeeperNotice {
    enum class Kind { pressed, released };
    Kind kind = Kind::pressed;
    KeeperShortcut shortcut;
    quint64 hold = 0; // the hold a press took; 0 when it took none
    // A holding shortcut's press read only after its hold's limit (this process was stopped):
    // it took no hold, and what is typed now is the desktop's.
    bool late = false;
};

class X11KeyboardHoldKeeper {
public:
    // Called on the keeper's thread.
    using NoticeHandler = std::function<void(const KeeperNotice &)>;

    // A keeper with its own connection and thread; null (logged) without a display.
    static std::shared_ptr<X11KeyboardHoldKeeper> start(NoticeHandler onNotice);
    // Whether a keeper of this process holds the keyboard now: a synthetic key stroke sent now
    // would come back to it instead of reaching the window in front.
    static bool anyHoldOn();
    // Ends any hold (the X server would, with the connection) and the thread, waiting for it
    // about a second at most: a thread that does not end by then is left to end with the process.
    ~X11KeyboardHoldKeeper();

    // Grabs the key in each of `states` for the keeper: 0, or the X error of the first refused
    // state (those granted are given back). An answer that comes too late to wait for is taken
    // as granted, and a refusal in it is logged when it comes.
    int grab(unsigned int keycode, const QList<unsigned int> &states);
    void ungrab(unsigned int keycode, const QList<unsigned int> &states);
    // Every shortcut of this process; `ignoredModifiers` are the lock modifiers, `relevantModifiers`
    // those a shortcut is told apart by.
    void setShortcuts(
        std::vector<KeeperShortcut> shortcuts, unsigned int ignoredModifiers, unsigned int relevantModifiers);

    // The main thread takes up the press that took `hold`. In time, while the hold is still on:
    // what the hold keeps is then the window's, however long that window takes to come, and is
    // kept past the hold's end for letGo. Late, when the hold reached its limit first (this
    // thread was stalled): the keys went nowhere, and the press is past. Over, when another
    // shortcut ended the hold first.
    enum class TakeUp { inTime, late, over };
    TakeUp takeUp(quint64 hold);
    bool isHolding(quint64 hold) const;
    // A hold taken up in time that let the keyboard go at its limit, its keys kept for the window
    // on its way: the window that had the focus then (0 for none). None while it holds, once it
    // was let go, or once the person went on.
    std::optional<unsigned long> focusWhenKept(quint64 hold) const;
    // Kept past its limit, the person pressed a key before its window took the keyboard: what it
    // kept went nowhere, and the window must not take the keyboard.
    bool personWentOn(quint64 hold) const;
    // Ends the hold when it is still on and, when `handedOver`, gives the keys it kept (or kept
    // past its end for a press taken up in time), in order; otherwise they go nowhere. Nothing
    // when it ended already with nothing kept. Keys the keeper answers with too late to wait for
    // come through `late`, on the keeper's thread.
    QList<HeldKey> letGo(quint64 hold, bool handedOver, std::function<void(const QList<HeldKey> &)> late = {});

    class Thread;

private:
    explicit X11KeyboardHoldKeeper(std::unique_ptr<Thread> thread);

    std::unique_ptr<Thread> m_thread;
};

} // namespace quillmot::x11
