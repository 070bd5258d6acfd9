#pragma once

#include <QList>

#include <utility>

namespace quillmot {

// The arithmetic of the live level view: a row of rounded bars that scrolls from right to left,
// new level samples entering at the right edge, heights following a curve that makes quiet
// speech visible. While no recording is active every bar rests at one idle height. Pure: the
// view model calls it once per frame.
class LiveWaveformHistogram {
public:
    struct Parameters {
        int barCount = 34; // fewer than 4 counts as 4
        double spacing = 3.2; // between bars, in points
        double minHeightRatio = 0.1; // of the view's height
        double maxHeightRatio = 0.89;
        double idleLevel = 0.05; // every bar's amplitude while not active
        double scrollSpeed = 13; // history shifts per second
    };

    // One capsule: its centre, size and fill opacity.
    struct Bar {
        double centerX = 0;
        double centerY = 0;
        double width = 0;
        double height = 0;
        double opacity = 0;

        friend bool operator==(const Bar &, const Bar &) = default;
    };

    static int effectiveBarCount(int barCount);
    // The level clamped to 0…1 while active, 0 while not.
    static double sampleFor(double level, bool isActive);
    // bars + 2 copies of the sample: the history's length, and its content after a (re)start.
    static QList<double> filledHistory(int barCount, double sample);
    // One tick: the oldest value leaves, the sample enters; the length stays bars + 2.
    static void shift(QList<double> &history, int barCount, double sample);
    // The history read at a real position by linear interpolation; 0.12 without history.
    static double sampleAt(const QList<double> &history, double position);
    // The height curve through (0, 0.04), (0.1, 0.08), (0.28, 0.18), (0.52, 0.42), (0.76, 0.68),
    // (1, 1), smoothed within each segment.
    static double calibratedWaveformAmplitude(double level);
    // The tick (whole shifts since the epoch) and the phase (fraction to the next) at a time.
    static std::pair<qint64, double> tickAndPhase(double secondsSinceEpoch, double scrollSpeed);
    // Every bar of a view of the given size.
    static QList<Bar> layout(const QList<double> &history, const Parameters &parameters, bool isActive, double phase,
        double width, double height);
};

} // namespace quillmot
