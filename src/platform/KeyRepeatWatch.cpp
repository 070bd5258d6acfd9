#include "platform/KeyRepeatWatch.h"

#include <QEvent>
#include <QKeyEvent>

namespace quillmot {

bool KeyRepeatWatch::isRepeat(const QKeyEvent &event)
{
    // Keys of no native code (made up by a test) carry Qt's word alone.
    const quint32 key = event.nativeScanCode() != 0 ? event.nativeScanCode() : quint32(event.key());
    if (event.type() == QEvent::KeyRelease) {
        m_released = true;
        m_releasedKey = key;
        m_releasedAt = event.timestamp();
        return event.isAutoRepeat();
    }
    const bool sameInstant = m_released && key == m_releasedKey && event.timestamp() == m_releasedAt
        && event.timestamp() != 0;
    m_released = false;
    return event.isAutoRepeat() || sameInstant;
}

} // namespace quillmot
