#pragma once

#include "core/Clock.h"

#include <algorithm>
#include <map>
#include <utility>

namespace quillmot::test {

// A clock that moves only when told. `advance` fires every timer that falls due, in order,
// each at its own time (timers scheduled by a callback fire too when they fall in the window),
// and lets queued events run so that coroutines waiting on those timers resume.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC));

    QDateTime now() const override;
    qint64 elapsedMs() const override { return m_elapsed; }
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    void advance(std::chrono::milliseconds by);
    // Time that passes inside a callback, as work on a busy main thread takes it: the clock moves
    // on at once, and timers that fall due meanwhile fire late, once the callback has returned.
    void spend(std::chrono::milliseconds work) { m_elapsed += std::max<qint64>(0, work.count()); }
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }

private:
    QDateTime m_start;
    qint64 m_elapsed = 0;
    TimerId m_nextId = 0;
    // Ordered by due time, then by scheduling order.
    std::map<std::pair<qint64, TimerId>, std::function<void()>> m_timers;
};

// Runs the Qt event loop until `done` is true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

} // namespace quillmot::test
