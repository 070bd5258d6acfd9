// The tray icon: the static indicators, the badges and the animations.
#include "app/AppDelegate.h"

#include "app/StatusItem.h"
#include "platform/UserDefaults.h"

#include <chrono>

namespace quillmot {
namespace {

constexpr auto frameInterval = std::chrono::milliseconds(1000 / 60);
constexpr auto countdownInterval = std::chrono::milliseconds(40);

} // namespace

StatusItemPreviewBadge AppDelegate::previewBadge() const
{
    return statusItemPreviewBadgeFromString(defaults().string(QStringLiteral("Quillmot.StatusItemPreviewBadge")));
}

void AppDelegate::applyIndicatorSymbol(const QString &symbolName)
{
    if (!shell.statusItem || !shell.statusItem->hasButton())
        return;
    std::optional<std::optional<MascotBadgeKind>> mascot;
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
    if (mascot) {
        shell.statusItem->setImage(m_statusImages.readyMascotIndicatorImage(*mascot), false);
        return;
    }
    const QImage image = m_statusImages.indicatorImage(symbolName);
    if (image.isNull()) {
        shell.statusItem->setTitle(QStringLiteral("H"));
        return;
    }
    shell.statusItem->setImage(image, true);
}

void AppDelegate::applySparkleDriftIndicator(double elapsed)
{
    if (!shell.statusItem || !shell.statusItem->hasButton())
        return;
    const QImage frame = m_statusImages.sparkleDriftIndicatorImage(elapsed);
    if (frame.isNull())
        return applyIndicatorSymbol(QStringLiteral("sparkles"));
    shell.statusItem->setImage(frame, true);
}

void AppDelegate::startStatusAnimation(StatusAnimationKind kind)
{
    if (status.animationKind == kind && status.animationTimer)
        return;
    const double now = double(clock().elapsedMs()) / 1000.0;
    const bool countdownFinished = kind == StatusAnimationKind::voiceRecording
        && status.animationKind == StatusAnimationKind::holdDelayCountdown && status.holdDelayProgress
        && *status.holdDelayProgress >= 1;
    if (countdownFinished) {
        // The full pie stays until the first waveform tick.
        clock().cancel(status.animationTimer);
        status.animationTimer = 0;
        status.animationKind = kind;
        status.animationStartTime = now;
        status.holdDelayProgress.reset();
    } else {
        stopStatusAnimation();
        status.animationKind = kind;
        status.animationStartTime = now;
        renderStatusAnimationFrame();
    }
    const auto interval = kind == StatusAnimationKind::holdDelayCountdown ? countdownInterval : frameInterval;
    scheduleStatusAnimationTick(interval);
}

void AppDelegate::scheduleStatusAnimationTick(std::chrono::milliseconds interval)
{
    // A repeating timer on the injectable clock: each tick schedules the next one.
    std::weak_ptr<char> alive = m_alive;
    status.animationTimer = clock().schedule(interval, [this, alive, interval] {
        if (!alive.lock())
            return;
        scheduleStatusAnimationTick(interval);
        renderStatusAnimationFrame();
    });
}

void AppDelegate::renderStatusAnimationFrame()
{
    if (!status.animationKind)
        return;
    const double elapsed = std::max(double(clock().elapsedMs()) / 1000.0 - status.animationStartTime, 0.0);
    switch (*status.animationKind) {
    case StatusAnimationKind::aiProcessing:
        return applySparkleDriftIndicator(elapsed);
    case StatusAnimationKind::voiceRecording: {
        const QImage frame = m_statusImages.recordingWaveformIndicatorImage(elapsed, status.menuWaveformSamples);
        if (frame.isNull())
            return applyIndicatorSymbol(QStringLiteral("mic.circle.fill"));
        if (shell.statusItem && shell.statusItem->hasButton())
            shell.statusItem->setImage(frame, true);
        return;
    }
    case StatusAnimationKind::holdDelayCountdown:
        if (shell.statusItem && shell.statusItem->hasButton())
            shell.statusItem->setImage(
                m_statusImages.holdDelayIndicatorImage(status.holdDelayProgress.value_or(0)), false);
        return;
    }
}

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

void AppDelegate::cleanupCompletionEffect()
{
    // The success burst is drawn into its own short-lived frames; nothing stays behind to remove.
}

} // namespace quillmot
