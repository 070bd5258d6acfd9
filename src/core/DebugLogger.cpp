#include "core/DebugLogger.h"

#include "core/DebugLogSink.h"

#include <QDateTime>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <variant>

namespace quillmot {
namespace {

struct Configure {
    QString folder;
};
struct Message {
    QString text;
};
struct Barrier {
    std::shared_ptr<std::promise<QString>> done;
};
using Command = std::variant<Configure, Message, Barrier>;

// The hand-over queue: callers only lock, push and notify; the worker does every file operation.
class Worker {
public:
    Worker()
        : m_thread([this] { run(); })
    {
        // Stamping a line needs Qt's calendars, which live in statics of Qt's own, made on first
        // use. Made here, before this object is complete, they are destroyed after it, so the
        // lines its destructor drains at exit can still be stamped.
        (void)QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }

    void post(Command command)
    {
        bool wasEmpty;
        {
            std::lock_guard lock(m_mutex);
            wasEmpty = m_queue.empty();
            m_queue.push_back(std::move(command));
        }
        // The worker waits only on an empty queue: while it is busy, callers skip the wake-up.
        if (wasEmpty)
            m_ready.notify_one();
    }

    QString barrier()
    {
        auto done = std::make_shared<std::promise<QString>>();
        auto future = done->get_future();
        post(Barrier { done });
        return future.get();
    }

private:
    void run()
    {
        std::deque<Command> batch;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty() && m_stopping)
                    return;
                batch.swap(m_queue);
            }
            for (Command &command : batch) {
                if (auto *configure = std::get_if<Configure>(&command))
                    m_sink.configure(configure->folder);
                else if (auto *message = std::get_if<Message>(&command))
                    m_sink.log(message->text);
                else if (auto *barrier = std::get_if<Barrier>(&command))
                    barrier->done->set_value(m_sink.logFilePath());
            }
            batch.clear();
        }
    }

    DebugLogSink m_sink;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Command> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

Worker &worker()
{
    // Created once, thread-safely, on first use; its destructor drains the queue at exit, so
    // lines logged just before the process ends still reach the file.
    static Worker instance;
    return instance;
}

} // namespace

void DebugLogger::configure(const QString &logDirectory)
{
    worker().post(Configure { logDirectory });
}

void DebugLogger::log(const QString &message)
{
    worker().post(Message { message });
}

void DebugLogger::log(const std::exception &error, const QString &context)
{
    log(context + QStringLiteral(": ") + QString::fromUtf8(error.what()));
}

void DebugLogger::logError(const QString &description, const QString &context)
{
    log(context + QStringLiteral(": ") + description);
}

void DebugLogger::flush()
{
    worker().barrier();
}

QString DebugLogger::logFilePath()
{
    return worker().barrier();
}

} // namespace quillmot
