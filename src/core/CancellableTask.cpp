/*
 * Runs coroutines that a shared cancellation token can end early. A task hands its token to the
 * body, turns the body's end into one exception pointer and passes that to the completion. The two
 * waits register a callback on the token and throw once it is cancelled. A slot holds the current
 * task and lets go of it by run id when it finishes.
 */
#include "core/CancellableTask.h"

#include "core/Error.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoroNetwork>

#include <atomic>
#include <coroutine>

namespace quillmot {
namespace {

// Incremented before use, so the first run is 1 and 0 never names a run.
std::atomic<quint64> nextRunId{0};

// Resumes its coroutine exactly once: when the timer fires or, posted, when cancelled.
class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::milliseconds delay, CancellationToken token, Clock &clock)
        : m_state(std::make_shared<State>(State{delay, std::move(token), &clock}))
    {
    }

    // A token cancelled beforehand skips the suspension; await_resume() then throws with no timer
    // or callback to undo.
    bool await_ready() const noexcept { return m_state->token.isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        // Both callbacks hold the state weakly: one that fires after the awaiter is gone finds
        // nothing and resumes no dead frame.
        std::weak_ptr<State> weak = m_state;
        m_state->timerId = m_state->clock->schedule(m_state->delay, [weak] {
            if (auto state = weak.lock()) {
                // This timer is spent, so await_resume() must not cancel it.
                state->timerId = 0;
                resumeOnce(state);
            }
        });
        m_state->cancelCallback = m_state->token.onCancel([weak] {
            QTimer::singleShot(0, [weak] {
                if (auto state = weak.lock())
                    resumeOnce(state);
            });
        });
    }

    void await_resume()
    {
        // Whichever event resumed the coroutine, the other is withdrawn here, before the throw.
        if (m_state->timerId)
            m_state->clock->cancel(m_state->timerId);
        if (m_state->cancelCallback)
            m_state->token.removeCallback(m_state->cancelCallback);
        m_state->token.throwIfCancelled();
    }

private:
    struct State {
        std::chrono::milliseconds delay;
        CancellationToken token;
        Clock *clock;
        std::coroutine_handle<> handle;
        Clock::TimerId timerId = 0;
        CancellationToken::CallbackId cancelCallback = 0;
        bool resumed = false;
    };

    static void resumeOnce(const std::shared_ptr<State> &state)
    {
        if (state->resumed || !state->handle)
            return;
        // Set before resuming, because the coroutine runs on inside resume() and a second event
        // must find the flag.
        state->resumed = true;
        state->handle.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace

QCoro::Task<void> sleepFor(std::chrono::milliseconds delay, CancellationToken token, Clock &clock)
{
    co_await SleepAwaiter(delay, token, clock);
}

QCoro::Task<void> awaitReply(QNetworkReply *reply, CancellationToken token)
{
    // The reply may be deleted before the posted abort runs.
    QPointer<QNetworkReply> guarded(reply);
    if (token.isCancelled()) {
        reply->abort();
        throw CancellationError();
    }
    // Aborting resumes the awaiting coroutine from inside abort(): post it, so the canceller's
    // own call finishes before the work it cancelled reacts.
    const auto callback = token.onCancel([guarded] {
        QTimer::singleShot(0, [guarded] {
            if (guarded && guarded->isRunning())
                guarded->abort();
        });
    });
    if (reply->isRunning())
        co_await reply;
    token.removeCallback(callback);
    // Cancellation wins even when the reply finished by itself.
    token.throwIfCancelled();
}

CancellableTask::CancellableTask(Body body, Completion onFinished)
    : m_body(std::move(body))
    , m_onFinished(std::move(onFinished))
    , m_runId(++nextRunId)
{
}

std::shared_ptr<CancellableTask> CancellableTask::create(Body body, Completion onFinished)
{
    return std::shared_ptr<CancellableTask>(new CancellableTask(std::move(body), std::move(onFinished)));
}

void CancellableTask::launch(const std::shared_ptr<CancellableTask> &task)
{
    // Eager: runs until its first suspension now; the frame keeps `task` alive until the end.
    run(task);
}

std::shared_ptr<CancellableTask> CancellableTask::start(Body body, Completion onFinished)
{
    auto task = create(std::move(body), std::move(onFinished));
    launch(task);
    return task;
}

void CancellableTask::cancel()
{
    m_source.cancel();
}

QCoro::Task<void> CancellableTask::run(std::shared_ptr<CancellableTask> self)
{
    std::exception_ptr error;
    try {
        co_await self->m_body(self->m_source.token());
    } catch (...) {
        // A failure thrown after cancellation is kept as it is; only a normal return is turned
        // into a cancellation below.
        error = std::current_exception();
    }
    // A body that ignored its token still ends as cancelled once it was cancelled.
    if (!error && self->m_source.isCancelled())
        error = std::make_exception_ptr(CancellationError());
    // Set before the completion runs, so isFinished() is already true inside it.
    self->m_finished = true;
    if (auto onFinished = std::move(self->m_onFinished))
        onFinished(error);
}

std::shared_ptr<CancellableTask> TaskSlot::start(CancellableTask::Body body, CancellableTask::Completion onFinished)
{
    // A cancelled run that is still winding down does not block a new one.
    if (m_current && !m_current->isFinished() && !m_current->isCancelled())
        return nullptr;
    // The slot may be destroyed while its run goes on. The lock then fails and `this` is not
    // touched, but the caller's completion is still called.
    std::weak_ptr<char> alive = m_alive;
    // The completion is built before the task exists, so the id reaches it through this box,
    // filled in before launch.
    auto runId = std::make_shared<quint64>(0);
    auto task = CancellableTask::create(std::move(body), [this, alive, runId, onFinished = std::move(onFinished)](
                                                             std::exception_ptr error) {
        if (alive.lock())
            clearIfCurrent(*runId);
        if (onFinished)
            onFinished(error);
    });
    *runId = task->runId();
    // Held before launch: a body that never suspends finishes inside launch(), and its completion
    // must find the run here to clear it.
    m_current = task;
    CancellableTask::launch(task);
    return task;
}

void TaskSlot::cancel()
{
    if (auto task = m_current) // a copy: cancelling may finish the task and clear the slot
        task->cancel();
}

bool TaskSlot::isActive() const
{
    // A cancelled run still counts until its body has ended.
    return m_current && !m_current->isFinished();
}

std::optional<quint64> TaskSlot::currentRunId() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->runId();
}

bool TaskSlot::clearIfCurrent(quint64 runId)
{
    // If run 7 is cancelled and run 8 started, the late finish of 7 finds 8 here and leaves it.
    if (!m_current || m_current->runId() != runId)
        return false;
    m_current.reset();
    return true;
}

} // namespace quillmot
