// Held and double-pressed keys driving their helpers: the hold delay, the release, the double
// press, onboarding, deferred reconfiguration and the wait for keyboard access.
#include "app/ControllerFixture.h"

#include "panels/StatusPanelController.h"
#include "system/GlobalKeyMonitor.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

constexpr quint16 rightShift = 60;

class HoldShortcutsTest : public ControllerFixture {
protected:
    HoldShortcutsTest()
    {
        make();
        DebugLogger::configure(configFolder());
        microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
        delegate->shell.helpers = { dictate };
        delegate->configureHoldShortcutMonitor();
    }

    // A modifier key on its own, as the key monitor reports it.
    void key(quint16 code, bool down)
    {
        const ModifierFlag flag = code == rightShift ? ModifierFlag::shift : ModifierFlag::control;
        keys.sendGlobal({ KeyEvent::Type::flagsChanged, code, down ? ModifierFlags(flag) : ModifierFlags() });
        processEvents();
    }
    void tap(quint16 code)
    {
        key(code, true);
        clock.advance(60ms);
        key(code, false);
    }

    int runs(const QString &trigger) const
    {
        return logCount(QStringLiteral("helper run: helper=Dictate trigger=") + trigger + QLatin1Char('\n'));
    }
    int stops() const { return logCount(QStringLiteral("Voice stop requested: helper=Dictate\n")); }

    // What the run would have started: a recording of the held helper.
    void startRecording(VoiceRecordingStopMode mode)
    {
        voiceRun().recording = makeRecording();
        voiceRun().helper = dictate;
        voiceRun().stopMode = mode;
        voiceRun().recordingStartedAt = clock.now();
    }

    bool countingDown() const { return delegate->status.animationKind == StatusAnimationKind::holdDelayCountdown; }

    Helper dictate = holdHelper(QStringLiteral("Dictate"), QStringLiteral("right_control"));
};

} // namespace

TEST_F(HoldShortcutsTest, TheRunStartsWhenTheDelayHasPassedAndTheReleaseEndsIt)
{
    key(rightControl, true);
    EXPECT_TRUE(countingDown());
    clock.advance(300ms);
    key(rightControl, false);
    processEvents();
    EXPECT_EQ(runs(QStringLiteral("hold")), 0);
    EXPECT_FALSE(countingDown());

    // The next press counts down afresh (later than a double press would be).
    clock.advance(1s);
    key(rightControl, true);
    clock.advance(460ms);
    processEvents();
    EXPECT_EQ(runs(QStringLiteral("hold")), 0);
    EXPECT_LT(*delegate->status.holdDelayProgress, 1.0);
    clock.advance(80ms);
    processEvents();
    EXPECT_EQ(runs(QStringLiteral("hold")), 1);
    startRecording(VoiceRecordingStopMode::release);

    clock.advance(2s);
    key(rightControl, false);
    EXPECT_EQ(stops(), 1);
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);

    // Without a delay the run starts on key down, and a quick release ends it.
    voiceRun().recording.reset();
    delegate->shell.config.voice.holdActivationDelaySeconds = 0;
    key(rightControl, true);
    EXPECT_EQ(runs(QStringLiteral("hold")), 2);
    startRecording(VoiceRecordingStopMode::release);
    clock.advance(100ms);
    key(rightControl, false);
    EXPECT_EQ(stops(), 2);
}

TEST_F(HoldShortcutsTest, AHoldPressedAsAFinishedStatusHidesItselfStillRuns)
{
    // The status hides by itself while the key is down, before the delay has passed: the hiding
    // takes the ring off the icon for a moment, never the countdown.
    struct Case {
        const char *name;
        double delaySeconds;
        std::chrono::milliseconds beforeHiding; // how long before the status hides the key goes down
        void (*show)(AppDelegate &);
    };
    const Case cases[] = {
        { "a dictation's success", 0.5, 100ms,
            [](AppDelegate &app) {
                app.setSuccessStatus(
                    QStringLiteral("Dictate completed"), QStringLiteral("Done"), QStringLiteral("Dictate"), false);
            } },
        { "the greeting at launch", 0.5, 100ms, [](AppDelegate &app) { app.showLaunchWelcomeStatus(); } },
        { "a text run's result, a longer delay", 1.0, 500ms,
            [](AppDelegate &app) {
                app.setSuccessStatus(
                    QStringLiteral("Fix completed"), QStringLiteral("Pasted"), QStringLiteral("Fix"), false);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delegate->shell.config.voice.holdActivationDelaySeconds = c.delaySeconds;
        const auto delay = std::chrono::milliseconds(qRound64(c.delaySeconds * 1000));
        // A finished status hides a short moment after its countdown of whole seconds reaches 0.
        const auto hidesAfter
            = std::chrono::milliseconds(qRound64(delegate->shell.config.statusAutoDismissSeconds * 1000)) + 260ms;
        // The log goes on from case to case.
        const int runsBefore = runs(QStringLiteral("hold"));
        const int hidingsBefore = logCount(QStringLiteral("source=auto-dismiss"));
        c.show(*delegate);
        ASSERT_NE(delegate->panels.statusPanelController->state().phase, StatusPanelPhase::idle);
        clock.advance(hidesAfter - c.beforeHiding);
        key(rightControl, true);
        clock.advance(c.beforeHiding + 40ms);
        EXPECT_EQ(delegate->panels.statusPanelController->state().phase, StatusPanelPhase::idle);
        EXPECT_EQ(logCount(QStringLiteral("source=auto-dismiss")), hidingsBefore + 1);
        EXPECT_EQ(runs(QStringLiteral("hold")), runsBefore);
        EXPECT_TRUE(countingDown()); // the ring is back on the icon

        clock.advance(delay - c.beforeHiding);
        processEvents();
        EXPECT_EQ(runs(QStringLiteral("hold")), runsBefore + 1);
        EXPECT_EQ(delegate->triggers.activeHoldHelperID, dictate.id);
        EXPECT_TRUE(delegate->triggers.shouldStopHeldVoiceRecordingOnRelease);
        key(rightControl, false);
        // Let the run end before the next case shows its status.
        delegate->applicationWillTerminate();
        delegate.reset();
        make();
        delegate->shell.helpers = { dictate };
        delegate->configureHoldShortcutMonitor();
    }
}

TEST_F(HoldShortcutsTest, AnotherRunsStartEndsTheCountdownAndTheReleaseLeavesThatRunAlone)
{
    // A text helper's shortcut starts a run while the hold counts down, as its status shows it.
    const auto startOtherRun = [this] {
        delegate->workflows().processingTask().start([this](CancellationToken token) -> QCoro::Task<void> {
            co_await sleepFor(std::chrono::hours(1), token, clock);
        });
        delegate->setActiveStatus(
            StatusPanelPhase::applying, QStringLiteral("Fixing"), QString(), QStringLiteral("Fix"));
    };

    // The hold does not start once that run has ended within the delay.
    key(rightControl, true);
    clock.advance(200ms);
    startOtherRun();
    clock.advance(80ms);
    delegate->workflows().processingTask().cancel();
    processEvents();
    clock.advance(1s);
    processEvents();
    EXPECT_EQ(runs(QStringLiteral("hold")), 0);
    key(rightControl, false);
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);

    // Released while that run goes on: its animation stays on the icon.
    clock.advance(1s);
    key(rightControl, true);
    clock.advance(200ms);
    startOtherRun();
    key(rightControl, false);
    EXPECT_EQ(delegate->status.animationKind, StatusAnimationKind::aiProcessing);
    EXPECT_TRUE(delegate->workflows().processingTask().isActive());
    delegate->workflows().processingTask().cancel();
    processEvents();
    EXPECT_EQ(runs(QStringLiteral("hold")), 0);
}

TEST_F(HoldShortcutsTest, ReleasingAfterAHeldTextRunEndsOnlyAFinishedStatus)
{
    Helper held = holdHelper(QStringLiteral("Fix"), QStringLiteral("right_control"));
    held.source = Helper::Source::selectedText;
    delegate->shell.helpers = { held };
    delegate->configureHoldShortcutMonitor();
    delegate->shell.config.voice.holdActivationDelaySeconds = 0;
    key(rightControl, true);
    clock.advance(1s);
    delegate->workflows().processingTask().start([this](CancellationToken token) -> QCoro::Task<void> {
        co_await sleepFor(std::chrono::hours(1), token, clock);
    });
    key(rightControl, false);
    EXPECT_TRUE(delegate->workflows().processingTask().isActive()); // a text run goes on by itself

    delegate->workflows().processingTask().cancel();
    processEvents();
    clock.advance(1s);
    key(rightControl, true);
    delegate->setSuccessStatus(QStringLiteral("Pasted result"), QStringLiteral("done"), std::nullopt, false);
    key(rightControl, false);
    EXPECT_EQ(delegate->panels.statusPanelController->state().phase, StatusPanelPhase::idle);
}

TEST_F(HoldShortcutsTest, ADoublePressRunsTheHelperOnceAsAPressAndATapLeavesItsRecordingAlone)
{
    microphones->inputs.clear(); // the first start finds nothing to record from
    tap(rightControl);
    clock.advance(100ms);
    key(rightControl, true);
    EXPECT_EQ(logCount(QStringLiteral("hold double-press start: helper=Dictate\n")), 1);
    EXPECT_EQ(runs(QStringLiteral("press")), 1);
    // Nothing recorded here, so the start is reported as refused.
    EXPECT_EQ(logCount(QStringLiteral("hold double-press start rejected helper=Dictate\n")), 1);
    clock.advance(2s);
    key(rightControl, false);
    processEvents();
    EXPECT_EQ(runs(QStringLiteral("press")) + runs(QStringLiteral("hold")), 1);
    EXPECT_EQ(stops(), 0);

    // A toggle recording of this helper: a single tap neither starts nor stops anything …
    startRecording(VoiceRecordingStopMode::toggle);
    clock.advance(1s);
    tap(rightControl);
    clock.advance(1s);
    EXPECT_EQ(logCount(QStringLiteral("hold release ignored for toggle recording helper=Dictate\n")), 1);
    EXPECT_EQ(stops(), 0);
    // … and the next double press stops it.
    tap(rightControl);
    clock.advance(100ms);
    key(rightControl, true);
    EXPECT_EQ(logCount(QStringLiteral("hold double-press stop: helper=Dictate\n")), 1);
    EXPECT_EQ(stops(), 1);
}

TEST_F(HoldShortcutsTest, AResumedRecordingGoesOnAfterTheReleaseAndTheNextPressEndsIt)
{
    // As a Resume leaves it: a toggle recording of the hold helper, its key up.
    startRecording(VoiceRecordingStopMode::toggle);
    voiceRun().resumedFirstSegment = PendingVoiceResumeContext {};
    clock.advance(1s);
    key(rightControl, true);
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(logCount(QStringLiteral("hold press stops toggle recording helper=Dictate\n")), 1);
    clock.advance(200ms);
    key(rightControl, false);
    EXPECT_EQ(runs(QStringLiteral("hold")), 0); // the press that stopped it starts nothing
}

TEST_F(HoldShortcutsTest, NothingActsWhileTheWizardShowsItsTestDrive)
{
    // The test drive listens to the key itself: none of it may start a helper run.
    delegate->windows.onboarding = delegate->makeOnboardingWindowController(OnboardingStep::testDrive);
    delegate->windows.onboarding->showWindow();
    key(rightControl, true);
    clock.advance(1s);
    processEvents();
    key(rightControl, false);
    tap(rightControl);
    clock.advance(100ms);
    tap(rightControl);
    EXPECT_EQ(runs(QStringLiteral("hold")) + runs(QStringLiteral("press")), 0);
    EXPECT_FALSE(log().contains(QStringLiteral("hold double-press")));
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
}

TEST_F(HoldShortcutsTest, HoldDictatesWhileTheWizardIsClosedOrOnAnotherStep)
{
    struct Case {
        const char *name;
        OnboardingStep step;
        bool closed;
    };
    const Case cases[] = {
        { "closed early", OnboardingStep::apiKey, true },
        { "closed on the test drive", OnboardingStep::testDrive, true },
        { "showing the key step", OnboardingStep::apiKey, false },
        { "showing the microphone step", OnboardingStep::microphone, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delegate->windows.onboarding = delegate->makeOnboardingWindowController(c.step);
        delegate->windows.onboarding->showWindow();
        if (c.closed) {
            delegate->windows.onboarding->appWindow()->close();
            processEvents();
            ASSERT_FALSE(delegate->windows.onboarding);
        }
        const int before = runs(QStringLiteral("hold"));
        key(rightControl, true);
        clock.advance(1s);
        processEvents();
        EXPECT_EQ(runs(QStringLiteral("hold")), before + 1);
        EXPECT_EQ(delegate->triggers.activeHoldHelperID, dictate.id);
        key(rightControl, false);
        EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
        // Let the run end before the next case presses again.
        delegate->applicationWillTerminate();
        delegate.reset();
        make();
        delegate->shell.helpers = { dictate };
        delegate->configureHoldShortcutMonitor();
    }
}

TEST_F(HoldShortcutsTest, ReconfigurationWaitsUntilTheHeldKeyIsReleasedAndThePanelsRefresh)
{
    key(rightControl, true);
    Helper moved = dictate;
    moved.holdKey = QStringLiteral("right_shift");
    delegate->shell.helpers = { moved };
    delegate->configureHoldShortcutMonitor();
    EXPECT_TRUE(
        log().contains(QStringLiteral("hold monitor reconfigure deferred because a hold workflow is active\n")));
    EXPECT_TRUE(delegate->triggers.needsHoldShortcutMonitorReconfigure);

    // The old binding still sees its release.
    key(rightControl, false);
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
    EXPECT_TRUE(delegate->triggers.needsHoldShortcutMonitorReconfigure);

    delegate->refreshPanels(false);
    EXPECT_TRUE(log().contains(QStringLiteral("hold monitor applying deferred reconfigure\n")));
    key(rightShift, true);
    EXPECT_TRUE(log().contains(QStringLiteral("hold monitor press binding=right_shift helper=Dictate")));
    key(rightShift, false);
    key(rightControl, true);
    EXPECT_EQ(logCount(QStringLiteral("hold monitor press binding=right_control")), 1);

    // The held helper deleted meanwhile: its release still ends the hold, or no hold key would
    // ever act again.
    clock.advance(1s);
    key(rightShift, true);
    delegate->shell.helpers.clear();
    delegate->configureHoldShortcutMonitor();
    key(rightShift, false);
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
    delegate->refreshPanels(false);
    EXPECT_FALSE(delegate->triggers.needsHoldShortcutMonitorReconfigure);
    EXPECT_EQ(keys.globalMonitorCount(), 0);
}

TEST_F(HoldShortcutsTest, WithoutKeyboardAccessTheWarningShowsOnceAndAPollStartsTheMonitorLater)
{
    trusted = false;
    delegate->configureHoldShortcutMonitor();
    const StatusPanelState &shown = delegate->panels.statusPanelController->state();
    EXPECT_EQ(shown.phase, StatusPanelPhase::error);
    EXPECT_EQ(shown.title, QStringLiteral("Hold hotkey needs Accessibility"));
    EXPECT_EQ(shown.detail, QStringLiteral("Quillmot needs an X11 session (XTest and XInput2) for hold shortcuts"));
    EXPECT_EQ(shown.terminalAction, StatusPanelTerminalAction::openAccessibilitySettings());
    EXPECT_TRUE(delegate->history.entries().isEmpty());
    EXPECT_EQ(keys.globalMonitorCount(), 0);

    clock.advance(700ms);
    delegate->configureHoldShortcutMonitor(); // the application became active again
    clock.advance(700ms);
    EXPECT_EQ(logCount(QStringLiteral("error status: Hold hotkey needs Accessibility")), 1);
    EXPECT_TRUE(delegate->triggers.holdAccessibilityPollingTask.isActive());

    trusted = true;
    clock.advance(700ms);
    processEvents();
    EXPECT_FALSE(delegate->triggers.holdAccessibilityPollingTask.isActive());
    EXPECT_EQ(keys.globalMonitorCount(), 1);
    EXPECT_EQ(delegate->panels.statusPanelController->state().phase, StatusPanelPhase::idle);

    // No hold helper left: no warning and no poll, trusted or not.
    trusted = false;
    delegate->shell.helpers.clear();
    delegate->configureHoldShortcutMonitor();
    EXPECT_FALSE(delegate->triggers.holdAccessibilityPollingTask.isActive());
    EXPECT_EQ(keys.globalMonitorCount(), 0);
    EXPECT_EQ(logCount(QStringLiteral("error status: Hold hotkey needs Accessibility")), 1);
}

TEST_F(HoldShortcutsTest, AKeyTheMonitorCannotWatchFailsWithItsMessageAndSharedKeysKeepTheFirstHelper)
{
    delegate->shell.helpers = { holdHelper(QStringLiteral("Space"), QStringLiteral("space")) };
    delegate->configureHoldShortcutMonitor();
    EXPECT_EQ(delegate->panels.statusPanelController->state().title, QStringLiteral("Hold shortcut failed"));
    EXPECT_EQ(delegate->panels.statusPanelController->state().detail, QStringLiteral("Unsupported hotkey key: space"));
    ASSERT_EQ(delegate->history.entries().size(), 1);
    EXPECT_EQ(keys.globalMonitorCount(), 0);

    // The older single key field gives a second helper the same key.
    Helper legacy = holdHelper(QStringLiteral("Legacy"), QString());
    legacy.key = QStringLiteral("right_control");
    delegate->shell.helpers = { dictate, legacy };
    delegate->configureHoldShortcutMonitor();
    EXPECT_TRUE(log().contains(QStringLiteral("hold monitor configured bindingsCount=1 bindings=Dictate{id=")));
    EXPECT_TRUE(log().contains(QStringLiteral(
        "hold monitor binding skipped: helper=Legacy binding=right_control already belongs to helper=Dictate\n")));
}
