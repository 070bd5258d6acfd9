// The setup wizard as the application runs it: where a launch opens it, what its position, its
// start-on-login switch and "Finish setup" leave behind, and closing it.
#include "app/ControllerFixture.h"

#include "system/LaunchAtLoginService.h"
#include "windows/Onboarding/OnboardingProgressStore.h"
#include "windows/WindowControllers.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The cases set this flag before a launch. After "Finish setup" it must read true, and after a
// mere close it must not exist at all.
const QString onboardingCompletedFlag = QStringLiteral("Quillmot.Onboarding.CompletedOnce");

// The defaults describe a fresh home, so each row of the table names only what differs from one.
// The rows use designated initializers, which must follow the declaration order here, so a moved
// field breaks the table.
struct OnboardingLaunchCase {
    const char *name;
    bool completedOnce = false;
    bool keyStored = false;
    bool trusted = true;
    bool microphone = false;
    bool autostart = false;
    // Empty means that no position is stored; skipped steps may then still be stored on their own.
    std::optional<OnboardingStep> savedStep;
    OnboardingStepSet skippedSteps;
    std::optional<OnboardingStep> opensOn; // none: no wizard
};

class OnboardingControllerTest : public ControllerFixture {
protected:
    // Set in the constructor, so that the log already has its folder when a test body launches and
    // counts the lines.
    OnboardingControllerTest() { DebugLogger::configure(configFolder()); }

    // Dereferences the wizard's controller, so it may be called only while a wizard is open. A
    // relaunch makes a new model, which is why the tests ask again instead of keeping the
    // reference.
    OnboardingModel &wizard() { return delegate->windows.onboarding->model(); }
    // Reads the file on disk and not the configuration in memory. A missing file, broken JSON or
    // an absent value all read as false, so only a true result proves that something was written.
    bool settingsStartOnLogin() const
    {
        return QJsonDocument::fromJson(readFile(settingsFile()))
            .object()
            .value(QStringLiteral("startOnLogin"))
            .toBool();
    }
};

class OnboardingLaunchTest : public OnboardingControllerTest,
                             public ::testing::WithParamInterface<OnboardingLaunchCase> { };

} // namespace

TEST_P(OnboardingLaunchTest, TheLaunchOpensTheWizardWhereSetupStands)
{
    const OnboardingLaunchCase &c = GetParam();
    defaults.setBoolean(onboardingCompletedFlag, c.completedOnce);
    keyStore->key = c.keyStored ? std::optional(QStringLiteral("sk-test")) : std::nullopt;
    trusted = c.trusted;
    if (c.microphone)
        microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
    if (c.autostart)
        writeSettings(R"({"startOnLogin": true})"); // the launch registers the autostart entry
    // Saving a position stores the skipped steps with it. A case with skipped steps alone writes
    // their key directly, so that the launch finds no position, as in "key, microphone skipped,
    // autostart on".
    if (c.savedStep)
        OnboardingProgressStore(defaults).save(*c.savedStep, c.skippedSteps);
    else if (!c.skippedSteps.isEmpty())
        defaults.setString(QString::fromLatin1(OnboardingProgressStore::skippedStepsKey),
            OnboardingProgressStore::skippedStepsText(c.skippedSteps));
    // Everything above has to be in place by now, because the launch picks the opening step from
    // it.
    launch();

    // Returns before the checks below, since wizard() would dereference a null controller. The
    // window's record belongs to the fixture and can be read without one.
    if (!c.opensOn) {
        EXPECT_FALSE(delegate->windows.onboarding);
        EXPECT_FALSE(onboardingWindow->visible);
        return;
    }
    ASSERT_TRUE(delegate->windows.onboarding);
    EXPECT_EQ(wizard().currentStep(), *c.opensOn);
    EXPECT_TRUE(onboardingWindow->visible);
    // Exactly one line, so a wizard presented twice in one launch fails here.
    EXPECT_EQ(logCount(QStringLiteral("onboarding: presenting wizard reason=launch\n")), 1);
    // A stored key is taken as verified, so the key step lets the user go on.
    EXPECT_EQ(wizard().apiKeyState().name(), c.keyStored ? QStringLiteral("verified") : QStringLiteral("idle"));
}

// A missing key wins over a saved position and over the completed flag, and missing keyboard
// access comes next. With both in order and nothing saved, the first optional step still open is
// chosen: a skipped microphone and a registered autostart leave the test drive.
INSTANTIATE_TEST_SUITE_P(Cases, OnboardingLaunchTest,
    ::testing::Values(OnboardingLaunchCase { .name = "fresh home", .opensOn = OnboardingStep::apiKey },
        OnboardingLaunchCase { .name = "no key, whatever was saved",
            .savedStep = OnboardingStep::testDrive,
            .opensOn = OnboardingStep::apiKey },
        OnboardingLaunchCase { .name = "key but no keyboard access",
            .keyStored = true,
            .trusted = false,
            .opensOn = OnboardingStep::accessibility },
        OnboardingLaunchCase {
            .name = "key, nothing saved, no microphone", .keyStored = true, .opensOn = OnboardingStep::microphone },
        OnboardingLaunchCase { .name = "key, nothing saved, microphone, no autostart",
            .keyStored = true,
            .microphone = true,
            .opensOn = OnboardingStep::startOnLogin },
        OnboardingLaunchCase { .name = "key, microphone skipped, autostart on",
            .keyStored = true,
            .autostart = true,
            .skippedSteps = { OnboardingStep::microphone },
            .opensOn = OnboardingStep::testDrive },
        OnboardingLaunchCase { .name = "key and a saved step before the optional ones",
            .keyStored = true,
            .microphone = true,
            .savedStep = OnboardingStep::apiKey,
            .opensOn = OnboardingStep::apiKey },
        OnboardingLaunchCase {
            .name = "finished, but the key was removed", .completedOnce = true, .opensOn = OnboardingStep::apiKey },
        OnboardingLaunchCase { .name = "finished with key and access",
            .completedOnce = true,
            .keyStored = true,
            .opensOn = std::nullopt }),
    [](const ::testing::TestParamInfo<OnboardingLaunchCase> &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "key but no keyboard
        // access" becomes "key_but_no_keyboard_access". Two rows must not end up with the same
        // name after the replacement.
        std::string name;
        for (const char *c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(OnboardingControllerTest, ClosingKeepsThePositionForTheNextLaunch)
{
    keyStore->key = QStringLiteral("sk-test");
    microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
    launch();
    // With a key and a microphone present, start on login is the first step left open.
    ASSERT_EQ(wizard().currentStep(), OnboardingStep::startOnLogin);
    wizard().performPrimaryAction(); // without enabling it: skipped
    EXPECT_EQ(wizard().currentStep(), OnboardingStep::testDrive);

    delegate->windows.onboarding->appWindow()->close();
    processEvents();
    EXPECT_FALSE(delegate->windows.onboarding);
    // Closing is not finishing: the flag stays absent.
    EXPECT_FALSE(defaults.contains(onboardingCompletedFlag));
    // Ends the first run but keeps the defaults, the key store and the microphones, so the next
    // launch stands for a restart.
    delegate->applicationWillTerminate();
    delegate.reset();

    launch();
    ASSERT_TRUE(delegate->windows.onboarding);
    EXPECT_EQ(wizard().currentStep(), OnboardingStep::testDrive);

    // The menu's command opens it again after a close, and reuses an open one.
    delegate->windows.onboarding->appWindow()->close();
    processEvents();
    delegate->openOnboarding();
    OnboardingWindowController *opened = delegate->windows.onboarding.get();
    ASSERT_TRUE(opened);
    delegate->openOnboarding();
    // The same address while the first controller is still alive proves that the second command
    // made no new one.
    EXPECT_EQ(delegate->windows.onboarding.get(), opened);
    EXPECT_TRUE(onboardingWindow->visible);
}

TEST_F(OnboardingControllerTest, FinishMarksSetupDoneAndTheNextLaunchOpensNoWizard)
{
    keyStore->key = QStringLiteral("sk-test");
    microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
    // Starts as false, so the true read at the end can only come from finishing.
    writeSettings(R"({"startOnLogin": false})");
    launch();
    ASSERT_TRUE(delegate->windows.onboarding);
    // Registered outside the wizard: finishing makes the settings agree.
    LaunchAtLoginService::setEnabled(true);
    wizard().setCurrentStep(OnboardingStep::finish);
    // Makes sure that a position is stored at this point; otherwise its absence after finishing
    // would prove nothing.
    ASSERT_TRUE(defaults.contains(QString::fromLatin1(OnboardingProgressStore::currentStepKey)));

    wizard().performPrimaryAction();
    EXPECT_EQ(defaults.boolean(onboardingCompletedFlag), true);
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(OnboardingProgressStore::currentStepKey)));
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(OnboardingProgressStore::skippedStepsKey)));
    EXPECT_FALSE(onboardingWindow->visible);
    // The pointer is already empty here, before any events are processed.
    EXPECT_FALSE(delegate->windows.onboarding);
    EXPECT_TRUE(settingsStartOnLogin());
    EXPECT_EQ(logCount(QStringLiteral("onboarding: persisted startOnLogin=true\n")), 1);
    processEvents(); // the wizard is let go here

    delegate->applicationWillTerminate();
    delegate.reset();
    *onboardingWindow = {};
    launch();
    EXPECT_FALSE(delegate->windows.onboarding);
    // The record was cleared before this launch, so zero means the window was not shown even for a
    // moment.
    EXPECT_EQ(onboardingWindow->shows, 0);
}

TEST_F(OnboardingControllerTest, StartOnLoginEnabledInTheWizardIsSavedAtOnce)
{
    keyStore->key = QStringLiteral("sk-test");
    microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
    writeSettings(R"({"startOnLogin": false})");
    launch();
    ASSERT_EQ(wizard().currentStep(), OnboardingStep::startOnLogin);

    wizard().enableStartOnLogin();
    EXPECT_TRUE(wizard().startOnLoginEnabled());
    // The file and the configuration in memory are checked separately, since one could change
    // without the other.
    EXPECT_TRUE(settingsStartOnLogin());
    EXPECT_TRUE(delegate->shell.config.startOnLogin);
    EXPECT_FALSE(wizard().stepMessage());
}

TEST_F(OnboardingControllerTest, AStartOnLoginThatCannotBeSavedIsSaidOnThePage)
{
    keyStore->key = QStringLiteral("sk-test");
    microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
    launch();
    ASSERT_EQ(wizard().currentStep(), OnboardingStep::startOnLogin);
    // The settings document's folder is a file: nothing can be written there.
    writeFile(home.file(QStringLiteral("blocked")), "not a folder");
    delegate->shell.configURL = home.file(QStringLiteral("blocked")) + QStringLiteral("/settings.json");

    wizard().enableStartOnLogin();
    // The switch stays on although the save failed: registering the autostart entry does not
    // depend on the settings file.
    EXPECT_TRUE(wizard().startOnLoginEnabled());
    ASSERT_TRUE(wizard().stepMessage());
    // Only the start is compared, because the reason after the colon can vary.
    EXPECT_TRUE(wizard().stepMessage()->startsWith(
        QStringLiteral("Start on Login is enabled, but the setting could not be saved: ")))
        << wizard().stepMessage()->toStdString();
    // The configuration in memory does not run ahead of the file that could not be written.
    EXPECT_FALSE(delegate->shell.config.startOnLogin);
}
