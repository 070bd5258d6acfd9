#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

namespace quillmot {

// Time and timers, injectable so that rules such as "0.2 s later" or "within 0.9 s" are
// tested on virtual time instead of by sleeping. Used on the main thread only.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;

    // Wall-clock time, for stamps and history dates.
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds, for intervals.
    virtual qint64 elapsedMs() const = 0;
    // Runs `callback` once on the main thread after `delay`. Never 0: ids are positive.
    virtual TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    // Forgets a timer that has not fired; unknown ids are ignored.
    virtual void cancel(TimerId id) = 0;

    // The real clock (QTimer and the system time).
    static Clock &system();
};

} // namespace quillmot
