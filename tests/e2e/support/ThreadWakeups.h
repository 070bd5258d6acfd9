#pragma once

// How often a thread of another process wakes up, read from outside through /proc. A thread that
// sleeps until something wakes it gives up the processor of its own accord each time it goes back
// to sleep: its voluntary context switches count its wake-ups. Its other switches are
// preemptions: while it runs, the scheduler hands its processor to another thread that has become
// runnable, one of another program on a busy machine or one it has just woken itself (a message
// posted to a thread of its own). They cost a switch but are no wake-up. Reading the counters does
// not wake the process.

#include <QFile>
#include <QString>

#include <optional>

namespace quillmot::test {

struct ThreadSwitches {
    qint64 wakeups = 0; // voluntary: the thread slept and was woken
    qint64 preemptions = 0; // involuntary: taken off its processor while it ran
};

// The switches of thread `tid` of process `pid` so far; the main thread has the process's id.
// Empty once the thread is gone.
inline std::optional<ThreadSwitches> threadSwitches(qint64 pid, qint64 tid)
{
    QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<qint64> voluntary;
    std::optional<qint64> involuntary;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const qint64 value = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        if (line.startsWith("voluntary_ctxt_switches:"))
            voluntary = value;
        else if (line.startsWith("nonvoluntary_ctxt_switches:"))
            involuntary = value;
    }
    if (!voluntary || !involuntary)
        return std::nullopt;
    return ThreadSwitches { *voluntary, *involuntary };
}

inline std::optional<ThreadSwitches> mainThreadSwitches(qint64 pid)
{
    return threadSwitches(pid, pid);
}

} // namespace quillmot::test
