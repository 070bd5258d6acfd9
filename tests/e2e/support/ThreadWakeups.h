#pragma once

// How often a thread of another process wakes up, read from outside through /proc: every wake-up
// of a sleeping thread is a context switch, voluntary or not. Reading the counters does not wake
// the process.

#include <QFile>
#include <QString>

#include <optional>

namespace quillmot::test {

// The context switches of thread `tid` of process `pid` so far; the main thread has the
// process's id. Empty once the thread is gone.
inline std::optional<qint64> threadContextSwitches(qint64 pid, qint64 tid)
{
    QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    qint64 total = 0;
    int found = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            ++found;
        }
    }
    if (found != 2)
        return std::nullopt;
    return total;
}

inline std::optional<qint64> mainThreadContextSwitches(qint64 pid)
{
    return threadContextSwitches(pid, pid);
}

} // namespace quillmot::test
