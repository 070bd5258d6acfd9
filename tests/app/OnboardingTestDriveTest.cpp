// The wizard's test drive as the application runs it: the held key records through the test
// drive (no helper run), the text reaches the page with nothing written to the Activity Log, the
// key chosen on the page is saved onto the helper, and a wizard closed mid-recording frees the
// microphone.
#include "app/VoiceRunFixture.h"

#include "windows/WindowControllers.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

class OnboardingTestDriveTest : public VoiceRunFixture {
protected:
    void SetUp() override
    {
        DebugLogger::configure(configFolder());
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        // The helper has to be on disk before the start below reads the configuration. Its hold
        // key is the one that rightControl() sends and that the wizard is expected to show.
        writeFile(helpersFolder() + QStringLiteral("/voice-brief.md"),
            "---\nname: Voice Brief\nsource: voice\nkind: custom\nhotkeyMode: hold\nholdKey: right_control\n"
            "order: 0\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
        startWith({});
        // The shell's list is filled from the loaded configuration before the hold keys are set
        // up. If the helper was not read, the failed check ends the setup and the test body does
        // not run.
        delegate->shell.helpers = delegate->shell.config.helpers;
        ASSERT_EQ(delegate->shell.helpers.size(), 1);
        delegate->configureHoldShortcutMonitor();
        // Opened directly on the test drive, so the earlier setup steps have no say in where it
        // starts.
        delegate->windows.onboarding = delegate->makeOnboardingWindowController(OnboardingStep::testDrive);
        delegate->windows.onboarding->showWindow();
    }

    OnboardingModel &wizard() { return delegate->windows.onboarding->model(); }
    TestDriveWorkflow &testDrive() { return delegate->testDriveRuns(); }

    // A modifier key is reported as a change of flags, not as a press or a release. The control
    // flag set means down, and empty flags mean up.
    void rightControl(bool down)
    {
        keys.sendGlobal({ KeyEvent::Type::flagsChanged, test::rightControl,
            down ? ModifierFlags(ModifierFlag::control) : ModifierFlags() });
        processEvents();
    }
    int historyEntries() const { return int(delegate->history.entries().size()); }
};

} // namespace

TEST_F(OnboardingTestDriveTest, TheHeldKeyRecordsATestDriveWhoseTextReachesThePageAndNoLog)
{
    // Taken before the key goes down, so the later comparison shows whether the test drive added
    // an entry.
    const int entriesBefore = historyEntries();
    EXPECT_EQ(wizard().selectedTestDriveHoldKey(), QStringLiteral("right_control"));
    rightControl(true);
    // The recording does not have to exist as soon as the key event is handled, so the test waits
    // for it.
    ASSERT_TRUE(drive([&] { return testDrive().recording() != nullptr; }));
    EXPECT_TRUE(wizard().isTestDriveRecording());
    EXPECT_EQ(panel().phase, StatusPanelPhase::recording);
    clock.advance(2s);

    // Queued before the key is released, because the release is what leads to the transcription
    // request.
    model.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Hello from the wizard.")));
    rightControl(false);
    ASSERT_TRUE(drive([&] { return !wizard().testDriveInputText().isEmpty(); })) << log().right(2000).toStdString();
    EXPECT_EQ(wizard().testDriveInputText(), QStringLiteral("Hello from the wizard."));
    EXPECT_TRUE(wizard().testDriveCompleted());
    EXPECT_FALSE(testDrive().isInProgress());
    EXPECT_EQ(panel().phase, StatusPanelPhase::success);
    // From here on the checks show that the ordinary dictation path stayed out of it: no history
    // entry, no voice run, no helper run in the log and no recovery file left behind.
    EXPECT_EQ(historyEntries(), entriesBefore);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_FALSE(log().contains(QStringLiteral("helper run: helper=Voice Brief")));
    EXPECT_TRUE(recoveryFiles().isEmpty()) << recoveryFiles().join(u' ').toStdString();
}

TEST_F(OnboardingTestDriveTest, AKeyChosenOnThePageIsSavedOntoTheHelperAndHeldFromThenOrTheStatusSaysWhyNot)
{
    // While nothing can be written, the status says so and the helper keeps its key.
    const std::optional<QString> settingsURL = delegate->shell.configURL;
    writeFile(home.file(QStringLiteral("blocked")), "not a folder");
    delegate->shell.configURL = home.file(QStringLiteral("blocked")) + QStringLiteral("/settings.json");
    // Differs from the key in use, so a change that slipped through despite the failed save would
    // show in the helper below.
    wizard().selectTestDriveHoldKey(QStringLiteral("right_option"));
    EXPECT_EQ(panel().phase, StatusPanelPhase::error);
    EXPECT_EQ(panel().title, QStringLiteral("Hold key not saved"));
    EXPECT_FALSE(panel().detail.isEmpty());
    EXPECT_EQ(delegate->shell.config.helpers.first().holdKey, std::optional(QStringLiteral("right_control")));
    EXPECT_TRUE(log().contains(QStringLiteral("onboarding: test drive hold key not saved")));

    // Puts the working path back, so the next choice can be written.
    delegate->shell.configURL = settingsURL;
    wizard().selectTestDriveHoldKey(QStringLiteral("right_shift"));
    processEvents();
    ASSERT_EQ(delegate->shell.config.helpers.size(), 1);
    EXPECT_EQ(delegate->shell.config.helpers.first().holdKey, std::optional(QStringLiteral("right_shift")));
    // The hold key is kept in the helper's own file, so that file is read here.
    EXPECT_TRUE(readFile(helpersFolder() + QStringLiteral("/voice-brief.md")).contains("right_shift"));

    // Right Ctrl no longer starts it; Right Shift does.
    rightControl(true);
    processEvents();
    EXPECT_FALSE(testDrive().recording());
    rightControl(false);
    // The shift flag is set, which makes this a press; no release follows in this test.
    keys.sendGlobal({ KeyEvent::Type::flagsChanged, 60, ModifierFlags(ModifierFlag::shift) });
    EXPECT_TRUE(drive([&] { return testDrive().recording() != nullptr; }));
}

TEST_F(OnboardingTestDriveTest, ClosingTheWizardWhileItRecordsDropsTheRecordingAndFreesTheMicrophone)
{
    rightControl(true);
    ASSERT_TRUE(drive([&] { return testDrive().recording() != nullptr; }));
    // The key is still held at this point, so no release has ended the recording before the window
    // closes.
    delegate->windows.onboarding->appWindow()->close();
    processEvents();
    EXPECT_FALSE(delegate->windows.onboarding);
    EXPECT_FALSE(testDrive().recording());
    EXPECT_FALSE(testDrive().isInProgress());
    // The recovery file may go a little later than the recording, so its removal is waited for.
    EXPECT_TRUE(drive([&] { return recoveryFiles().isEmpty(); })) << recoveryFiles().join(u' ').toStdString();
    // Ends the hold that began before the close, so that the next press counts as a new one.
    rightControl(false);

    // The key dictates with its helper again.
    rightControl(true);
    // With no wizard open, the same key starts a voice run instead of a test drive.
    EXPECT_TRUE(drive([&] { return voiceRuns().recording() != nullptr; }));
}
