/*
 * Keeps the inputs, sample history and scroll phase of the bar row and rebuilds the bars whenever
 * one of them changes. Setters and advance() both end in relayout(), which first decides whether
 * the row still moves and then publishes the new bars. Frames drive the scrolling through
 * advance(), while a level set in between is only stored until the next tick samples it.
 */
#include "voice/LiveWaveformHistogramModel.h"

#include <QVariantMap>

#include <algorithm>

namespace quillmot {

using namespace Qt::StringLiterals;

LiveWaveformHistogramModel::LiveWaveformHistogramModel(QObject *parent)
    : QObject(parent)
{
    // Fills the history before anything can read it: 36 zeros for the default 34 bars, as the
    // model starts inactive.
    restart();
}

template <typename T> void LiveWaveformHistogramModel::change(T &field, T value)
{
    // An equal value stops here, so setting an input again costs no layout and emits nothing.
    // Otherwise inputsChanged goes out before the bars are rebuilt, and its listeners still see
    // the old ones.
    if (field == value)
        return;
    field = value;
    emit inputsChanged();
    relayout();
}

void LiveWaveformHistogramModel::setLevel(double level)
{
    change(m_level, level);
}

void LiveWaveformHistogramModel::setActive(bool active)
{
    if (m_active == active)
        return;
    // Must be set before the refill, because sampleFor gives 0 while inactive and the clamped
    // level while active.
    m_active = active;
    // The row starts flat at the level of the moment the recording starts or ends.
    m_history = LiveWaveformHistogram::filledHistory(
        m_parameters.barCount, LiveWaveformHistogram::sampleFor(m_level, m_active));
    emit activeChanged();
    relayout();
}

void LiveWaveformHistogramModel::setBarCount(int count)
{
    change(m_parameters.barCount, count);
}

void LiveWaveformHistogramModel::setSpacing(double spacing)
{
    change(m_parameters.spacing, spacing);
}

void LiveWaveformHistogramModel::setMinHeightRatio(double ratio)
{
    change(m_parameters.minHeightRatio, ratio);
}

void LiveWaveformHistogramModel::setMaxHeightRatio(double ratio)
{
    change(m_parameters.maxHeightRatio, ratio);
}

void LiveWaveformHistogramModel::setIdleLevel(double level)
{
    change(m_parameters.idleLevel, level);
}

void LiveWaveformHistogramModel::setScrollSpeed(double speed)
{
    change(m_parameters.scrollSpeed, speed);
}

void LiveWaveformHistogramModel::setViewWidth(double width)
{
    change(m_width, width);
}

void LiveWaveformHistogramModel::setViewHeight(double height)
{
    change(m_height, height);
}

void LiveWaveformHistogramModel::restart()
{
    m_history = LiveWaveformHistogram::filledHistory(
        m_parameters.barCount, LiveWaveformHistogram::sampleFor(m_level, m_active));
    relayout();
}

void LiveWaveformHistogramModel::advance(double secondsSinceEpoch)
{
    const auto [tick, phase] = LiveWaveformHistogram::tickAndPhase(secondsSinceEpoch, m_parameters.scrollSpeed);
    // At most one sample enters per call, and several frames within one tick only move the phase.
    // m_tick starts at -1, so a first call at tick 0 or later shifts.
    if (tick != m_tick) {
        m_tick = tick;
        LiveWaveformHistogram::shift(
            m_history, m_parameters.barCount, LiveWaveformHistogram::sampleFor(m_level, m_active));
    }
    // Kept so that a setter called between two frames lays the bars out at the same scroll
    // position.
    m_phase = phase;
    relayout();
}

void LiveWaveformHistogramModel::updateMoving()
{
    const double incoming = LiveWaveformHistogram::sampleFor(m_level, m_active);
    // Exact comparison works because the history holds earlier results of the same sampleFor. Once
    // the level holds still, 34 bars need up to 36 shifts until every sample equals it and the row
    // stops.
    const bool moving = m_active
        && std::any_of(m_history.cbegin(), m_history.cend(), [incoming](double sample) { return sample != incoming; });
    if (moving == m_moving)
        return;
    m_moving = moving;
    emit movingChanged();
}

void LiveWaveformHistogramModel::relayout()
{
    updateMoving();
    m_layout = LiveWaveformHistogram::layout(m_history, m_parameters, m_active, m_phase, m_width, m_height);
    m_bars.clear();
    m_bars.reserve(m_layout.size());
    for (const LiveWaveformHistogram::Bar &bar : m_layout) {
        m_bars.append(QVariantMap { { u"x"_s, bar.centerX }, { u"y"_s, bar.centerY }, { u"width"_s, bar.width },
            { u"height"_s, bar.height }, { u"opacity"_s, bar.opacity } });
    }
    emit barsChanged();
}

} // namespace quillmot
