// A tray program sits idle all day: it should sleep until something happens. This starts the
// real binary, waits for its launch to settle, then counts the context switches of all its
// threads (every wake-up of a sleeping thread is one) over an idle period.
// Run it inside the test desktop: scripts/with-test-desktop build/test/bench/bench_IdleWakeupsBench
// QUILLMOT_BENCH_IDLE_SECONDS sets the idle period (default 60).
#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

namespace {

// Voluntary and involuntary switches of every thread of a process.
qint64 contextSwitches(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

void BM_IdleWakeupsPerSecond(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs the test desktop (scripts/with-test-desktop)");
        return;
    }
    const int idleSeconds = qEnvironmentVariableIntValue("QUILLMOT_BENCH_IDLE_SECONDS") > 0
        ? qEnvironmentVariableIntValue("QUILLMOT_BENCH_IDLE_SECONDS")
        : 60;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/feed.xml"));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(QUILLMOT_TEST_BINARY_DIR "/quillmot"), {});
        if (!app.waitForStarted(10000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        // The launch status dismisses itself after a few seconds; count from then on.
        QThread::sleep(5);
        const qint64 before = contextSwitches(app.processId());
        QThread::sleep(idleSeconds);
        const qint64 after = contextSwitches(app.processId());
        app.terminate();
        app.waitForFinished(10000);
        state.counters["wakeups"] = double(after - before);
        state.counters["wakeups_per_s"] = double(after - before) / idleSeconds;
    }
}
BENCHMARK(BM_IdleWakeupsPerSecond)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN()
