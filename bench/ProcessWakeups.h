#pragma once

// How often a process wakes up: the context switches of all its threads, read from /proc.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>

#include <chrono>

namespace quillmot::bench {

// Voluntary and involuntary switches of each thread of a process, by thread id.
inline QHash<qint64, qint64> contextSwitches(qint64 pid)
{
    QHash<qint64, qint64> switches;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        qint64 total = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        switches.insert(task.toLongLong(), total);
    }
    return switches;
}

// The switches of a process over a period, threads that come and go included. A thread's
// counters vanish with it, so they are read every 100 ms (from here: reading them does not wake
// the process) and a thread's last reading stands for it once it is gone, plus one for the
// wake-up that ended it.
struct IdleCount {
    qint64 wakeups = 0;
    int threadsStarted = 0;
    int threadsEnded = 0;
};

inline IdleCount countWakeups(qint64 pid, std::chrono::seconds period)
{
    const QHash<qint64, qint64> first = contextSwitches(pid);
    QHash<qint64, qint64> last = first;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < std::chrono::milliseconds(period).count()) {
        QThread::msleep(100);
        const QHash<qint64, qint64> now = contextSwitches(pid);
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            last.insert(it.key(), it.value());
    }
    const QHash<qint64, qint64> end = contextSwitches(pid);
    IdleCount count;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        count.wakeups += it.value() - first.value(it.key(), 0);
        if (!first.contains(it.key()))
            ++count.threadsStarted;
        if (!end.contains(it.key())) {
            ++count.threadsEnded;
            ++count.wakeups;
        }
    }
    return count;
}

} // namespace quillmot::bench
