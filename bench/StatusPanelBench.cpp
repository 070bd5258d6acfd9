// The status panel's cost: the resident memory of the real binary once its panel has shown, and
// the time from a status call to the panel on screen. The real binary starts loading the panel's
// QML as its launch begins (every launch ends on a status), so its first status only builds the
// items: `first_map_ms` is that figure and `launch_to_map_ms` the whole launch up to the panel.
// In this process the first show has no such head start and loads everything itself; later shows
// reuse it.
// Run it inside the test desktop: scripts/with-test-desktop build/test/bench/bench_StatusPanelBench
#include "QtBenchmarkMain.h"
#include "app/AppDelegate.h"
#include "app/FakeStatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/ProcessMemory.h"
#include "panels/QuickPanelWindow.h"
#include "panels/StatusPanelController.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

using namespace quillmot;
using namespace quillmot::bench;

// The real binary, started without an API key: its launch shows "Setup required" in the panel.
void BM_BinaryResidentMemoryAfterThePanelShowed(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess app;
        app.setProcessEnvironment(homeEnvironment(home.path()));
        app.start(binaryUnderTest(), {});
        if (!app.waitForStarted(10000)) {
            state.SkipWithError("the application did not start");
            return;
        }
        const QString logFile = home.path() + QStringLiteral("/Documents/") + AppRuntimeMetadata::dataDirectoryName()
            + QStringLiteral("/logs/quillmot.log");
        const QRegularExpression mapped(QStringLiteral(R"(perf: panel mapped name=status durationMs=([\d.]+))"));
        QRegularExpressionMatch match;
        QElapsedTimer waited;
        waited.start();
        while (!match.hasMatch() && waited.elapsed() < 15000) {
            QThread::msleep(50);
            QFile file(logFile);
            if (file.open(QIODevice::ReadOnly))
                match = mapped.match(QString::fromUtf8(file.readAll()));
        }
        if (!match.hasMatch()) {
            app.kill();
            app.waitForFinished();
            state.SkipWithError("the panel was not mapped");
            return;
        }
        QThread::msleep(1000); // let the first frames and the launch's other work settle
        state.counters["rss_MiB"] = ProcessMemory::residentMiB(app.processId()).value_or(-1);
        state.counters["first_map_ms"] = match.captured(1).toDouble();
        QFile file(logFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            const auto stamp = [&](const QString &what) {
                const QRegularExpressionMatch line
                    = QRegularExpression(QStringLiteral(R"(\[([^\]]+)\] )") + QRegularExpression::escape(what))
                          .match(text);
                return line.hasMatch() ? QDateTime::fromString(line.captured(1), Qt::ISODateWithMs) : QDateTime();
            };
            const QDateTime launched = stamp(QStringLiteral("applicationDidFinishLaunching"));
            const QDateTime shown = stamp(QStringLiteral("perf: panel mapped name=status"));
            if (launched.isValid() && shown.isValid())
                state.counters["launch_to_map_ms"] = double(launched.msecsTo(shown));
        }
        app.terminate();
        app.waitForFinished(10000);
    }
}
// Five launches: a loaded machine scatters single figures widely.
BENCHMARK(BM_BinaryResidentMemoryAfterThePanelShowed)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// In this process: a controller on the desktop, timed from the status call to the first frame.
class PanelFixture {
public:
    PanelFixture()
    {
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        delegate = std::make_unique<AppDelegate>(services);
    }

    // Milliseconds from `show` to the panel's next frame on screen.
    double timeToFrame(const std::function<void()> &show)
    {
        delegate->ensurePanels();
        auto &window = static_cast<QuickPanelWindow &>(delegate->panels.statusPanelController->window());
        QElapsedTimer timer;
        timer.start();
        bool framed = false;
        QMetaObject::Connection connection;
        show();
        QQuickWindow *quick = window.quickWindow();
        if (!quick)
            return -1;
        connection = QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [&] { framed = true; });
        while (!framed && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QObject::disconnect(connection);
        return double(timer.nsecsElapsed()) / 1e6;
    }

    test::TempHome home;
    test::FakeStatusItem tray;
    test::FakeActivation activation;
    std::unique_ptr<AppDelegate> delegate;
};

PanelFixture *fixture = nullptr;

void showSuccess()
{
    fixture->delegate->setSuccessStatus(QStringLiteral("Fix Grammar"), QStringLiteral("Copied"), std::nullopt, false);
}

// The first status of the process: builds the window and loads the QML.
void BM_StatusCallToFirstFrameFirstShow(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    if (!fixture)
        fixture = new PanelFixture;
    for (auto _ : state)
        state.SetIterationTime(fixture->timeToFrame(showSuccess) / 1000.0);
}
BENCHMARK(BM_StatusCallToFirstFrameFirstShow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every later status that brings the hidden panel back.
void BM_StatusCallToFirstFrameAgain(benchmark::State &state)
{
    if (needsDesktop(state))
        return;
    if (!fixture)
        fixture = new PanelFixture;
    for (auto _ : state) {
        fixture->delegate->dismissStatusPanel(QStringLiteral("bench"));
        QCoreApplication::processEvents();
        state.SetIterationTime(fixture->timeToFrame(showSuccess) / 1000.0);
    }
}
BENCHMARK(BM_StatusCallToFirstFrameAgain)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The panel's window goes before the application object.
QUILLMOT_QT_BENCHMARK_MAIN_WITH(QApplication, [] { delete fixture; })
