// The Ask panel's cost on the real binary in the test desktop: the time from the Ask shortcut's
// letter to the panel's first frame, its selection read over accessibility from a GTK field in
// front, the first time after the launch (which loads the panel's QML) and the later times; and
// the resident memory of the process once the status, helpers and Ask panels have all shown.
// Each iteration is a launch of its own (a first open, then 10 more); the figures are the median
// and the worst over all of them.
//
// It needs real X clients: run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_AskPanelBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (an older one, to compare).
#include "AppLogLines.h"
#include "DesktopSupport.h"
#include "QtBenchmarkMain.h"
#include "core/ProcessMemory.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>

// After Qt: the X headers define names Qt uses.
#include "WindowBenchDesktop.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

constexpr double askFirstOpenGoalMs = 150;
constexpr double askLaterOpenGoalMs = 60;
constexpr double askMemoryGoalMiB = 75;
constexpr int askLaterOpens = 10;

unsigned int askBenchKeycode(KeySym symbol)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const unsigned int code = XKeysymToKeycode(display, symbol);
    XCloseDisplay(display);
    return code;
}

// Presses Super+Shift+`letter` as a person does (the letter 20 ms after the modifiers, and let
// go of first); returns when the letter went down.
QDateTime pressSuperShift(KeySym letter)
{
    const unsigned int super = askBenchKeycode(XK_Super_L), shift = askBenchKeycode(XK_Shift_L),
                       key = askBenchKeycode(letter);
    fakeKeycode(super, true);
    pump(20);
    fakeKeycode(shift, true);
    pump(20);
    const QDateTime pressed = QDateTime::currentDateTimeUtc();
    fakeKeycode(key, true);
    pump(40);
    fakeKeycode(key, false);
    pump(20);
    fakeKeycode(shift, false);
    fakeKeycode(super, false);
    return pressed;
}

void tap(KeySym symbol, std::optional<KeySym> modifier = std::nullopt)
{
    const unsigned int held = modifier ? askBenchKeycode(*modifier) : 0;
    if (held)
        fakeKeycode(held, true);
    fakeKeycode(askBenchKeycode(symbol), true);
    fakeKeycode(askBenchKeycode(symbol), false);
    if (held)
        fakeKeycode(held, false);
}

const QRegularExpression &askMapped()
{
    static const QRegularExpression pattern(QStringLiteral(R"(perf: panel mapped name=ask durationMs=([\d.]+))"));
    return pattern;
}

const QRegularExpression &helpersMapped()
{
    static const QRegularExpression pattern(QStringLiteral("perf: panel mapped name=helpers "));
    return pattern;
}

// How the selection of an open was read: only the accessibility path counts for these figures.
const QRegularExpression &askSelectionRead()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(Selection capture at invocation succeeded via ([\w ]+): trigger=askPanelOpen, chars=(\d+), durationMs=([\d.]+))"));
    return pattern;
}

struct AskOpen {
    double pressToFrameMs = -1;
    double selectionReadMs = -1;
};

// The panel opened by the shortcut for the `occurrence`-th time, its selection read over
// accessibility; none (and why, on standard error) otherwise.
std::optional<AskOpen> openAskPanel(const ApplicationUnderTest &app, int occurrence)
{
    const QDateTime pressed = pressSuperShift(XK_a);
    const std::optional<AppLogLine> mapped = waitForAppLogLine(app, askMapped(), occurrence);
    const std::optional<AppLogLine> read = waitForAppLogLine(app, askSelectionRead(), occurrence, 0);
    if (!mapped || !read) {
        printLogTail(app.logSinceStart(), 40);
        return std::nullopt;
    }
    if (read->match.captured(1) != QStringLiteral("accessibility") || read->match.captured(2).toInt() == 0) {
        std::fprintf(
            stderr, "the selection was not read over accessibility: %s\n", qPrintable(read->match.captured(0)));
        return std::nullopt;
    }
    return AskOpen { double(pressed.msecsTo(mapped->at)), read->match.captured(3).toDouble() };
}

// Escape closes the panel; the keyboard goes back to the field, whose text is selected again.
bool closeAskPanel(WindowBenchDesktop &desktop)
{
    tap(XK_Escape);
    const bool closed = waitUntil([&] { return !desktop.windowViewable(QStringLiteral("Quillmot ask")); }, 5000);
    pump(300);
    tap(XK_a, XK_Control_L);
    pump(300); // the accessibility bus hears of the new selection
    return closed;
}

void BM_AskShortcutToPanelAndMemory(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    WindowBenchDesktop desktop;
    std::vector<double> first, later, reads;
    double worstResident = -1, worstAnonymous = -1;
    for (auto _ : state) {
        FakeOpenAIServer server;
        const TempHome home;
        ApplicationUnderTest app(home.documents());
        // The Ask action on Super+Shift+A, typed to (a spoken one would start a dictation).
        writeFile(app.configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true,
            "windowHotkeys": {"ask": {"key": "a", "modifiers": ["command", "shift"], "enabled": true}},
            "singletons": {"ask": {"lastInputMode": "keyboard"}, "capture": {}}})");
        app.start(server.url(), qEnvironmentVariable("QUILLMOT_BENCH_BINARY"));
        if (!app.waitUntilReady() || !app.logSinceStart().contains(QStringLiteral("window:ask=Super+Shift+A"))) {
            printLogTail(app.logSinceStart(), 40);
            state.SkipWithError("the application did not get ready");
            return;
        }
        TargetApplication field({ QStringLiteral("WORD tail"), 0, 4, true, TargetApplication::Kind::gtkEntry });
        if (!field.waitUntilReady()) {
            state.SkipWithError("the GTK field did not start");
            return;
        }
        pump(1000); // the launch's own work settles

        for (int occurrence = 1; occurrence <= 1 + askLaterOpens; ++occurrence) {
            const std::optional<AskOpen> open = openAskPanel(app, occurrence);
            if (!open) {
                state.SkipWithError("the Ask panel did not open on the selection");
                return;
            }
            (occurrence == 1 ? first : later).push_back(open->pressToFrameMs);
            reads.push_back(open->selectionReadMs);
            if (!closeAskPanel(desktop)) {
                state.SkipWithError("Escape did not close the Ask panel");
                return;
            }
        }

        // The helpers panel shows once too; then Ask again, and the memory is read with it on screen.
        pressSuperShift(XK_h);
        if (!waitForAppLogLine(app, helpersMapped(), 1)) {
            state.SkipWithError("the helpers panel did not show");
            return;
        }
        pump(300);
        tap(XK_Escape);
        waitUntil([&] { return !desktop.windowViewable(QStringLiteral("Quillmot helpers")); }, 5000);
        pump(300);
        if (!openAskPanel(app, 2 + askLaterOpens)) {
            state.SkipWithError("the Ask panel did not open after the helpers panel");
            return;
        }
        pump(1000);
        const std::optional<ProcessMemory::Resident> resident = ProcessMemory::resident(app.process().processId());
        if (resident) {
            worstResident = std::max(worstResident, resident->totalMiB);
            worstAnonymous = std::max(worstAnonymous, resident->anonymousMiB);
            printMeasure(QString::asprintf("after the status, helpers and Ask panels showed: resident %.1f MiB "
                                           "(goal <= %.0f MiB), of which its own anonymous memory %.1f MiB",
                resident->totalMiB, askMemoryGoalMiB, resident->anonymousMiB));
        }
        closeAskPanel(desktop);
        state.SetIterationTime(first.back() / 1000.0);
    }
    if (first.empty() || later.empty())
        return;
    const double firstWorst = *std::max_element(first.cbegin(), first.cend());
    const double laterWorst = *std::max_element(later.cbegin(), later.cend());
    state.counters["first_median_ms"] = median(first);
    state.counters["first_worst_ms"] = firstWorst;
    state.counters["later_median_ms"] = median(later);
    state.counters["later_worst_ms"] = laterWorst;
    state.counters["selection_read_median_ms"] = median(reads);
    state.counters["rss_MiB"] = worstResident;
    state.counters["anonymous_MiB"] = worstAnonymous;
    printMeasure(QString::asprintf("Ask shortcut to the panel's first frame, selection read over accessibility from a "
                                   "GTK field: first open median %.0f ms, worst %.0f ms of %zu (goal <= %.0f ms); "
                                   "later opens median %.0f ms, worst %.0f ms of %zu (goal <= %.0f ms); the "
                                   "selection read itself median %.1f ms",
        median(first), firstWorst, first.size(), askFirstOpenGoalMs, median(later), laterWorst, later.size(),
        askLaterOpenGoalMs, median(reads)));
}
BENCHMARK(BM_AskShortcutToPanelAndMemory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
