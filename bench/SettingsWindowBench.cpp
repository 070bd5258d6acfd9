// The Settings window on the real binary in the test desktop, opened as a person does: the tray
// icon's menu, its "Settings" row, Return.
//   row -> window mapped: from the Return to the window viewable on the display (asked of the X
//     server in-process, every 0.5 ms); goals: 250 ms for the first open of the process, 60 ms
//     for a later one. A later open comes after the window was let go (3 s after its close, so it
//     is built again on a warm engine) and while it is still kept (closed a moment before).
//   resident memory: before the first open, with the window open, 5 s after it closed, and once
//     the closed window was let go; goals: 90 MiB open, and within 10 MiB of before once closed.
// Wake-ups with the window open and idle: bench_IdleWakeupsBench, its second case.
// The application's own figure (its first frame on screen, from its log) is given beside.
// Run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_SettingsWindowBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (to compare before/after).
#include "DockedTrayIcon.h"
#include "QtBenchmarkMain.h"
#include "core/ProcessMemory.h"
#include "e2e/support/ApplicationUnderTest.h"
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

constexpr double firstOpenGoalMs = 250;
constexpr double laterOpenGoalMs = 60;
constexpr double openResidentGoalMiB = 90;
constexpr double closedResidentGoalMiB = 10;
const QString windowName = QStringLiteral("Quillmot Settings");

// The real binary, ready, in a home of its own.
struct Launch {
    TempHome home;
    ApplicationUnderTest app { home.documents() };
    qint64 pid() { return app.process().processId(); }
    int count(const QString &text) const { return int(app.log().count(text)); }
};

ProcessMemory::Resident resident(Launch &launch)
{
    return ProcessMemory::resident(launch.pid()).value_or(ProcessMemory::Resident {});
}

// Opens the tray menu, goes to "Settings" (above the separator over "Quit Quillmot") and presses
// Return; the milliseconds from the Return to the window viewable, none when it did not show.
std::optional<double> openFromTray(WindowBenchDesktop &desktop, Launch &launch)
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
    desktop.key(XK_Up);
    desktop.key(XK_Up);
    spin(50);
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    desktop.key(XK_Return);
    while (!desktop.windowViewable(windowName)) {
        if (sinceReturn.elapsed() > 10000)
            return std::nullopt;
        QThread::usleep(500);
    }
    return double(sinceReturn.nsecsElapsed()) / 1e6;
}

bool closeWithEscape(WindowBenchDesktop &desktop)
{
    desktop.key(XK_Escape);
    return spinUntil([&] { return !desktop.windowViewable(windowName); }, 5000);
}

// The application's own figure of its latest Settings window: build to first frame on screen.
double loggedShownMs(const Launch &launch)
{
    const auto matches
        = QRegularExpression(QStringLiteral(R"(perf: window shown name=Quillmot\.SettingsWindow durationMs=([0-9.]+))"))
              .globalMatch(launch.app.log());
    double last = 0;
    for (auto it = matches; it.hasNext();)
        last = it.next().captured(1).toDouble();
    return last;
}

void BM_SettingsWindowFromTrayRow(benchmark::State &state)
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
    std::vector<double> first, rebuilt, kept, firstLogged, open, released;
    std::vector<ProcessMemory::Resident> before, closed;
    for (auto _ : state) {
        Launch launch;
        launch.app.start(server.url(), binaryUnderTest());
        if (!launch.app.waitUntilReady(30000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        spin(1500);
        before.push_back(resident(launch));

        const std::optional<double> firstMs = openFromTray(desktop, launch);
        if (!firstMs) {
            state.SkipWithError("the first open did not show the window");
            return;
        }
        first.push_back(*firstMs);
        spin(1000);
        firstLogged.push_back(loggedShownMs(launch));
        open.push_back(resident(launch).totalMiB);
        if (!closeWithEscape(desktop)) {
            state.SkipWithError("Escape did not close the window");
            return;
        }
        spin(5000);
        closed.push_back(resident(launch));
        const QString letGo = QStringLiteral("ui: window Quillmot.SettingsWindow let go after its close");
        spinUntil([&] { return launch.count(letGo) >= 1; }, 5000);
        spin(200);
        released.push_back(resident(launch).totalMiB);

        const std::optional<double> rebuiltMs = openFromTray(desktop, launch);
        spin(500);
        const bool closedAgain = rebuiltMs && closeWithEscape(desktop);
        spin(500);
        const std::optional<double> keptMs = closedAgain ? openFromTray(desktop, launch) : std::nullopt;
        if (!keptMs) {
            state.SkipWithError("a later open did not show the window");
            return;
        }
        rebuilt.push_back(*rebuiltMs);
        kept.push_back(*keptMs);
        closeWithEscape(desktop);
    }
    const auto line = [](const char *what, const std::vector<double> &values, const char *unit, double goal) {
        printMeasure(QString::asprintf(
            "%s, median of %zu: %.1f %s (goal <= %.0f %s)", what, values.size(), median(values), unit, goal, unit));
    };
    line("tray row -> Settings mapped, first open", first, "ms", firstOpenGoalMs);
    printMeasure(QString::asprintf("  its first frame as the application logs it: %.1f ms", median(firstLogged)));
    line("tray row -> Settings mapped, after the window was let go", rebuilt, "ms", laterOpenGoalMs);
    line("tray row -> Settings mapped, while the window is kept", kept, "ms", laterOpenGoalMs);
    const auto medianOf
        = [](const std::vector<ProcessMemory::Resident> &values, double ProcessMemory::Resident::*field) {
              std::vector<double> picked;
              for (const ProcessMemory::Resident &value : values)
                  picked.push_back(value.*field);
              return median(picked);
          };
    const auto growthOf = [&](double ProcessMemory::Resident::*field) {
        std::vector<double> growth;
        for (size_t i = 0; i < closed.size(); ++i)
            growth.push_back(closed[i].*field - before[i].*field);
        return growth;
    };
    printMeasure(QString::asprintf(
        "resident before the first open, median: %.1f MiB", medianOf(before, &ProcessMemory::Resident::totalMiB)));
    line("resident with Settings open", open, "MiB", openResidentGoalMiB);
    const std::vector<double> growth = growthOf(&ProcessMemory::Resident::totalMiB);
    printMeasure(QString::asprintf(
        "resident 5 s after the close, median: %.1f MiB", medianOf(closed, &ProcessMemory::Resident::totalMiB)));
    line("  over before the first open", growth, "MiB", closedResidentGoalMiB);
    // Where the growth is: the process's own (anonymous) memory, or pages of the libraries and
    // fonts the window mapped, which the kernel drops under pressure.
    printMeasure(QString::asprintf("    of which anonymous: %.1f MiB, mapped files: %.1f MiB, shared memory: %.1f MiB",
        median(growthOf(&ProcessMemory::Resident::anonymousMiB)), median(growthOf(&ProcessMemory::Resident::filesMiB)),
        median(growthOf(&ProcessMemory::Resident::sharedMemoryMiB))));
    printMeasure(QString::asprintf("resident once the closed window was let go, median: %.1f MiB", median(released)));
    state.counters["first_ms"] = median(first);
    state.counters["later_ms"] = median(rebuilt);
    state.counters["open_MiB"] = median(open);
    state.counters["closed_over_before_MiB"] = median(growth);
}
BENCHMARK(BM_SettingsWindowFromTrayRow)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
