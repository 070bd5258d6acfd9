#pragma once

#include "core/Clock.h"

#include <QString>

#include <optional>

namespace quillmot {

// How smoothly the Settings window draws, written to the debug log while the window is shown: a
// report for every second of drawing and a last one when it closes.
//
// The ticks are the window's own frames, fed in by whoever owns the window (`recordFrameTick`),
// not a timer of its own: a window that sits open and idle draws nothing, so the sampler wakes
// the process no more than the window does. Time comes from the injected clock.
class SettingsDiagnostics {
public:
    // A pause between two frames this long or longer is the window at rest, not a stall: nothing
    // was asked to move, so nothing was late. The next frame begins a new measurement.
    static constexpr qint64 restMs = 250;
    static constexpr qint64 jankMs = 50;
    static constexpr qint64 severeJankMs = 100;
    // Drawing time a report covers before the next one begins.
    static constexpr qint64 reportMs = 1000;

    explicit SettingsDiagnostics(Clock &clock = Clock::system());

    // The window is shown: begins sampling, unless it already is. The first frame is measured from
    // here, so a slow first frame counts.
    void startSampler();
    // The window drew a frame. Outside a sampling run it is ignored (a frame may land after the
    // window closed).
    void recordFrameTick();
    // Logs what the current report holds so far, without resetting it; nothing outside a run.
    void emitSamplerReport(const QString &reason);
    // The window closed: a last report, then the run ends. Nothing without a run.
    void stopSampler(const QString &reason);

    bool isSampling() const { return m_lastTick.has_value(); }

private:
    void resetReport();

    Clock &m_clock;
    // Clock time (ms) of the previous frame, or of the start before the first; none outside a run.
    std::optional<qint64> m_lastTick;
    int m_tickCount = 0;
    qint64 m_maxInterval = 0;
    // The drawing time of the report: the sum of the intervals measured, rests left out.
    qint64 m_intervalTotal = 0;
    int m_jankCount = 0;
    int m_severeJankCount = 0;
};

} // namespace quillmot
