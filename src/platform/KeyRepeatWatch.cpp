#include "platform/KeyRepeatWatch.h"

#include <QEvent>
#include <QKeyEvent>

namespace quillmot {

bool KeyRepeatWatch::isRepeat(const QKeyEvent &event)
{
    // A key of no native code (made up inside the application) carries Qt's word alone.
    const quint32 key = event.nativeScanCode();
    if (key == 0)
        return event.isAutoRepeat();
    if (event.type() == QEvent::KeyRelease) {
        m_released = true;
        m_releasedKey = key;
        m_releasedAt = event.timestamp();
        return event.isAutoRepeat();
    }
    const bool sameInstant
        = m_released && key == m_releasedKey && event.timestamp() == m_releasedAt && event.timestamp() != 0;
    m_released = false;
    return event.isAutoRepeat() || sameInstant;
}

} // namespace quillmot
