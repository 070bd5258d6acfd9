#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillmot {

// Lets only one of the recorders that join it record at a time: the one that began last. The
// others hear `recorderDidBegin` with the newcomer's id and stop. One per process, main thread.
class HotkeyRecorderFocusCoordinator : public QObject {
    Q_OBJECT
public:
    static HotkeyRecorderFocusCoordinator &instance();

    const std::optional<QString> &activeRecorderID() const { return m_activeRecorderID; }
    // Nothing when `id` is already the active one; otherwise it becomes active and is announced.
    void activate(const QString &id);
    // Only the recorder that owns the place gives it up, so one stopped by a newcomer leaves the
    // newcomer's id in place.
    void resign(const QString &id);

signals:
    // In-process notice "Quillmot.HotkeyRecorderDidBegin".
    void recorderDidBegin(const QString &id);

private:
    HotkeyRecorderFocusCoordinator() = default;
    std::optional<QString> m_activeRecorderID;
};

} // namespace quillmot
