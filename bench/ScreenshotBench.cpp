// The Screenshot action's own share of the wait on the real binary in the test desktop, for a
// region of a whole 2560 x 1440 screen: from the mouse release that ends the selection to the
// request on the wire, leaving out the time the user takes to type. Two legs add up to it: the
// release to the Ask panel's first frame with the preview (the capture, its scaling to 1600 x 900
// and its JPEG), and the Return to the request's arrival at the fake model (the data URL built
// and sent). Each iteration is a launch of its own with 5 captures; the figures are the median
// and the worst over all of them. The goal is 150 ms at most.
//
// It needs real X clients and a screen of that size: run it inside the test desktop, from the
// build folder:
//   QUILLMOT_TEST_SCREENS=2560x1440 ../../scripts/with-test-desktop bench/bench_ScreenshotBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (an older one, to compare).
#include "AppLogLines.h"
#include "DesktopSupport.h"
#include "QtBenchmarkMain.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QScreen>

// After Qt: the X headers define names Qt uses.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quillmot;
using namespace quillmot::test;
using namespace quillmot::bench;

namespace {

constexpr double screenshotGoalMs = 150;
constexpr int screenshotCapturesPerLaunch = 5;

// The pointer and the keys through XTest on a connection of our own, so that no helper
// program's start is counted.
class ScreenshotBenchPointer {
public:
    ScreenshotBenchPointer()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~ScreenshotBenchPointer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display; }
    void move(QPoint to)
    {
        XTestFakeMotionEvent(m_display, -1, to.x(), to.y(), CurrentTime);
        XFlush(m_display);
    }
    void button(bool press)
    {
        XTestFakeButtonEvent(m_display, 1, press ? True : False, CurrentTime);
        XFlush(m_display);
    }
    void key(KeySym symbol, bool press)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), press ? True : False, CurrentTime);
        XFlush(m_display);
    }
    void tap(KeySym symbol)
    {
        key(symbol, true);
        key(symbol, false);
    }

private:
    Display *m_display;
};

struct ScreenshotLegs {
    double releaseToPanelMs = -1;
    double returnToRequestMs = -1;
};

// One capture of the whole screen, asked about; none (and why, on standard error) when a step
// did not come.
std::optional<ScreenshotLegs> captureWholeScreenAndAsk(
    ScreenshotBenchPointer &pointer, const ApplicationUnderTest &app, FakeOpenAIServer &server, int occurrence)
{
    static const QRegularExpression overlayBegan(QStringLiteral("capture workflow region controller began"));
    static const QRegularExpression panelMapped(QStringLiteral("perf: panel mapped name=ask "));
    static const QRegularExpression panelInScreenshotMode(QStringLiteral("ask panel show: mode=capture"));
    const QSize screen = QGuiApplication::primaryScreen()->size();

    pointer.key(XK_Super_L, true);
    pointer.key(XK_Shift_L, true);
    pointer.tap(XK_s);
    pointer.key(XK_Shift_L, false);
    pointer.key(XK_Super_L, false);
    if (!waitForAppLogLine(app, overlayBegan, occurrence)) {
        std::fprintf(stderr, "the overlay did not begin\n");
        return std::nullopt;
    }
    pump(500); // its grabs are in place and the Escape grace is over

    pointer.move(QPoint(0, 0));
    pump(30);
    pointer.button(true);
    pump(30);
    pointer.move(QPoint(screen.width() / 2, screen.height() / 2));
    pump(30);
    pointer.move(QPoint(screen.width() - 1, screen.height() - 1));
    pump(30);
    const QDateTime released = QDateTime::currentDateTimeUtc();
    pointer.button(false);
    if (!waitForAppLogLine(app, panelInScreenshotMode, occurrence)) {
        std::fprintf(stderr, "the panel did not open in Screenshot mode\n");
        return std::nullopt;
    }
    // The panel's frame of this show: the first open maps it, later ones map it again.
    const std::optional<AppLogLine> mapped = waitForAppLogLine(app, panelMapped, occurrence);
    if (!mapped) {
        std::fprintf(stderr, "the panel did not map\n");
        return std::nullopt;
    }
    pump(200);
    for (const KeySym letter : { XK_w, XK_h, XK_a, XK_t })
        pointer.tap(letter);
    pump(200);

    const qsizetype before = server.requests().size();
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("A desktop.")));
    const QDateTime returned = QDateTime::currentDateTimeUtc();
    pointer.tap(XK_Return);
    QDateTime arrived;
    if (!waitUntil(
            [&] {
                arrived = QDateTime::currentDateTimeUtc();
                return server.requests().size() > before;
            },
            10000)) {
        std::fprintf(stderr, "no request reached the model\n");
        return std::nullopt;
    }
    // The answer opens in the result window: close it before the next capture.
    pump(1500);
    pointer.tap(XK_Escape);
    pump(500);
    return ScreenshotLegs { double(released.msecsTo(mapped->at)), double(returned.msecsTo(arrived)) };
}

void BM_ScreenshotReleaseToRequest(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    if (QGuiApplication::primaryScreen()->size() != QSize(2560, 1440)) {
        state.SkipWithError("needs a 2560 x 1440 screen (QUILLMOT_TEST_SCREENS=2560x1440)");
        return;
    }
    ScreenshotBenchPointer pointer;
    std::vector<double> totals, captures, sends;
    for (auto _ : state) {
        FakeOpenAIServer server;
        const TempHome home;
        ApplicationUnderTest app(home.documents());
        // Screenshot on Super+Shift+S, typed to.
        writeFile(app.configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true,
            "windowHotkeys": {"capture": {"key": "s", "modifiers": ["command", "shift"], "enabled": true}},
            "singletons": {"ask": {"lastInputMode": "keyboard"}, "capture": {"defaultInputMode": "keyboard"}}})");
        app.start(server.url(), qEnvironmentVariable("QUILLMOT_BENCH_BINARY"));
        if (!app.waitUntilReady() || !app.logSinceStart().contains(QStringLiteral("window:capture=Super+Shift+S"))) {
            printLogTail(app.logSinceStart(), 40);
            state.SkipWithError("the application did not get ready");
            return;
        }
        pump(1000); // the launch's own work settles
        for (int occurrence = 1; occurrence <= screenshotCapturesPerLaunch; ++occurrence) {
            const std::optional<ScreenshotLegs> legs = captureWholeScreenAndAsk(pointer, app, server, occurrence);
            if (!legs) {
                printLogTail(app.logSinceStart(), 40);
                state.SkipWithError("a Screenshot run did not reach the model");
                return;
            }
            captures.push_back(legs->releaseToPanelMs);
            sends.push_back(legs->returnToRequestMs);
            totals.push_back(legs->releaseToPanelMs + legs->returnToRequestMs);
        }
        state.SetIterationTime(totals.back() / 1000.0);
    }
    if (totals.empty())
        return;
    const double worst = *std::max_element(totals.cbegin(), totals.cend());
    state.counters["median_ms"] = median(totals);
    state.counters["worst_ms"] = worst;
    state.counters["release_to_panel_median_ms"] = median(captures);
    state.counters["return_to_request_median_ms"] = median(sends);
    printMeasure(QString::asprintf("Screenshot of a whole 2560 x 1440 screen, mouse release to request on the wire "
                                   "(the typing left out): median %.0f ms, worst %.0f ms of %zu (goal <= %.0f ms); "
                                   "release to the panel's frame median %.0f ms, Return to the request median %.0f ms",
        median(totals), worst, totals.size(), screenshotGoalMs, median(captures), median(sends)));
}
BENCHMARK(BM_ScreenshotReleaseToRequest)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication)
