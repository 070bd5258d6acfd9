/*
 * Hands jobs to a single thread that starts with the first one, and brings their completions back
 * to the owner's thread through a queued call on `m_context`. One mutex guards the waiting slot,
 * the flags and the completion list, while jobs and completions themselves run outside it.
 */
#include "core/CoalescingWorker.h"

#include <QMetaObject>

namespace quillmot {

CoalescingWorker::CoalescingWorker() = default;

CoalescingWorker::~CoalescingWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CoalescingWorker::schedule(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = std::move(job);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_condition.notify_all();
}

void CoalescingWorker::wait()
{
    {
        std::unique_lock lock(m_mutex);
        m_condition.wait(lock, [this] { return !m_waiting && !m_busy; });
    }
    complete();
}

void CoalescingWorker::run()
{
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_condition.wait(lock, [this] { return m_stopping || m_waiting; });
            if (!m_waiting)
                return;
            job = std::move(m_waiting);
            m_waiting.reset();
            // Set under the same lock that empties the slot, so `wait()` cannot find the worker
            // idle between taking a job and running it.
            m_busy = true;
        }
        Completion completion = (*job)();
        {
            const std::lock_guard lock(m_mutex);
            if (completion)
                m_completions.push_back(std::move(completion));
            // Cleared only after the completion is stored, so a `wait()` that wakes now finds it
            // in `complete()`.
            m_busy = false;
        }
        m_condition.notify_all();
        QMetaObject::invokeMethod(
            &m_context, [this] { complete(); }, Qt::QueuedConnection);
    }
}

void CoalescingWorker::complete()
{
    std::vector<Completion> completions;
    {
        const std::lock_guard lock(m_mutex);
        // Swapping the list out lets a completion call `schedule()` without deadlocking.
        completions.swap(m_completions);
    }
    for (const Completion &completion : completions)
        completion();
}

} // namespace quillmot
