#pragma once

// Cancellable work on QCoro coroutines.
//
// The pattern, as every workflow uses it:
//
//     QCoro::Task<void> body(CancellationToken token) {
//         co_await sleepFor(200ms, token);               // ends at once when cancelled
//         QNetworkReply *reply = network.get(request);
//         co_await awaitReply(reply, token);             // aborts the reply when cancelled
//         token.throwIfCancelled();                      // before the next request
//     }
//
//     m_processing.start(body, [this](std::exception_ptr error) {
//         // on the main thread; isCancellation(error) tells a cancelled run from a failure
//     });
//     m_processing.cancel();                             // Escape, Cancel button, shutdown
//
// A `TaskSlot` is the controller's handle on its one current task. When a task finishes it
// clears the slot only if the slot still holds that same run, so a late finish of a cancelled
// task never clears a newer run's handle. Coroutines resume on the main thread; after each
// `co_await` a coroutine that uses an object must check that the object still lives (QPointer).

#include "core/Cancellation.h"
#include "core/Clock.h"

#include <QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace quillmot {

// Suspends for `delay` on `clock`; throws `CancellationError` as soon as `token` is cancelled.
QCoro::Task<void> sleepFor(
    std::chrono::milliseconds delay, CancellationToken token = {}, Clock &clock = Clock::system());

// Waits until `reply` finishes. On cancellation the reply is aborted (the server sees the
// connection closed) and `CancellationError` is thrown. Other outcomes are left to the caller,
// who reads `reply->error()`; the reply is not deleted here.
QCoro::Task<void> awaitReply(QNetworkReply *reply, CancellationToken token);

class CancellableTask {
public:
    using Body = std::function<QCoro::Task<void>(CancellationToken)>;
    // Called on the main thread when the body ends: no error, a `CancellationError`, or a failure.
    using Completion = std::function<void(std::exception_ptr error)>;

    // Starts `body` at once.
    static std::shared_ptr<CancellableTask> start(Body body, Completion onFinished = {});

    void cancel();
    bool isCancelled() const { return m_source.isCancelled(); }
    bool isFinished() const { return m_finished; }
    quint64 runId() const { return m_runId; }
    CancellationToken token() const { return m_source.token(); }

private:
    CancellableTask(Body body, Completion onFinished);
    static std::shared_ptr<CancellableTask> create(Body body, Completion onFinished);
    static void launch(const std::shared_ptr<CancellableTask> &task);
    static QCoro::Task<void> run(std::shared_ptr<CancellableTask> self);

    Body m_body; // kept alive while its coroutine runs: the coroutine refers to its captures
    Completion m_onFinished;
    CancellationSource m_source;
    quint64 m_runId;
    bool m_finished = false;

    friend class TaskSlot;
};

// The holder of one current task (the controller's processing task).
class TaskSlot {
public:
    TaskSlot() = default;
    // A run's finish refers to the slot that started it: a slot stays where it was made.
    TaskSlot(const TaskSlot &) = delete;
    TaskSlot &operator=(const TaskSlot &) = delete;

    // Starts a new run and holds it; none, and `body` never runs, while the held run is active
    // and not cancelled. Two runs never share the slot by accident: a caller that means to
    // replace a run cancels it first (its late finish then leaves the new run in place).
    std::shared_ptr<CancellableTask> start(CancellableTask::Body body, CancellableTask::Completion onFinished = {});
    void cancel();
    // True while a run is held and has not finished.
    bool isActive() const;
    std::shared_ptr<CancellableTask> current() const { return m_current; }
    std::optional<quint64> currentRunId() const;
    // Drops the held run only when it is the run `runId`; returns whether it did.
    bool clearIfCurrent(quint64 runId);
    void clear() { m_current.reset(); }

private:
    std::shared_ptr<CancellableTask> m_current;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // outlives no finish callback
};

} // namespace quillmot
