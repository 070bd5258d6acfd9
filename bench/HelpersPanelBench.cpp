// The helpers panel's cost: the time from its shortcut to the panel's first frame on screen, the
// first time (which loads the panel's QML) and again, and the resident memory of the real binary
// once both floating panels have shown, with 6, 200 and 1,000 helpers.
// Run it inside the test desktop: scripts/with-test-desktop build/test/bench/bench_HelpersPanelBench
// QUILLMOT_BENCH_BINARY names another build of the binary to measure (an older one, to compare).
#include "QtBenchmarkMain.h"
#include "app/AppDelegate.h"
#include "app/FakeStatusItem.h"
#include "core/ProcessMemory.h"
#include "panels/HelpersPanelController.h"
#include "panels/QuickPanelWindow.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace quillmot;
using namespace quillmot::bench;

QList<Helper> someHelpers()
{
    QList<Helper> helpers;
    for (const char *name : { "Fix Grammar", "Summarize", "Translate to English", "Dictation", "Universal Helper" })
        helpers << Helper({ .name = QString::fromLatin1(name), .order = helpers.size() });
    return helpers;
}

// Presses and releases Super+Shift+H through XTest, as a person would.
void pressHelpersPanelShortcut(Display *display)
{
    const KeyCode super = XKeysymToKeycode(display, XStringToKeysym("Super_L"));
    const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
    const KeyCode h = XKeysymToKeycode(display, XStringToKeysym("h"));
    for (KeyCode key : { super, shift, h })
        XTestFakeKeyEvent(display, key, True, CurrentTime);
    for (KeyCode key : { h, shift, super })
        XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
}

// The time of the `occurrence`-th log line containing `text` (1-based), once it is written.
std::optional<QDateTime> waitForLine(const QString &logFile, const QString &text, int occurrence, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        QFile file(logFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QString log = QString::fromUtf8(file.readAll());
            qsizetype at = -1;
            for (int i = 0; i < occurrence; ++i) {
                at = log.indexOf(text, at + 1);
                if (at < 0)
                    break;
            }
            if (at >= 0) {
                const qsizetype start = log.lastIndexOf(QLatin1Char('['), at);
                const qsizetype end = log.indexOf(QLatin1Char(']'), start);
                return QDateTime::fromString(log.mid(start + 1, end - start - 1), Qt::ISODateWithMs);
            }
        }
        QThread::msleep(10);
    }
    return std::nullopt;
}

// Goals for the binary with 200 and 1,000 helpers (and, trivially, 6).
constexpr double showGoalMs = 150;
constexpr double memoryGoalMiB = 70;

// `count` helpers in the configuration folder's helpers folder, as files a person would write.
void writeHelpers(const QString &configFolder, int count)
{
    const QString folder = configFolder + QStringLiteral("/helpers");
    QDir().mkpath(folder);
    for (int i = 1; i <= count; ++i) {
        QFile file(folder + QStringLiteral("/helper-%1.md").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(QStringLiteral("---\nname: Helper %1\nsource: selectedText\norder: %1\nsymbolName: %2\n---\n"
                                  "Rewrite the text, step %1.\n")
                       .arg(i)
                       .arg(i % 2 ? QStringLiteral("checkmark.seal") : QStringLiteral("globe"))
                       .toUtf8());
    }
}

// The real binary of a user who finished the onboarding, with `range(0)` helpers: its launch
// shows "Ready to Help" in the status panel; then the shortcut shows the helpers panel twice.
void BM_BinaryShortcutToHelpersPanelAndMemory(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    const int helpers = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir home;
        const QString configFolder = finishOnboarding(home.path());
        writeHelpers(configFolder, helpers);
        QProcess app;
        app.setProcessEnvironment(homeEnvironment(home.path()));
        app.start(binaryUnderTest(), {});
        if (!app.waitForStarted(10000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        const QString logFile = configFolder + QStringLiteral("/logs/quillmot.log");
        const QString mapped = QStringLiteral("perf: panel mapped name=helpers ");
        if (!waitForLine(logFile, QStringLiteral("perf: panel mapped name=status "), 1, 15000)
            || !waitForLine(logFile, QStringLiteral("registrations="), 1, 5000)) {
            app.kill();
            app.waitForFinished();
            state.SkipWithError("the application did not get ready");
            return;
        }
        QThread::msleep(1000); // the launch's own work settles
        const double rssBefore = ProcessMemory::residentMiB(app.processId()).value_or(-1);

        double pressToFrame[2] = { -1, -1 };
        for (int showing = 1; showing <= 2; ++showing) {
            const QDateTime pressed = QDateTime::currentDateTimeUtc();
            pressHelpersPanelShortcut(display);
            const auto shown = waitForLine(logFile, mapped, showing, 10000);
            if (shown)
                pressToFrame[showing - 1] = double(pressed.msecsTo(*shown));
            QThread::msleep(600);
            if (showing == 1) {
                pressHelpersPanelShortcut(display); // the shortcut closes it again
                QThread::msleep(600);
            }
        }
        const double rss = ProcessMemory::residentMiB(app.processId()).value_or(-1);
        state.counters["helpers"] = helpers;
        state.counters["first_press_to_frame_ms"] = pressToFrame[0];
        state.counters["second_press_to_frame_ms"] = pressToFrame[1];
        state.counters["rss_MiB"] = rss;
        state.counters["rss_growth_MiB"] = rss - rssBefore;
        printMeasure(QString::asprintf("helpers panel with %d helpers: shortcut to first frame %.0f ms (goal <= %.0f "
                                       "ms), again %.0f ms; resident memory once shown %.1f MiB (goal <= %.0f MiB), "
                                       "%+.1f MiB for showing it",
            helpers, pressToFrame[0], showGoalMs, pressToFrame[1], rss, memoryGoalMiB, rss - rssBefore));
        app.terminate();
        app.waitForFinished(10000);
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_BinaryShortcutToHelpersPanelAndMemory)
    ->Arg(6)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// In this process: a controller on the desktop, timed from the shortcut's dispatch to the
// panel's next frame on screen.
class PanelFixture {
public:
    PanelFixture()
    {
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        delegate = std::make_unique<AppDelegate>(services);
        delegate->shell.helpers = someHelpers();
        delegate->shell.config.askHelperMigrationCompleted = true;
        // As after every launch, the status panel has shown once: the panels' QML engine runs.
        delegate->setSuccessStatus(
            QStringLiteral("Ready to Help"), QStringLiteral("Quillmot is active"), std::nullopt, false);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Until the panel's window is mapped and drawn (exposed) again.
    double timeToFrame()
    {
        QElapsedTimer timer;
        timer.start();
        delegate->handleWindowHotkey(WindowHotkeyTarget::helpersPanel);
        const auto exposed = [&] {
            if (!delegate->panels.helpersPanelController)
                return false;
            auto &window = static_cast<QuickPanelWindow &>(delegate->panels.helpersPanelController->window());
            return window.quickWindow() && window.quickWindow()->isExposed();
        };
        while (!exposed() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        return double(timer.nsecsElapsed()) / 1e6;
    }

    void hide()
    {
        delegate->handleWindowHotkey(WindowHotkeyTarget::helpersPanel);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    test::TempHome home;
    test::FakeStatusItem tray;
    test::FakeActivation activation;
    std::unique_ptr<AppDelegate> delegate;
};

PanelFixture *fixture = nullptr;

void BM_ShortcutToFirstFrameFirstShow(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    if (!fixture)
        fixture = new PanelFixture;
    for (auto _ : state)
        state.SetIterationTime(fixture->timeToFrame() / 1000.0);
}
BENCHMARK(BM_ShortcutToFirstFrameFirstShow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShortcutToFirstFrameAgain(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    if (!fixture)
        fixture = new PanelFixture;
    for (auto _ : state) {
        fixture->hide();
        state.SetIterationTime(fixture->timeToFrame() / 1000.0);
    }
}
BENCHMARK(BM_ShortcutToFirstFrameAgain)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The panel's window goes before the application object.
QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication, [] { delete fixture; })
