// From a shortcut's press to the selected text in hand, per path (accessibility, primary
// selection confirmed by a copy, synthetic copy) and in a browser (Chromium, whichever path it
// allows), the way a helper run reads it: Super+Shift+H pressed by xdotool running beside us and
// let go in each of the orders people use (letter first, modifiers first, modifiers held 300 ms
// after the letter), a 3840 x 2160 image held on the clipboard by a GTK program (which encodes it
// as PNG only when asked, in about 600 ms). Goals: 60 ms for the accessibility path, 350 ms for
// the paths that copy. Each row also gives the event loop's longest stall while the capture ran
// (goal 16 ms: the accessibility queries and the selection reads never block it).
//
// It needs real X clients: run it inside the test desktop, from the build folder:
//   ../../scripts/with-test-desktop bench/bench_SelectionCaptureBench
// Without a display every benchmark reports that it was skipped.
#include "DesktopSupport.h"
#include "QtBenchmarkMain.h"
#include "core/DebugLogger.h"
#include "platform/AccessibilityClient.h"
#include "platform/HotKeyCenter.h"
#include "platform/KeyboardSynthesizer.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"
#include "support/VirtualClock.h"
#include "system/AutoPasteService.h"
#include "system/HotKeyManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace quillmot;
using namespace quillmot::test;

namespace {

enum class Path { accessibility, primarySelection, copy, browser };

// The longest time the event loop went without running a 1 ms timer.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longestMs; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestMs = std::max(m_longestMs, double(now - m_last) / 1e6);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longestMs = 0;
};

QString debugLog()
{
    DebugLogger::flush();
    QFile file(DebugLogger::logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// How the capture's success line names the path.
QString successLine(Path path)
{
    switch (path) {
    case Path::accessibility:
        return QStringLiteral("succeeded via accessibility: trigger=helperPress");
    case Path::primarySelection:
        return QStringLiteral("succeeded via confirmed primary selection: trigger=helperPress");
    case Path::copy:
        return QStringLiteral("succeeded via copy fallback: trigger=helperPress");
    case Path::browser:
        return QStringLiteral("Selection capture at invocation succeeded via");
    }
    return {};
}

struct Desktop {
    std::unique_ptr<AccessibilityClient> accessibility = x11::createAccessibilityClient();
    std::unique_ptr<Pasteboard> pasteboard = x11::createPasteboard();
    std::unique_ptr<KeyboardSynthesizer> keyboard = x11::createKeyboardSynthesizer();
    std::unique_ptr<Workspace> workspace = x11::createWorkspace();
    std::unique_ptr<HotKeyCenter> hotKeys = x11::createHotKeyCenter();
    AutoPasteService service { *accessibility, *pasteboard, *keyboard, *workspace };
};

void BM_PressToSelectedText(benchmark::State &state, Path path, ReleaseOrder order)
{
    if (!haveDesktop()) {
        state.SkipWithError("needs the test desktop (scripts/with-test-desktop)");
        return;
    }
    Desktop desktop;
    const auto image = ClipboardOwner::gtkImage(3840, 2160);
    if (!image->waitUntilOwning()) {
        state.SkipWithError("the image owner did not start");
        return;
    }
    const QString expected = path == Path::browser ? QStringLiteral("WORD") : QStringLiteral("hello");
    std::unique_ptr<TargetApplication> target;
    std::unique_ptr<ForeignEditor> browser;
    if (path == Path::browser) {
        if (!installed(ForeignEditor::program(ForeignEditor::Kind::chromium))) {
            state.SkipWithError("chromium is not installed");
            return;
        }
        browser = std::make_unique<ForeignEditor>(ForeignEditor::Kind::chromium, QStringLiteral("WORD tail"));
        if (!browser->waitUntilReady() || !browser->selectFirstCharacters(4)) {
            state.SkipWithError("the browser did not start");
            return;
        }
    } else {
        TargetApplication::Options options { QStringLiteral("hello world"), 0, 5, path == Path::accessibility,
            path == Path::copy ? TargetApplication::Kind::qtLineEdit : TargetApplication::Kind::gtkEntry };
        target = std::make_unique<TargetApplication>(options);
        if (!target->waitUntilReady()) {
            state.SkipWithError("the target did not start");
            return;
        }
    }
    // The copy is what is left when the application in front does not hold the primary
    // selection; a Qt field takes it on its first copy, so another program takes it back each time.
    std::unique_ptr<QProcess> otherPrimary;
    auto takePrimaryElsewhere = [&] {
        otherPrimary = std::make_unique<QProcess>();
        otherPrimary->start(QStringLiteral("xclip"), { "-selection", "primary", "-loops", "1000" });
        otherPrimary->write("selected elsewhere");
        otherPrimary->closeWriteChannel();
        return waitUntil(
            [] {
                return xclipRead(QStringLiteral("primary"), QStringLiteral("UTF8_STRING"))
                    == QByteArray("selected elsewhere");
            },
            3000);
    };

    HotKeyManager manager(*desktop.hotKeys);
    QString text;
    bool done = false;
    QElapsedTimer timer;
    double elapsedMs = 0;
    StallMeter stalls;
    auto capture = [&]() -> QCoro::Task<void> {
        text = (co_await desktop.service.captureSelectedTextAtInvocation(
                    AutoPasteService::SelectedTextProbeTrigger::helperPress))
                   .text;
        elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        stalls.stop();
        done = true;
    };
    manager.registerHotKeys(
        { { 4, CarbonModifier::command | CarbonModifier::shift } }, [&](quint32, HotKeyEventKind kind) {
            if (kind != HotKeyEventKind::pressed)
                return;
            timer.start();
            stalls.start();
            capture();
        });

    const qsizetype logStart = debugLog().size();
    int iterations = 0;
    double slowestMs = 0;
    for (auto _ : state) {
        ++iterations;
        if (path == Path::copy && !takePrimaryElsewhere()) {
            state.SkipWithError("xclip did not take the primary selection");
            break;
        }
        done = false;
        const auto keys = startXdotool(superShiftHArguments(order));
        if (!waitUntil([&] { return done; }, 5000) || text != expected) {
            state.SkipWithError("the selection was not read");
            break;
        }
        state.SetIterationTime(elapsedMs / 1000.0);
        slowestMs = std::max(slowestMs, elapsedMs);
        waitUntil([&] { return keys->state() == QProcess::NotRunning; }, 5000);
        // The copies leave the clipboard with our copy of the image, or with the selection.
        if (path != Path::accessibility && !image->retake()) {
            state.SkipWithError("the image owner did not take the clipboard back");
            break;
        }
        pump(100);
    }
    const QString log = debugLog().mid(logStart);
    if (log.count(successLine(path)) != iterations) {
        std::fprintf(stderr, "%s", qPrintable(log));
        state.SkipWithError("the selection came another way than the one measured");
    }
    state.counters["goal_ms"] = path == Path::accessibility ? 60 : 350;
    state.counters["max_ms"] = slowestMs;
    state.counters["longest_stall_ms"] = stalls.longestMs();
    state.counters["stall_goal_ms"] = 16;
}

#define QUILLMOT_PRESS_BENCHMARK(name, path, order)                                                                    \
    BENCHMARK_CAPTURE(BM_PressToSelectedText, name, path, order)                                                       \
        ->UseManualTime()                                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(12)
QUILLMOT_PRESS_BENCHMARK(accessibility_letterFirst, Path::accessibility, ReleaseOrder::letterFirst);
QUILLMOT_PRESS_BENCHMARK(accessibility_modifiersFirst, Path::accessibility, ReleaseOrder::modifiersFirst);
QUILLMOT_PRESS_BENCHMARK(accessibility_modifiersHeld, Path::accessibility, ReleaseOrder::modifiersHeldAfterLetter);
QUILLMOT_PRESS_BENCHMARK(primarySelection_letterFirst, Path::primarySelection, ReleaseOrder::letterFirst);
QUILLMOT_PRESS_BENCHMARK(primarySelection_modifiersFirst, Path::primarySelection, ReleaseOrder::modifiersFirst);
QUILLMOT_PRESS_BENCHMARK(
    primarySelection_modifiersHeld, Path::primarySelection, ReleaseOrder::modifiersHeldAfterLetter);
QUILLMOT_PRESS_BENCHMARK(syntheticCopy_letterFirst, Path::copy, ReleaseOrder::letterFirst);
QUILLMOT_PRESS_BENCHMARK(syntheticCopy_modifiersFirst, Path::copy, ReleaseOrder::modifiersFirst);
QUILLMOT_PRESS_BENCHMARK(syntheticCopy_modifiersHeld, Path::copy, ReleaseOrder::modifiersHeldAfterLetter);
QUILLMOT_PRESS_BENCHMARK(chromium_letterFirst, Path::browser, ReleaseOrder::letterFirst);
QUILLMOT_PRESS_BENCHMARK(chromium_modifiersFirst, Path::browser, ReleaseOrder::modifiersFirst);
QUILLMOT_PRESS_BENCHMARK(chromium_modifiersHeld, Path::browser, ReleaseOrder::modifiersHeldAfterLetter);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir logDirectory;
    DebugLogger::configure(logDirectory.path());
    return quillmot::bench::runBenchmarks<QApplication>(argc, argv, [] { DebugLogger::flush(); });
}
