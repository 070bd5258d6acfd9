#pragma once

// Shared by the OpenAI tests: running a coroutine to its end inside a real event loop, and
// reading what the debug log received.

#include "core/DebugLogger.h"
#include "core/Error.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

namespace quillmot::test {

template <typename T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    // Event-loop turns while the task ran: a task that blocked the loop shows few or none.
    int loopTicks = 0;

    // The error as `E`, or nullptr when there is none or it is of another type.
    template <typename E> const E *errorAs() const
    {
        if (!error)
            return nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return &e; // the exception object lives as long as `error`
        } catch (...) {
            return nullptr;
        }
    }
    QString message() const { return describeError(error); }
};

namespace detail {
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome, QPointer<QEventLoop> loop)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (loop) // gone when the test gave up waiting
        loop->quit();
}
} // namespace detail

// Runs `task` in a nested event loop until it ends or `timeoutMs` passes.
template <typename T> TaskOutcome<T> runTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [outcome] { ++outcome->loopTicks; });
    ticker.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    detail::drive(std::move(task), outcome, QPointer<QEventLoop>(&loop));
    if (!outcome->finished)
        loop.exec();
    EXPECT_TRUE(outcome->finished) << "the task did not end within " << timeoutMs << " ms";
    return *outcome;
}

// Everything the debug log wrote so far (it is pointed at `folder` by `startDebugLog`).
inline void startDebugLog(const QString &folder)
{
    DebugLogger::configure(folder);
    DebugLogger::flush();
}

inline QString debugLogText()
{
    QFile file(DebugLogger::logFilePath()); // waits for the worker
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace quillmot::test
