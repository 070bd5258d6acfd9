/*
 * Turns a history of level samples into the geometry of a scrolling row of bars, keeping no state
 * of its own. The caller holds the history and the last tick: it fills the history, shifts it when
 * tickAndPhase gives a new tick, and hands the phase to layout, which reads one amplitude per bar
 * from between neighbouring samples.
 */
#include "voice/LiveWaveformHistogram.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillmot {
namespace {

struct CurvePoint {
    double input;
    double output;
};

// Inputs must rise from 0 to 1, since the lookup takes the first segment whose upper input reaches
// the level.
constexpr std::array<CurvePoint, 6> curve { {
    { 0.0, 0.04 },
    { 0.1, 0.08 },
    { 0.28, 0.18 },
    { 0.52, 0.42 },
    { 0.76, 0.68 },
    { 1.0, 1.0 },
} };

} // namespace

int LiveWaveformHistogram::effectiveBarCount(int barCount)
{
    return std::max(4, barCount);
}

double LiveWaveformHistogram::sampleFor(double level, bool isActive)
{
    // NaN is caught first because std::clamp would pass it through.
    if (!isActive || std::isnan(level))
        return 0;
    return std::clamp(level, 0.0, 1.0);
}

QList<double> LiveWaveformHistogram::filledHistory(int barCount, double sample)
{
    return QList<double>(effectiveBarCount(barCount) + 2, sample);
}

void LiveWaveformHistogram::shift(QList<double> &history, int barCount, double sample)
{
    const qsizetype length = effectiveBarCount(barCount) + 2;
    if (history.isEmpty()) {
        history = filledHistory(barCount, sample);
        return;
    }
    history.removeFirst();
    history.append(sample);
    // After the bar count drops from 34 to 10, the 36 samples are cut to the newest 12.
    if (history.size() > length)
        history.remove(0, history.size() - length);
}

double LiveWaveformHistogram::sampleAt(const QList<double> &history, double position)
{
    if (history.isEmpty())
        return 0.12;
    const double last = double(history.size() - 1);
    const double p = std::clamp(std::isnan(position) ? 0.0 : position, 0.0, last);
    const qsizetype i = qsizetype(p);
    const double f = p - double(i);
    // Position 2.25 gives 0.75 of sample 2 plus 0.25 of sample 3. At the last sample f is 0 and
    // std::min keeps the second index in range.
    return (1 - f) * history[i] + f * history[std::min(i + 1, history.size() - 1)];
}

double LiveWaveformHistogram::calibratedWaveformAmplitude(double level)
{
    const double x = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0);
    for (size_t i = 1; i < curve.size(); ++i) {
        const CurvePoint &lower = curve[i - 1];
        const CurvePoint &upper = curve[i];
        if (x <= upper.input || i == curve.size() - 1) {
            // Level 0.19 lies halfway from 0.1 to 0.28, so u is 0.5 and the result 0.13. The cubic
            // is flat at both ends, so segments meet without a kink.
            const double u = (x - lower.input) / std::max(upper.input - lower.input, 0.001);
            return lower.output + (upper.output - lower.output) * u * u * (3 - 2 * u);
        }
    }
    return 1;
}

std::pair<qint64, double> LiveWaveformHistogram::tickAndPhase(double secondsSinceEpoch, double scrollSpeed)
{
    const double t = secondsSinceEpoch * scrollSpeed;
    const double whole = std::trunc(t);
    return { qint64(whole), t - whole };
}

QList<LiveWaveformHistogram::Bar> LiveWaveformHistogram::layout(const QList<double> &history,
    const Parameters &parameters, bool isActive, double phase, double width, double height)
{
    const int bars = effectiveBarCount(parameters.barCount);
    const double spacing = parameters.spacing;
    // With 34 bars and spacing 3.2, a width of 200 gives bars about 2.78 wide; a width of 300
    // stops at 3 and leaves 46.2 on each side.
    const double barWidth = std::clamp((width - spacing * (bars - 1)) / bars, 1.0, 3.0);
    const double leftInset = (width - (spacing * (bars - 1) + barWidth * bars)) / 2;
    const double lowest = height * parameters.minHeightRatio;
    const double highest = height * parameters.maxHeightRatio;
    const double idle = std::clamp(parameters.idleLevel, 0.02, 1.0);

    QList<Bar> result;
    result.reserve(bars);
    for (int n = 0; n < bars; ++n) {
        // As the phase nears 1, bar n shows sample n + 1, which the next shift moves to n, so the
        // row slides on without a jump.
        const double amplitude = isActive ? calibratedWaveformAmplitude(sampleAt(history, phase + n)) : idle;
        Bar bar;
        bar.width = barWidth;
        bar.height = std::max(lowest + (highest - lowest) * amplitude, 2.2);
        bar.opacity = amplitude * 0.84 + 0.2;
        bar.centerX = leftInset + (barWidth + spacing) * n + barWidth / 2;
        bar.centerY = height / 2;
        result.append(bar);
    }
    return result;
}

} // namespace quillmot
