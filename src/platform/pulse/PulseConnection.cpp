/*
 * Turns libpulse's asynchronous calls into blocking ones. Each query takes the loop lock, starts
 * an operation with a Reply on its own stack, and sleeps in waitLocked() until the callback on the
 * loop's thread fills in the Reply, the context fails or the time-out passes. An operation that
 * did not finish is cancelled before its Reply goes out of scope. Connecting waits for the ready
 * state in the same way, and PulseClient replaces its connection once that is no longer ready.
 */
#include "platform/pulse/PulseConnection.h"

#include "core/DebugLogger.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillmot::pulse {
namespace {

// Holds the main loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop *loop)
        : m_loop(loop)
    {
        // Callbacks run on the loop's thread with this lock held, so the context and the replies
        // need no other guard. libpulse forbids taking it from the loop's own thread.
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

// What a callback fills in before it wakes the waiting caller.
template <typename T> struct Reply {
    pa_threaded_mainloop *loop = nullptr;
    bool finished = false;
    bool failed = false;
    T value {};

    // Call it from a callback, where the lock is held: the waiter sees the reply only after the
    // loop's thread lets the lock go. The 0 means the signal does not wait for the waiter to
    // accept it.
    void done(bool ok)
    {
        finished = true;
        failed = !ok;
        pa_threaded_mainloop_signal(loop, 0);
    }
};

struct Flag {
    pa_threaded_mainloop *loop;
    bool raised = false;
};

void wakeOnStateChange(pa_context *, void *loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
}

bool isFinal(pa_context_state_t state)
{
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

// libpulse hands out null for a string that is not set, such as the bus of a source without that
// property; it becomes an empty QString.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

// Stopping the loop first ends its thread, so no callback can run while the context is taken down
// without the lock. The caller must not hold the lock here, or the stop would deadlock. The loop
// is freed last because the context uses its API, and the null checks cover a connect() that
// failed halfway.
PulseConnection::~PulseConnection()
{
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

// Needs the lock held on entry and holds it again on return; pa_threaded_mainloop_wait() releases
// it meanwhile so that callbacks can run. Returns whether `done` holds in the end, so an answer
// that arrives together with the time-out still counts.
template <typename Done> bool PulseConnection::waitLocked(Done done)
{
    Flag timedOut { m_loop };
    // The deadline is in microseconds on libpulse's monotonic clock: 1500 ms becomes 1,500,000
    // added to now. The timer has to signal as well as set the flag, since a silent server would
    // otherwise leave the caller asleep.
    pa_time_event *timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *flag) {
            auto *f = static_cast<Flag *>(flag);
            f->raised = true;
            pa_threaded_mainloop_signal(f->loop, 0);
        },
        &timedOut);
    if (!timer)
        return done();
    // Any signal on this loop ends a wait, a mere state change included, so the conditions are
    // tested again after each one.
    while (!done() && !timedOut.raised && !isFinal(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_loop);
    // The timer points at timedOut on this stack and must be gone before the function returns.
    pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
    return done();
}

std::unique_ptr<PulseConnection> PulseConnection::connect(QString *error)
{
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    connection->m_loop = pa_threaded_mainloop_new();
    if (!connection->m_loop)
        return fail(QStringLiteral("could not create the main loop"));
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillmot");
    connection->m_context
        = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection->m_loop), "Quillmot", properties);
    pa_proplist_free(properties);
    if (!connection->m_context)
        return fail(QStringLiteral("could not create the client context"));
    // Set before connecting so that no state change goes by without waking the waiter.
    pa_context_set_state_callback(connection->m_context, wakeOnStateChange, connection->m_loop);
    if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(QString::fromUtf8(pa_strerror(pa_context_errno(connection->m_context))));
    if (pa_threaded_mainloop_start(connection->m_loop) < 0)
        return fail(QStringLiteral("could not start the main loop"));
    {
        // From here the loop's thread is running and the context may only be used under the lock.
        // On a failed return the lock, declared after the connection, is released before the
        // destructor stops the loop.
        LoopLock lock(connection->m_loop);
        pa_context *context = connection->m_context;
        const bool ready
            = connection->waitLocked([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
        if (!ready) {
            const pa_context_state_t state = pa_context_get_state(context);
            return fail(isFinal(state) ? QString::fromUtf8(pa_strerror(pa_context_errno(context)))
                                       : QStringLiteral("the server did not answer in time"));
        }
    }
    return connection;
}

bool PulseConnection::isReady() const
{
    LoopLock lock(m_loop);
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

std::optional<ServerInfo> PulseConnection::serverInfo()
{
    LoopLock lock(m_loop);
    Reply<ServerInfo> reply { m_loop };
    pa_operation *operation = pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *info, void *user) {
            auto *r = static_cast<Reply<ServerInfo> *>(user);
            if (info)
                r->value = { text(info->default_sink_name), text(info->default_source_name) };
            r->done(info != nullptr);
        },
        &reply);
    if (!operation)
        return std::nullopt;
    const bool finished = waitLocked([&] { return reply.finished; });
    // The callback would write into `reply`, which dies with this call, so a late answer must be
    // cut off.
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!finished || reply.failed)
        return std::nullopt;
    return reply.value;
}

std::optional<QList<SourceInfo>> PulseConnection::sources()
{
    LoopLock lock(m_loop);
    Reply<QList<SourceInfo>> reply { m_loop };
    pa_operation *operation = pa_context_get_source_info_list(
        m_context,
        [](pa_context *, const pa_source_info *info, int end, void *user) {
            auto *r = static_cast<Reply<QList<SourceInfo>> *>(user);
            // Called once per source with `end` 0, then once more without a source: a positive
            // value closes the list, a negative one reports an error. A server without sources
            // thus gives an empty list, not none.
            if (end != 0) {
                r->done(end > 0);
                return;
            }
            SourceInfo source;
            source.index = info->index;
            source.name = text(info->name);
            source.description = text(info->description);
            source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
            source.channels = info->sample_spec.channels;
            source.sampleRate = info->sample_spec.rate;
            source.bus = text(pa_proplist_gets(info->proplist, PA_PROP_DEVICE_BUS));
            r->value.append(source);
        },
        &reply);
    if (!operation)
        return std::nullopt;
    const bool finished = waitLocked([&] { return reply.finished; });
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!finished || reply.failed)
        return std::nullopt;
    return reply.value;
}

namespace {

// Expects the caller to hold the lock. `wait` stands in for waitLocked(), which is private to the
// connection and out of reach for a free function.
std::optional<pa_cvolume> readSinkVolume(pa_threaded_mainloop *loop, pa_context *context, const QString &sinkName,
    const std::function<bool(std::function<bool()>)> &wait)
{
    Reply<pa_cvolume> reply { loop };
    const QByteArray name = sinkName.toUtf8();
    pa_operation *operation = pa_context_get_sink_info_by_name(
        context, name.constData(),
        [](pa_context *, const pa_sink_info *info, int end, void *user) {
            auto *r = static_cast<Reply<pa_cvolume> *>(user);
            if (end != 0) {
                // The end marker also follows a sink that was found; without this check it would
                // turn that success into a failure.
                if (!r->finished)
                    r->done(false); // the list ended without the sink
                return;
            }
            r->value = info->volume;
            r->done(true);
        },
        &reply);
    if (!operation)
        return std::nullopt;
    const bool finished = wait([&] { return reply.finished; });
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!finished || reply.failed || !pa_cvolume_valid(&reply.value))
        return std::nullopt;
    return reply.value;
}

} // namespace

std::optional<float> PulseConnection::sinkVolume(const QString &sinkName)
{
    LoopLock lock(m_loop);
    const auto volume
        = readSinkVolume(m_loop, m_context, sinkName, [this](std::function<bool()> done) { return waitLocked(done); });
    if (!volume)
        return std::nullopt;
    // PA_VOLUME_NORM is 100 %, so a loudest channel at half of it gives 0.5; an amplified sink
    // gives more than 1.
    return float(pa_cvolume_max(&*volume)) / float(PA_VOLUME_NORM);
}

bool PulseConnection::setSinkVolume(const QString &sinkName, float volume)
{
    LoopLock lock(m_loop);
    auto current
        = readSinkVolume(m_loop, m_context, sinkName, [this](std::function<bool()> done) { return waitLocked(done); });
    if (!current)
        return false;
    // Requests below 0 become silence, and those above libpulse's recommended slider maximum are
    // cut to it.
    const double scaled = std::clamp(double(volume), 0.0, double(PA_VOLUME_UI_MAX) / PA_VOLUME_NORM);
    // With channels at 100 % and 50 %, a volume of 0.5 leaves them at 50 % and 25 %. Reading the
    // current volume first is what makes this possible.
    pa_cvolume_scale(&*current, pa_volume_t(std::lround(scaled * PA_VOLUME_NORM)));
    Reply<bool> reply { m_loop };
    const QByteArray name = sinkName.toUtf8();
    pa_operation *operation = pa_context_set_sink_volume_by_name(
        m_context, name.constData(), &*current,
        [](pa_context *, int success, void *user) { static_cast<Reply<bool> *>(user)->done(success != 0); }, &reply);
    if (!operation)
        return false;
    const bool finished = waitLocked([&] { return reply.finished; });
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished && !reply.failed;
}

// The client keeps ownership, and a later call may destroy the connection, so callers should fetch
// the pointer anew for each use. A failure is not remembered beyond the log flag: the next call
// tries to connect again and may block for the time-out.
PulseConnection *PulseClient::connection()
{
    if (m_connection && m_connection->isReady())
        return m_connection.get();
    m_connection.reset();
    QString error;
    m_connection = PulseConnection::connect(&error);
    if (!m_connection) {
        if (!m_failureLogged)
            DebugLogger::log(QStringLiteral("PulseAudio connection failed: ") + error);
        m_failureLogged = true;
        return nullptr;
    }
    // A success ends the streak, so the next outage is logged again.
    m_failureLogged = false;
    return m_connection.get();
}

} // namespace quillmot::pulse
