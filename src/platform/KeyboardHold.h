#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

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

// The keyboard of the whole desktop held for one of our windows that is on its way: from the
// press of the shortcut that asked for it, the keys typed go to no other application; they are
// kept, in order, for the window that takes the keyboard. A held key's auto-repeat is not kept,
// nor releases of keys that went down before the hold.
class KeyboardHold {
public:
    // Lets go of the keyboard if it is still held; the keys kept are dropped.
    virtual ~KeyboardHold() = default;

    // Lets go of the keyboard (once) and hands over the keys typed while it was held, in order.
    // Keys typed from now on go wherever the desktop's focus is.
    virtual QList<HeldKey> letGo() = 0;
    // Still held: neither let go nor lost (the process's connection ended, the safety limit).
    virtual bool isHeld() const = 0;
};

// Delivers held keys to a window of ours as typed keys are delivered (the application's key
// filters see them first), in order and before anything typed after them.
void deliverHeldKeys(const QList<HeldKey> &keys, QWindow &window);

} // namespace quillmot
