/*
 * Measures the gaps between frames and turns them into smoothness reports in the debug log.
 * startSampler sets m_lastTick, whose presence marks a run, and recordFrameTick adds gaps to the
 * counters until a second of drawing has gathered. stopSampler writes a last report and ends the
 * run.
 */
#include "windows/Settings/SettingsDiagnostics.h"

#include "core/DebugLogger.h"
#include "windows/Settings/SettingsLog.h"

#include <algorithm>

namespace quillmot {

namespace {

QString oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

} // namespace

SettingsDiagnostics::SettingsDiagnostics(Clock &clock)
    : m_clock(clock)
{
}

void SettingsDiagnostics::startSampler()
{
    if (isSampling())
        return;
    resetReport();
    m_lastTick = m_clock.elapsedMs();
    settingsLog(QStringLiteral("sampler start"));
}

void SettingsDiagnostics::recordFrameTick()
{
    if (!isSampling())
        return;
    const qint64 now = m_clock.elapsedMs();
    const qint64 interval = now - *m_lastTick;
    m_lastTick = now;
    // Frames come only when something moves; the gap before the first frame of a new movement
    // says nothing about smoothness, and counting it would report every pause as a stall.
    if (interval >= restMs)
        return;
    ++m_tickCount;
    m_maxInterval = std::max(m_maxInterval, interval);
    m_intervalTotal += interval;
    // The thresholds overlap: a gap of 120 ms raises both this count and the severe one.
    if (interval >= jankMs)
        ++m_jankCount;
    if (interval >= severeJankMs)
        ++m_severeJankCount;
    // With frames 16 ms apart, the 63rd brings the total to 1008 ms, and the report says 62.5 fps.
    if (m_intervalTotal >= reportMs) {
        emitSamplerReport(QStringLiteral("interval"));
        resetReport();
    }
}

void SettingsDiagnostics::emitSamplerReport(const QString &reason)
{
    if (!isSampling())
        return;
    // The floor keeps the division below defined when a run stops before any frame was counted.
    const double seconds = std::max<double>(m_intervalTotal / 1000.0, 0.001);
    const double fps = m_tickCount / seconds;
    const double averageMs = m_tickCount > 0 ? double(m_intervalTotal) / m_tickCount : 0.0;
    settingsLog(QStringLiteral("sampler report reason=%1 fps=%2 avgFrameMs=%3 maxFrameMs=%4 jank50ms=%5 jank100ms=%6")
                    .arg(reason, oneDecimal(fps), oneDecimal(averageMs), oneDecimal(double(m_maxInterval)))
                    .arg(m_jankCount)
                    .arg(m_severeJankCount));
}

void SettingsDiagnostics::stopSampler(const QString &reason)
{
    if (!isSampling())
        return;
    // Must come before m_lastTick is reset, since emitSamplerReport writes nothing outside a run.
    emitSamplerReport(reason);
    m_lastTick.reset();
    resetReport();
    settingsLog(QStringLiteral("sampler stop reason=") + reason);
}

void SettingsDiagnostics::resetReport()
{
    m_tickCount = 0;
    m_maxInterval = 0;
    m_intervalTotal = 0;
    m_jankCount = 0;
    m_severeJankCount = 0;
}

} // namespace quillmot
