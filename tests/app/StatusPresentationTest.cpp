// The status operations of the controller on virtual time: the countdown and what stops it, the
// success, error, delivery, cancelled and recording-warning statuses, and the in-progress ones.
#include "app/ControllerFixture.h"
#include "app/StatusItemImages.h"
#include "panels/StatusPanelController.h"
#include "system/AutoPasteService.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// A window that reports itself visible whatever is done to it: the calls that would show it or
// change its level do nothing.
class VisibleWindow final : public PresentableWindow {
public:
    bool isVisible() const override { return true; }
    WindowLevel level() const override { return WindowLevel::normal; }
    void setLevel(WindowLevel) override { }
    void orderFrontRegardless() override { }
    void makeKeyAndOrderFront() override { }
};

class OpenOnboarding final : public OnboardingWindowController {
public:
    VisibleWindow fake;
    // The method is const but has to return a pointer to a mutable window, hence the cast. The
    // window is a member, so the pointer stays valid as long as this controller.
    PresentableWindow *window() const override { return const_cast<VisibleWindow *>(&fake); }
};

// Runs the controller against a virtual clock and a fake window and records each state the panel
// receives. Tests that need the ticks of a countdown read that record; the others look at the
// current state after moving the clock.
class StatusPresentationTest : public ControllerFixture {
protected:
    StatusPresentationTest()
    {
        DebugLogger::configure(configFolder()); // this test's own log, read by logCount
        make();
        // The panels have to exist before the connection below, because panel() dereferences the
        // controller.
        delegate->ensurePanels();
        // Every state the panel is given, with the virtual time it came.
        QObject::connect(&panel().model(), &StatusPanelModel::stateChanged, &panel().model(), [this] {
            // Storing a copy with its time keeps the states in between, which state() could no
            // longer show after a long advance.
            shown << Shown { clock.elapsedMs(), panel().state() };
        });
    }

    // Valid once ensurePanels() has run, which the constructor sees to.
    StatusPanelController &panel() { return *delegate->panels.statusPanelController; }
    const StatusPanelState &state() { return panel().state(); }
    bool visible() { return statusWindow->visible; }

    // Advances the clock to `ms` since the test began.
    void at(qint64 ms) { clock.advance(std::chrono::milliseconds(ms - clock.elapsedMs())); }

    // A success status that leaves its countdown length unset, so the configured one applies. The
    // callback is the tests' way to tell an automatic dismissal from any other.
    AppDelegate::TerminalStatus success(std::function<void()> onAutoDismiss = {})
    {
        AppDelegate::TerminalStatus terminal;
        terminal.title = QStringLiteral("Done");
        terminal.detail = QStringLiteral("Copied");
        terminal.onAutoDismiss = std::move(onAutoDismiss);
        return terminal;
    }

    Helper helperNamed(const QString &name)
    {
        Helper helper;
        helper.name = name;
        return helper;
    }

    // Counts over the whole test, so a check on one status has to compare the values before and
    // after it.
    int beeps() { return int(sounds->filter(QStringLiteral("load beep.wav")).size()); }
    // Matches by text, so a common beginning such as "completion-" counts the whole family of
    // sounds.
    int completionSounds(const QString &file) { return int(sounds->filter(QStringLiteral("load ") + file).size()); }

    struct Shown {
        qint64 atMs;
        StatusPanelState state;
    };
    QList<Shown> shown;
};

} // namespace

TEST_F(StatusPresentationTest, TheCountdownShowsThreeTwoOneZeroThenDismissesAtAbout3260Ms)
{
    int autoDismissals = 0;
    // Set by hand so that the test can see the automatic dismissal clear it.
    delegate->status.pendingResultPanelSource = OutputSource::ask;
    delegate->startTerminalStatus(success([&] { ++autoDismissals; }));
    EXPECT_EQ(state().countdownSeconds, 3);
    EXPECT_EQ(state().countdownTotalSeconds, 3);
    EXPECT_EQ(state().countdownProgress, 0.0);

    // The number shown is the time left rounded up to whole seconds: at 999 ms 2.001 s remain and
    // it still says 3, at 1000 ms it turns to 2. Each pair looks at the last millisecond before a
    // change and at the change.
    const std::pair<qint64, qint64> expected[]
        = { { 999, 3 }, { 1000, 2 }, { 1999, 2 }, { 2000, 1 }, { 2999, 1 }, { 3000, 0 } };
    for (const auto &[ms, seconds] : expected) {
        at(ms);
        EXPECT_EQ(state().countdownSeconds, seconds) << "at " << ms << " ms";
    }
    EXPECT_EQ(state().countdownProgress, 1.0);
    // Zero stays on show for another 260 ms after the three seconds. The checks sit 1 ms on either
    // side of 3260.
    at(3259);
    EXPECT_TRUE(visible());
    EXPECT_EQ(autoDismissals, 0);
    at(3261);
    EXPECT_FALSE(visible());
    EXPECT_EQ(state().phase, StatusPanelPhase::idle);
    EXPECT_EQ(autoDismissals, 1);
    EXPECT_FALSE(delegate->status.pendingResultPanelSource);
    EXPECT_EQ(logCount(QStringLiteral("status dismiss begin id=1 source=auto-dismiss phase=success title=Done")), 1);
    // A long wait afterwards shows that the callback does not run a second time.
    at(10000);
    EXPECT_EQ(autoDismissals, 1);
}

// Each tick costs the main thread some time (the panel draws, other work waits its turn): the
// countdown still ends on time, and a tick slower than the interval skips ticks instead of
// stretching the countdown.
TEST_F(StatusPresentationTest, ASlowTickDoesNotStretchTheCountdown)
{
    // Ticks are 40 ms apart: 6 and 30 ms of work fit into the interval, 55 ms do not.
    for (const int workMs : { 6, 30, 55 }) {
        SCOPED_TRACE(workMs);
        // Qt calls directly connected slots in the order of connection. The fixture's recorder was
        // connected first, so it notes each state's time before this listener uses up the clock.
        const QMetaObject::Connection slow = QObject::connect(&panel().model(), &StatusPanelModel::stateChanged,
            &panel().model(), [&] { clock.spend(std::chrono::milliseconds(workMs)); });
        delegate->startTerminalStatus(success());
        const qint64 start = clock.elapsedMs(); // the countdown starts once the status shows
        // Drops the states from starting the status, so that an index into the list equals the
        // number of ticks before it.
        shown.clear();
        at(start + 5000);
        // Must happen in each round, or the listeners would add up and the next round would be
        // slower than its workMs.
        QObject::disconnect(slow);

        // Ends at the first idle state, so it holds the number of ticks shown before the
        // dismissal: 3 seconds of 25 ticks give 75.
        qsizetype dismissal = 0;
        while (dismissal < shown.size() && shown.at(dismissal).state.phase != StatusPanelPhase::idle)
            ++dismissal;
        ASSERT_LT(dismissal, shown.size()) << "never dismissed";
        // Guards the access to the state just before the dismissal.
        ASSERT_GT(dismissal, 0);
        // One tick interval of 40 ms is allowed either way around the 3000 + 260 ms.
        EXPECT_NEAR(double(shown.at(dismissal).atMs - start), 3260.0, 40.0);
        const StatusPanelState &last = shown.at(dismissal - 1).state;
        // Even when ticks are skipped, the last one shown must be the finished countdown and not
        // some value on the way.
        EXPECT_EQ(last.countdownSeconds, 0);
        EXPECT_EQ(last.countdownProgress, 1.0);
        // Every one of the 75 ticks while each fits in its interval; fewer, not later, once not.
        if (workMs < 40)
            EXPECT_EQ(dismissal, 75);
        else
            EXPECT_LT(dismissal, 75);
    }
}

TEST_F(StatusPresentationTest, CountdownLengthIsRoundedAndAtLeastOneSecondOfTwentyFiveTicks)
{
    // A given length is raised to at least 1, so 0 and -4 both mean one second. A configured
    // length is rounded first: 2.4 gives 2, 2.5 gives 3 and 0.5 gives 1.
    const struct {
        std::optional<int> requested;
        double configured;
        qint64 seconds;
    } cases[] = {
        { 0, 3, 1 },
        { -4, 3, 1 },
        { 1, 3, 1 },
        { 7, 3, 7 }, // given seconds win
        { std::nullopt, 0.5, 1 },
        { std::nullopt, 2.5, 3 },
        { std::nullopt, 2.4, 2 },
        { std::nullopt, 30, 30 },
    };
    for (const auto &c : cases) {
        delegate->shell.config.statusAutoDismissSeconds = c.configured;
        // The -99 appears in the failure message alone and marks a case that gave no seconds.
        EXPECT_EQ(delegate->statusCountdownSeconds(c.requested), c.seconds)
            << c.configured << " / " << c.requested.value_or(-99);
    }

    // One second: 25 ticks of 40 ms, the last one at 1 s, the dismissal 0.26 s later.
    AppDelegate::TerminalStatus terminal = success();
    terminal.autoDismissSeconds = 0;
    delegate->startTerminalStatus(terminal);
    // The state shown at the start would otherwise be counted as a 26th tick.
    shown.clear();
    // The last moment before the dismissal at 1000 + 260 ms, so the list holds the ticks and
    // nothing else.
    at(1259);
    ASSERT_EQ(shown.size(), 25);
    EXPECT_EQ(shown.first().atMs, 40);
    EXPECT_EQ(shown.last().atMs, 1000);
    EXPECT_EQ(shown.last().state.countdownSeconds, 0);
    EXPECT_TRUE(visible());
    at(1261);
    EXPECT_FALSE(visible());
}

TEST_F(StatusPresentationTest, ANewerStatusOrTheUserStopsTheCountdown)
{
    int firstDismissals = 0;
    // A second final status replaces the first: only the second dismisses itself.
    delegate->startTerminalStatus(success([&] { ++firstDismissals; }));
    at(1000);
    delegate->setSuccessStatus(QStringLiteral("Second"), QString(), std::nullopt, false);
    // The first countdown would have closed the panel at 3260 ms. The second began at 1000 ms and
    // is due at 4260, so it has gone by 4300.
    at(3500);
    EXPECT_TRUE(visible());
    EXPECT_EQ(state().title, QStringLiteral("Second"));
    at(4300);
    EXPECT_FALSE(visible());
    EXPECT_EQ(firstDismissals, 0);

    // An in-progress status ends the countdown and is not dismissed.
    delegate->startTerminalStatus(success([&] { ++firstDismissals; }));
    at(5000);
    delegate->setActiveStatus(StatusPanelPhase::applying, QStringLiteral("Applying"), QString(), std::nullopt);
    // This countdown began at 4300 ms and would have ended at 7560 ms, so a panel still visible at
    // 9000 shows that it was stopped.
    at(9000);
    EXPECT_TRUE(visible());
    EXPECT_EQ(state().phase, StatusPanelPhase::applying);
    EXPECT_FALSE(state().countdownSeconds);

    // The user acted: the panel keeps the last value shown and nothing dismisses it.
    delegate->startTerminalStatus(success([&] { ++firstDismissals; }));
    // The countdown began at 9000 ms, so 1.5 s remain, shown as 2. That value has to stay, even
    // well past the 12260 ms at which the panel would have closed.
    at(10500);
    const quint64 before = delegate->status.interactionGeneration;
    // The call returns the new generation. Pending countdown work that belongs to the old one no
    // longer acts on the panel.
    EXPECT_EQ(delegate->bumpStatusInteractionGeneration(QStringLiteral("openResult")), before + 1);
    at(15000);
    EXPECT_TRUE(visible());
    EXPECT_EQ(state().countdownSeconds, 2);
    EXPECT_EQ(logCount(QStringLiteral("status interaction generation=%1 reason=openResult").arg(before + 1)), 1);

    // A dismissal from elsewhere never runs the callback.
    delegate->startTerminalStatus(success([&] { ++firstDismissals; }));
    // Dismissed one second into a countdown that was due at 18260 ms. The check at 20000 also
    // shows that no late callback follows.
    at(16000);
    delegate->dismissStatusPanel(QStringLiteral("test"));
    at(20000);
    EXPECT_EQ(firstDismissals, 0);
    EXPECT_FALSE(visible());
}

TEST_F(StatusPresentationTest, ARunOrARecordingKeepsTheStatusAtZero)
{
    // Keeps the run busy: its task sleeps for an hour unless this source is cancelled. The task
    // uses the token and the clock, so the source has to live until the task has ended.
    CancellationSource never;
    delegate->workflows().processingTask().start(
        [&](CancellationToken) -> QCoro::Task<void> { co_await sleepFor(1h, never.token(), clock); });
    int dismissals = 0;
    delegate->startTerminalStatus(success([&] { ++dismissals; }));
    // Past the usual dismissal at 3260 ms: the countdown has run to zero, but the panel stays and
    // the callback has not been called.
    at(5000);
    EXPECT_TRUE(visible());
    EXPECT_EQ(state().countdownSeconds, 0);
    EXPECT_EQ(dismissals, 0);
    // Cancelling and then handling events lets the run end, so that in the second half the
    // recording alone can be what holds the status.
    never.cancel();
    processEvents();

    voiceRun().recording = makeRecording();
    delegate->startTerminalStatus(success([&] { ++dismissals; }));
    // The second countdown began at 5000 ms and would have closed the panel at 8260.
    at(10000);
    EXPECT_TRUE(visible());
    EXPECT_EQ(dismissals, 0);
    voiceRun().recording.reset();
}

TEST_F(StatusPresentationTest, AnErrorIsLoggedBeepsAndStaysUntilDismissed)
{
    // Starts a countdown for the error to replace; if it survived, it would close the error status
    // later on.
    delegate->setSuccessStatus(QStringLiteral("Done"), QString(), std::nullopt, false);
    at(1000);
    // The last argument asks for a history entry. The checks below show how it is filled: the
    // title becomes the input text and the detail the output text.
    delegate->setErrorStatus(QStringLiteral("Request failed"), QStringLiteral("The server said no."),
        StatusPanelTerminalAction::openActivityLog(), true);
    EXPECT_EQ(state().phase, StatusPanelPhase::error);
    EXPECT_EQ(state().title, QStringLiteral("Request failed"));
    EXPECT_EQ(state().terminalAction, StatusPanelTerminalAction::openActivityLog());
    EXPECT_FALSE(state().countdownSeconds);
    // The full layout is 72 high; the compact one, used for a cancelled run, is 50.
    EXPECT_EQ(statusWindow->frame.height(), 72);
    EXPECT_EQ(tray.image, delegate->statusImages().readyMascotIndicatorImage(MascotBadgeKind::warning));
    EXPECT_EQ(beeps(), 1);
    EXPECT_TRUE(delegate->isTerminalWarningStatusVisible());
    at(30000);
    EXPECT_TRUE(visible()) << "an error has no countdown and the success's countdown ended";

    ASSERT_EQ(delegate->history.entries().size(), 1);
    const RunHistoryEntry &entry = delegate->history.entries().first();
    EXPECT_EQ(entry.kind, RunHistoryEntry::EntryKind::error);
    EXPECT_EQ(entry.helperName, QStringLiteral("System Error"));
    EXPECT_EQ(entry.sourceLabel, QStringLiteral("System"));
    EXPECT_EQ(entry.inputText, QStringLiteral("Request failed"));
    EXPECT_EQ(entry.outputText, QStringLiteral("The server said no."));
    EXPECT_FALSE(entry.pipelineState);

    // Not asked, or during onboarding: the status and the beep, no entry.
    delegate->setErrorStatus(QStringLiteral("A"), QString(), StatusPanelTerminalAction::dismiss(), false);
    // Each sign of onboarding is tried by itself: an entry id, then a recording, then an open
    // window. The first two are cleared before the next is set, so one cannot hide a failure of
    // another.
    delegate->testDriveRuns().setEntryID(QUuid::createUuid());
    delegate->setErrorStatus(QStringLiteral("B"), QString(), StatusPanelTerminalAction::dismiss(), true);
    delegate->testDriveRuns().setEntryID(std::nullopt);
    delegate->testDriveRuns().setRecording(makeRecording());
    delegate->setErrorStatus(QStringLiteral("B"), QString(), StatusPanelTerminalAction::dismiss(), true);
    delegate->testDriveRuns().setRecording(nullptr);
    delegate->windows.onboarding = std::make_unique<OpenOnboarding>();
    delegate->setErrorStatus(QStringLiteral("C"), QString(), StatusPanelTerminalAction::dismiss(), true);
    EXPECT_EQ(delegate->history.entries().size(), 1);
    // One beep for the first error and one for each of the four that followed: leaving out the
    // history entry does not silence the sound.
    EXPECT_EQ(beeps(), 5);

    // The panel's Dismiss button ends it.
    panel().model().press(0);
    EXPECT_FALSE(visible());
    EXPECT_FALSE(delegate->isTerminalWarningStatusVisible());
}

TEST_F(StatusPresentationTest, DeliveryOutcomesTellWhatHappenedToTheResult)
{
    const Helper helper = helperNamed(QStringLiteral("Fix Grammar"));
    const QUrl file = QUrl::fromLocalFile(home.file(QStringLiteral("result.md")));
    // The failures are built as exception pointers, the form the status method takes, so no paste
    // has to be attempted.
    const auto permission = std::make_exception_ptr(
        AutoPasteService::Error(AutoPasteService::Error::Kind::accessibilityPermissionRequired));
    const auto timedOut = std::make_exception_ptr(AutoPasteService::Error(AutoPasteService::Error::Kind::copyTimedOut));
    const auto cancelled = std::make_exception_ptr(CancellationError());
    using A = StatusPanelTerminalAction;
    using P = StatusPanelPhase;
    // Each row shows one outcome and lists what the user should find. The icon and the beep have
    // columns of their own because they do not follow from the phase: the last row is a warning
    // with the plain icon and no beep.
    const struct {
        const char *name;
        std::function<void()> show;
        P phase;
        QString title;
        QString detail;
        A action;
        bool warningSymbol;
        bool beeps;
    } cases[] = {
        { "permission missing, copied", [&] { delegate->showAutoPasteFallbackStatus(permission, helper, true); },
            P::warning, "Auto-paste is unavailable in this session",
            "Fix Grammar completed.\nThe result was copied to your clipboard. Paste it manually.",
            A::openAccessibilitySettings(), true, true },
        // Nothing was copied: the detail must not claim it was.
        { "permission missing, not copied", [&] { delegate->showAutoPasteFallbackStatus(permission, helper, false); },
            P::warning, "Auto-paste is unavailable in this session", "Fix Grammar completed.\nCopy from Activity Log.",
            A::openAccessibilitySettings(), true, true },
        { "another paste failure", [&] { delegate->showAutoPasteFallbackStatus(timedOut, helper, true); }, P::warning,
            "Completed with warning", "Auto-paste failed. Fix Grammar done. Copied; paste manually.", A::dismiss(),
            true, true },
        { "a cancelled paste, not copied", [&] { delegate->showAutoPasteFallbackStatus(cancelled, helper, false); },
            P::warning, "Completed with warning", "Auto-paste failed. Fix Grammar done. Copy from Activity Log.",
            A::dismiss(), true, true },
        { "Ask answer in a window, copied",
            [&] { delegate->showAskOutputWindowStatus(QStringLiteral("Ask AI"), true); }, P::success, "Ask AI",
            "Could not insert into the focused field, so Ask AI opened the result window. The answer was also copied.",
            A::dismiss(), false, false },
        { "helper result in a window", [&] { delegate->showSmartOutputWindowStatus(helper); }, P::success,
            "Fix Grammar", "Could not insert into the focused field, so Fix Grammar opened the result window.",
            A::dismiss(), false, false },
        { "voice target changed, copied, with a file",
            [&] {
                // With the result copied and a file at hand this counts as a success whose action
                // opens the file.
                delegate->showVoiceTargetChangedStatus(
                    helper, true, file, QStringLiteral("Focus changed during recording."));
            },
            P::success, "Fix Grammar", "Focus changed during recording. Result copied; paste manually.",
            A::openResult(), false, false },
        { "voice target changed, not copied, no file",
            [&] {
                // With neither a copy nor a file, the same situation becomes a warning that points
                // to the Activity Log and can just be dismissed.
                delegate->showVoiceTargetChangedStatus(
                    helper, false, std::nullopt, QStringLiteral("The original text field could not be confirmed."));
            },
            P::warning, "Fix Grammar", "The original text field could not be confirmed. Copy from Activity Log.",
            A::dismiss(), false, false },
    };
    const StatusItemImages images;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows run one after another in the same test, so the beep is measured as a
        // difference.
        const int beepsBefore = beeps();
        c.show();
        EXPECT_EQ(state().phase, c.phase);
        EXPECT_EQ(state().title, c.title);
        EXPECT_EQ(state().detail, c.detail);
        EXPECT_EQ(state().terminalAction, c.action);
        EXPECT_EQ(state().countdownSeconds, 3) << "every outcome dismisses itself";
        EXPECT_FALSE(state().usesCompactTerminalLayout);
        EXPECT_EQ(tray.image,
            images.readyMascotIndicatorImage(c.warningSymbol ? std::optional(MascotBadgeKind::warning) : std::nullopt));
        EXPECT_EQ(beeps() - beepsBefore, c.beeps ? 1 : 0);
    }
    // Showing how a result was delivered must add nothing to the history and play no completion
    // sound.
    EXPECT_TRUE(delegate->history.entries().isEmpty());
    EXPECT_EQ(completionSounds(QStringLiteral("completion-")), 0);
}

TEST_F(StatusPresentationTest, ACancelledRunOffersItsEntryAndDismissal)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    delegate->showCancelledRunStatus(entry);
    EXPECT_EQ(state().phase, StatusPanelPhase::warning);
    EXPECT_EQ(state().title, QStringLiteral("Cancelled"));
    EXPECT_EQ(state().detail, QStringLiteral("Open Log to retry."));
    // The action carries the entry's id, so that the log can open at this run.
    EXPECT_EQ(state().terminalAction, StatusPanelTerminalAction::openActivityLogEntry(entry.id));
    EXPECT_EQ(state().secondaryTerminalAction, StatusPanelTerminalAction::dismiss());
    EXPECT_TRUE(state().usesCompactTerminalLayout);
    EXPECT_EQ(statusWindow->frame.height(), 50);
    EXPECT_EQ(tray.image, delegate->statusImages().readyMascotIndicatorImage(MascotBadgeKind::warning));

    // "Open Log" closes the panel and opens the Activity Log.
    panel().model().press(0);
    EXPECT_FALSE(visible());
    EXPECT_TRUE(delegate->windows.runHistory);
    // The log writes the id in capitals and without braces, so the expected text is converted the
    // same way.
    EXPECT_EQ(logCount(QStringLiteral("status panel: open Activity Log at entry ")
                  + entry.id.toString(QUuid::WithoutBraces).toUpper()),
        1);
}

TEST_F(StatusPresentationTest, ARecordingWarningShowsOnlyOverARecordingAndHandsBackAfterItsCountdown)
{
    // With no recording in progress the call has no effect: no panel and no overlay flag.
    delegate->showRecordingWarningOverlay(QStringLiteral("Helper already running"), QStringLiteral("Finish first."));
    EXPECT_FALSE(visible());
    EXPECT_FALSE(delegate->status.activeRecordingWarningOverlay);

    voiceRun().recording = makeRecording();
    // Half a second is raised to a countdown of one second.
    delegate->shell.config.statusAutoDismissSeconds = 0.5;
    delegate->showRecordingWarningOverlay(QStringLiteral("Helper already running"), QStringLiteral("Finish first."));
    EXPECT_TRUE(delegate->status.activeRecordingWarningOverlay);
    EXPECT_EQ(state().phase, StatusPanelPhase::warning);
    EXPECT_TRUE(state().usesCompactTerminalLayout);
    EXPECT_EQ(state().countdownTotalSeconds, 1);
    // Later than 1000 + 260 ms, so the countdown has ended and the overlay flag must be cleared
    // while the recording goes on.
    at(1300);
    EXPECT_FALSE(delegate->status.activeRecordingWarningOverlay);
    EXPECT_EQ(logCount(QStringLiteral("recording warning overlay dismissed source=auto-dismiss")), 1);
    voiceRun().recording.reset();
}

TEST_F(StatusPresentationTest, InProgressStatusesAnimateTheTrayAndOfferCancel)
{
    using P = StatusPanelPhase;
    // Reading has no animation and shows a still symbol, recording has the waveform, and the
    // remaining phases share the processing animation.
    const struct {
        P phase;
        std::optional<StatusAnimationKind> animation;
    } cases[] = {
        { P::reading, std::nullopt },
        { P::applying, StatusAnimationKind::aiProcessing },
        { P::recording, StatusAnimationKind::voiceRecording },
        { P::transcribing, StatusAnimationKind::aiProcessing },
        { P::postProcessing, StatusAnimationKind::aiProcessing },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.phase).toStdString());
        // Both counters go up by one with each in-progress status. The dismissal counter moves
        // too, so a dismissal planned for the status before it no longer matches.
        const quint64 presentation = delegate->status.presentationSequence;
        const quint64 dismissal = delegate->status.dismissSequence;
        delegate->setActiveStatus(
            c.phase, QStringLiteral("Working"), QStringLiteral("Hold on"), QStringLiteral(" Summarize "));
        EXPECT_EQ(delegate->status.animationKind, c.animation);
        EXPECT_EQ(delegate->status.presentationSequence, presentation + 1);
        EXPECT_EQ(delegate->status.dismissSequence, dismissal + 1);
        // The helper's name takes the place of the title "Working" and is trimmed for display,
        // while the state keeps the name with its spaces.
        EXPECT_EQ(state().title, QStringLiteral("Summarize"));
        EXPECT_EQ(state().detail, QStringLiteral("Hold on"));
        EXPECT_EQ(state().helperName, QStringLiteral(" Summarize "));
        EXPECT_FALSE(state().countdownSeconds);
        EXPECT_TRUE(visible());
    }
    // Without a helper name the given title is used. The earlier phases left an animation running,
    // so this also checks that it gives way to the still symbol.
    delegate->setActiveStatus(P::reading, QStringLiteral("Reading"), QString(), std::nullopt);
    EXPECT_EQ(tray.image, delegate->statusImages().indicatorImage(QStringLiteral("doc.text.magnifyingglass")));

    // Cancel on the panel stops the run and tells pending status work to stand down.
    const quint64 generation = delegate->status.interactionGeneration;
    // In an in-progress status button 0 is Cancel. It raises the interaction generation just as a
    // direct user action does.
    panel().model().press(0);
    EXPECT_EQ(delegate->status.interactionGeneration, generation + 1);
}

TEST_F(StatusPresentationTest, AResultWithAFileOffersToOpenItAndRemembersItsSource)
{
    const QUrl file = QUrl::fromLocalFile(home.file(QStringLiteral("answer.md")));
    // Without a file there is nothing to open, so the status offers a plain dismissal and its
    // detail is "Done".
    delegate->setResultAvailableStatus(
        QStringLiteral("Ask AI"), std::nullopt, OutputSource::ask, std::nullopt, std::nullopt, false);
    EXPECT_EQ(state().title, QStringLiteral("Ask AI"));
    EXPECT_EQ(state().detail, QStringLiteral("Done"));
    EXPECT_EQ(state().terminalAction, StatusPanelTerminalAction::dismiss());
    EXPECT_FALSE(delegate->status.pendingResultPanelSource) << "without a file nothing is remembered";

    delegate->setResultAvailableStatus(
        QStringLiteral("Ask AI"), file, OutputSource::ask, std::nullopt, std::nullopt, true);
    EXPECT_EQ(state().detail, QStringLiteral("Tap to view result"));
    EXPECT_EQ(state().terminalAction, StatusPanelTerminalAction::openResult());
    EXPECT_EQ(state().resultFileURL, file);
    EXPECT_EQ(delegate->status.pendingResultPanelSource, OutputSource::ask);
    EXPECT_TRUE(panel().model().openResultTapEnabled());
    // The first call passed false for its last argument and the second true, so one sound in total
    // means that false kept quiet.
    EXPECT_EQ(completionSounds(QStringLiteral("completion-click-zero.wav")), 1);
    // Past the dismissal at 3260 ms, which also forgets the remembered source.
    at(3300);
    EXPECT_FALSE(visible());
    EXPECT_FALSE(delegate->status.pendingResultPanelSource);
}

TEST_F(StatusPresentationTest, ViewOpensTheResultInTheViewerLabelledWithTheStatussHelper)
{
    const QUrl file = QUrl::fromLocalFile(home.file(QStringLiteral("answer.md")));
    struct Case {
        const char *name;
        std::optional<QString> helperName;
        QString label;
    };
    for (const Case &c : { Case { "a helper's result", QStringLiteral("Fix"), QStringLiteral("Fix") },
             Case { "a status without a helper", std::nullopt, QStringLiteral("Helper") } }) {
        SCOPED_TRACE(c.name);
        // Both rounds use the same file, so the list has to be emptied or the first round's entry
        // would remain in the second.
        shownResultFiles.clear();
        delegate->setResultAvailableStatus(c.helperName.value_or(QStringLiteral("Fix")), file,
            OutputSource::selectionTransform, std::nullopt, std::nullopt, false);
        // The status method always takes a name, so the unnamed case is made by removing the
        // helper from the shown state and giving that back to the panel. The viewer's label must
        // then be "Helper".
        if (!c.helperName) {
            StatusPanelState unnamed = state();
            unnamed.helperName.reset();
            panel().update(unnamed);
        }
        const quint64 generation = delegate->status.interactionGeneration;
        panel().model().tapPanel();
        EXPECT_EQ(shownResultFiles, QStringList { file.toLocalFile() });
        // The log covers both rounds, but their labels differ, so each line is expected exactly
        // once.
        EXPECT_EQ(logCount(QStringLiteral("result panel: show fallback output for helper=%1, path=%2")
                               .arg(c.label, file.toLocalFile())),
            1);
        // Opening the result counts as a user action: it raises the generation, closes the panel
        // and clears the remembered source.
        EXPECT_EQ(delegate->status.interactionGeneration, generation + 1);
        EXPECT_FALSE(delegate->status.pendingResultPanelSource);
        EXPECT_FALSE(visible());
    }
    EXPECT_TRUE(openedURLs.isEmpty()) << "the desktop's own opener is not asked";
}
