// The controller's tray icon: which indicator a symbol gives, the animations' hand-offs and
// timers, the success burst, and redrawing when the panel's colours change.
#include "app/AppDelegate.h"
#include "app/FakeStatusItem.h"
#include "app/StatusItemImages.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "workflows/VoiceRecordingRules.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// Each test drives an AppDelegate wired to fakes it can inspect: the tray holds the image, title
// and burst it was given, and time passes when a test advances the virtual clock. Preferences go
// to a file in the temporary home, so no stored override can come from the user's own settings.
class StatusItemTest : public TempHomeTest {
protected:
    StatusItemTest()
        : defaults(home.file(QStringLiteral("defaults.conf")))
    {
        // These are addresses of the fixture's own members, so the delegate must not outlive them.
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        services.clock = &clock;
        services.defaults = &defaults;
        delegate = std::make_unique<AppDelegate>(services);
    }

    ~StatusItemTest() override
    {
        // The delegate goes first, while the tray, clock and defaults it points to still exist.
        // Events already posted then get their turn before those members are destroyed.
        delegate.reset();
        QCoreApplication::processEvents();
    }

    // Virtual time in seconds, the unit of the animation start times it is compared with: 100 ms
    // on the clock reads as 0.1.
    double now() const { return double(clock.elapsedMs()) / 1000.0; }

    FakeStatusItem tray;
    FakeActivation activation;
    VirtualClock clock;
    UserDefaults defaults;
    std::unique_ptr<AppDelegate> delegate;
    const StatusItemImages images;
};

TEST_F(StatusItemTest, SymbolOverrideAndUpdateStateChooseTheIndicator)
{
    const QImage plain = images.readyMascotIndicatorImage(std::nullopt);
    const QImage update = images.readyMascotIndicatorImage(MascotBadgeKind::update);
    const QImage warning = images.readyMascotIndicatorImage(MascotBadgeKind::warning);
    const QImage reading = images.indicatorImage(QStringLiteral("doc.text.magnifyingglass"));
    struct Case {
        const char *why;
        const char *override; // nullptr: not stored
        bool updatePending;
        const char *symbol;
        QImage image; // null: the title "H"
    };
    // The override is read leniently: "  WARNING " counts in spite of its spaces and capitals,
    // while "sparkly" is ignored and the symbol decides. Without an override, a pending update
    // badges the checkmark but yields to the warning triangle.
    const Case cases[] = {
        { "ready", nullptr, false, "checkmark.circle", plain },
        { "ready with an update", nullptr, true, "checkmark.circle", update },
        { "warning beats the update", nullptr, true, "exclamationmark.triangle", warning },
        { "a plain symbol", "none", true, "doc.text.magnifyingglass", reading },
        { "the warning override wins", "  WARNING ", false, "checkmark.circle", warning },
        { "the update override on a plain symbol", "update", false, "doc.text.magnifyingglass", update },
        { "an unknown word is no override", "sparkly", false, "exclamationmark.triangle", warning },
        { "an unknown symbol", nullptr, false, "no.such.symbol", QImage() },
    };
    for (const Case &c : cases) {
        // The cases share one defaults file, so a case without an override has to remove what an
        // earlier one stored.
        if (c.override)
            defaults.setString(QStringLiteral("Quillmot.StatusItemPreviewBadge"), QString::fromLatin1(c.override));
        else
            defaults.remove(QStringLiteral("Quillmot.StatusItemPreviewBadge"));
        delegate->shell.appUpdateState
            = c.updatePending ? AppUpdateState::downloaded(QStringLiteral("2.1")) : AppUpdateState();
        // A 1x1 marker image and an empty title make both outcomes visible: a drawn icon replaces
        // the marker, while an unknown symbol leaves it and sets the title. Without this reset the
        // previous case's icon could pass for this one's.
        tray.image = QImage(1, 1, QImage::Format_ARGB32);
        tray.title.clear();
        delegate->applyIndicatorSymbol(QString::fromLatin1(c.symbol));
        if (c.image.isNull()) {
            EXPECT_EQ(tray.title, QStringLiteral("H")) << c.why;
            EXPECT_EQ(tray.image.size(), QSize(1, 1)) << c.why << ": the image stays";
        } else {
            EXPECT_EQ(tray.image, c.image) << c.why;
            EXPECT_TRUE(tray.title.isEmpty()) << c.why;
        }
    }
}

TEST_F(StatusItemTest, AnimationsHandOffAndKeepTheirPhase)
{
    // The same kind again keeps its clock and its timer.
    delegate->startStatusAnimation(StatusAnimationKind::aiProcessing);
    // Kept for comparison: a tick puts a new timer in place of the old one, so a changed value
    // proves that a frame ran.
    const auto firstTimer = delegate->status.animationTimer;
    // At twelve frames a second a frame is due about every 83 ms, so 100 ms covers one tick and
    // not yet a second.
    clock.advance(100ms);
    const auto tickTimer = delegate->status.animationTimer;
    delegate->startStatusAnimation(StatusAnimationKind::aiProcessing);
    // The first start came at virtual time 0, so 0.0 here means that the repeated call at 100 ms
    // did not restart the phase.
    EXPECT_EQ(delegate->status.animationStartTime, 0.0);
    EXPECT_EQ(delegate->status.animationTimer, tickTimer);
    EXPECT_NE(tickTimer, firstTimer); // it did tick
    EXPECT_EQ(clock.pendingTimers(), 1);

    // Another kind restarts the clock and draws its first frame at once.
    const int before = tray.imageChanges;
    delegate->startStatusAnimation(StatusAnimationKind::voiceRecording);
    EXPECT_EQ(delegate->status.animationStartTime, now());
    EXPECT_EQ(tray.imageChanges, before + 1);
    // Phase 0 with sixteen levels of 0.18 is the waveform as it looks before the test has fed it
    // any level.
    EXPECT_EQ(tray.image, images.recordingWaveformIndicatorImage(0, QList<double>(16, 0.18)));
    EXPECT_EQ(clock.pendingTimers(), 0); // the recording's waveform moves on the meter's ticks

    // A countdown still running gives way at once.
    delegate->startStatusAnimation(StatusAnimationKind::holdDelayCountdown);
    // At 0.6 the pie is not full, so the recording that starts next replaces it with its own first
    // frame.
    delegate->status.holdDelayProgress = 0.6;
    delegate->renderStatusAnimationFrame();
    EXPECT_EQ(tray.image, images.holdDelayIndicatorImage(0.6));
    delegate->startStatusAnimation(StatusAnimationKind::voiceRecording);
    EXPECT_EQ(tray.image, images.recordingWaveformIndicatorImage(0, QList<double>(16, 0.18)));

    // A finished countdown leaves its full pie until the first waveform tick.
    delegate->startStatusAnimation(StatusAnimationKind::holdDelayCountdown);
    clock.advance(200ms);
    // Progress 1.0 is what makes this hand-off different: the kind, the start time and the
    // progress change at once, but the tray keeps the picture of the full pie.
    delegate->status.holdDelayProgress = 1.0;
    delegate->renderStatusAnimationFrame();
    const double handOffAt = now();
    delegate->startStatusAnimation(StatusAnimationKind::voiceRecording);
    EXPECT_EQ(tray.image, images.holdDelayIndicatorImage(1));
    EXPECT_EQ(delegate->status.animationKind, StatusAnimationKind::voiceRecording);
    EXPECT_EQ(delegate->status.animationStartTime, handOffAt);
    EXPECT_FALSE(delegate->status.holdDelayProgress);
    // A recording has no timer of its own, so time alone must not replace the pie.
    clock.advance(90ms);
    EXPECT_EQ(tray.image, images.holdDelayIndicatorImage(1));
    // One call in two draws, so a pair yields one frame. Both run at the same virtual time, 90 ms
    // after the hand-off, hence the phase of 0.09.
    delegate->advanceRecordingIndicator();
    delegate->advanceRecordingIndicator();
    EXPECT_EQ(tray.image, images.recordingWaveformIndicatorImage(0.09, QList<double>(16, 0.18)));

    // Stopped: nothing stays scheduled and the image stays as it was.
    const QImage last = tray.image;
    delegate->stopStatusAnimation();
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(delegate->status.animationKind);
    // A timer that had survived the stop would fire within this second and change the picture.
    clock.advance(1s);
    EXPECT_EQ(tray.image, last);
}

TEST_F(StatusItemTest, FrameRatesOfTheAnimations)
{
    // Twelve frames a second are enough for a 22-pixel figure; the short countdown fills smoothly.
    // The recording's waveform moves on the meter's ticks (22 a second): every second one.
    const std::pair<StatusAnimationKind, int> rates[] = { { StatusAnimationKind::aiProcessing, 12 },
        { StatusAnimationKind::voiceRecording, 11 }, { StatusAnimationKind::holdDelayCountdown, 25 } };
    for (const auto &[kind, perSecond] : rates) {
        delegate->stopStatusAnimation();
        delegate->startStatusAnimation(kind);
        // Read after the start, so the frame drawn at once is not counted.
        const int before = tray.imageChanges;
        for (int tick = 0; tick < 1000 / VoiceRecordingRules::pollIntervalMs; ++tick) {
            clock.advance(std::chrono::milliseconds(VoiceRecordingRules::pollIntervalMs));
            // Called for each kind: the timer-driven animations must ignore it, or their counts
            // would rise above 12 and 25.
            delegate->advanceRecordingIndicator();
        }
        // The tolerance of one covers a frame that falls just inside or outside the measured
        // second.
        EXPECT_NEAR(tray.imageChanges - before, perSecond, 1) << int(kind);
    }
}

TEST_F(StatusItemTest, BurstOfTwelveIsRemovedAfterPointSevenSeconds)
{
    delegate->playCompletionEffect();
    ASSERT_EQ(tray.completionParticles.size(), 12);
    // The twelve particles cycle through five colours, so particles 0, 5 and 10 share the first
    // one and particle 11 has the second.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(tray.completionParticles[i].color, CompletionBurst::colors()[i % 5]) << i;

    // A second success 0.3 s later replaces the first burst and gets its own 0.7 s.
    clock.advance(300ms);
    // The replacement starts at 300 ms and is due to go at 1000 ms. The checks fall at 700, 999
    // and 1000 ms, so a clean-up left over from the first burst would show at 700.
    delegate->playCompletionEffect();
    EXPECT_EQ(tray.completionParticles.size(), 12);
    clock.advance(400ms); // the first burst's clean-up time
    EXPECT_EQ(tray.completionParticles.size(), 12);
    clock.advance(299ms);
    EXPECT_EQ(tray.completionParticles.size(), 12);
    clock.advance(1ms);
    EXPECT_TRUE(tray.completionParticles.isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0);

    // Removed at once when asked (a warning during the burst), and nothing without a tray.
    delegate->playCompletionEffect();
    delegate->cleanupCompletionEffect();
    EXPECT_TRUE(tray.completionParticles.isEmpty());
    tray.available = false;
    delegate->playCompletionEffect();
    EXPECT_TRUE(tray.completionParticles.isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(StatusItemTest, NewPanelColoursRedrawTheIcon)
{
    delegate->applyIdleStatus();
    const IndicatorInk dark = IndicatorInk::forPanel(false);
    // The signal carries no colours, so the new ink has to be in the tray before it is emitted.
    tray.ink = dark;
    Q_EMIT tray.indicatorInkChanged();
    EXPECT_EQ(tray.image, StatusItemImages(2.0, dark).readyMascotIndicatorImage(std::nullopt));

    delegate->startStatusAnimation(StatusAnimationKind::holdDelayCountdown);
    // While an animation runs, the redraw has to repeat its current frame, here the half-filled
    // pie, and not fall back to the idle icon.
    delegate->status.holdDelayProgress = 0.5;
    tray.ink = IndicatorInk::forPanel(true);
    Q_EMIT tray.indicatorInkChanged();
    EXPECT_EQ(tray.image, StatusItemImages(2.0, IndicatorInk::forPanel(true)).holdDelayIndicatorImage(0.5));
}

} // namespace
