#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillmot {

// Runs jobs one at a time on a thread of its own, so that slow file writes do not hold up the
// thread that hands them over. A job handed over while another runs waits; a waiting job is
// replaced by a newer one, which must therefore do the waiting job's work too. What a job
// returns runs afterwards on the thread that made the worker, in order: from its event loop, or
// at once in `wait()`.
class CoalescingWorker {
public:
    using Completion = std::function<void()>;
    using Job = std::function<Completion()>;

    CoalescingWorker();
    // Runs the waiting job, then stops; completions not yet run are dropped.
    ~CoalescingWorker();
    CoalescingWorker(const CoalescingWorker &) = delete;
    CoalescingWorker &operator=(const CoalescingWorker &) = delete;

    void schedule(Job job);
    // Blocks until no job waits or runs, then runs the completions.
    void wait();
    // Runs the completions of the jobs that have ended, without waiting for the others.
    void complete();

private:
    void run();

    QObject m_context; // receives the completions on the owner's thread
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::optional<Job> m_waiting;
    bool m_busy = false;
    bool m_stopping = false;
    std::vector<Completion> m_completions;
    std::thread m_thread;
};

} // namespace quillmot
