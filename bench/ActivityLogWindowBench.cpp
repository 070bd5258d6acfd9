// The Activity Log on the real binary in the test desktop, with a history of 2,000 entries (the
// most the file keeps), opened as a person does: the tray icon's menu, its "Open Activity Log"
// row, Return.
//   row -> window mapped: from the Return to the window viewable on the display (asked of the X
//     server in-process, every 0.5 ms); goals: 300 ms for the first open of the process, 80 ms
//     for a later one. A later open comes after the window was let go (6 s after its close, so it
//     is built again on a warm engine) and while it is still kept (closed a moment before).
//   resident memory: before the first open and with the window open; goal: 110 MiB open.
// The application's own figure (its first frame on screen, from its log) is given beside.
// Run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_ActivityLogWindowBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (to compare before/after).
#include "DockedTrayIcon.h"
#include "QtBenchmarkMain.h"
#include "core/ProcessMemory.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "storage/LogHistoryStore.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>
#include <vector>

// X11 last: its macros would clash with the Qt headers above.
#include "WindowBenchDesktop.h"

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

constexpr int historySize = 2000;
constexpr double firstOpenGoalMs = 300;
constexpr double laterOpenGoalMs = 80;
constexpr double openResidentGoalMiB = 110;
const QString activityLogBenchTitle = QStringLiteral("Quillmot Activity Log");

QString activityLogBenchText(const QString &seed, int length)
{
    QString result;
    while (result.size() < length)
        result += seed + QStringLiteral(" ");
    result.truncate(length);
    return result;
}

// Runs of every kind, of the size users produce, one every 20 minutes back from now: a month of
// history, so the list has many day groups.
QList<RunHistoryEntry> activityLogBenchHistory()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList helpers { QStringLiteral("Fix"), QStringLiteral("Translate"), QStringLiteral("Summarize"),
        QStringLiteral("Dictate") };
    QList<RunHistoryEntry> history;
    for (int i = 0; i < historySize; ++i) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = now.addSecs(-20 * 60 * i - 60);
        entry.helperName = helpers[i % helpers.size()];
        entry.sourceLabel = i % 3 == 0 ? QStringLiteral("Voice") : QStringLiteral("Selected Text");
        entry.kind = i % 17 == 0 ? RunHistoryEntry::EntryKind::error
            : i % 23 == 0        ? RunHistoryEntry::EntryKind::cancelled
                                 : RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = entry.kind == RunHistoryEntry::EntryKind::error ? RunHistoryEntry::PipelineState::failed
            : entry.kind == RunHistoryEntry::EntryKind::cancelled ? RunHistoryEntry::PipelineState::cancelled
                                                                  : RunHistoryEntry::PipelineState::completed;
        entry.inputText
            = activityLogBenchText(QStringLiteral("The quick brown fox jumps over the lazy dog, run %1").arg(i), 600);
        entry.prompt = activityLogBenchText(QStringLiteral("Rewrite the text in a formal register."), 300);
        entry.outputText = activityLogBenchText(QStringLiteral("A swift auburn fox leaps above an idle hound"), 700);
        history << entry;
    }
    return history;
}

// The real binary, ready, in a home of its own with the history on disk.
struct ActivityLogBenchLaunch {
    TempHome home;
    ApplicationUnderTest app { home.documents() };
    ActivityLogBenchLaunch()
    {
        writeFile(app.configFolder() + QLatin1Char('/') + LogHistoryStore::fileName(),
            LogHistoryStore::encode(activityLogBenchHistory()));
    }
    qint64 pid() { return app.process().processId(); }
    int count(const QString &text) const { return int(app.log().count(text)); }
};

double activityLogBenchResident(ActivityLogBenchLaunch &launch)
{
    return ProcessMemory::resident(launch.pid()).value_or(ProcessMemory::Resident {}).totalMiB;
}

// Opens the tray menu, goes to "Open Activity Log" (below "Show All Helpers" and the two
// recent-activity rows) and presses Return; the milliseconds from the Return to the window
// viewable, none when it did not show.
std::optional<double> openActivityLogFromTray(WindowBenchDesktop &desktop, ActivityLogBenchLaunch &launch)
{
    const std::optional<QRect> icon = dockedIconGeometry();
    if (!icon)
        return std::nullopt;
    const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
    const int before = launch.count(rebuilt);
    desktop.rightClick(icon->center());
    if (!spinUntil([&] { return launch.count(rebuilt) > before; }, 5000))
        return std::nullopt;
    spin(300); // the menu is on screen and takes keys
    for (int i = 0; i < 4; ++i)
        desktop.key(XK_Down);
    spin(50);
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    desktop.key(XK_Return);
    while (!desktop.windowViewable(activityLogBenchTitle)) {
        if (sinceReturn.elapsed() > 10000)
            return std::nullopt;
        QThread::usleep(500);
    }
    return double(sinceReturn.nsecsElapsed()) / 1e6;
}

bool closeActivityLogWithEscape(WindowBenchDesktop &desktop)
{
    desktop.key(XK_Escape);
    return spinUntil([&] { return !desktop.windowViewable(activityLogBenchTitle); }, 5000);
}

// The application's own figure of its latest Activity Log window: build to first frame on screen.
double activityLogLoggedShownMs(const ActivityLogBenchLaunch &launch)
{
    const auto matches
        = QRegularExpression(QStringLiteral(R"(perf: window shown name=Quillmot Activity Log durationMs=([0-9.]+))"))
              .globalMatch(launch.app.log());
    double last = 0;
    for (auto it = matches; it.hasNext();)
        last = it.next().captured(1).toDouble();
    return last;
}

void BM_ActivityLogFromTrayRow(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    if (qEnvironmentVariable("QUILLMOT_TEST_TRAY_HOST") == QLatin1String("statusnotifier")) {
        state.SkipWithError("reads the icon from an XEmbed tray: run it with the default tray host");
        return;
    }
    WindowBenchDesktop desktop;
    if (!desktop.isOpen()) {
        state.SkipWithError("no display");
        return;
    }
    FakeOpenAIServer server;
    std::vector<double> first, rebuilt, kept, firstLogged, before, open;
    for (auto _ : state) {
        ActivityLogBenchLaunch launch;
        launch.app.start(server.url(), binaryUnderTest());
        if (!launch.app.waitUntilReady(30000)
            || !spinUntil([&] { return launch.count(QStringLiteral("perf: status menu rebuild end")) > 0; }, 30000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        spin(1500);
        before.push_back(activityLogBenchResident(launch));

        const std::optional<double> firstMs = openActivityLogFromTray(desktop, launch);
        if (!firstMs) {
            state.SkipWithError("the first open did not show the window");
            return;
        }
        first.push_back(*firstMs);
        spin(1000);
        firstLogged.push_back(activityLogLoggedShownMs(launch));
        open.push_back(activityLogBenchResident(launch));
        if (!closeActivityLogWithEscape(desktop)) {
            state.SkipWithError("Escape did not close the window");
            return;
        }
        const QString letGo = QStringLiteral("ui: window Quillmot Activity Log let go after its close");
        spinUntil([&] { return launch.count(letGo) >= 1; }, 8000);
        spin(200);

        const std::optional<double> rebuiltMs = openActivityLogFromTray(desktop, launch);
        spin(500);
        const bool closedAgain = rebuiltMs && closeActivityLogWithEscape(desktop);
        spin(500);
        const std::optional<double> keptMs = closedAgain ? openActivityLogFromTray(desktop, launch) : std::nullopt;
        if (!keptMs) {
            state.SkipWithError("a later open did not show the window");
            return;
        }
        rebuilt.push_back(*rebuiltMs);
        kept.push_back(*keptMs);
        closeActivityLogWithEscape(desktop);
    }
    const auto line = [](const char *what, const std::vector<double> &values, const char *unit, double goal) {
        printMeasure(QString::asprintf(
            "%s, median of %zu: %.1f %s (goal <= %.0f %s)", what, values.size(), median(values), unit, goal, unit));
    };
    printMeasure(QString::asprintf("history: %d entries", historySize));
    line("tray row -> Activity Log mapped, first open", first, "ms", firstOpenGoalMs);
    printMeasure(QString::asprintf("  its first frame as the application logs it: %.1f ms", median(firstLogged)));
    line("tray row -> Activity Log mapped, after the window was let go", rebuilt, "ms", laterOpenGoalMs);
    line("tray row -> Activity Log mapped, while the window is kept", kept, "ms", laterOpenGoalMs);
    printMeasure(QString::asprintf("resident before the first open, median: %.1f MiB", median(before)));
    line("resident with the Activity Log open", open, "MiB", openResidentGoalMiB);
    state.counters["first_ms"] = median(first);
    state.counters["later_ms"] = median(rebuilt);
    state.counters["kept_ms"] = median(kept);
    state.counters["open_MiB"] = median(open);
}
BENCHMARK(BM_ActivityLogFromTrayRow)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
