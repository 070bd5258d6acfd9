/*
 * Drives the onboarding wizard's model against a fake key service, fake input devices, a fake
 * accessibility switch and a temporary home folder. A test prepares these first and then calls
 * make(), because the model reads the stored key and the permissions while it is constructed. The
 * model's callbacks add to counters and to a list of progress reports in the fixture, which the
 * tests compare with the model's own state. Key checks and microphone requests are answered later,
 * so those tests wait before they look.
 */
#include "windows/Onboarding/OnboardingModel.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "system/LaunchAtLoginService.h"
#include "windows/Onboarding/SystemOnboardingPermissions.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The session's trust and the accessibility switch, on demand; counts how often it was asked.
class OnboardingTestAccessibility final : public AccessibilityPermission {
public:
    bool isTrusted() override
    {
        // Lets a test tell a fresh look at the trust from a remembered value. Construction asks
        // too, so compare with a count taken just before the step under test.
        ++trustChecks;
        return trusted;
    }
    bool isSupportOn() override { return supportOn; }
    bool turnOnSupport() override
    {
        ++switchCalls;
        // A switch that fails leaves support that was already on as it is. The result speaks of
        // the switch, not of the support.
        supportOn = supportOn || switchWorks;
        return switchWorks;
    }
    bool trusted = false;
    bool supportOn = false;
    bool switchWorks = true;
    int trustChecks = 0;
    int switchCalls = 0;
};

// The real validator, counting its answers so a test can wait for one.
class OnboardingCountingTester final : public OpenAIAPIKeyTesting {
public:
    explicit OnboardingCountingTester(const QUrl &base)
        : m_validator({}, base)
    {
    }
    // The key is taken by value, so the coroutine keeps its own copy while it waits for the
    // server. The count rises after the validator has answered and before the caller resumes with
    // the result.
    QCoro::Task<OpenAIAPIKeyTestResult> testAPIKey(QString apiKey) override
    {
        const OpenAIAPIKeyTestResult result = co_await m_validator.testAPIKey(apiKey);
        ++answers;
        co_return result;
    }
    // Keeps rising when a test makes several models, because they share one tester.
    int answers = 0;

private:
    OpenAIAPIKeyValidator m_validator;
};

// One call of onProgressChanged with both its arguments. The defaulted comparison lets a test
// check a whole list of reports at once, order included.
struct ProgressReport {
    OnboardingStep step;
    OnboardingStepSet skipped;
    friend bool operator==(const ProgressReport &, const ProgressReport &) = default;
};

// GoogleTest finds this by argument lookup when a comparison fails. It prints the step and how
// many steps were skipped, not which ones.
void PrintTo(const ProgressReport &report, std::ostream *out)
{
    *out << toString(report.step).toStdString() << " skipped " << report.skipped.rawValues().size();
}

// Holds the fakes by shared pointer, so a test can still change them after make() has handed them
// to the model. Fakes and counters outlive a single model and keep adding up when make() is called
// again; a test that loops over rows has to reset what it compares.
class OnboardingModelTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        DebugLogger::configure(home.path());
        ASSERT_TRUE(server.isListening());
        // Any key is accepted by default; a test that needs another answer queues it for the same
        // path.
        server.setDefaultReply(QStringLiteral("/v1/models"), FakeReply::models());
    }

    void TearDown() override
    {
        // The callbacks hold `this`, and `progress` is declared after the model, so without this
        // it would be destroyed first. Dropping the model here keeps everything the callbacks
        // touch alive for as long as the model is.
        model.reset();
        DebugLogger::flush();
    }

    void make(const QString &initialHoldKey = QStringLiteral("right_control"))
    {
        OnboardingModel::Callbacks callbacks;
        callbacks.onAPIKeyChanged = [this] { ++keyChanges; };
        callbacks.onAccessibilityGranted = [this] { ++accessibilityGrants; };
        callbacks.onPermissionGrantedReturnToWizard = [this] { ++returnsToWizard; };
        // Copied into the lambda, which outlives the argument.
        callbacks.initialTestDriveHoldKey = [initialHoldKey] { return initialHoldKey; };
        callbacks.onProgressChanged = [this](OnboardingStep step, OnboardingStepSet skipped) {
            progress.append({ step, skipped });
        };
        callbacks.onStartOnLoginEnabled = [this] {
            // Counted before the throw, so a save that fails still shows as an attempt.
            ++startOnLoginSaves;
            if (startOnLoginSaveFailure)
                throw Error(*startOnLoginSaveFailure);
        };
        callbacks.onFinish = [this] { ++finishes; };
        OnboardingModel::Environment environment;
        environment.apiKeyStore = store;
        environment.apiKeyTester = tester;
        environment.accessibility = accessibility;
        // The real permission over fake devices: in these tests it is addInput() that makes a
        // microphone available.
        environment.microphone = std::make_shared<SoundServerMicrophonePermission>(microphones);
        // The real login item, working below the temporary home. A plain file in the place of
        // `.config/autostart` is enough to make it fail.
        environment.loginItem = std::make_shared<AutostartLoginItemPermission>();
        // When a model already exists, the new one is fully built before the assignment destroys
        // it.
        model = std::make_unique<OnboardingModel>(callbacks, environment);
    }

    // Walks with the primary button (and Skip where it is held) to `step`.
    void walkTo(OnboardingStep step)
    {
        while (model->currentStep() != step) {
            if (model->isPrimaryDisabled())
                model->skipOptionalStep();
            else
                model->performPrimaryAction();
        }
    }

    void verify(const QString &draft)
    {
        // Earlier checks in the same test have already raised the count, so the wait is for any
        // number above this one, not for 1.
        const int before = tester->answers;
        model->setAPIKeyDraft(draft);
        model->verifyAPIKey();
        ASSERT_TRUE(waitUntil([&] { return tester->answers > before; }));
    }

    bool autostartFileExists() const { return QFile::exists(LaunchAtLoginService::autostartFilePath()); }

    // Members are initialised in the order they are declared: the store takes its path from here,
    // and the tester further down needs the server to exist already.
    QString configFolder = home.path() + QStringLiteral("/config");
    FakeOpenAIServer server;
    std::shared_ptr<OpenAIAPIKeyStore> store
        = std::make_shared<OpenAIAPIKeyStore>(configFolder, home.path() + QStringLiteral("/support"));
    std::shared_ptr<OnboardingCountingTester> tester = std::make_shared<OnboardingCountingTester>(server.url());
    std::shared_ptr<OnboardingTestAccessibility> accessibility = std::make_shared<OnboardingTestAccessibility>();
    std::shared_ptr<FakeAudioDevices> microphones = std::make_shared<FakeAudioDevices>();
    std::unique_ptr<OnboardingModel> model;
    QList<ProgressReport> progress;
    // While this is set, the save callback throws an Error with its text.
    std::optional<QString> startOnLoginSaveFailure;
    int keyChanges = 0;
    int accessibilityGrants = 0;
    int returnsToWizard = 0;
    int startOnLoginSaves = 0;
    int finishes = 0;
};

// ---- Construction ----

TEST_F(OnboardingModelTest, AStoredKeyAndGrantedPermissionsAreTakenAsDoneAtOnce)
{
    // Key, trust and microphone must all be in place before make(), or the model would start
    // without them.
    ASSERT_TRUE(QDir().mkpath(configFolder));
    store->saveAPIKey(QStringLiteral("sk-stored"));
    accessibility->trusted = true;
    microphones->addInput(QStringLiteral("usb-1"), QStringLiteral("USB Microphone"));
    make();

    EXPECT_EQ(model->apiKeyDraft(), QStringLiteral("sk-stored"));
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::verified());
    EXPECT_EQ(model->lastVerifiedKey(), QStringLiteral("sk-stored"));
    EXPECT_FALSE(model->isPrimaryDisabled());
    EXPECT_FALSE(model->canTriggerVerification());
    // Already granted counts as newly granted: one return to the wizard for both.
    EXPECT_EQ(accessibilityGrants, 1);
    // Two grants are found, the session's trust and the microphone, but the wizard is brought back
    // once.
    EXPECT_EQ(returnsToWizard, 1);
    EXPECT_TRUE(model->microphoneAuthorized());
    // A stored key is taken as verified without asking the service again.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(progress.isEmpty());
}

// A key file the store cannot read must neither stop the construction nor look like a refused key:
// the state is idle, as if nothing had been stored.
TEST_F(OnboardingModelTest, AnUnreadableKeyStoreStartsAnEmptyKeyStep)
{
    writeFile(configFolder + QStringLiteral("/secrets.json"), "not sealed");
    make();
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::idle());
    EXPECT_TRUE(model->apiKeyDraft().isEmpty());
    EXPECT_TRUE(model->isPrimaryDisabled());
}

// The given name is trimmed and lowercased before it is looked up, so ` Right_Command \n` becomes
// `right_command`. A name that is not among the options, or an empty one, gives `right_control`.
TEST_F(OnboardingModelTest, TheHoldKeyIsOneOfTheOptionsWhateverTheCallerGives)
{
    const struct {
        QString given;
        QString selected;
    } rows[] = {
        { QStringLiteral(" Right_Command \n"), QStringLiteral("right_command") },
        { QStringLiteral("right_shift"), QStringLiteral("right_shift") },
        // No X11 key sends fn.
        { QStringLiteral("fn"), QStringLiteral("right_control") },
        { QStringLiteral("caps_lock"), QStringLiteral("right_control") },
        { QString(), QStringLiteral("right_control") },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.given.toStdString());
        make(row.given);
        EXPECT_EQ(model->selectedTestDriveHoldKey(), row.selected);
    }
}

// ---- Navigation and progress ----

TEST_F(OnboardingModelTest, EveryChangeOfPositionIsReportedOnceWithBothValues)
{
    accessibility->trusted = true;
    make();
    model->setCurrentStep(OnboardingStep::microphone);
    ASSERT_EQ(progress, (QList<ProgressReport> { { OnboardingStep::microphone, {} } }));

    // No microphone: the page's Skip records the step and moves on.
    model->skipOptionalStep();
    // Next without the login item records that step as skipped too, then moves on.
    model->performPrimaryAction();
    // A change of the skipped set and a change of step are two reports, with the set first. Skip
    // on the microphone page thus reports the microphone step with itself skipped, and then
    // startOnLogin with the same set.
    EXPECT_EQ(progress,
        (QList<ProgressReport> { { OnboardingStep::microphone, {} },
            { OnboardingStep::microphone, { OnboardingStep::microphone } },
            { OnboardingStep::startOnLogin, { OnboardingStep::microphone } },
            { OnboardingStep::startOnLogin, { OnboardingStep::microphone, OnboardingStep::startOnLogin } },
            { OnboardingStep::testDrive, { OnboardingStep::microphone, OnboardingStep::startOnLogin } } }));
    // The raw numbers of microphone and startOnLogin, the form in which the position is saved.
    EXPECT_EQ(model->skippedStepValues(), (QList<int> { 2, 3 }));

    // Back to the microphone, skipped again: only the step changes.
    progress.clear();
    model->goBack();
    model->goBack();
    model->skipOptionalStep();
    // Two steps back and one forward. The second skip adds no report of its own, as the microphone
    // is still in the set from the first time.
    EXPECT_EQ(progress.size(), 3);
    EXPECT_EQ(progress.last(),
        (ProgressReport {
            OnboardingStep::startOnLogin, { OnboardingStep::microphone, OnboardingStep::startOnLogin } }));
}

// Microphone and startOnLogin are the optional steps; the four others are tried here. On those a
// skip must change neither the step nor the set, and must report nothing.
TEST_F(OnboardingModelTest, SkipOnlyActsOnTheOptionalSteps)
{
    accessibility->trusted = true;
    make();
    for (const OnboardingStep step :
        { OnboardingStep::apiKey, OnboardingStep::accessibility, OnboardingStep::testDrive, OnboardingStep::finish }) {
        SCOPED_TRACE(toString(step).toStdString());
        model->setCurrentStep(step);
        // Moving to the step reports as well, so the list is emptied before the skip is tried.
        progress.clear();
        model->skipOptionalStep();
        EXPECT_EQ(model->currentStep(), step);
        EXPECT_TRUE(model->skippedSteps().isEmpty());
        EXPECT_TRUE(progress.isEmpty());
    }
}

// There is no step before the first, so nothing is reported, yet the call still does the rest of a
// move: it drops the message and reads the permissions once more.
TEST_F(OnboardingModelTest, BackOnTheFirstStepStaysButClearsTheMessageAndLooksAgain)
{
    make();
    model->setStepMessage(QStringLiteral("Something to say"));
    const int checks = accessibility->trustChecks;
    model->goBack();
    EXPECT_EQ(model->currentStep(), OnboardingStep::apiKey);
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(model->stepMessage(), std::nullopt);
    EXPECT_EQ(accessibility->trustChecks, checks + 1);
}

// Going back from the test drive leaves it untried. Leaving it with the primary button marks it as
// completed, whether or not a shortcut was used.
TEST_F(OnboardingModelTest, TheTestDriveCountsAsTriedOnlyWhenLeftForward)
{
    accessibility->trusted = true;
    accessibility->supportOn = true;
    make();
    model->setCurrentStep(OnboardingStep::testDrive);
    model->goBack();
    EXPECT_FALSE(model->testDriveCompleted());
    model->setCurrentStep(OnboardingStep::testDrive);
    model->performPrimaryAction();
    EXPECT_EQ(model->currentStep(), OnboardingStep::finish);
    EXPECT_TRUE(model->testDriveCompleted());
    // One entry for each step in wizard order. Accessibility counts because both trust and support
    // are on; the key, the microphone and the login item are missing although the wizard has moved
    // past them.
    EXPECT_EQ(model->completedSteps(), (QList<bool> { false, true, false, false, true, true }));

    EXPECT_EQ(model->primaryActionLabel(), QStringLiteral("Finish setup"));
    // Finish calls onFinish and leaves the step where it is; closing the wizard is up to the
    // callback's owner.
    model->performPrimaryAction();
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(model->currentStep(), OnboardingStep::finish);
}

// ---- The key check, against the fake service ----

TEST_F(OnboardingModelTest, AnAcceptedKeyIsStoredTrimmedAndStaysVerifiedUnderBlankEdits)
{
    make();
    model->setAPIKeyDraft(QStringLiteral("  sk-typed \n"));
    model->verifyAPIKey();
    // The state changes within the call, before any answer, and that is what keeps a second check
    // from being started.
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::checking());
    EXPECT_FALSE(model->canTriggerVerification());
    ASSERT_TRUE(waitUntil([&] { return tester->answers == 1; }));

    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).header("Authorization"), QByteArray("Bearer sk-typed"));
    EXPECT_EQ(store->loadAPIKey(), QStringLiteral("sk-typed"));
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::verified());
    EXPECT_EQ(model->lastVerifiedKey(), QStringLiteral("sk-typed"));
    EXPECT_EQ(keyChanges, 1);
    EXPECT_FALSE(model->isPrimaryDisabled());

    // Drafts are compared after trimming, so trailing blanks leave the key verified. One more real
    // character, as in `sk-typed2` below, makes it a different key that has to be checked.
    model->setAPIKeyDraft(QStringLiteral("sk-typed  "));
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::verified());
    EXPECT_FALSE(model->canTriggerVerification());
    model->setAPIKeyDraft(QStringLiteral("sk-typed2"));
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::idle());
    EXPECT_TRUE(model->canTriggerVerification());
}

// The text shown follows the HTTP status, not the message in the reply: a 401 saying `Incorrect
// API key provided` is shown as `OpenAI rejected this API key`. A status without a text of its own
// is named by its number.
TEST_F(OnboardingModelTest, ARefusedKeyShowsTheServiceAnswerAndIsNotStored)
{
    const struct {
        FakeReply reply;
        QString message;
    } rows[] = {
        { FakeReply::apiError(401, QStringLiteral("Incorrect API key provided")),
            QStringLiteral("OpenAI rejected this API key") },
        { FakeReply::apiError(403, QStringLiteral("Project does not have access")),
            QStringLiteral("This API key does not have access") },
        { FakeReply::httpError(500), QStringLiteral("OpenAI returned HTTP 500") },
    };
    make();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        // Used for the next request to this path, ahead of the default reply that accepts the key.
        server.enqueue(QStringLiteral("/v1/models"), row.reply);
        verify(QStringLiteral("sk-refused"));
        EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::rejected(row.message));
        // A refusal by the service and a failure to save share the rejected state; this value
        // tells them apart and is filled for the second alone.
        EXPECT_EQ(model->apiKeySaveFailure(), QString()) << "the page shows a refusal only in the outline";
        EXPECT_EQ(model->lastVerifiedKey(), std::nullopt);
        // The same key may be tried again as it is.
        EXPECT_TRUE(model->canTriggerVerification());
    }
    EXPECT_EQ(store->loadAPIKey(), std::nullopt);
    EXPECT_EQ(keyChanges, 0);

    // A refusal survives edits until the field is emptied.
    model->setAPIKeyDraft(QStringLiteral("sk-other"));
    // Unlike a verified key, which goes idle at the first real change, a refusal stays while other
    // text is typed.
    EXPECT_EQ(model->apiKeyState().kind, APIKeyValidationState::Kind::rejected);
    model->setAPIKeyDraft(QStringLiteral("  "));
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::idle());
}

// Blanks trim to nothing, so the button is off, and calling verifyAPIKey() directly must not start
// a check either.
TEST_F(OnboardingModelTest, ABlankKeySendsNothing)
{
    make();
    model->setAPIKeyDraft(QStringLiteral(" \n\t "));
    EXPECT_FALSE(model->canTriggerVerification());
    model->verifyAPIKey();
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::idle());
    // The wait has to run out without a request; a look at the count right away would miss one
    // sent a moment later.
    EXPECT_FALSE(server.waitForRequests(1, 200));
}

// The service accepts the key but the store cannot keep it: the user cannot go on, so the page is
// given the reason, until the state it belongs to ends.
TEST_F(OnboardingModelTest, AKeyThatCannotBeStoredIsRefusedWithTheReasonThePageShows)
{
    const QString secrets = configFolder + QStringLiteral("/secrets.json");
    // Each row spoils the store in its own way. Where no reason is given, the test asks only that
    // there is some text, not which.
    const struct {
        const char *name;
        std::function<void()> breakTheStore;
        QString reason;
    } rows[] = {
        { "a file where the folder should be", [&] { writeFile(configFolder, "a file where the folder should be"); },
            QString() },
        { "a read-only key file",
            [&] {
                writeFile(secrets, "{}");
                ASSERT_TRUE(QFile::setPermissions(
                    secrets, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            },
            QStringLiteral("Could not write \"%1\": it is read-only (make it writable to save changes to it)")
                .arg(secrets) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Undoes the previous row in an order that fits both: first a plain file standing where
        // the folder belongs, then the read-only mark on the key file, then the folder with its
        // content. In the first round there is nothing to undo.
        QFile::remove(configFolder);
        QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDir(configFolder).removeRecursively();
        keyChanges = 0;
        row.breakTheStore();
        make();
        verify(QStringLiteral("sk-good"));
        EXPECT_EQ(model->apiKeyState().kind, APIKeyValidationState::Kind::rejected);
        EXPECT_FALSE(model->apiKeyRejection().isEmpty());
        // The service accepted the key, so the whole rejection text is the reason the save failed,
        // and the page is given that same text.
        EXPECT_EQ(model->apiKeySaveFailure(), model->apiKeyRejection());
        if (!row.reason.isEmpty())
            EXPECT_EQ(model->apiKeySaveFailure(), row.reason);
        EXPECT_EQ(model->lastVerifiedKey(), std::nullopt);
        EXPECT_TRUE(model->isPrimaryDisabled());
        // The callback stands for a key that was really stored, so a failed save must not call it.
        EXPECT_EQ(keyChanges, 0);

        // It holds while the key is edited, as the red outline does, and goes with it.
        model->setAPIKeyDraft(QStringLiteral("sk-good2"));
        EXPECT_FALSE(model->apiKeySaveFailure().isEmpty());
        model->setAPIKeyDraft(QString());
        EXPECT_EQ(model->apiKeySaveFailure(), QString());
        // A new check starts without it.
        model->setAPIKeyDraft(QStringLiteral("sk-good"));
        model->verifyAPIKey();
        EXPECT_EQ(model->apiKeySaveFailure(), QString());
        // Waits for the state rather than the count of answers: the check is over once the state
        // is no longer checking. The store is still broken, so the reason comes back.
        ASSERT_TRUE(waitUntil([&] { return model->apiKeyState().kind != APIKeyValidationState::Kind::checking; }));
        EXPECT_FALSE(model->apiKeySaveFailure().isEmpty());
    }

    // Once the file is writable again the same key is stored and the reason is gone.
    ASSERT_TRUE(QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    verify(QStringLiteral("sk-good"));
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::verified());
    EXPECT_EQ(model->apiKeySaveFailure(), QString());
    EXPECT_EQ(store->loadAPIKey(), QStringLiteral("sk-good"));
    // The last row set the counter to zero and its saves failed, so this one call belongs to the
    // save that worked.
    EXPECT_EQ(keyChanges, 1);
}

TEST_F(OnboardingModelTest, AKeyEditedWhileItsCheckRanIsNotShownAsVerified)
{
    // The delay leaves room to edit the field while the check is still running.
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models().withDelay(150));
    make();
    model->setAPIKeyDraft(QStringLiteral("sk-checked"));
    model->verifyAPIKey();
    model->setAPIKeyDraft(QStringLiteral("sk-checked-and-more"));
    // An edit does not end a running check; its answer is judged against the field when it
    // arrives.
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::checking());
    ASSERT_TRUE(waitUntil([&] { return tester->answers == 1; }));

    // The checked key is good and stored; the text in the field was never checked.
    EXPECT_EQ(store->loadAPIKey(), QStringLiteral("sk-checked"));
    // Checked was `sk-checked`, but the field holds `sk-checked-and-more`. The state therefore
    // goes to idle, and the primary button stays held even though a good key is already stored.
    EXPECT_EQ(model->apiKeyState(), APIKeyValidationState::idle());
    EXPECT_TRUE(model->canTriggerVerification());
    EXPECT_TRUE(model->isPrimaryDisabled());
}

// The fixture also owns the tester, so the request runs to its end after the model is gone. Its
// answer must then reach neither the store nor the callbacks.
TEST_F(OnboardingModelTest, AnAnswerAfterTheWizardClosedChangesNothing)
{
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models().withDelay(100));
    make();
    model->setAPIKeyDraft(QStringLiteral("sk-late"));
    model->verifyAPIKey();
    // Destroys the model while the reply is still on its way.
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return tester->answers == 1; }));
    EXPECT_EQ(store->loadAPIKey(), std::nullopt);
    EXPECT_EQ(keyChanges, 0);
}

// ---- Permissions ----

TEST_F(OnboardingModelTest, GrantsNoticedTogetherBringTheWizardBackOnceAndClearTheirSkips)
{
    accessibility->trusted = true;
    make();
    model->setCurrentStep(OnboardingStep::microphone);
    model->skipOptionalStep();
    // The skip has already moved on to startOnLogin. The primary button records that step as
    // skipped as well and goes to the test drive, where the rest of the test stays.
    model->performPrimaryAction();
    ASSERT_EQ(model->skippedSteps(), (OnboardingStepSet { OnboardingStep::microphone, OnboardingStep::startOnLogin }));

    // The user leaves with the trust gone, then comes back with everything granted.
    accessibility->trusted = false;
    // The model has to see the loss first: a grant is noticed as a change from missing to granted.
    model->refreshPermissions();
    // Construction already reported one grant and one return, because the session was trusted
    // then.
    accessibilityGrants = returnsToWizard = 0;
    model->setStepMessage(QStringLiteral("old"));
    accessibility->trusted = true;
    microphones->addInput(QStringLiteral("usb-1"), QStringLiteral("USB Microphone"));
    progress.clear();
    model->refreshPermissions();
    EXPECT_EQ(accessibilityGrants, 1);
    EXPECT_EQ(returnsToWizard, 1);
    EXPECT_EQ(model->stepMessage(), std::nullopt);
    // The new microphone takes its own skip away; the login item is still off and keeps its skip.
    EXPECT_EQ(model->skippedSteps(), (OnboardingStepSet { OnboardingStep::startOnLogin }));

    // A login item enabled outside the wizard clears its skip without a permission callback.
    LaunchAtLoginService::setEnabled(true);
    model->refreshPermissions();
    EXPECT_TRUE(model->startOnLoginEnabled());
    EXPECT_TRUE(model->skippedSteps().isEmpty());
    EXPECT_EQ(returnsToWizard, 1);
    // The step stays at the test drive while the set shrinks: from both skips to startOnLogin
    // alone, then to none.
    EXPECT_EQ(progress,
        (QList<ProgressReport> {
            { OnboardingStep::testDrive, { OnboardingStep::startOnLogin } }, { OnboardingStep::testDrive, {} } }));
}

// The session's trust decides before the switch does. In the last row the switch works, but
// without trust the message is still about the X11 session.
TEST_F(OnboardingModelTest, TheAccessibilityButtonSaysWhatTheSwitchAndTheSessionAllow)
{
    const struct {
        bool trusted;
        bool switchWorks;
        QString message;
    } rows[] = {
        { true, true,
            QStringLiteral(
                "Accessibility support is on. Applications opened before it was turned on may need a restart.") },
        { true, false, QStringLiteral("Turn on accessibility in your desktop settings, then return to continue.") },
        { false, true,
            QStringLiteral("Quillmot needs an X11 session (XTest and XInput2) for hold shortcuts and paste. Log in "
                           "to an X11 session to continue.") },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        accessibility->trusted = row.trusted;
        accessibility->switchWorks = row.switchWorks;
        // A switch that worked in an earlier row leaves support on in the shared fake, so each row
        // starts with it off.
        accessibility->supportOn = false;
        make();
        model->setCurrentStep(OnboardingStep::accessibility);
        model->turnOnAccessibilitySupport();
        EXPECT_EQ(model->stepMessage(), row.message);
        // A check mark only beside a switch that worked in a trusted session.
        EXPECT_EQ(model->stepStatusIsSuccess(), row.trusted && row.switchWorks);
    }
    // One call for each row: the switch is tried even in a session that is not trusted.
    EXPECT_EQ(accessibility->switchCalls, 3);
}

TEST_F(OnboardingModelTest, TheMicrophoneStepFindsAnInputOrSaysThereIsNone)
{
    make();
    model->setCurrentStep(OnboardingStep::microphone);
    model->requestMicrophoneAccess();
    // The request is answered later. Here the message is what ends the wait; with a device present
    // it is the authorised flag, since no message is set then.
    ASSERT_TRUE(waitUntil([&] { return model->stepMessage().has_value(); }));
    EXPECT_EQ(
        model->stepMessage(), QStringLiteral("No microphone was found. You can skip this step and connect one later."));
    EXPECT_TRUE(model->isPrimaryDisabled());

    microphones->addInput(QStringLiteral("usb-1"), QStringLiteral("USB Microphone"));
    model->requestMicrophoneAccess();
    ASSERT_TRUE(waitUntil([&] { return model->microphoneAuthorized(); }));
    EXPECT_EQ(model->stepMessage(), std::nullopt);
    // Accessibility is not trusted in this test, so this single return comes from the microphone.
    EXPECT_EQ(returnsToWizard, 1);
    EXPECT_EQ(model->stepStatus(), (OnboardingStepStatus { QStringLiteral("A microphone is available."), true }));
}

TEST_F(OnboardingModelTest, StartOnLoginThatCannotBeWrittenSaysSoAndStaysOff)
{
    writeFile(home.path() + QStringLiteral("/.config/autostart"), "a file where the folder should be");
    make();
    model->setCurrentStep(OnboardingStep::startOnLogin);
    model->enableStartOnLogin();
    EXPECT_EQ(model->stepMessage(),
        QStringLiteral("Could not enable Start on Login right now. You can skip and enable it later in Settings."));
    EXPECT_FALSE(model->startOnLoginEnabled());
    // Nothing was enabled, so there is no setting to save.
    EXPECT_EQ(startOnLoginSaves, 0);
}

// Closing the wizard early, or the next reload of the settings, must not take the login item away.
TEST_F(OnboardingModelTest, StartOnLoginEnabledInTheWizardIsPersistedAtOnce)
{
    make();
    model->setCurrentStep(OnboardingStep::startOnLogin);
    model->enableStartOnLogin();
    EXPECT_TRUE(autostartFileExists());
    EXPECT_TRUE(model->startOnLoginEnabled());
    // Saved by the button itself, long before Finish.
    EXPECT_EQ(startOnLoginSaves, 1);
    EXPECT_EQ(model->stepMessage(), std::nullopt);
    EXPECT_EQ(model->stepStatusDetail(), QStringLiteral("Start on Login is enabled."));

    startOnLoginSaveFailure = QStringLiteral("settings.json is read-only");
    // Enabling again while the item is already on still calls the save. Its failure becomes a
    // message and does not escape from the model.
    model->enableStartOnLogin();
    EXPECT_EQ(startOnLoginSaves, 2);
    EXPECT_EQ(model->stepMessage(),
        QStringLiteral("Start on Login is enabled, but the setting could not be saved: settings.json is read-only"));
}

} // namespace
