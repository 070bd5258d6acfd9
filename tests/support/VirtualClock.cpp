/*
 * Keeps timers in a map sorted by due time and runs them from advance(), on the caller's thread.
 * waitUntil() is separate: it waits in real time and never moves this clock.
 */
#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace quillmot::test {

VirtualClock::VirtualClock(QDateTime start)
    : m_start(std::move(start))
{
}

QDateTime VirtualClock::now() const
{
    return m_start.addMSecs(m_elapsed);
}

Clock::TimerId VirtualClock::schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const TimerId id = ++m_nextId;
    // A negative delay counts as zero. The id in the key keeps timers with the same due time
    // apart.
    m_timers.emplace(std::make_pair(m_elapsed + std::max<qint64>(0, delay.count()), id), std::move(callback));
    return id;
}

void VirtualClock::cancel(TimerId id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void VirtualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_elapsed + by.count();
    QCoreApplication::processEvents();
    while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
        // Taken out before it runs, so the callback can schedule or cancel freely.
        auto node = m_timers.extract(m_timers.begin());
        // With timers due at 100 and 120, a first callback that spends 50 makes the second run at
        // 150.
        m_elapsed = std::max(m_elapsed, node.key().first); // late when a callback spent time
        node.mapped()();
        QCoreApplication::processEvents();
    }
    m_elapsed = std::max(m_elapsed, target);
    QCoreApplication::processEvents();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace quillmot::test
