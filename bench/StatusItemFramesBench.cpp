// The tray icon's animations draw a new image up to 60 times a second: the cost of one frame of
// each, with the outline that keeps the icon readable on any panel, and of the burst's frame.
#include "app/CompletionBurst.h"
#include "app/StatusItemImages.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdlib>

using namespace quillmot;

namespace {

const StatusItemImages &images()
{
    static const StatusItemImages outlined(2.0, IndicatorInk::forPanel(false));
    return outlined;
}

void BM_SparkleFrame(benchmark::State &state)
{
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(images().sparkleDriftIndicatorImage(t));
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_SparkleFrame);

void BM_WaveformFrame(benchmark::State &state)
{
    QList<double> samples;
    for (int i = 0; i < 16; ++i)
        samples << (i % 5) / 4.0;
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(images().recordingWaveformIndicatorImage(t, samples));
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_WaveformFrame);

void BM_HoldCountdownFrame(benchmark::State &state)
{
    double progress = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(images().holdDelayIndicatorImage(progress));
        progress = progress >= 1 ? 0 : progress + 0.04;
    }
}
BENCHMARK(BM_HoldCountdownFrame);

void BM_BurstFrameInTheIcon(benchmark::State &state)
{
    QRandomGenerator random(1);
    const QList<CompletionParticle> particles = CompletionBurst::makeParticles(random);
    const QImage icon = images().readyMascotIndicatorImage(std::nullopt);
    double t = 0;
    for (auto _ : state) {
        QImage frame = icon;
        QPainter painter(&frame);
        CompletionBurst::paint(painter, particles, t, QPointF(10, 11), 10.0 / 18);
        painter.end();
        benchmark::DoNotOptimize(frame);
        t = t >= 0.5 ? 0 : t + 1.0 / 60;
    }
}
BENCHMARK(BM_BurstFrameInTheIcon);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
