/*
 * Collects the keys typed while a shortcut's hold lasts and later replays them to a window. add()
 * filters each event by time and by what is already down, take() hands over the collected keys,
 * and deliverHeldKeys() sends them in order.
 */
#include "platform/KeyboardHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <utility>

namespace quillmot {

HeldKeys::HeldKeys(quint32 shortcutKeyCode, quint64 pressTime, std::chrono::milliseconds limit)
    : m_pressTime(quint32(pressTime))
    , m_limit(limit)
{
    // Down before the hold: its repeats and its release are not typing.
    m_down.emplace(shortcutKeyCode, false);
}

bool HeldKeys::inTime(quint64 timestamp) const
{
    // With a limit of 500 and a press at 1000, stamps 1000 to 1500 count.
    const qint32 sincePress = xTimeDifference(timestamp, m_pressTime);
    return sincePress >= 0 && sincePress <= m_limit.count();
}

bool HeldKeys::add(const HeldKey &key, bool typing)
{
    if (!inTime(key.timestamp))
        return false;
    const auto down = m_down.find(key.nativeKeyCode);
    if (key.press) {
        if (down != m_down.end())
            return false; // its auto-repeat
        m_down.emplace(key.nativeKeyCode, typing);
    } else {
        if (down == m_down.end())
            return false;
        // The map remembers whether the press was kept, so a release is never kept without its
        // press.
        const bool pressKept = down->second;
        m_down.erase(down);
        if (!pressKept)
            return false;
    }
    if (!typing)
        return false;
    m_keys.append(key);
    return true;
}

QList<HeldKey> HeldKeys::take()
{
    // Empties the list but leaves m_down, so keys still held stay known.
    return std::exchange(m_keys, {});
}

void deliverHeldKeys(const QList<HeldKey> &keys, QWindow &window)
{
    for (const HeldKey &key : keys) {
        QKeyEvent event(key.press ? QEvent::KeyPress : QEvent::KeyRelease, key.qtKey,
            Qt::KeyboardModifiers(key.qtModifiers), key.nativeKeyCode, key.keysym, key.nativeModifiers, key.text);
        event.setTimestamp(key.timestamp);
        // Delivered synchronously, which lets the event live on the stack.
        QCoreApplication::sendEvent(&window, &event);
    }
}

} // namespace quillmot
