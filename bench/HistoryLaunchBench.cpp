// The Activity Log's history on the real binary, at 2,000 entries (the most the file keeps) and
// 20,000 (an older or copied file), against an empty history:
//   launch to icon: from the process start to its icon docked in the test desktop's tray host;
//     goal: within 10 ms of the empty history's figure. The resident memory once the history is
//     in is given beside it.
//   reload stall: after an outside edit of the settings, the longest stretch in which the main
//     thread did not sleep, as the CPU time it took (/proc schedstat, sampled every 0.5 ms);
//     goal: 16 ms.
//   bytes per run: what one helper run (Super+Shift+G on a GTK field, a fake model) writes into
//     the history files: the journal's growth, plus the whole file each time it is rewritten,
//     and the usage index's file each time it is rewritten; goal: 100 kB.
// Run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_HistoryLaunchBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (to compare before/after).
#include "DesktopSupport.h"
#include "QtBenchmarkMain.h"
#include "core/ProcessMemory.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "storage/LogHistoryStore.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

constexpr double iconGoalOverEmptyMs = 10;
constexpr double stallGoalMs = 16;
constexpr double bytesGoal = 100 * 1000;
const QDateTime now = QDateTime::currentDateTimeUtc();

QString text(const QString &seed, int length)
{
    QString result;
    while (result.size() < length)
        result += seed + QStringLiteral(" ");
    result.truncate(length);
    return result;
}

// A run of the size users produce (as in HistoryBench): a paragraph in and out, a prompt, a file.
RunHistoryEntry typicalEntry(int index)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = now.addSecs(-60 * index - 60);
    entry.pipelineState = RunHistoryEntry::PipelineState::completed;
    entry.helperName = QStringLiteral("Fix");
    entry.sourceLabel = index % 3 == 0 ? QStringLiteral("Voice") : QStringLiteral("Selected Text");
    entry.inputText = text(QStringLiteral("The quick brown fox jumps over the lazy dog, \"quoted\"\nand"), 600);
    entry.prompt = text(QStringLiteral("Rewrite the text in a formal register; keep the meaning."), 300);
    entry.outputText = text(QStringLiteral("A swift auburn fox leaps above an idle hound – ünïcödé"), 700);
    entry.outputFilePath = QStringLiteral("/nonexistent/outputs/2026-03-05_14-07-09_rewrite_%1.md").arg(index);
    entry.artifactFilePaths = QStringList { *entry.outputFilePath };
    return entry;
}

// The real binary in a home of its own, as a person who finished the onboarding has it, with a
// history of `entries` entries.
struct Launch {
    TempHome home;
    ApplicationUnderTest setup { home.documents(), QStringLiteral("autoPaste") };

    explicit Launch(int entries)
    {
        QList<RunHistoryEntry> history;
        for (int i = 0; i < entries; ++i)
            history.append(typicalEntry(i));
        // Written as it is on disk; the store's save would keep the newest 2,000 only.
        writeFile(historyFile(), LogHistoryStore::encode(history));
    }

    QString historyFile() const { return setup.configFolder() + QStringLiteral("/log-history.json"); }
    QString journalFile() const { return setup.configFolder() + QStringLiteral("/log-history.journal"); }
    // With the model and the update feed at `server`.
    void start(const FakeOpenAIServer &server) { setup.start(server.url(), binaryUnderTest()); }
    bool waitUntilSettled() { return setup.waitUntilReady(30000); }
    // Started until it is ready; false (the benchmark skipped) when it did not get there.
    bool startAndSettle(benchmark::State &state, const FakeOpenAIServer &server)
    {
        start(server);
        if (waitUntilSettled())
            return true;
        state.SkipWithError("the application did not start");
        return false;
    }
    qint64 pid() { return setup.process().processId(); }
};

// Whether a window of class `instance` sits inside the tray host's panel (trayer): the docked
// icon. Asked in-process through Xlib, which answers in well under a millisecond.
class TrayWatch {
public:
    TrayWatch()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~TrayWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool iconDocked(const char *instance = "quillmot")
    {
        if (!m_display)
            return false;
        if (!m_panel)
            m_panel = find(DefaultRootWindow(m_display), "trayer", "panel");
        return m_panel && find(m_panel, nullptr, instance);
    }

private:
    // The first window under `top` (itself included) whose class hint matches.
    Window find(Window top, const char *className, const char *instance)
    {
        XClassHint hint {};
        if (XGetClassHint(m_display, top, &hint)) {
            const bool matches = (!className || qstrcmp(hint.res_class, className) == 0)
                && (!instance || qstrcmp(hint.res_name, instance) == 0);
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (matches)
                return top;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, top, &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = find(children[i], className, instance);
        if (children)
            XFree(children);
        return found;
    }

    Display *m_display;
    Window m_panel = 0;
};

void BM_LaunchToIcon(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    FakeOpenAIServer server;
    TrayWatch tray;
    if (tray.iconDocked()) {
        state.SkipWithError("another Quillmot icon is docked already");
        return;
    }
    const int entries = int(state.range(0));
    std::vector<double> times;
    std::vector<double> emptyTimes;
    double resident = 0;
    for (auto _ : state) {
        // Alternating with an empty history, so that both see the same machine.
        for (const int size : { 0, entries }) {
            Launch launch(size);
            QElapsedTimer sinceStart;
            sinceStart.start();
            launch.start(server);
            QElapsedTimer wait;
            wait.start();
            while (!tray.iconDocked() && wait.elapsed() < 20000)
                QThread::usleep(200);
            if (!tray.iconDocked()) {
                state.SkipWithError("no icon docked in the tray");
                return;
            }
            (size == 0 ? emptyTimes : times).push_back(double(sinceStart.nsecsElapsed()) / 1e6);
            if (size == entries) {
                launch.waitUntilSettled();
                spin(1500);
                resident = ProcessMemory::residentMiB(launch.pid()).value_or(0);
            }
            launch.setup.stop();
            spinUntil([&] { return !tray.iconDocked(); }, 5000);
        }
    }
    state.counters["icon_ms"] = median(times);
    state.counters["empty_icon_ms"] = median(emptyTimes);
    state.counters["goal_ms"] = median(emptyTimes) + iconGoalOverEmptyMs;
    state.counters["rss_MiB"] = resident;
    printMeasure(QString::asprintf("history %d: launch to icon %.1f ms (empty %.1f ms, goal %.1f ms), RSS %.1f MiB",
        entries, median(times), median(emptyTimes), median(emptyTimes) + iconGoalOverEmptyMs, resident));
}
BENCHMARK(BM_LaunchToIcon)->Arg(2000)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The main thread's time on a CPU (ns) and whether it sleeps, from /proc.
struct ThreadSample {
    qint64 cpuNs = 0;
    bool sleeping = true;
};

ThreadSample sampleMainThread(qint64 pid)
{
    ThreadSample sample;
    const QString task = QStringLiteral("/proc/%1/task/%1").arg(pid);
    sample.cpuNs = readAll(task + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong();
    const QByteArray stat = readAll(task + QStringLiteral("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    sample.sleeping = close >= 0 && stat.size() > close + 2 && stat.at(close + 2) == 'S';
    return sample;
}

void BM_ReloadStall(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    FakeOpenAIServer server;
    Launch launch(int(state.range(0)));
    if (!launch.startAndSettle(state, server))
        return;
    spin(2000);
    const QString settings = launch.setup.configFolder() + QStringLiteral("/settings.json");
    std::vector<double> stalls;
    int edits = 0;
    for (auto _ : state) {
        // An outside edit: the file watch reloads the configuration 300 ms later.
        writeFile(settings,
            QStringLiteral("{\"askHelperMigrationCompleted\": true%1}")
                .arg(++edits % 2 ? QStringLiteral(" ") : QString())
                .toUtf8());
        const qint64 pid = launch.pid();
        double longest = 0;
        std::optional<qint64> busySince;
        QElapsedTimer window;
        window.start();
        while (window.elapsed() < 2500) {
            const ThreadSample sample = sampleMainThread(pid);
            if (!sample.sleeping && !busySince)
                busySince = sample.cpuNs;
            if (sample.sleeping && busySince) {
                longest = std::max(longest, double(sample.cpuNs - *busySince) / 1e6);
                busySince.reset();
            }
            QThread::usleep(500);
        }
        stalls.push_back(longest);
        state.SetIterationTime(longest / 1000);
    }
    state.counters["stall_ms"] = median(stalls);
    state.counters["stall_max_ms"] = *std::max_element(stalls.cbegin(), stalls.cend());
    state.counters["goal_ms"] = stallGoalMs;
    printMeasure(QString::asprintf("history %lld: reload stall median %.1f ms, highest %.1f ms (goal %.0f ms)",
        static_cast<long long>(state.range(0)), median(stalls), *std::max_element(stalls.cbegin(), stalls.cend()),
        stallGoalMs));
}
BENCHMARK(BM_ReloadStall)->Arg(2000)->Arg(20000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bytes that reached the history files since `before`: the journal's growth, and the file's
// whole size whenever it was written anew (another inode or time).
struct HistoryFiles {
    struct stat file { };
    struct stat usageIndex { };
    qint64 journal = 0;
};

HistoryFiles historyFiles(const Launch &launch)
{
    HistoryFiles files;
    ::stat(QFile::encodeName(launch.historyFile()).constData(), &files.file);
    ::stat(QFile::encodeName(launch.setup.configFolder() + QStringLiteral("/usage-statistics-index.json")).constData(),
        &files.usageIndex);
    files.journal = QFileInfo(launch.journalFile()).size();
    return files;
}

bool rewritten(const struct stat &before, const struct stat &after)
{
    return after.st_ino != before.st_ino || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec
        || after.st_mtim.tv_sec != before.st_mtim.tv_sec;
}

void BM_BytesWrittenPerRun(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    FakeOpenAIServer server;
    Launch launch(int(state.range(0)));
    if (!launch.startAndSettle(state, server))
        return;
    TargetApplication target({ QStringLiteral("hello world"), 0, 5, true, TargetApplication::Kind::gtkEntry });
    if (!target.waitUntilReady()) {
        state.SkipWithError("the target did not start");
        return;
    }
    Display *display = XOpenDisplay(nullptr);
    const unsigned int super = XKeysymToKeycode(display, XK_Super_L), shift = XKeysymToKeycode(display, XK_Shift_L),
                       g = XKeysymToKeycode(display, XK_g), control = XKeysymToKeycode(display, XK_Control_L),
                       a = XKeysymToKeycode(display, XK_a);
    std::vector<double> written;
    std::vector<double> indexWritten;
    int runs = 0;
    for (auto _ : state) {
        const QString answer = QStringLiteral("word%1").arg(++runs);
        if (runs > 1) {
            fakeKeycode(control, true);
            fakeKeycode(a, true);
            fakeKeycode(a, false);
            fakeKeycode(control, false);
            spin(100);
        }
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer).withDelay(200));
        const HistoryFiles before = historyFiles(launch);
        fakeKeycode(super, true);
        spin(20);
        fakeKeycode(shift, true);
        spin(20);
        fakeKeycode(g, true);
        spin(60);
        fakeKeycode(g, false);
        spin(30);
        fakeKeycode(shift, false);
        fakeKeycode(super, false);
        if (!spinUntil([&] { return target.text().startsWith(answer); }, 10000)) {
            state.SkipWithError("the answer was not pasted");
            break;
        }
        // The run ends 350 ms after the paste and its entry is written on a worker after that.
        spin(1500);
        const HistoryFiles after = historyFiles(launch);
        // The usage index beside the history counts too, whole whenever it was written anew (a
        // rewrite is seen once per run however often it happened).
        const double index = rewritten(before.usageIndex, after.usageIndex) ? double(after.usageIndex.st_size) : 0;
        const double bytes = double(rewritten(before.file, after.file) ? after.file.st_size : 0)
            + double(after.journal >= before.journal ? after.journal - before.journal : after.journal) + index;
        written.push_back(bytes);
        indexWritten.push_back(index);
        state.SetIterationTime(bytes / 1e6);
    }
    XCloseDisplay(display);
    if (written.empty())
        return;
    state.counters["bytes_median"] = median(written);
    state.counters["bytes_max"] = *std::max_element(written.cbegin(), written.cend());
    state.counters["goal_bytes"] = bytesGoal;
    state.counters["usage_index_bytes_median"] = median(indexWritten);
    printMeasure(QString::asprintf(
        "history %lld: bytes written per run median %.0f, highest %.0f (goal %.0f); rewrites of a %lld-byte file "
        "count whole; of which the usage index %.0f",
        static_cast<long long>(state.range(0)), median(written), *std::max_element(written.cbegin(), written.cend()),
        bytesGoal, static_cast<long long>(QFileInfo(launch.historyFile()).size()), median(indexWritten)));
}
BENCHMARK(BM_BytesWrittenPerRun)->Arg(2000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
