// A tray program sits idle all day: it should sleep until something happens. This starts the
// real binary, waits for its launch to settle, then counts the context switches of all its
// threads (every wake-up of a sleeping thread is one, counted per thread, threads that end
// meanwhile included) over an idle period, with nothing open (argument 0) or with the Settings
// window open and left alone (argument 1; the launch preference opens it). Goal: under one per
// second.
// Run it inside the test desktop: scripts/with-test-desktop build/test/bench/bench_IdleWakeupsBench
// QUILLMOT_BENCH_IDLE_SECONDS sets the idle period (default 60).
#include "ProcessWakeups.h"
#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

using namespace quillmot;

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void BM_IdleWakeupsPerSecond(benchmark::State &state)
{
    if (bench::needsDesktop(state))
        return;
    const int idleSeconds = qEnvironmentVariableIntValue("QUILLMOT_BENCH_IDLE_SECONDS") > 0
        ? qEnvironmentVariableIntValue("QUILLMOT_BENCH_IDLE_SECONDS")
        : 60;
    for (auto _ : state) {
        QTemporaryDir home;
        // A user who finished the onboarding and stored a key: the launch shows "Ready to Help"
        // and the app then sits in the tray, no window open.
        const QString dataFolder = bench::finishOnboarding(home.path());
        const bool settingsOpen = state.range(0) == 1;
        if (settingsOpen) {
            UserDefaults defaults(home.path() + QStringLiteral("/.config/") + AppRuntimeMetadata::dataDirectoryName()
                + QStringLiteral("/defaults.conf"));
            defaults.setBoolean(QStringLiteral("Quillmot.OpenSettingsOnLaunch"), true);
            defaults.sync();
        }

        QProcess app;
        app.setProcessEnvironment(bench::homeEnvironment(home.path()));
        app.start(bench::binaryUnderTest(), {});
        if (!app.waitForStarted(10000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        // Counted from the moment the launch status has dismissed itself (and its panel had a
        // second to go away).
        const QString log = dataFolder + QStringLiteral("/logs/quillmot.log");
        QElapsedTimer launch;
        launch.start();
        while (!readText(log).contains(QLatin1String("source=auto-dismiss")) && launch.elapsed() < 60000)
            QThread::msleep(100);
        if (!readText(log).contains(QLatin1String("source=auto-dismiss"))) {
            app.kill();
            app.waitForFinished(10000);
            state.SkipWithError("the launch status never dismissed itself");
            return;
        }
        if (readText(log).contains(QLatin1String("onboarding: presenting wizard"))) {
            app.kill();
            app.waitForFinished(10000);
            state.SkipWithError("the onboarding window opened: not idle in the tray");
            return;
        }
        if (settingsOpen && !readText(log).contains(QLatin1String("perf: window shown name=Quillmot.SettingsWindow"))) {
            app.kill();
            app.waitForFinished(10000);
            state.SkipWithError("the Settings window did not show");
            return;
        }
        QThread::sleep(1);
        const bench::IdleCount idle = bench::countWakeups(app.processId(), std::chrono::seconds(idleSeconds));
        app.terminate();
        app.waitForFinished(10000);
        state.counters["wakeups"] = double(idle.wakeups);
        state.counters["wakeups_per_s"] = double(idle.wakeups) / idleSeconds;
        state.counters["threads_started"] = idle.threadsStarted;
        state.counters["threads_ended"] = idle.threadsEnded;
    }
}
BENCHMARK(BM_IdleWakeupsPerSecond)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN()
