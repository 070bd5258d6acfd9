#pragma once

#include <QtGlobal>

class QKeyEvent;

namespace quillmot {

// Tells a held key's repeats from fresh presses. The X server repeats a held key as a release and
// a press at the same time; Qt marks the pair as a repeat only when both are queued together, so a
// pair read a moment apart arrives as a release and a fresh press. That press is known by its
// time: the very time its key went up. One watch per place that reads keys, fed every press and
// release it sees.
class KeyRepeatWatch {
public:
    // Whether `event` (a press or a release) continues a key held down.
    bool isRepeat(const QKeyEvent &event);

private:
    quint32 m_releasedKey = 0;
    quint64 m_releasedAt = 0;
    bool m_released = false;
};

} // namespace quillmot
