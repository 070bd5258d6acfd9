// The live level bars: the curve, the scrolling history, the layout, and the QML view over them.
#include "voice/LiveWaveformHistogram.h"
#include "voice/LiveWaveformHistogramModel.h"

#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace quillmot {
namespace {

using H = LiveWaveformHistogram;

TEST(LiveWaveformHistogramTest, TheCurvePassesItsPointsAndClamps)
{
    const struct {
        double in;
        double out;
    } cases[] = { { 0, 0.04 }, { 0.1, 0.08 }, { 0.28, 0.18 }, { 0.52, 0.42 }, { 0.76, 0.68 }, { 1, 1 }, { -0.5, 0.04 },
        { 7, 1 }, { 0.05, 0.06 } }; // halfway: the smoothstep's middle
    for (const auto &c : cases)
        EXPECT_NEAR(H::calibratedWaveformAmplitude(c.in), c.out, 1e-12) << c.in;
    // Smoothed: a quarter of the way up the first segment is below the straight line.
    EXPECT_LT(H::calibratedWaveformAmplitude(0.025), 0.05);
}

TEST(LiveWaveformHistogramTest, TheHistoryScrollsAndIsReadBetweenSamples)
{
    QList<double> history = H::filledHistory(2, 0.3); // fewer than 4 bars count as 4
    EXPECT_EQ(history.size(), 6);
    H::shift(history, 2, 1.0);
    EXPECT_EQ(history, (QList<double> { 0.3, 0.3, 0.3, 0.3, 0.3, 1.0 }));
    EXPECT_DOUBLE_EQ(H::sampleAt(history, 4.25), 0.3 * 0.75 + 1.0 * 0.25);
    EXPECT_DOUBLE_EQ(H::sampleAt(history, 99), 1.0);
    EXPECT_DOUBLE_EQ(H::sampleAt({}, 3), 0.12);
    QList<double> empty;
    H::shift(empty, 4, 0.5);
    EXPECT_EQ(empty.size(), 6);

    EXPECT_EQ(H::sampleFor(1.7, true), 1.0);
    EXPECT_EQ(H::sampleFor(-0.2, true), 0.0);
    EXPECT_EQ(H::sampleFor(0.9, false), 0.0);
    const auto [tick, phase] = H::tickAndPhase(10.25, 13);
    EXPECT_EQ(tick, 133);
    EXPECT_NEAR(phase, 0.25, 1e-9);
}

TEST(LiveWaveformHistogramTest, LayoutCentresTheRowAndBoundsTheBars)
{
    H::Parameters parameters;
    parameters.barCount = 2;
    parameters.spacing = 2;
    parameters.minHeightRatio = 0.1;
    parameters.maxHeightRatio = 0.9;
    parameters.idleLevel = 0; // raised to 0.02
    const auto idle = H::layout(H::filledHistory(2, 0.8), parameters, false, 0, 1000, 40);
    ASSERT_EQ(idle.size(), 4);
    for (const auto &bar : idle) {
        EXPECT_DOUBLE_EQ(bar.width, 3); // a wide view keeps bars narrow
        EXPECT_DOUBLE_EQ(bar.height, 4 + 32 * 0.02);
        EXPECT_DOUBLE_EQ(bar.opacity, 0.02 * 0.84 + 0.2);
        EXPECT_DOUBLE_EQ(bar.centerY, 20);
    }
    // The row (4 × 3 + 3 × 2 = 18 points) sits in the middle of 1000.
    EXPECT_DOUBLE_EQ(idle.first().centerX, 491 + 1.5);
    EXPECT_DOUBLE_EQ(idle.last().centerX, 491 + 3 * 5 + 1.5);

    const auto active = H::layout({}, parameters, true, 0.5, 4, 10); // too narrow: 1 point, overflowing
    EXPECT_DOUBLE_EQ(active.first().width, 1);
    EXPECT_DOUBLE_EQ(active.first().height, 2.2); // never below 2.2 points
    EXPECT_DOUBLE_EQ(active.first().opacity, H::calibratedWaveformAmplitude(0.12) * 0.84 + 0.2);
}

TEST(LiveWaveformHistogramTest, TheModelRestartsFlatWhenARecordingBeginsAndShiftsOnTicks)
{
    LiveWaveformHistogramModel model;
    model.setBarCount(4);
    model.setLevel(0.6);
    model.setActive(true);
    EXPECT_EQ(model.history(), QList<double>(6, 0.6));
    model.advance(100.0);
    model.setLevel(0.2);
    model.advance(100.01); // same tick at 13 shifts per second: no shift
    EXPECT_EQ(model.history(), QList<double>(6, 0.6));
    model.advance(100.1);
    EXPECT_EQ(model.history().last(), 0.2);
    EXPECT_EQ(model.bars().size(), 4);
    model.setActive(false);
    EXPECT_EQ(model.history(), QList<double>(6, 0.0));
}

// Frames are asked for only while one can show something new: a row whose bars all hold the
// level coming in (a silent room) would only slide equal bars along, sixty times a second.
TEST(LiveWaveformHistogramTest, TheRowMovesUntilEveryBarHoldsTheIncomingLevel)
{
    LiveWaveformHistogramModel model;
    model.setBarCount(4);
    EXPECT_FALSE(model.isMoving());
    model.setActive(true);
    EXPECT_FALSE(model.isMoving()) << "a recording starts flat at the level of the moment";

    model.setLevel(0.5);
    EXPECT_TRUE(model.isMoving());
    double now = 100.0;
    for (int tick = 0; tick < 5; ++tick) {
        now += 0.08; // a shift at every step, 13 a second
        model.advance(now);
        EXPECT_TRUE(model.isMoving()) << tick;
    }
    now += 0.08;
    model.advance(now); // the sixth shift: every bar holds 0.5
    EXPECT_FALSE(model.isMoving());

    model.setLevel(0.1);
    EXPECT_TRUE(model.isMoving());
    model.setActive(false);
    EXPECT_FALSE(model.isMoving()) << "an idle row never moves";
}

TEST(LiveWaveformHistogramTest, TheQmlViewDrawsTheModelsBars)
{
    QQmlEngine engine;
    LiveWaveformHistogramModel model;
    model.setBarCount(6);
    QQmlComponent component(
        &engine, QUrl::fromLocalFile(test::testSourcePath(QStringLiteral("src/voice/LiveWaveformHistogram.qml"))));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({ { QStringLiteral("histogram"), QVariant::fromValue(&model) } }));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *view = qobject_cast<QQuickItem *>(object.get());
    view->setSize({ 120, 30 });
    model.setActive(true);
    model.setLevel(1);
    model.advance(50.0);
    model.advance(50.2);
    QList<QQuickItem *> bars;
    for (QQuickItem *child : view->childItems()) {
        if (child->height() > 0)
            bars.append(child);
    }
    ASSERT_EQ(bars.size(), 6);
    const auto &layout = model.barLayout();
    EXPECT_DOUBLE_EQ(bars.last()->height(), layout.last().height);
    EXPECT_DOUBLE_EQ(bars.last()->x(), layout.last().centerX - layout.last().width / 2);
    EXPECT_DOUBLE_EQ(bars.last()->opacity(), layout.last().opacity);
}

} // namespace
} // namespace quillmot
