#include "platform/KeyboardHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace quillmot {

void deliverHeldKeys(const QList<HeldKey> &keys, QWindow &window)
{
    for (const HeldKey &key : keys) {
        QKeyEvent event(key.press ? QEvent::KeyPress : QEvent::KeyRelease, key.qtKey,
            Qt::KeyboardModifiers(key.qtModifiers), key.nativeKeyCode, key.keysym, key.nativeModifiers, key.text);
        event.setTimestamp(key.timestamp);
        QCoreApplication::sendEvent(&window, &event);
    }
}

} // namespace quillmot
