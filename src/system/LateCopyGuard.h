#pragma once

#include "core/Clock.h"
#include "system/ClipboardService.h"

#include <QString>

#include <chrono>
#include <optional>

namespace quillmot {

class Pasteboard;

// A synthetic copy that gave up may still be answered: a slow application handles the key stroke
// after the time-out, and its copy would replace what the user had on the clipboard. Armed after
// such a time-out with the user's contents, the guard puts them back whenever the clipboard
// changes during a short grace period. A new read or paste takes the clipboard over and disarms
// it first; the guard holds the pasteboard's change handler only while it is armed.
class LateCopyGuard {
public:
    static constexpr std::chrono::milliseconds gracePeriod { 2000 };

    LateCopyGuard(ClipboardService &clipboard, Clock &clock);
    ~LateCopyGuard();
    LateCopyGuard(const LateCopyGuard &) = delete;
    LateCopyGuard &operator=(const LateCopyGuard &) = delete;

    // Watches from now on: a change after the clipboard's current count is a late copy.
    void arm(ClipboardService::Snapshot userContents, const QString &logPrefix);
    void disarm(const QString &reason);
    bool isArmed() const { return m_armed.has_value(); }
    int restoredCount() const { return m_restoredCount; }

private:
    struct Armed {
        ClipboardService::Snapshot userContents;
        QString logPrefix;
        quint64 expectedCount = 0;
        qint64 deadlineMs = 0;
    };

    void onChange();

    ClipboardService &m_clipboard;
    Clock &m_clock;
    std::optional<Armed> m_armed;
    bool m_restoring = false;
    int m_restoredCount = 0;
};

} // namespace quillmot
