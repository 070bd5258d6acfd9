// What a press of a registered shortcut does: collisions with a recording shortcut recorder, the
// per-helper debounce, the toggle stop, the busy rules, the window actions and the activity test.
#include "app/ControllerFixture.h"

#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "storage/OutputStore.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"

#include <QSignalSpy>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 keyG = 5, keyH = 4, keyD = 2, keyS = 1;

Helper pressHelper(const QString &name, const QString &key, Helper::Source source = Helper::Source::selectedText)
{
    return Helper({ .name = name,
        .source = source,
        .prompt = QStringLiteral("Do it."),
        .pressKey = key,
        .pressModifiers = { HotkeyModifier::option, HotkeyModifier::control } });
}

// Keeps a shortcut recorder "recording" for the scope of a test.
struct RecordingShortcutRecorder {
    RecordingShortcutRecorder() { HotkeyCaptureShield::instance().begin(); }
    ~RecordingShortcutRecorder() { HotkeyCaptureShield::instance().end(); }
};

class DispatchTest : public ControllerFixture {
protected:
    DispatchTest()
    {
        make();
        DebugLogger::configure(configFolder());
        delegate->shell.helpers = { fix, sum, dictate };
        delegate->registerHotkeys();
    }

    void press(quint32 key, quint32 modifiers)
    {
        ASSERT_TRUE(hotKeys.send(key, modifiers, HotKeyEventKind::pressed));
        ASSERT_TRUE(hotKeys.send(key, modifiers, HotKeyEventKind::released));
        processEvents();
    }

    // How often a helper run reached the run itself (the seam the helper-run workflow fills).
    int runs(const QString &helper, const QString &trigger = QStringLiteral("press")) const
    {
        return logCount(
            QStringLiteral("helper run: helper=") + helper + QStringLiteral(" trigger=") + trigger + QLatin1Char('\n'));
    }

    // A workflow task that runs until it is cancelled.
    void startLongTask()
    {
        delegate->workflows().processingTask().start([this](CancellationToken token) -> QCoro::Task<void> {
            co_await sleepFor(std::chrono::hours(1), token, clock);
        });
    }

    void startRecording(const Helper &helper, VoiceRecordingStopMode mode)
    {
        voiceRun().recording = makeRecording();
        voiceRun().helper = helper;
        voiceRun().stopMode = mode;
        voiceRun().recordingStartedAt = clock.now();
    }

    const StatusPanelState &shownStatus() const { return delegate->panels.statusPanelController->state(); }

    Helper fix = pressHelper(QStringLiteral("Fix"), QStringLiteral("g"));
    Helper sum = pressHelper(QStringLiteral("Sum"), QStringLiteral("s"));
    Helper dictate = pressHelper(QStringLiteral("Dictate"), QStringLiteral("d"), Helper::Source::voice);
};

} // namespace

TEST_F(DispatchTest, WhileARecorderRecordsAPressOnlyNamesItsOwner)
{
    RecordingShortcutRecorder recorder;
    QSignalSpy notices(&HotkeyCaptureShield::instance(), &HotkeyCaptureShield::hotkeyRecorderCollision);
    delegate->openSettings();

    press(keyH, superShift);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.at(0).at(0).value<HotkeyCollisionNotice>(),
        (HotkeyCollisionNotice { QStringLiteral("Helpers Panel"), QStringLiteral("Super+Shift+H") }));
    const auto &banner = delegate->windows.settings->model().bannerMessage();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->title, QStringLiteral("This shortcut is already used by Helpers Panel"));
    EXPECT_FALSE(delegate->panels.helpersPanelController && delegate->panels.helpersPanelController->isVisible());
    EXPECT_TRUE(log().contains(QStringLiteral(
        "hotkey recorder collision: registrationID=4 registered=window(helpersPanel) owner=Helpers Panel\n")));

    press(keyG, altCtrl);
    EXPECT_EQ(notices.at(1).at(0).value<HotkeyCollisionNotice>(),
        (HotkeyCollisionNotice { QStringLiteral("Fix"), QStringLiteral("Alt+Ctrl+G") }));
    // A helper deleted since the registration has no owner.
    delegate->shell.helpers.removeFirst();
    press(keyG, altCtrl);
    EXPECT_EQ(notices.at(2).at(0).value<HotkeyCollisionNotice>(),
        (HotkeyCollisionNotice { std::nullopt, QStringLiteral("This shortcut") }));
    EXPECT_EQ(runs(QStringLiteral("Fix")), 0);
}

TEST_F(DispatchTest, APressRunsItsHelperOnceAndTheDebounceIsPerHelper)
{
    press(keyG, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Fix")), 1); // the release did nothing

    clock.advance(500ms);
    press(keyG, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Fix")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Hotkey trigger ignored by debounce: helper=Fix\n")), 1);

    // The ignored press does not move the window: 1.0 s after the accepted one runs again.
    clock.advance(500ms);
    press(keyG, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Fix")), 2);

    clock.advance(100ms);
    press(keyS, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Sum")), 1);
}

TEST_F(DispatchTest, AToggleRecordingStopsOnlyFromItsOwnPressAtLeastHalfASecondIn)
{
    press(keyD, altCtrl); // starts the recording
    ASSERT_EQ(runs(QStringLiteral("Dictate")), 1);
    startRecording(dictate, VoiceRecordingStopMode::toggle);

    clock.advance(300ms);
    press(keyD, altCtrl);
    EXPECT_TRUE(
        log().contains(QStringLiteral("Hotkey stop ignored: helper=Dictate reason=tooSoonAfterStart elapsedMs=300\n")));
    EXPECT_EQ(logCount(QStringLiteral("Hotkey trigger ignored by debounce: helper=Dictate\n")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Voice stop requested")), 0);

    // Still inside the debounce window: a stop is never debounced.
    clock.advance(300ms);
    press(keyD, altCtrl);
    EXPECT_EQ(logCount(QStringLiteral("Hotkey stop requested: helper=Dictate\n")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Voice stop requested: helper=Dictate\n")), 1);
    EXPECT_FALSE(voiceRuns().recording());

    // Another helper while Dictate records: refused with the notice, Dictate goes on.
    startRecording(dictate, VoiceRecordingStopMode::toggle);
    press(keyG, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Fix")), 0);
    EXPECT_EQ(shownStatus().title, QStringLiteral("Helper already running"));
    EXPECT_EQ(shownStatus().detail, QStringLiteral("Dictate is already running, so Fix cannot start."));

    // A recording started by a hold does not stop on a press; the run then asks for a stop.
    voiceRun().stopMode = VoiceRecordingStopMode::release;
    clock.advance(1s);
    press(keyD, altCtrl);
    EXPECT_EQ(logCount(QStringLiteral("helper run converted to voice stop request: helper=Dictate\n")), 1);
}

TEST_F(DispatchTest, ARunningTaskOrPendingCaptureBlocksWithAWarningAndABeep)
{
    struct Case {
        const char *name;
        std::function<void()> makeBusy;
        QString detail;
    };
    const Case cases[] = {
        { "processing task", [this] { startLongTask(); },
            QStringLiteral("Another workflow is still running. Wait for completion and try again.") },
        { "capture start pending", [this] { delegate->askCaptureRuns().setCaptureStartPending(true); },
            QStringLiteral("Finish Screenshot before running Fix.") },
        { "image waiting for its instruction",
            [this] {
                delegate->askCaptureRuns().setPendingCaptureImage(
                    ClipboardImage { "png", QStringLiteral("image/png"), "png" });
            },
            QStringLiteral("Finish Screenshot before running Fix.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delegate->workflows().processingTask().cancel();
        delegate->askCaptureRuns().setCaptureStartPending(false);
        delegate->askCaptureRuns().setPendingCaptureImage(std::nullopt);
        sounds->clear();
        c.makeBusy();
        clock.advance(1s);
        press(keyG, altCtrl);

        EXPECT_EQ(runs(QStringLiteral("Fix")), 0);
        EXPECT_EQ(shownStatus().phase, StatusPanelPhase::warning);
        EXPECT_EQ(shownStatus().title, QStringLiteral("Helper run blocked"));
        EXPECT_EQ(shownStatus().detail, c.detail);
        EXPECT_FALSE(shownStatus().countdownSeconds); // stays until dismissed or replaced
        EXPECT_EQ(*sounds, (QStringList { "#1 load beep.wav", "#1 play 0.8" }));
    }
    EXPECT_TRUE(delegate->history.entries().isEmpty()); // nothing for the Activity Log

    // The refused press still opened a debounce window.
    clock.advance(500ms);
    press(keyG, altCtrl);
    EXPECT_EQ(logCount(QStringLiteral("Hotkey trigger ignored by debounce: helper=Fix\n")), 1);
}

TEST_F(DispatchTest, ScreenshotAndAssistantHelpersTakeTheirOwnRoutes)
{
    Helper shot = pressHelper(QStringLiteral("Shot"), QStringLiteral("g"), Helper::Source::screenshot);
    Helper asker = pressHelper(QStringLiteral("Asker"), QStringLiteral("s"), Helper::Source::assistant);
    delegate->shell.helpers = { shot, asker };
    delegate->registerHotkeys();

    press(keyG, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Shot")), 0);
    EXPECT_EQ(shownStatus().title, QStringLiteral("Screenshot helpers are not implemented"));
    EXPECT_EQ(shownStatus().detail, QStringLiteral("This workflow is reserved for the next rewrite pass"));
    ASSERT_EQ(delegate->history.entries().size(), 1);
    EXPECT_EQ(delegate->history.entries().first().kind, RunHistoryEntry::EntryKind::error);

    // An Ask panel open for another action: the helper goes to its own run.
    delegate->askCaptureRuns().setInstructionPanel(std::make_shared<AskCaptureInstructionPanelController>());
    delegate->askCaptureRuns().instructionPanel()->show(AskCaptureInstructionMode::ask);
    delegate->askCaptureRuns().setActivePanelContext(AskPanelContext {});
    press(keyS, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Asker")), 1);
    // Open for this helper: the press submits it.
    delegate->askCaptureRuns().setActivePanelContext(AskPanelContext { .helperID = asker.id });
    clock.advance(1s);
    press(keyS, altCtrl);
    EXPECT_EQ(runs(QStringLiteral("Asker")), 1);
    EXPECT_EQ(logCount(QStringLiteral("helper run converted to active Ask submit: helper=Asker\n")), 1);
    EXPECT_EQ(logCount(QStringLiteral("ask panel: submit from hotkey\n")), 1);
}

// Whatever runs from the panel takes what it read with it (a run that does not read a selection
// lets it go), and the panel closes: nothing of the selection is left for a later run.
TEST_F(DispatchTest, ARunFromTheHelpersPanelTakesItsFrozenSelectionAndThePanelCloses)
{
    Helper universal = pressHelper(QStringLiteral("Any"), QStringLiteral("u"), Helper::Source::voice);
    universal.isUniversal = true;
    const struct {
        const char *name;
        Helper helper;
    } cases[] = {
        { "transform", fix },
        { "universal", universal },
        { "dictation", dictate },
        // The Ask panel opens on the selection the helpers panel froze, and the helpers panel closes.
        { "assistant", pressHelper(QStringLiteral("Asker"), QStringLiteral("a"), Helper::Source::assistant) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate->ensurePanels();
        delegate->panels.helpersPanelController->show();
        delegate->helperRuns().freezeSelection(QStringLiteral("selected words"));
        delegate->runHelper(c.helper);
        EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
        EXPECT_FALSE(delegate->helperRuns().hasFrozenSelection());
    }
}

TEST_F(DispatchTest, EachWindowActionReachesItsTargetEvenWhileARunIsInProgress)
{
    startLongTask();
    delegate->handleWindowHotkey(WindowHotkeyTarget::promptSandbox);
    EXPECT_TRUE(delegate->windows.promptSandbox);
    delegate->handleWindowHotkey(WindowHotkeyTarget::generatePrompt);
    EXPECT_TRUE(delegate->windows.generatePrompt);
    delegate->handleWindowHotkey(WindowHotkeyTarget::activityLog);
    EXPECT_TRUE(delegate->windows.runHistory);

    // Ask: asks for the built-in Ask action, refused while the run goes on; with the panel open
    // it submits.
    delegate->handleWindowHotkey(WindowHotkeyTarget::ask);
    EXPECT_EQ(logCount(QStringLiteral("ask panel open requested: helper=nil instruction=nil selection=read\n")), 1);
    EXPECT_EQ(logCount(QStringLiteral("ask panel open refused: another workflow is active\n")), 1);
    auto askPanel = std::make_shared<AskCaptureInstructionPanelController>();
    delegate->askCaptureRuns().setInstructionPanel(askPanel);
    askPanel->show(AskCaptureInstructionMode::ask);
    delegate->handleWindowHotkey(WindowHotkeyTarget::ask);
    EXPECT_EQ(logCount(QStringLiteral("ask panel: submit from hotkey\n")), 1);

    // Capture: adds a region to an open Ask instruction, submits a capture instruction, else
    // starts the capture flow.
    delegate->handleWindowHotkey(WindowHotkeyTarget::capture);
    EXPECT_EQ(logCount(QStringLiteral("ask panel: add capture requested\n")), 1);
    askPanel->show(AskCaptureInstructionMode::capture);
    delegate->handleWindowHotkey(WindowHotkeyTarget::capture);
    EXPECT_EQ(logCount(QStringLiteral("ask panel: submit from hotkey\n")), 2);
    askPanel->hide();
    delegate->handleWindowHotkey(WindowHotkeyTarget::capture);
    EXPECT_EQ(logCount(QStringLiteral("capture workflow requested: processingTask=true, activeVoice=false, "
                                      "activeAskVoice=false, captureOverlayActive=false, initialInstructionChars=0\n")),
        1);
    EXPECT_EQ(logCount(QStringLiteral("capture workflow rejected: busy\n")), 1) << "the run holds the entry points";

    // The helpers panel toggles and shows the busy state.
    for (WindowHotkeyTarget target : { WindowHotkeyTarget::helpersPanel, WindowHotkeyTarget::helperSpotlight }) {
        delegate->handleWindowHotkey(target);
        EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible()); // shows after the probe
        processEvents();
        EXPECT_TRUE(delegate->panels.helpersPanelController->isVisible());
        EXPECT_TRUE(delegate->panels.helpersPanelController->model().isBusy());
        delegate->helperRuns().freezeSelection(QStringLiteral("selected words"));
        delegate->handleWindowHotkey(target);
        EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
        EXPECT_FALSE(delegate->helperRuns().hasFrozenSelection());
    }
    EXPECT_EQ(logCount(QStringLiteral("helpers panel show request: visibleBefore=false, helperEditVisible=false, "
                                      "policy=")),
        2);
}

TEST_F(DispatchTest, AWorkflowIsActiveWhileAnyOfItsPartsExists)
{
    struct Case {
        const char *name;
        std::function<void()> set;
        std::function<void()> clear;
    };
    const Case cases[] = {
        { "workflow task", [this] { startLongTask(); }, [this] { delegate->workflows().processingTask().cancel(); } },
        { "voice recording", [this] { startRecording(dictate, VoiceRecordingStopMode::toggle); },
            [this] { voiceRun().recording.reset(); } },
        { "Ask instruction recording", [this] { delegate->askCaptureRuns().setInstructionRecording(makeRecording()); },
            [this] { delegate->askCaptureRuns().setInstructionRecording(nullptr); } },
        { "capture start pending", [this] { delegate->askCaptureRuns().setCaptureStartPending(true); },
            [this] { delegate->askCaptureRuns().setCaptureStartPending(false); } },
        // The region overlay: the capture workflow holds its controller only while it shows. The
        // controller is never touched here, so a stand-in pointer does.
        { "region selection on screen",
            [this] {
                delegate->askCaptureRuns().setCaptureRegionController(std::shared_ptr<CaptureRegionController>(
                    std::make_shared<int>(), reinterpret_cast<CaptureRegionController *>(this)));
            },
            [this] { delegate->askCaptureRuns().setCaptureRegionController(nullptr); } },
        { "image waiting for its instruction",
            [this] {
                delegate->askCaptureRuns().setPendingCaptureImage(
                    ClipboardImage { "png", QStringLiteral("image/png"), "png" });
            },
            [this] { delegate->askCaptureRuns().setPendingCaptureImage(std::nullopt); } },
        { "onboarding test drive recording", [this] { delegate->testDriveRuns().setRecording(makeRecording()); },
            [this] { delegate->testDriveRuns().setRecording(nullptr); } },
    };
    // What does not count: a success status, an open Ask panel, the helpers panel.
    delegate->setSuccessStatus(QStringLiteral("Pasted result"), QStringLiteral("Fix completed"), std::nullopt, false);
    delegate->askCaptureRuns().setInstructionPanel(std::make_shared<AskCaptureInstructionPanelController>());
    delegate->askCaptureRuns().instructionPanel()->show(AskCaptureInstructionMode::ask);
    ASSERT_FALSE(delegate->isWorkflowActive());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_TRUE(delegate->isWorkflowActive());
        c.clear();
        processEvents();
        EXPECT_FALSE(delegate->isWorkflowActive());
    }
}
