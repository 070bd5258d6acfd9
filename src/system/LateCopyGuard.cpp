/*
 * Puts the user's clipboard contents back when a change arrives within the grace period. arm()
 * records the contents, the change count and a deadline, and each later change runs through
 * onChange(), which restores or disarms.
 */
#include "system/LateCopyGuard.h"

#include "core/DebugLogger.h"
#include "platform/Pasteboard.h"

namespace quillmot {

LateCopyGuard::LateCopyGuard(ClipboardService &clipboard, Clock &clock)
    : m_clipboard(clipboard)
    , m_clock(clock)
{
}

LateCopyGuard::~LateCopyGuard()
{
    // The handler captures this object, so it must not outlive it.
    if (m_armed)
        m_clipboard.pasteboard().setChangeHandler({});
}

void LateCopyGuard::arm(ClipboardService::Snapshot userContents, const QString &logPrefix)
{
    Pasteboard &pasteboard = m_clipboard.pasteboard();
    // Armed at 10000 ms, the deadline is 12000, and a change at exactly 12000 is already left
    // alone.
    m_armed = Armed { std::move(userContents), logPrefix, pasteboard.changeCount(),
        m_clock.elapsedMs() + gracePeriod.count() };
    pasteboard.setChangeHandler([this] { onChange(); });
    DebugLogger::log(logPrefix
        + QStringLiteral(" watching for a late copy: graceMs=%1, changeCount=%2")
              .arg(gracePeriod.count())
              .arg(m_armed->expectedCount));
}

void LateCopyGuard::disarm(const QString &reason)
{
    if (!m_armed)
        return;
    DebugLogger::log(m_armed->logPrefix + QStringLiteral(" stopped watching for a late copy: reason=") + reason);
    m_armed.reset();
    m_clipboard.pasteboard().setChangeHandler({});
}

void LateCopyGuard::onChange()
{
    if (!m_armed || m_restoring)
        return;
    Pasteboard &pasteboard = m_clipboard.pasteboard();
    // No timer runs: expiry is noticed at the next change, so isArmed() can stay true past the
    // deadline.
    if (m_clock.elapsedMs() >= m_armed->deadlineMs) {
        disarm(QStringLiteral("grace-period-over"));
        return;
    }
    const quint64 current = pasteboard.changeCount();
    if (current == m_armed->expectedCount)
        return;
    // Restoring may itself trigger the change handler; the flag keeps that from starting another
    // restore.
    m_restoring = true;
    const bool restored = m_clipboard.restore(m_armed->userContents);
    m_restoring = false;
    ++m_restoredCount;
    // Takes the restored state as the new baseline; the deadline stays, so further late copies are
    // undone only until then.
    m_armed->expectedCount = pasteboard.changeCount();
    DebugLogger::log(m_armed->logPrefix
        + QStringLiteral(" late copy replaced the clipboard after the time-out; the user's contents were put back: "
                         "didRestore=%1")
              .arg(restored ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace quillmot
