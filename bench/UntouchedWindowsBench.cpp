// What a window costs while it is open and nobody touches it: the real binary in the test desktop
// opens each window the way a person does, waits for its opening animations to end, then its
// main thread's wake-ups (its voluntary context switches, read from /proc from outside) and the
// whole process's share of a core are counted over QUILLMOT_BENCH_SECONDS (10 s). Goal: under
// one wake-up a second for each.
//   nothing open: the app alone in the tray, as the baseline
//   Activity Log (2,000 entries), Generate Prompt, Prompt Sandbox, Usage Statistics, Settings:
//     from the tray menu, in one process
//   the setup wizard: a new user's first start
//   Edit Helper: the helpers panel's shortcut, then Ctrl+Return on the row it selects
//   the Ask panel: its shortcut, in voice mode (it records at once) and in keyboard mode
// Run it inside the test desktop (XEmbed tray), from the build folder:
//   ../../scripts/with-test-desktop bench/bench_UntouchedWindowsBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (to compare before/after).
#include "QtBenchmarkMain.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/ThreadWakeups.h"
#include "e2e/support/TrayMenu.h"
#include "platform_e2e/DesktopSupport.h"
#include "storage/LogHistoryStore.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QUuid>

#include <optional>
#include <unistd.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

constexpr double goalPerSecond = 1;

int measuredSeconds()
{
    const int chosen = qEnvironmentVariableIntValue("QUILLMOT_BENCH_SECONDS");
    return chosen > 0 ? chosen : 10;
}

std::optional<double> cpuSecondsOf(qint64 pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // utime and stime, fields 14 and 15 of proc(5), counted from the state (field 3).
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Counts over the measured period and prints the figures of `what`; false when the process could
// not be read.
bool measureUntouched(qint64 pid, const QString &what, benchmark::State &state)
{
    const std::optional<ThreadSwitches> switchesBefore = mainThreadSwitches(pid);
    const std::optional<double> cpuBefore = cpuSecondsOf(pid);
    QElapsedTimer wall;
    wall.start();
    spin(measuredSeconds() * 1000);
    const std::optional<ThreadSwitches> switchesAfter = mainThreadSwitches(pid);
    const std::optional<double> cpuAfter = cpuSecondsOf(pid);
    if (!switchesBefore || !switchesAfter || !cpuBefore || !cpuAfter)
        return false;
    const double seconds = double(wall.elapsed()) / 1000.0;
    const double perSecond = double(switchesAfter->wakeups - switchesBefore->wakeups) / seconds;
    const double preemptions = double(switchesAfter->preemptions - switchesBefore->preemptions) / seconds;
    const double cpuPercent = 100.0 * (*cpuAfter - *cpuBefore) / seconds;
    state.counters[what.toStdString() + " wakeups/s"] = perSecond;
    printMeasure(QStringLiteral("%1, untouched for %2 s: %3 main-thread wake-ups a second (goal < %4), %5 % of a "
                                "core, %6 preemptions a second")
                     .arg(what)
                     .arg(seconds, 0, 'f', 1)
                     .arg(perSecond, 0, 'f', 2)
                     .arg(goalPerSecond, 0, 'f', 0)
                     .arg(cpuPercent, 0, 'f', 2)
                     .arg(preemptions, 0, 'f', 2));
    return true;
}

// Runs of every kind, one every 20 minutes back from now: a month of history with day groups.
QList<RunHistoryEntry> benchHistory(int count)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<RunHistoryEntry> history;
    for (int i = 0; i < count; ++i) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = now.addSecs(-20 * 60 * i - 60);
        entry.helperName = i % 2 ? QStringLiteral("Fix") : QStringLiteral("Dictate");
        entry.sourceLabel = i % 2 ? QStringLiteral("Selected Text") : QStringLiteral("Voice");
        entry.kind = i % 17 == 0 ? RunHistoryEntry::EntryKind::error : RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = entry.kind == RunHistoryEntry::EntryKind::error
            ? RunHistoryEntry::PipelineState::failed
            : RunHistoryEntry::PipelineState::completed;
        entry.inputText = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(12);
        entry.outputText = QStringLiteral("A swift auburn fox leaps above an idle hound. ").repeated(14);
        history << entry;
    }
    return history;
}

bool closeWindow(const QString &title)
{
    const QString window = visibleWindowTitled(title);
    if (window.isEmpty()
        || !keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
            QStringLiteral("alt+F4") }))
        return false;
    const bool closed = waitUntil([&] { return visibleWindowTitled(title).isEmpty(); }, 5000);
    pump(1200); // back to a tray program before the next click on the icon
    return closed;
}

// Starts the app and waits until its start-up status has gone; false, with the bench's error set,
// when it never got there.
bool startUntilSettled(ApplicationUnderTest &app, const FakeOpenAIServer &server, benchmark::State &state,
    const QString &alsoLogged = QString())
{
    app.start(server.url(), binaryUnderTest());
    if (!app.waitUntilReady(30000) || (!alsoLogged.isEmpty() && !app.waitForLog(alsoLogged, 30000))
        || !app.waitForLog(QStringLiteral("status dismiss reset"), 30000)) {
        state.SkipWithError("the application did not get ready");
        return false;
    }
    return true;
}

// Lets the window just opened end its opening animations, then measures it; false, with the
// bench's error set, when the process could not be read.
bool measureOpened(qint64 pid, const QString &what, benchmark::State &state)
{
    pump(3000);
    if (!measureUntouched(pid, what, state)) {
        state.SkipWithError("the process could not be read");
        return false;
    }
    return true;
}

void BM_TrayWindowsUntouched(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    FakeOpenAIServer server;
    for (auto _ : state) {
        TempHome home;
        ApplicationUnderTest app(home.documents());
        writeFile(app.configFolder() + QLatin1Char('/') + LogHistoryStore::fileName(),
            LogHistoryStore::encode(benchHistory(2000)));
        if (!startUntilSettled(app, server, state))
            return;
        pump(2000);
        const qint64 pid = app.process().processId();
        if (!measureUntouched(pid, QStringLiteral("nothing open"), state)) {
            state.SkipWithError("the process could not be read");
            return;
        }
        // From the menu's bottom: Quit, Settings, Feedback, the saved time, Generate Prompt,
        // Prompt Sandbox, Open Activity Log.
        struct Row {
            int fromBottom;
            QString title;
            QString what;
        };
        const Row rows[] = {
            { 7, QStringLiteral("Quillmot Activity Log"), QStringLiteral("Activity Log (2,000 entries)") },
            { 5, QStringLiteral("Generate Prompt"), QStringLiteral("Generate Prompt") },
            { 6, QStringLiteral("Quillmot Prompt Sandbox"), QStringLiteral("Prompt Sandbox") },
            { 4, QStringLiteral("Quillmot Usage Statistics"), QStringLiteral("Usage Statistics") },
            { 2, QStringLiteral("Quillmot Settings"), QStringLiteral("Settings") },
        };
        for (const Row &row : rows) {
            if (!chooseTrayMenuRow(app, row.fromBottom)
                || !waitUntil([&] { return !visibleWindowTitled(row.title).isEmpty(); }, 15000)) {
                state.SkipWithError(qPrintable(row.title + QStringLiteral(" did not open from the tray menu")));
                return;
            }
            pump(3000); // its opening animations end
            if (!measureUntouched(pid, row.what, state) || !closeWindow(row.title)) {
                state.SkipWithError(qPrintable(row.title + QStringLiteral(" could not be measured or closed")));
                return;
            }
        }
    }
}
BENCHMARK(BM_TrayWindowsUntouched)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SetupWizardUntouched(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    FakeOpenAIServer server;
    for (auto _ : state) {
        TempHome home;
        ApplicationUnderTest app(home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::firstStart);
        app.start(server.url(), binaryUnderTest());
        if (waitForSetupWizard(30000).isEmpty()) {
            state.SkipWithError("the setup wizard did not show");
            return;
        }
        if (!measureOpened(app.process().processId(), QStringLiteral("setup wizard"), state))
            return;
    }
}
BENCHMARK(BM_SetupWizardUntouched)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EditHelperUntouched(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    FakeOpenAIServer server;
    for (auto _ : state) {
        TempHome home;
        ApplicationUnderTest app(home.documents());
        if (!startUntilSettled(app, server, state))
            return;
        pump(1500);
        // The helpers panel's shortcut, then Ctrl+Return edits the row it selects (Fix).
        keys(superShiftHArguments(ReleaseOrder::letterFirst));
        if (!waitUntil([&] { return !visibleWindowTitled(QStringLiteral("Quillmot helpers")).isEmpty(); }, 15000)) {
            state.SkipWithError("the helpers panel did not show");
            return;
        }
        pump(1000);
        keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") });
        if (!waitUntil([&] { return !visibleWindowTitled(QStringLiteral("Edit Helper")).isEmpty(); }, 15000)) {
            state.SkipWithError("Ctrl+Return opened no Edit Helper window");
            return;
        }
        if (!measureOpened(app.process().processId(), QStringLiteral("Edit Helper"), state))
            return;
    }
}
BENCHMARK(BM_EditHelperUntouched)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AskPanelUntouched(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    FakeOpenAIServer server;
    for (auto _ : state) {
        TempHome home;
        ApplicationUnderTest app(home.documents());
        // In voice mode the panel opens recording (the test microphone is silent); in keyboard
        // mode it waits for typing. The window actions are read whole: without "capture" beside
        // "ask" the settings keep their defaults, and the panel would open in voice mode.
        const bool keyboard = state.range(0) == 1;
        writeFile(app.configFolder() + QStringLiteral("/settings.json"),
            QStringLiteral(R"({"askHelperMigrationCompleted": true,
                "windowHotkeys": {"ask": {"key": "k", "modifiers": ["command", "shift"], "enabled": true}},
                "singletons": {"ask": {"lastInputMode": "%1"}, "capture": {}}})")
                .arg(keyboard ? QStringLiteral("keyboard") : QStringLiteral("voice"))
                .toUtf8());
        if (!startUntilSettled(app, server, state, QStringLiteral("window:ask=Super+Shift+K")))
            return;
        pump(1500);
        keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
        if (!waitUntil([&] { return !visibleWindowsNamed(QStringLiteral("^Quillmot Assistant$")).isEmpty(); }, 15000)) {
            state.SkipWithError("the Ask panel did not show");
            return;
        }
        pump(3000);
        // What the panel shows says which mode it opened in: a recording in voice mode only.
        const bool recording = app.logSinceStart().contains(QStringLiteral(" instruction recording started"));
        if (recording == keyboard) {
            state.SkipWithError(keyboard ? "the Ask panel opened recording in keyboard mode"
                                         : "the Ask panel did not record in voice mode");
            return;
        }
        if (!measureUntouched(app.process().processId(),
                keyboard ? QStringLiteral("Ask panel, keyboard input")
                         : QStringLiteral("Ask panel, voice input (recording a silent room)"),
                state)) {
            state.SkipWithError("the process could not be read");
            return;
        }
    }
}
BENCHMARK(BM_AskPanelUntouched)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
