#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>

class QWindow;

namespace quillmot {

// A key typed while the keyboard was held, as the window system reported it, with what Qt makes
// of such a key.
struct HeldKey {
    bool press = true; // a press, else its release
    quint32 nativeKeyCode = 0; // the X key code
    quint32 nativeModifiers = 0; // the X modifier mask when the key went down or up
    quint32 keysym = 0;
    quint64 timestamp = 0; // the window system's time, in milliseconds
    int qtKey = 0; // a Qt::Key
    int qtModifiers = 0; // Qt::KeyboardModifiers
    QString text; // what the key types; empty for keys that type nothing

    friend bool operator==(const HeldKey &, const HeldKey &) = default;
};

// However the process fares, a hold lasts at most this from the press that took it, by the window
// system's clock: keys typed later are the desktop's.
inline constexpr std::chrono::milliseconds keyboardHoldLimit { 1500 };

// How many milliseconds X time `later` is after `earlier`; negative when it is before. X times are
// 32 bits of milliseconds that wrap some 49 days into the server's uptime, so they are compared by
// their signed difference, never as plain numbers.
constexpr qint32 xTimeDifference(quint64 later, quint64 earlier)
{
    return qint32(quint32(later) - quint32(earlier));
}

// How long ago, by the server's clock read `now`, a press stamped `pressTime` was made. A press
// stamped a little after the reading (the clock read a few milliseconds behind the event times)
// is a press of now.
constexpr std::chrono::milliseconds pressedAgo(quint64 now, quint64 pressTime)
{
    const qint32 ago = xTimeDifference(now, pressTime);
    return std::chrono::milliseconds(ago > 0 ? ago : 0);
}

// What a hold keeps of the keys that reach it, judged by the window system's own times (a
// process that reads them late does not make them the hold's): keys typed within the limit of
// the press, in order. Not kept: a key's auto-repeat (the shortcut's own key included, whatever
// modifiers are still down), a release whose press was not kept (the shortcut's own keys went
// down before the hold), keys that type nothing, and keys typed after the limit.
class HeldKeys {
public:
    HeldKeys(quint32 shortcutKeyCode, quint64 pressTime, std::chrono::milliseconds limit = keyboardHoldLimit);

    // A key that reached the hold; `typing` when it types or edits (no modifier key, no Ctrl,
    // Alt or Super with it). True when it was kept.
    bool add(const HeldKey &key, bool typing);
    // Within the limit of the press; the window system's clock is 32 bits of milliseconds and wraps.
    bool inTime(quint64 timestamp) const;
    const QList<HeldKey> &keys() const { return m_keys; }
    QList<HeldKey> take();

private:
    quint32 m_pressTime;
    std::chrono::milliseconds m_limit;
    // Keys down since before or during the hold, and whether their press was kept.
    std::map<quint32, bool> m_down;
    QList<HeldKey> m_keys;
};

// The keyboard of the whole desktop held for one of our windows that is on its way: from the
// press of the shortcut that asked for it, the keys typed go to no other application; they are
// kept, in order, for the window that takes the keyboard (as HeldKeys says). The hold ends at
// its limit by itself, whatever this process is doing. What it kept is still the window's when
// this process took up the press within the limit (the window was merely slow to come) and the
// person has not gone on since the keyboard went back to them; else it goes nowhere.
class KeyboardHold {
public:
    // Keys handed over after letGo() had stopped waiting for them, on the main thread.
    using LateKeys = std::function<void(const QList<HeldKey> &)>;

    // Lets go of the keyboard if it is still held; the keys kept are dropped.
    virtual ~KeyboardHold() = default;

    // Lets go of the keyboard (once) and hands over the keys typed while it was held, in order
    // (none when the person went on). Keys typed from now on go wherever the desktop's focus is.
    // Keys that could not be had in time come later through `late`, when given; they are never
    // dropped for being late.
    virtual QList<HeldKey> letGo(LateKeys late = {}) = 0;
    // Still held: neither let go nor ended (its limit, another shortcut, the connection lost).
    virtual bool isHeld() const = 0;
    // The hold let the keyboard go at its limit while its window was still on its way, and the
    // person has gone on since: pressed a key (anywhere; not a release, nor a repeat of a key
    // already down) or moved the focus to another window. What it kept, and the keyboard, are no
    // longer the window's: the window must not take the keyboard now.
    virtual bool personWentOn() const = 0;
};

// Delivers held keys to a window of ours as typed keys are delivered (the application's key
// filters see them first), in order and before anything typed after them.
void deliverHeldKeys(const QList<HeldKey> &keys, QWindow &window);

} // namespace quillmot
