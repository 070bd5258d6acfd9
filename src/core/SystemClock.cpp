/*
 * Supplies the one process-wide clock: UTC wall time, milliseconds since the clock was first used,
 * and one-shot callbacks. Each waiting callback is a QTimer in `m_timers` under its id, and firing
 * or cancelling takes it out. A callback needs a running event loop in the thread that scheduled
 * it, and the map has no lock.
 */
#include "core/Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <unordered_map>

namespace quillmot {
namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }
    // Timers still pending when the process ends are freed with the clock, not left behind.
    ~SystemClock() override
    {
        for (const auto &[id, timer] : m_timers)
            delete timer;
    }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 elapsedMs() const override { return m_elapsed.elapsed(); }

    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        const TimerId id = ++m_nextId;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)] {
            // Forgotten before the callback runs, so a callback that cancels its own id finds
            // nothing. The timer is still emitting here, hence deleteLater.
            m_timers.erase(id);
            timer->deleteLater();
            callback();
        });
        m_timers.emplace(id, timer);
        timer->start(delay);
        return id;
    }

    void cancel(TimerId id) override
    {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }

private:
    QElapsedTimer m_elapsed;
    TimerId m_nextId = 0;
    std::unordered_map<TimerId, QTimer *> m_timers;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace quillmot
