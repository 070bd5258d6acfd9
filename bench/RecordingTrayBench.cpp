// What dictation costs the real binary while it records: its share of a core, its main thread's
// wake-ups (the times it went to sleep and was woken, read from /proc; its preemptions apart), and
// the growth of its resident memory over five minutes of dictation, with the tray icon's waveform
// animating in the test desktop's tray host and the status panel showing the level of the speech
// it hears. In a StatusNotifier host it also counts the signals the app sends on the session bus
// meanwhile (icon and menu), per second.
// Run it inside the test desktop (XEmbed tray by default; QUILLMOT_TEST_TRAY_HOST=statusnotifier
// for a StatusNotifier host):
//   scripts/with-test-desktop build/test/bench/bench_RecordingTrayBench
// It dictates QUILLMOT_BENCH_DICTATIONS times (5) for QUILLMOT_BENCH_SECONDS each (60 s; at most
// 290 s, under the 5-minute limit of a recording): five minutes of dictation in all by default.
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (to compare).
// The share of a core and the wake-ups over one 30 s hold:
//   QUILLMOT_BENCH_DICTATIONS=1 QUILLMOT_BENCH_SECONDS=30 scripts/with-test-desktop …
#include "QtBenchmarkMain.h"
#include "core/AppRuntimeMetadata.h"
#include "core/ProcessMemory.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "e2e/support/ThreadWakeups.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/UserDefaults.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

using namespace quillmot;
using quillmot::test::SpeakingMicrophone;

constexpr double cpuGoalPercent = 5;
constexpr double wakeupsGoalPerSecond = 40;
constexpr double busSignalsGoalPerSecond = 15;
constexpr double memoryGoalMiB = 3; // after five minutes of recording in all
constexpr unsigned int rightControlKeycode = 105;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Seconds of CPU (user and system) the process has used, from /proc/<pid>/stat.
std::optional<double> cpuSeconds(qint64 pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // After the name: state is field 3, utime 14 and stime 15 (1-based, as proc(5) counts them).
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

QString loadAverage()
{
    return QString::fromLatin1(readAll(QStringLiteral("/proc/loadavg"))).section(QLatin1Char(' '), 0, 2);
}

// Until the log holds `text` at least `count` times.
bool waitForLogCount(const QString &logFile, const QString &text, int count, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        if (QString::fromUtf8(readAll(logFile)).count(text) >= count)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The signals the app sent, by member, in what dbus-monitor printed: the app is the sender of
// the StatusNotifier item's signals (no other client on the test bus has one).
QMap<QString, int> appSignals(const QByteArray &monitored)
{
    static const QRegularExpression header(
        QStringLiteral(R"(^signal .* sender=(\S+) -> .* path=([^;]+); interface=([^;]+); member=(\S+))"));
    struct Signal {
        QString sender, path, member;
    };
    QList<Signal> seen;
    QString app;
    for (const QByteArray &line : monitored.split('\n')) {
        const QRegularExpressionMatch match = header.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        seen.append({ match.captured(1), match.captured(2), match.captured(3) + QLatin1Char('.') + match.captured(4) });
        if (seen.last().path == QLatin1String("/StatusNotifierItem"))
            app = seen.last().sender;
    }
    QMap<QString, int> counts;
    for (const Signal &signal : seen) {
        if (!app.isEmpty() && signal.sender == app)
            ++counts[signal.member];
    }
    return counts;
}

bool waitForLog(const QString &logFile, const QString &text, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        if (QString::fromUtf8(readAll(logFile)).contains(text))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void BM_RecordingWithTrayAndStatusPanel(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO")) {
        state.SkipWithError("needs the test desktop (scripts/with-test-desktop)");
        return;
    }
    const int seconds = std::clamp(qEnvironmentVariableIntValue("QUILLMOT_BENCH_SECONDS"), 0, 290);
    const int measured = seconds > 0 ? seconds : 60;
    const int dictations = std::clamp(qEnvironmentVariableIntValue("QUILLMOT_BENCH_DICTATIONS"), 0, 20) > 0
        ? std::clamp(qEnvironmentVariableIntValue("QUILLMOT_BENCH_DICTATIONS"), 0, 20)
        : 5;
    const QString host = qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") == QLatin1String("statusnotifier")
        ? QStringLiteral("StatusNotifier host")
        : QStringLiteral("XEmbed tray");
    const QString binary = qEnvironmentVariableIsEmpty("QUILLMOT_BENCH_BINARY")
        ? test::testBuildPath(QStringLiteral("quillmot"))
        : qEnvironmentVariable("QUILLMOT_BENCH_BINARY");
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir home;
        SpeakingMicrophone microphone(home.path());
        if (!microphone.isReady()) {
            state.SkipWithError("espeak-ng and sox make the speech");
            break;
        }
        const QString configFolder
            = home.path() + QStringLiteral("/Documents/") + AppRuntimeMetadata::dataDirectoryName();
        // The key is sealed with a key kept in the data folder: the app's, under this home.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
        OpenAIAPIKeyStore(configFolder).saveAPIKey(QStringLiteral("sk-bench"));
        writeAll(configFolder + QStringLiteral("/settings.json"),
            R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0}})");
        writeAll(configFolder + QStringLiteral("/helpers/voice.md"),
            "---\nname: Dictate\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
            "holdKey: right_control\norder: 0\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
        {
            UserDefaults defaults(home.path() + QStringLiteral("/.config/") + AppRuntimeMetadata::dataDirectoryName()
                + QStringLiteral("/defaults.conf"));
            defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
            defaults.sync();
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        environment.insert(QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/feed.xml"));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(binary, {});
        const QString logFile = configFolder + QStringLiteral("/logs/quillmot.log");
        if (!app.waitForStarted(10000)
            || !waitForLog(logFile, QStringLiteral("hold monitor configured bindingsCount=1"), 20000)
            || !waitForLog(logFile, QStringLiteral("title=Ready to Help"), 20000)) {
            app.kill();
            app.waitForFinished();
            std::fprintf(stderr, "%s\n--- the log ---\n%s\n", app.readAllStandardError().constData(),
                readAll(logFile).right(4000).constData());
            state.SkipWithError("the application did not get ready");
            break;
        }
        QThread::msleep(1500); // the launch's own work settles

        // Dictation after dictation, the key held through each: the share of a core while they
        // record, and resident memory from the first one's start to the last one's end, both
        // taken while a recording runs with its panel up.
        microphone.start(double(dictations) * (measured + 20));
        const bool statusNotifier = qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") == QLatin1String("statusnotifier");
        // Its output goes to a file: a pipe left unread while the bench sleeps would stall it.
        QProcess busMonitor;
        const QString monitoredFile = home.path() + QStringLiteral("/bus-signals.txt");
        QElapsedTimer monitoredFor;
        double monitoredSeconds = 0;
        double cpuUsed = 0;
        qint64 mainThreadWakeups = 0;
        qint64 mainThreadPreemptions = 0;
        double recorded = 0;
        std::optional<double> rssBefore;
        std::optional<double> rssAfter;
        bool recordingFailed = false;
        for (int dictation = 0; dictation < dictations && !recordingFailed; ++dictation) {
            XTestFakeKeyEvent(display, rightControlKeycode, True, CurrentTime);
            XFlush(display);
            if (!waitForLogCount(
                    logFile, QStringLiteral("Voice recording started: helper=Dictate"), dictation + 1, 10000)) {
                recordingFailed = true;
                break;
            }
            QThread::msleep(2000); // the status panel comes up and the first level arrives
            const std::optional<double> cpuBefore = cpuSeconds(app.processId());
            const std::optional<test::ThreadSwitches> switchesBefore = test::mainThreadSwitches(app.processId());
            if (statusNotifier && dictation == 0) {
                busMonitor.setStandardOutputFile(monitoredFile);
                busMonitor.start(
                    QStringLiteral("dbus-monitor"), { QStringLiteral("--session"), QStringLiteral("type='signal'") });
                busMonitor.waitForStarted(5000);
                monitoredFor.start();
            }
            if (dictation == 0)
                rssBefore = ProcessMemory::residentMiB(app.processId());
            QElapsedTimer wall;
            wall.start();
            QThread::sleep(measured);
            const std::optional<double> cpuAfter = cpuSeconds(app.processId());
            const std::optional<test::ThreadSwitches> switchesAfter = test::mainThreadSwitches(app.processId());
            if (dictation == dictations - 1 && busMonitor.state() == QProcess::Running) {
                monitoredSeconds = double(monitoredFor.elapsed()) / 1000.0;
                busMonitor.terminate();
                busMonitor.waitForFinished(5000);
            }
            if (dictation == dictations - 1)
                rssAfter = ProcessMemory::residentMiB(app.processId());
            recorded += double(wall.elapsed()) / 1000.0;
            if (!cpuBefore || !cpuAfter || !switchesBefore || !switchesAfter) {
                recordingFailed = true;
                break;
            }
            cpuUsed += *cpuAfter - *cpuBefore;
            mainThreadWakeups += switchesAfter->wakeups - switchesBefore->wakeups;
            mainThreadPreemptions += switchesAfter->preemptions - switchesBefore->preemptions;
            XTestFakeKeyEvent(display, rightControlKeycode, False, CurrentTime);
            XFlush(display);
            if (dictation + 1 < dictations) {
                // The transcription fails at once (no model server): the next dictation starts
                // once this run has ended.
                if (!waitForLogCount(logFile, QStringLiteral("Voice transcription failed"), dictation + 1, 30000)) {
                    recordingFailed = true;
                    break;
                }
                QThread::msleep(1000);
            }
        }
        const QString load = loadAverage();
        if (busMonitor.state() == QProcess::Running) {
            busMonitor.terminate();
            busMonitor.waitForFinished(5000);
        }

        app.terminate();
        app.waitForFinished(10000);
        XTestFakeKeyEvent(display, rightControlKeycode, False, CurrentTime);
        XFlush(display);
        microphone.stop();
        if (recordingFailed || !rssBefore || !rssAfter) {
            std::fprintf(stderr, "--- the log ---\n%s\n", readAll(logFile).right(4000).constData());
            state.SkipWithError("a recording did not start or end, or the process could not be read");
            break;
        }
        const double cpuPercent = 100.0 * cpuUsed / recorded;
        const double growth = *rssAfter - *rssBefore;
        const double wakeups = double(mainThreadWakeups) / recorded;
        const double preemptions = double(mainThreadPreemptions) / recorded;
        state.counters["main_thread_wakeups_per_s"] = wakeups;
        state.counters["cpu_percent_of_a_core"] = cpuPercent;
        state.counters["rss_growth_MiB"] = growth;
        state.counters["rss_MiB"] = *rssAfter;
        std::printf("[measure] %d dictation(s) of %d s with the %s and the status panel: the app used %.1f %% of a "
                    "core while recording (goal <= %.0f %%); load average %s\n",
            dictations, measured, qPrintable(host), cpuPercent, cpuGoalPercent, qPrintable(load));
        state.counters["main_thread_preemptions_per_s"] = preemptions;
        std::printf("[measure] main-thread wake-ups while recording: %.1f a second (goal <= %.0f); it was also "
                    "preempted %.1f times a second (by threads it woke or other programs)\n",
            wakeups, wakeupsGoalPerSecond, preemptions);
        if (statusNotifier) {
            // Counted from the first recording's start to the last one's end, the pauses between
            // dictations included: the icon animates through them too.
            const QMap<QString, int> counts = appSignals(readAll(monitoredFile));
            int total = 0;
            QStringList members;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                total += it.value();
                members << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
            }
            const double seconds = std::max(monitoredSeconds, 1.0);
            state.counters["bus_signals_per_s"] = total / seconds;
            std::printf("[measure] session-bus signals from the app while recording: %.1f a second (goal <= %.0f): "
                        "%s\n",
                total / seconds, busSignalsGoalPerSecond, qPrintable(members.join(QStringLiteral(", "))));
        }
        std::printf("[measure] resident memory from the first recording's start to the last one's end, %.1f min of "
                    "dictation in all: %+.2f MiB, %.1f MiB at the end (goal: within %.0f MiB after 5 min)\n",
            recorded / 60.0, growth, *rssAfter, memoryGoalMiB);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_RecordingWithTrayAndStatusPanel)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN()
