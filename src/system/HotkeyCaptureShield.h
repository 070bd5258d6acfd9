#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillmot {

// Which registered shortcut was pressed while a shortcut recorder was recording: its owner (a
// helper's name or a window action's title; none when the helper is gone) and its own text.
struct HotkeyCollisionNotice {
    std::optional<QString> owner;
    QString attemptedLabel;
    friend bool operator==(const HotkeyCollisionNotice &, const HotkeyCollisionNotice &) = default;
};

// While a shortcut recorder records, the global shortcuts must not act: the recorders count
// themselves in and out here, and the dispatcher tells them which shortcut the user just pressed.
// One per process, main thread only.
class HotkeyCaptureShield : public QObject {
    Q_OBJECT
public:
    static HotkeyCaptureShield &instance();

    int depth() const { return m_depth; }
    void begin() { ++m_depth; }
    // Never goes below zero: a recorder that stops twice does no harm.
    void end() { m_depth = m_depth > 0 ? m_depth - 1 : 0; }

    void postCollision(const HotkeyCollisionNotice &notice) { emit hotkeyRecorderCollision(notice); }

signals:
    // In-process notice "Quillmot.HotkeyRecorderCollision".
    void hotkeyRecorderCollision(const quillmot::HotkeyCollisionNotice &notice);

private:
    HotkeyCaptureShield() = default;
    int m_depth = 0;
};

} // namespace quillmot
