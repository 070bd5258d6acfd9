// The tray icon's animations draw a new image 10 to 12 times a second: the cost of one frame of
// each, with the outline that keeps the icon readable on any panel, of the burst's frame, and of
// a frame handed to a StatusNotifier host through the one tray icon (drawn at 22 px to compare
// it with the last, then at the 16 and 44 px the host also takes).
#include "QtBenchmarkMain.h"
#include "app/CompletionBurst.h"
#include "app/StatusItemIcon.h"
#include "app/StatusItemImages.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdlib>

using namespace quillmot;

namespace {

// Argument 1: in the dark ink with its light outline; 0: plain white, without an outline.
StatusItemImages images(const benchmark::State &state)
{
    return state.range(0) ? StatusItemImages(2.0, IndicatorInk::forPanel(false)) : StatusItemImages(2.0);
}

void BM_SparkleFrame(benchmark::State &state)
{
    const StatusItemImages drawing = images(state);
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawing.sparkleDriftIndicatorImage(t));
        t += 1.0 / 12;
    }
}
BENCHMARK(BM_SparkleFrame)->Arg(0)->Arg(1);

void BM_WaveformFrame(benchmark::State &state)
{
    const StatusItemImages drawing = images(state);
    QList<double> samples;
    for (int i = 0; i < 16; ++i)
        samples << (i % 5) / 4.0;
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawing.recordingWaveformIndicatorImage(t, samples));
        t += 1.0 / 12;
    }
}
BENCHMARK(BM_WaveformFrame)->Arg(0)->Arg(1);

void BM_HoldCountdownFrame(benchmark::State &state)
{
    const StatusItemImages drawing = images(state);
    double progress = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawing.holdDelayIndicatorImage(progress));
        progress = progress >= 1 ? 0 : progress + 0.04;
    }
}
BENCHMARK(BM_HoldCountdownFrame)->Arg(0)->Arg(1);

void BM_BurstFrameInTheIcon(benchmark::State &state)
{
    QRandomGenerator random(1);
    const QList<CompletionParticle> particles = CompletionBurst::makeParticles(random);
    const QImage icon = images(state).readyMascotIndicatorImage(std::nullopt);
    double t = 0;
    for (auto _ : state) {
        QImage frame = icon;
        QPainter painter(&frame);
        CompletionBurst::paint(painter, particles, t, QPointF(10, 11), 10.0 / 18);
        painter.end();
        benchmark::DoNotOptimize(frame);
        t = t >= 0.5 ? 0 : t + 1.0 / 60; // the burst itself plays at 60
    }
}
BENCHMARK(BM_BurstFrameInTheIcon)->Arg(1);

void BM_WaveformFrameThroughTheTrayIcon(benchmark::State &state)
{
    const IndicatorInk ink = images(state).ink();
    QList<double> samples;
    for (int i = 0; i < 16; ++i)
        samples << (i % 5) / 4.0;
    StatusItemIcon icon;
    double t = 0;
    for (auto _ : state) {
        icon.setDrawing([ink, t, samples](qreal scale) {
            return StatusItemImages(scale, ink).recordingWaveformIndicatorImage(t, samples);
        });
        for (const int side : { 22, 44, 16 })
            benchmark::DoNotOptimize(icon.icon().pixmap(QSize(side, side), 1.0));
        t += 1.0 / 12;
    }
}
BENCHMARK(BM_WaveformFrameThroughTheTrayIcon)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return quillmot::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
