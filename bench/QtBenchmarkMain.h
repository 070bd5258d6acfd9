#pragma once

// What the benchmarks share: their main, the event loop run while they wait, the figures they
// print, and the home the real binary starts in.

#include "core/AppRuntimeMetadata.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/UserDefaults.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace quillmot::bench {

// Runs the benchmarks named on the command line with an application object of type `App`
// (QApplication for those that show windows or use the clipboard); `atEnd` runs before it goes.
template <typename App = QCoreApplication>
int runBenchmarks(int argc, char **argv, const std::function<void()> &atEnd = {})
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

// Runs the event loop for `ms`, handling what comes as it comes (no polling sleeps).
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` (looked at every 2 ms); false when `timeoutMs` passed first.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        spin(2);
    }
    return true;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The machine's load average over 1, 5 and 15 minutes: a figure means little without it.
inline QString loadAverage()
{
    return QString::fromLatin1(readAll(QStringLiteral("/proc/loadavg"))).section(QLatin1Char(' '), 0, 2);
}

// Prints one figure as "[measure] <line>; load average <1 5 15 min>", at once.
inline void printMeasure(const QString &line)
{
    std::printf("[measure] %s; load average %s\n", qPrintable(line), qPrintable(loadAverage()));
    std::fflush(stdout);
}

// True (and the benchmark skipped) without a display to run in.
inline bool needsDesktop(benchmark::State &state)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    state.SkipWithError("needs the test desktop (scripts/with-test-desktop)");
    return true;
}

// The binary a benchmark of the real thing starts: the one built beside it, or another build
// (an older one, to compare) named by QUILLMOT_BENCH_BINARY.
inline QString binaryUnderTest()
{
    const QString chosen = qEnvironmentVariable("QUILLMOT_BENCH_BINARY");
    return chosen.isEmpty() ? test::testBuildPath(QStringLiteral("quillmot")) : chosen;
}

// The environment of the real binary started in a home of its own, `home`: its configuration,
// data and cache there, and no update feed or model to reach.
inline QProcessEnvironment homeEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/feed.xml"));
    return environment;
}

// Makes `home` the home of a user who finished the onboarding and stored a key, so that the
// binary's launch ends on "Ready to Help"; returns its configuration folder (in Documents).
inline QString finishOnboarding(const QString &home)
{
    const QString configFolder = home + QStringLiteral("/Documents/") + AppRuntimeMetadata::dataDirectoryName();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    OpenAIAPIKeyStore(configFolder, home + QStringLiteral("/.local/share/") + AppRuntimeMetadata::dataDirectoryName())
        .saveAPIKey(QStringLiteral("sk-bench"));
    UserDefaults defaults(home + QStringLiteral("/.config/") + AppRuntimeMetadata::dataDirectoryName()
        + QStringLiteral("/defaults.conf"));
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    defaults.sync();
    return configFolder;
}

} // namespace quillmot::bench

// The main of a benchmark whose code needs a Qt application object (file engines, timers).
#define QUILLMOT_QT_BENCHMARK_MAIN()                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return quillmot::bench::runBenchmarks(argc, argv);                                                             \
    }
// The same with another application object (QApplication: windows, the clipboard, the desktop),
// and optionally what to end before it goes.
#define QUILLMOT_QT_BENCHMARK_MAIN_WITH(App, ...)                                                                      \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return quillmot::bench::runBenchmarks<App>(argc, argv __VA_OPT__(, ) __VA_ARGS__);                             \
    }
