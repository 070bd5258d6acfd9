// From the mouse release that ends a region selection to the JPEG bytes in hand, for a whole
// 2560 x 1440 screen: the overlay closes, the region is cut from the screen's still, scaled to
// 1600 x 900 and encoded. The user waits for this before the request can start. Also the
// capture alone, to show where the time goes. The goal is 80 ms at most.
#include "QtBenchmarkMain.h"
#include "platform/ApplicationActivation.h"
#include "platform/ScreenCapture.h"
#include "system/CaptureRegionController.h"
#include "system/ScreenRegionCaptureService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>

namespace {

using namespace quillmot;

const QSize screenSize(2560, 1440);

// Something like a desktop: window frames, a gradient, many lines of text. JPEG's cost depends
// on the detail in the picture, so a plain fill would flatter it.
QImage desktopLikeStill()
{
    QImage image(screenSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, screenSize.width(), screenSize.height());
    background.setColorAt(0, QColor(40, 70, 120));
    background.setColorAt(1, QColor(150, 90, 160));
    painter.fillRect(image.rect(), background);
    QRandomGenerator random(7);
    QFont font = QApplication::font();
    font.setPixelSize(13);
    painter.setFont(font);
    for (int window = 0; window < 6; ++window) {
        const QRect frame(
            random.bounded(1600), random.bounded(800), 600 + random.bounded(400), 400 + random.bounded(200));
        painter.fillRect(frame, QColor(245, 245, 245));
        painter.fillRect(frame.adjusted(0, 0, 0, 28 - frame.height()), QColor(60, 60, 70));
        painter.setPen(QColor(30, 30, 30));
        for (int y = frame.top() + 44; y < frame.bottom() - 10; y += 18)
            painter.drawText(frame.left() + 12, y,
                QStringLiteral("The quick brown fox jumps over the lazy dog %1 - 0123456789 ABCDEFGHIJ")
                    .arg(random.bounded(100000)));
    }
    return image;
}

class StillScreenCapture final : public ScreenCapture {
public:
    QImage grabScreen(const QScreen &) override { return still; }
    QImage still = desktopLikeStill();
};

CaptureRegionSelection wholeScreen(const QImage &still)
{
    return CaptureRegionSelection { QRect(QPoint(0, 0), screenSize), QStringLiteral("screen0"),
        QRect(QPoint(0, 0), screenSize), still };
}

void send(QWidget *window, QEvent::Type type, QPointF point)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, point, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

QCoro::Task<void> captureInto(CaptureRegionSelection selection, std::shared_ptr<QByteArray> bytes)
{
    const auto result = co_await ScreenRegionCaptureService::capture(std::move(selection));
    *bytes = result.image.data;
}

void captureOnly(benchmark::State &state)
{
    const CaptureRegionSelection selection = wholeScreen(desktopLikeStill());
    for (auto _ : state) {
        const auto result = ScreenRegionCaptureService::captureNow(selection);
        benchmark::DoNotOptimize(result.image.data.data());
        state.counters["jpegKiB"] = double(result.image.data.size()) / 1024;
    }
}
BENCHMARK(captureOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);

void mouseReleaseToJpegBytes(benchmark::State &state)
{
    StillScreenCapture screens;
    DesktopApplicationActivation activation;
    for (auto _ : state) {
        state.PauseTiming();
        auto bytes = std::make_shared<QByteArray>();
        auto controller = std::make_shared<CaptureRegionController>(
            screens, activation, [bytes](const CaptureRegionSelection &selection) { captureInto(selection, bytes); },
            [] {});
        controller->begin();
        QWidget *window = controller->overlayWindows().first();
        send(window, QEvent::MouseButtonPress, QPointF(0, 0));
        send(window, QEvent::MouseMove, QPointF(screenSize.width(), screenSize.height()));
        QCoreApplication::processEvents(); // the overlay has painted by the time the user lets go
        state.ResumeTiming();

        send(window, QEvent::MouseButtonRelease, QPointF(screenSize.width(), screenSize.height()));
        while (bytes->isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        state.PauseTiming();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(mouseReleaseToJpegBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // One offscreen screen of the size measured, whatever display the machine has.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral(R"({"screens": [{"name": "screen0", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "dpr": 1}]})")
                   .arg(screenSize.width())
                   .arg(screenSize.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    return quillmot::bench::runBenchmarks<QApplication>(argc, argv);
}
