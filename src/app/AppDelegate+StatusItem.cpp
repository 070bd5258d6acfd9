// The tray icon: the static indicators, the badges, the animations and the success burst.
#include "app/AppDelegate.h"

#include "app/CompletionBurst.h"
#include "app/StatusItem.h"
#include "platform/SymbolImages.h"
#include "platform/UserDefaults.h"
#include "workflows/VoiceRecordingRules.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillmot {
namespace {

// 40 ms gives 25 frames a second, and only the hold delay countdown uses it. The other timed
// animation follows the tray's own frame interval.
constexpr auto countdownInterval = std::chrono::milliseconds(40);

bool hasButton(const StatusItem *item)
{
    return item && item->hasButton();
}

} // namespace

StatusItemPreviewBadge AppDelegate::previewBadge() const
{
    return statusItemPreviewBadgeFromString(defaults().string(QStringLiteral("Quillmot.StatusItemPreviewBadge")));
}

// Callers in these methods only take the ink from this object. Each drawing callback builds its
// own StatusItemImages with the scale it is given, so the 2.0 doesn't fix the size of what is
// drawn. Without a status item the ink is a default one.
StatusItemImages AppDelegate::statusImages() const
{
    return StatusItemImages(2.0, shell.statusItem ? shell.statusItem->indicatorInk() : IndicatorInk());
}

void AppDelegate::applyIndicatorSymbol(const QString &symbolName)
{
    // Stored before the button check, so redrawStatusIndicator can still apply the name later if
    // there is no button now.
    status.indicatorSymbolName = symbolName;
    if (!hasButton(shell.statusItem))
        return;
    // The two optional levels mean different things: an empty outer one draws the plain symbol, an
    // empty inner one draws the mascot without a badge. For example, "checkmark.circle" with no
    // update state sets the outer level and leaves the inner one empty.
    std::optional<std::optional<MascotBadgeKind>> mascot;
    // A preview badge of update or warning wins over the symbol name; only with none does the name
    // decide.
    switch (previewBadge()) {
    case StatusItemPreviewBadge::update:
        mascot = MascotBadgeKind::update;
        break;
    case StatusItemPreviewBadge::warning:
        mascot = MascotBadgeKind::warning;
        break;
    case StatusItemPreviewBadge::none:
        if (symbolName == QLatin1String("exclamationmark.triangle"))
            mascot = MascotBadgeKind::warning;
        else if (symbolName == QLatin1String("checkmark.circle"))
            mascot = shell.appUpdateState.isNone() ? std::optional<MascotBadgeKind>() : MascotBadgeKind::update;
        break;
    }
    const IndicatorInk ink = statusImages().ink();
    if (mascot) {
        const std::optional<MascotBadgeKind> badge = *mascot;
        shell.statusItem->setDrawing(
            [ink, badge](qreal scale) { return StatusItemImages(scale, ink).readyMascotIndicatorImage(badge); }, false);
        return;
    }
    if (!SymbolImages::exists(symbolName)) {
        shell.statusItem->setTitle(QStringLiteral("H"));
        return;
    }
    shell.statusItem->setDrawing(
        [ink, symbolName](qreal scale) { return StatusItemImages(scale, ink).indicatorImage(symbolName); }, true);
}

void AppDelegate::applySparkleDriftIndicator(double elapsed)
{
    if (!hasButton(shell.statusItem))
        return;
    if (!SymbolImages::exists(QStringLiteral("sparkle")))
        return applyIndicatorSymbol(QStringLiteral("sparkles"));
    const IndicatorInk ink = statusImages().ink();
    shell.statusItem->setDrawing(
        [ink, elapsed](qreal scale) { return StatusItemImages(scale, ink).sparkleDriftIndicatorImage(elapsed); }, true);
}

void AppDelegate::applyRecordingWaveformIndicator(double elapsed)
{
    if (!hasButton(shell.statusItem))
        return;
    const IndicatorInk ink = statusImages().ink();
    // The samples are copied into the callback, so a frame already handed over keeps its own
    // waveform when the meter changes status.menuWaveformSamples.
    shell.statusItem->setDrawing(
        [ink, elapsed, samples = status.menuWaveformSamples](
            qreal scale) { return StatusItemImages(scale, ink).recordingWaveformIndicatorImage(elapsed, samples); },
        true);
}

void AppDelegate::applyHoldDelayIndicator(double progress)
{
    if (!hasButton(shell.statusItem))
        return;
    const IndicatorInk ink = statusImages().ink();
    shell.statusItem->setDrawing(
        [ink, progress](qreal scale) { return StatusItemImages(scale, ink).holdDelayIndicatorImage(progress); }, false);
}

void AppDelegate::startStatusAnimation(StatusAnimationKind kind)
{
    // The recording's waveform has no timer of its own: it moves on the meter's ticks
    // (advanceRecordingIndicator), which wake the app anyway, instead of waking it once more.
    const bool onMeterTicks = kind == StatusAnimationKind::voiceRecording;
    // Voice recording never gets a timer, so its kind alone has to count as running. Otherwise
    // each repeated call would restart the waveform.
    if (status.animationKind == kind && (status.animationTimer || onMeterTicks))
        return; // the running animation keeps its phase
    const double now = double(clock().elapsedMs()) / 1000.0;
    // Only a countdown that reached 1 takes the handover. One stopped at 0.6 goes through the
    // normal start, which draws a waveform frame at once.
    const bool countdownFinished = kind == StatusAnimationKind::voiceRecording
        && status.animationKind == StatusAnimationKind::holdDelayCountdown && status.holdDelayProgress
        && *status.holdDelayProgress >= 1;
    // This resets the state without drawing. The countdown's timer must be cancelled here, because
    // its tick draws whatever kind is current and would go on drawing the waveform every 40 ms.
    if (countdownFinished) {
        // The full pie stays until the first waveform tick.
        clock().cancel(status.animationTimer);
        status.animationTimer = 0;
        status.animationKind = kind;
        status.animationStep = 0;
        status.animationStartTime = now;
        status.holdDelayProgress.reset();
    } else {
        // Stopping comes first because it clears the kind, start time, step and hold progress. The
        // new kind and start time must be set before the first frame is drawn, since drawing reads
        // both. A new countdown therefore begins at progress 0.
        stopStatusAnimation();
        status.animationKind = kind;
        status.animationStartTime = now;
        renderStatusAnimationFrame();
    }
    if (onMeterTicks)
        return;
    const auto interval = kind == StatusAnimationKind::holdDelayCountdown ? countdownInterval
        : shell.statusItem                                                ? shell.statusItem->animationFrameInterval()
                                                                          : std::chrono::milliseconds(1000 / 12);
    scheduleStatusAnimationTick(interval);
}

void AppDelegate::scheduleStatusAnimationTick(std::chrono::milliseconds interval)
{
    // A repeating timer on the injectable clock: each tick schedules the next one, so nothing
    // stays scheduled once the animation stops.
    std::weak_ptr<char> alive = m_alive;
    // The callback holds a bare this, so it checks the weak token first and does nothing once the
    // delegate is gone.
    status.animationTimer = clock().schedule(interval, [this, alive, interval] {
        if (!alive.lock())
            return;
        // Scheduling first replaces the id of the timer that just fired, so stopStatusAnimation
        // can cancel the one that is pending.
        scheduleStatusAnimationTick(interval);
        renderStatusAnimationFrame();
    });
}

void AppDelegate::advanceRecordingIndicator()
{
    if (status.animationKind != StatusAnimationKind::voiceRecording)
        return;
    // Every second or third tick: as many frames as the tray takes (twelve a second, ten for a
    // StatusNotifier host), never one the tray would have to hold back.
    const auto frame
        = shell.statusItem ? shell.statusItem->animationFrameInterval() : std::chrono::milliseconds(1000 / 12);
    // Rounding up keeps frames from coming faster than the tray's interval. With a 100 ms frame
    // and 40 ms ticks, 2.5 becomes 3, one frame every 120 ms; rounding down would give 80 ms. The
    // minimum of 1 keeps the modulo below from dividing by zero.
    const int ticksPerFrame
        = std::max(1, int(std::ceil(double(frame.count()) / double(VoiceRecordingRules::pollIntervalMs))));
    if (++status.animationStep % ticksPerFrame == 0)
        renderStatusAnimationFrame();
}

void AppDelegate::renderStatusAnimationFrame()
{
    if (!status.animationKind)
        return;
    // Clamped so that a start time ahead of the clock reading gives 0, not a negative phase.
    const double elapsed = std::max(double(clock().elapsedMs()) / 1000.0 - status.animationStartTime, 0.0);
    switch (*status.animationKind) {
    case StatusAnimationKind::aiProcessing:
        return applySparkleDriftIndicator(elapsed);
    case StatusAnimationKind::voiceRecording:
        return applyRecordingWaveformIndicator(elapsed);
    case StatusAnimationKind::holdDelayCountdown:
        return applyHoldDelayIndicator(status.holdDelayProgress.value_or(0));
    }
}

// Nothing is drawn here: the last frame stays in the tray until a caller applies a symbol.
// indicatorSymbolName is kept, so redrawStatusIndicator can bring the static indicator back.
void AppDelegate::stopStatusAnimation()
{
    if (status.animationTimer) {
        clock().cancel(status.animationTimer);
        status.animationTimer = 0;
    }
    status.animationStep = 0;
    status.animationKind.reset();
    status.animationStartTime = 0;
    status.holdDelayProgress.reset();
}

void AppDelegate::playCompletionEffect()
{
    // A second burst soon after the first must cancel the earlier cleanup, which would otherwise
    // remove the new particles too soon.
    if (status.completionEffectCleanupTimer) {
        clock().cancel(status.completionEffectCleanupTimer);
        status.completionEffectCleanupTimer = 0;
    }
    if (!hasButton(shell.statusItem))
        return;
    cleanupCompletionEffect();
    shell.statusItem->addCompletionParticles(CompletionBurst::makeParticles(*QRandomGenerator::global()));
    std::weak_ptr<char> alive = m_alive;
    status.completionEffectCleanupTimer
        = clock().schedule(std::chrono::milliseconds(CompletionBurst::cleanupDelayMs), [this, alive] {
              if (!alive.lock())
                  return;
              // The timer has fired, so its id is cleared and the next burst won't try to cancel
              // it.
              status.completionEffectCleanupTimer = 0;
              cleanupCompletionEffect();
          });
}

// The button is checked again because the tray item may have changed between the burst and its
// delayed cleanup.
void AppDelegate::cleanupCompletionEffect()
{
    if (hasButton(shell.statusItem))
        shell.statusItem->removeCompletionParticles();
}

void AppDelegate::redrawStatusIndicator()
{
    // A running animation wins over the stored symbol. Its frame is drawn again with the current
    // ink and elapsed time, without advancing animationStep.
    if (status.animationKind)
        renderStatusAnimationFrame();
    else if (!status.indicatorSymbolName.isEmpty())
        applyIndicatorSymbol(status.indicatorSymbolName);
}

} // namespace quillmot
