// The first start of the real binary on the test desktop: a home with no key and no finished
// setup opens the setup wizard on its key step; a key typed there is verified against the model
// server and stored; and with the wizard closed before the end, holding the dictation key while
// the test microphone speaks pastes the transcript into a GTK entry. A walk through every step as
// a person takes it, with the desktop's accessibility support off at first, ends in a setup that
// the next launch keeps; a launch with a key but an unfinished setup opens where the user stands.
// What the wizard offers is read from the accessibility bus, as a screen reader reads it. Run
// inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/UserDefaults.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "system/LaunchAtLoginService.h"
#include "windows/Onboarding/OnboardingProgressStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

constexpr unsigned int onboardingE2ERightControl = 105;

// Where the key step's field is, in the wizard's 760 x 620.
const QPoint onboardingE2EKeyField(230, 206);
const QString onboardingE2EWizardTitle = QStringLiteral("Quillmot Setup Wizard");

// The desktop's accessibility support (the accessibility bus's org.a11y.Status IsEnabled): set,
// and read back; none when the bus does not answer.
bool setOnboardingE2EAccessibilitySupport(bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

std::optional<bool> onboardingE2EAccessibilitySupport()
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Where the pointer is, as xdotool reports it ("x:640 y:400 …"): the screen reader's walk must
// leave it where it was.
QString onboardingE2EPointer()
{
    return xdotoolOutput({ QStringLiteral("getmouselocation") }).section(QLatin1Char(' '), 0, 1);
}

class OnboardingE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop() || qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
        ASSERT_TRUE(server.isListening());
    }
    void TearDown() override
    {
        microphone.stop();
        fakeKeycode(onboardingE2ERightControl, false);
        if (HasFailure() && app)
            printLogTail(app->log(), 80);
        app.reset();
        // The desktop started with the support on; the tests after this one count on it.
        setOnboardingE2EAccessibilitySupport(true);
    }

    bool waitForLog(const QString &text, int timeoutMs = 15000)
    {
        return waitUntil([&] { return app->logSinceStart().contains(text); }, timeoutMs);
    }

    // A first start's home with a hold-to-talk helper on right Ctrl (recording from the moment
    // the key goes down, no prompt) and one dictionary word.
    void prepareFirstStart()
    {
        app = std::make_unique<ApplicationUnderTest>(
            home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::firstStart);
        writeFile(settingsFile(),
            R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0},
                "dictionary": {"entries": [{"preferred": "Kubernetes", "recognized": "cooper netties"}]}})");
        writeFile(app->configFolder() + QStringLiteral("/helpers/dictate.md"),
            "---\nname: Dictate\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
            "holdKey: right_control\norder: 1\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
    }

    QString settingsFile() const { return app->configFolder() + QStringLiteral("/settings.json"); }
    QJsonObject settings() const { return QJsonDocument::fromJson(readFile(settingsFile())).object(); }

    // Types the key into the key step's field, with blanks around it, and checks it with Return.
    void giveTheKey(const QString &window, const QString &key)
    {
        keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
        QTest::qWait(300);
        server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
        ASSERT_TRUE(clickInWindow(window, onboardingE2EKeyField));
        keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
            QStringLiteral("  ") + key + QStringLiteral("  ") });
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
    }

    // What the wizard shows now as the accessibility bus reads it: the captions of its controls
    // and what its text fields hold (its plain labels are not on the bus).
    QStringList wizardTexts() const { return accessibleTexts(app->process().processId(), onboardingE2EWizardTitle); }
    bool wizardShows(const QString &text, int timeoutMs = 5000) const
    {
        return waitUntil([&] { return wizardTexts().contains(text); }, timeoutMs);
    }
    // Clicks the wizard's button of that caption where it is on the screen, as a person does.
    bool clickInWizard(const QString &caption) const
    {
        std::optional<QPoint> at;
        waitUntil(
            [&] {
                at = accessibleElementCentre(app->process().processId(), onboardingE2EWizardTitle, caption);
                return at.has_value();
            },
            5000);
        return at
            && keys({ QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
                QStringLiteral("click"), QStringLiteral("1") });
    }
    bool wizardLosesButton(const QString &caption) const
    {
        return waitUntil([&] { return !wizardTexts().contains(caption); });
    }
    // The step the wizard stands on, as it keeps it in the user defaults.
    static std::optional<OnboardingStep> savedStep()
    {
        UserDefaults defaults(userDefaultsFile());
        return OnboardingProgressStore(defaults).loadCurrentStep();
    }
    QString wizardDump() const { return wizardTexts().join(QStringLiteral(" | ")); }

    SpeakingMicrophone microphone { home.path() };
    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

} // namespace

TEST_F(OnboardingE2ETest, AFirstStartOpensTheWizardAndDictationWorksOnceItIsClosed)
{
    prepareFirstStart();
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: presenting wizard reason=launch")));
    EXPECT_TRUE(waitForLog(QStringLiteral("onboarding: showWindow step=apiKey"), 5000));

    const QString window = waitForSetupWizard();
    ASSERT_FALSE(window.isEmpty()) << "the wizard did not show";
    const auto size = QRegularExpression(QStringLiteral(R"(Geometry: (\d+)x(\d+))"))
                          .match(xdotoolOutput({ QStringLiteral("getwindowgeometry"), window }));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_EQ(QSize(size.captured(1).toInt(), size.captured(2).toInt()), QSize(760, 620));

    // The key, typed with blanks around it and checked with Return.
    giveTheKey(window, QStringLiteral("sk-wizard-e2e"));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: api key verified and stored"), 10000));
    EXPECT_EQ(OpenAIAPIKeyStore(app->configFolder()).loadAPIKey(), QStringLiteral("sk-wizard-e2e"));

    // Closed before the end, as a user who wants to try it first would.
    ASSERT_TRUE(closeSetupWizard());
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: wizard closed"), 5000));

    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build.")));
    // The speech ends before the key is let go: what the microphone says after the recording
    // would wait in its pipe and be heard by the next test's recording.
    microphone.start(3.0);
    pump(300);
    fakeKeycode(onboardingE2ERightControl, true);
    pump(3000);
    fakeKeycode(onboardingE2ERightControl, false);
    EXPECT_TRUE(field.waitForText(QStringLiteral("Please deploy the new build."), 20000)) << field.text().toStdString();
    const auto uploads = server.requests();
    const bool uploadedWithTheWizardsKey = std::any_of(uploads.begin(), uploads.end(), [](const RecordedRequest &r) {
        return r.path == QStringLiteral("/v1/audio/transcriptions")
            && r.header("Authorization") == QByteArray("Bearer sk-wizard-e2e");
    });
    EXPECT_TRUE(uploadedWithTheWizardsKey);
}

// A finished setup whose key file the user made read-only and that holds no key: the wizard opens
// on its key step, the service accepts the key typed there, and the page and the bus say why it
// was not stored, which is what keeps Next off.
TEST_F(OnboardingE2ETest, AKeyTheReadOnlyKeyFileCannotKeepIsToldOnThePageAndTheBus)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::none);
    const QString secrets = app->configFolder() + QStringLiteral("/secrets.json");
    writeFile(secrets, "{}");
    ASSERT_TRUE(
        QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    const QString window = waitForSetupWizard();
    ASSERT_FALSE(window.isEmpty()) << "the wizard did not show";
    ASSERT_TRUE(wizardShows(QStringLiteral("Verify"))) << wizardDump().toStdString();

    giveTheKey(window, QStringLiteral("sk-readonly-e2e"));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: api key save failed"), 10000));
    const QString told = QStringLiteral("The key works, but it could not be saved: Could not write \"%1\": it is "
                                        "read-only (make it writable to save changes to it)")
                             .arg(secrets);
    EXPECT_TRUE(wizardShows(told)) << wizardDump().toStdString();
    EXPECT_EQ(accessibleElementDescription(
                  app->process().processId(), onboardingE2EWizardTitle, QStringLiteral("OpenAI API key")),
        told);
    EXPECT_EQ(readFile(secrets), QByteArray("{}"));
    EXPECT_EQ(OpenAIAPIKeyStore(app->configFolder()).loadAPIKey(), std::nullopt);
    QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Every step as a person takes it, on a desktop whose accessibility support is off; the test
// drive's words go through the dictionary and stay out of the Activity Log; after "Finish setup"
// the next launch opens no wizard and a helper works.
TEST_F(OnboardingE2ETest, AWalkThroughEveryStepLeavesASetupTheNextLaunchKeeps)
{
    prepareFirstStart();
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    const QString window = waitForSetupWizard();
    ASSERT_FALSE(window.isEmpty()) << "the wizard did not show";
    // Off once the application is up: it found the accessibility bus at its start, so what it
    // shows stays readable, and it sees the support off when the wizard comes to the front.
    ASSERT_TRUE(setOnboardingE2EAccessibilitySupport(false));
    ASSERT_EQ(onboardingE2EAccessibilitySupport(), false);

    giveTheKey(window, QStringLiteral("sk-walk-e2e"));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: api key verified and stored"), 10000));
    ASSERT_TRUE(clickInWizard(QStringLiteral("Next")));

    // Accessibility: the button turns the support on, and goes.
    ASSERT_TRUE(wizardShows(QStringLiteral("Turn on accessibility support"))) << wizardDump().toStdString();
    ASSERT_TRUE(clickInWizard(QStringLiteral("Turn on accessibility support")));
    EXPECT_TRUE(waitUntil([] { return onboardingE2EAccessibilitySupport() == true; }, 5000));
    EXPECT_TRUE(wizardLosesButton(QStringLiteral("Turn on accessibility support"))) << wizardDump().toStdString();
    ASSERT_TRUE(clickInWizard(QStringLiteral("Next")));

    // Microphone: the test microphone is there, so there is nothing to ask and nothing to skip.
    ASSERT_TRUE(waitUntil([&] { return savedStep() == OnboardingStep::microphone; }));
    pump(300);
    EXPECT_FALSE(wizardTexts().contains(QStringLiteral("Check again"))) << wizardDump().toStdString();
    EXPECT_FALSE(wizardTexts().contains(QStringLiteral("Skip"))) << wizardDump().toStdString();
    ASSERT_TRUE(clickInWizard(QStringLiteral("Next")));

    // Start on Login: the autostart entry and the setting are written at once, not at the end.
    ASSERT_TRUE(wizardShows(QStringLiteral("Enable"))) << wizardDump().toStdString();
    const QString autostart = LaunchAtLoginService::autostartFilePath();
    EXPECT_FALSE(QFile::exists(autostart));
    ASSERT_TRUE(clickInWizard(QStringLiteral("Enable")));
    EXPECT_TRUE(wizardLosesButton(QStringLiteral("Enable"))) << wizardDump().toStdString();
    EXPECT_TRUE(readFile(autostart).contains("Exec=")) << autostart.toStdString();
    EXPECT_TRUE(settings().value(QStringLiteral("startOnLogin")).toBool());
    ASSERT_TRUE(clickInWizard(QStringLiteral("Next")));

    // Test Drive: right Ctrl held while the microphone speaks; the speech ends before the key is
    // let go, or the rest would wait in the pipe for the next recording.
    ASSERT_TRUE(wizardShows(QStringLiteral("Right Ctrl"))) << wizardDump().toStdString();
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build to cooper netties.")));
    microphone.start(3.0);
    pump(300);
    fakeKeycode(onboardingE2ERightControl, true);
    pump(3000);
    fakeKeycode(onboardingE2ERightControl, false);
    EXPECT_TRUE(wizardShows(QStringLiteral("Please deploy the new build to Kubernetes."), 20000))
        << wizardDump().toStdString();
    EXPECT_TRUE(storedHistory(app->configFolder()).isEmpty())
        << QJsonDocument(storedHistory(app->configFolder())).toJson().toStdString();
    ASSERT_TRUE(clickInWizard(QStringLiteral("Next")));

    ASSERT_TRUE(wizardShows(QStringLiteral("Finish setup"))) << wizardDump().toStdString();
    ASSERT_TRUE(clickInWizard(QStringLiteral("Finish setup")));
    EXPECT_TRUE(waitUntil([] { return waitForSetupWizard(0).isEmpty(); }, 5000));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: finished"), 5000));

    // The next launch, same home: ready, no wizard, start on login still there.
    app->stop();
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000));
    pump(1500);
    EXPECT_TRUE(waitForSetupWizard(0).isEmpty());
    EXPECT_FALSE(app->logSinceStart().contains(QStringLiteral("onboarding: presenting wizard")));
    EXPECT_TRUE(QFile::exists(autostart));
    EXPECT_TRUE(settings().value(QStringLiteral("startOnLogin")).toBool());

    // A helper on the selection of a GTK entry, with the key the wizard stored.
    TargetApplication field({ QStringLiteral("helo world"), 0, 4, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Hello")));
    const auto shortcut = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    EXPECT_TRUE(field.waitForText(QStringLiteral("Hello world"), 10000)) << field.text().toStdString();
    shortcut->waitForFinished(5000);
    const auto requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const RecordedRequest &r) {
        return r.path == QStringLiteral("/v1/responses")
            && r.header("Authorization") == QByteArray("Bearer sk-walk-e2e");
    }));
}

// A person who cannot use a mouse sets the product up with a screen reader and the keyboard: the
// key is typed into the field the bus names, every button is pressed through its own action, and
// the pointer never moves, up to "Finish setup".
TEST_F(OnboardingE2ETest, TheSetupIsFinishedWithAScreenReaderAndTheKeyboardAlone)
{
    prepareFirstStart();
    const QString pointer = onboardingE2EPointer();
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    const QString window = waitForSetupWizard();
    ASSERT_FALSE(window.isEmpty()) << "the wizard did not show";
    const qint64 pid = app->process().processId();

    // The key step reads whole: its title, the named field (with the keyboard already in it), the
    // link and the paragraphs, not only the buttons.
    ASSERT_TRUE(wizardShows(QStringLiteral("Connect your OpenAI API key"))) << wizardDump().toStdString();
    for (const QString &text : { QStringLiteral("OpenAI API key"), QStringLiteral("How to get key"),
             QStringLiteral("Verify"), QStringLiteral("API Key"),
             QStringLiteral("Quillmot uses AI to turn your thoughts into finished text from both voice and typed "
                            "input.") })
        EXPECT_TRUE(wizardTexts().contains(text)) << text.toStdString() << " in " << wizardDump().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return accessibleFocusedName(pid, onboardingE2EWizardTitle) == QStringLiteral("OpenAI API key");
    })) << accessibleFocusedName(pid, onboardingE2EWizardTitle).value_or(QStringLiteral("(none)")).toStdString();

    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    ASSERT_TRUE(accessibleFocus(pid, onboardingE2EWizardTitle, QStringLiteral("OpenAI API key")));
    keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("sk-reader-e2e") });
    ASSERT_TRUE(waitUntil([&] {
        return accessibleEditorText(pid, onboardingE2EWizardTitle, QStringLiteral("OpenAI API key"))
            == QStringLiteral("sk-reader-e2e");
    })) << wizardDump().toStdString();
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    ASSERT_TRUE(accessiblePress(pid, onboardingE2EWizardTitle, QStringLiteral("Verify")));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: api key verified and stored"), 10000));

    // Each press goes through the bus and must move the wizard on, step by step.
    const auto pressAndReach = [&](const QString &caption, OnboardingStep step) {
        EXPECT_TRUE(waitUntil([&] { return accessiblePress(pid, onboardingE2EWizardTitle, caption); }))
            << caption.toStdString() << " in " << wizardDump().toStdString();
        return waitUntil([&] { return savedStep() == step; });
    };
    ASSERT_TRUE(pressAndReach(QStringLiteral("Next"), OnboardingStep::accessibility)) << wizardDump().toStdString();
    // The desktop's support is on, so the step is done and offers nothing to turn on.
    EXPECT_FALSE(wizardTexts().contains(QStringLiteral("Turn on accessibility support"))) << wizardDump().toStdString();
    ASSERT_TRUE(pressAndReach(QStringLiteral("Next"), OnboardingStep::microphone)) << wizardDump().toStdString();
    ASSERT_TRUE(pressAndReach(QStringLiteral("Next"), OnboardingStep::startOnLogin)) << wizardDump().toStdString();

    ASSERT_TRUE(wizardShows(QStringLiteral("Enable"))) << wizardDump().toStdString();
    ASSERT_TRUE(accessiblePress(pid, onboardingE2EWizardTitle, QStringLiteral("Enable")));
    EXPECT_TRUE(wizardLosesButton(QStringLiteral("Enable"))) << wizardDump().toStdString();
    EXPECT_TRUE(settings().value(QStringLiteral("startOnLogin")).toBool());
    ASSERT_TRUE(pressAndReach(QStringLiteral("Next"), OnboardingStep::testDrive)) << wizardDump().toStdString();
    ASSERT_TRUE(pressAndReach(QStringLiteral("Next"), OnboardingStep::finish)) << wizardDump().toStdString();

    ASSERT_TRUE(wizardShows(QStringLiteral("Setup is complete!"))) << wizardDump().toStdString();
    ASSERT_TRUE(accessiblePress(pid, onboardingE2EWizardTitle, QStringLiteral("Finish setup")));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: finished"), 5000));
    EXPECT_TRUE(waitUntil([] { return waitForSetupWizard(0).isEmpty(); }, 5000));
    EXPECT_EQ(onboardingE2EPointer(), pointer) << "the pointer moved";
}

// Once the key is typed, Return alone takes a person through the setup: each page without a field
// opens with the keyboard on its default button, so every Return goes on and none goes back; Back
// pressed from the keyboard keeps it, so the next Return goes back further, to the key's field.
TEST_F(OnboardingE2ETest, ReturnAloneGoesOnThroughEveryPageAndNeverBack)
{
    prepareFirstStart();
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    const QString window = waitForSetupWizard();
    ASSERT_FALSE(window.isEmpty()) << "the wizard did not show";
    const qint64 pid = app->process().processId();
    const auto focused
        = [&] { return accessibleFocusedName(pid, onboardingE2EWizardTitle).value_or(QStringLiteral("<nothing>")); };
    const auto title = [](std::optional<OnboardingStep> step) {
        return step ? onboardingStepTitle(*step).toStdString() : std::string("<no step>");
    };
    // Return, and the wizard on `to` with the keyboard on `keyboardOn`.
    const auto returnReaches = [&](OnboardingStep from, OnboardingStep to, const QString &keyboardOn) {
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        std::optional<OnboardingStep> at;
        waitUntil(
            [&] {
                at = savedStep();
                return at && at != from;
            },
            5000);
        if (at != to)
            return ::testing::AssertionFailure()
                << "Return on the " << title(from) << " page went " << (at && *at < from ? "back " : "") << "to the "
                << title(at) << " page, not on to the " << title(to) << " page";
        if (!waitUntil([&] { return focused() == keyboardOn; }, 3000))
            return ::testing::AssertionFailure() << "the " << title(to) << " page opened with the keyboard on "
                                                 << focused().toStdString() << ", not on " << keyboardOn.toStdString();
        return ::testing::AssertionSuccess();
    };

    giveTheKey(window, QStringLiteral("sk-return-e2e"));
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: api key verified and stored"), 10000));
    ASSERT_TRUE(focused() == QStringLiteral("OpenAI API key")) << focused().toStdString();
    const QString next = QStringLiteral("Next");
    EXPECT_TRUE(returnReaches(OnboardingStep::apiKey, OnboardingStep::accessibility, next));
    ASSERT_TRUE(returnReaches(OnboardingStep::accessibility, OnboardingStep::microphone, next));

    // Back, from the keyboard, twice.
    keys({ QStringLiteral("key"), QStringLiteral("shift+Tab") });
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Back"); }, 2000)) << focused().toStdString();
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitUntil([&] { return savedStep() == OnboardingStep::accessibility; }));
    pump(300);
    ASSERT_TRUE(focused() == QStringLiteral("Back"))
        << "Back pressed from the keyboard gave the keyboard to " << focused().toStdString();
    EXPECT_TRUE(returnReaches(OnboardingStep::accessibility, OnboardingStep::apiKey, QStringLiteral("OpenAI API key")));

    // And on again, to the end: start on login, not turned on, is passed over.
    EXPECT_TRUE(returnReaches(OnboardingStep::apiKey, OnboardingStep::accessibility, next));
    ASSERT_TRUE(returnReaches(OnboardingStep::accessibility, OnboardingStep::microphone, next));
    ASSERT_TRUE(returnReaches(OnboardingStep::microphone, OnboardingStep::startOnLogin, next));
    ASSERT_TRUE(returnReaches(OnboardingStep::startOnLogin, OnboardingStep::testDrive, next));
    ASSERT_TRUE(returnReaches(OnboardingStep::testDrive, OnboardingStep::finish, QStringLiteral("Finish setup")));
    UserDefaults defaults(userDefaultsFile());
    EXPECT_TRUE(OnboardingProgressStore(defaults).loadSkippedSteps().contains(OnboardingStep::startOnLogin));
    EXPECT_FALSE(QFile::exists(LaunchAtLoginService::autostartFilePath()));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: finished"), 5000));
    EXPECT_TRUE(waitUntil([] { return waitForSetupWizard(0).isEmpty(); }, 5000));
}

// Return on the focused "Enable" presses that button, not the wizard's Next: start on login is
// turned on and the wizard stays on its step, with the keyboard on Next, so that the next Return
// goes on with nothing skipped.
TEST_F(OnboardingE2ETest, ReturnOnTheFocusedEnableTurnsStartOnLoginOnAndTheWizardStays)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::firstStart);
    OpenAIAPIKeyStore(app->configFolder()).saveAPIKey(QStringLiteral("sk-stored-e2e"));
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true})");
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    const QString window = waitForSetupWizard();
    ASSERT_FALSE(window.isEmpty()) << "the wizard did not show";
    ASSERT_TRUE(wizardShows(QStringLiteral("Enable"))) << wizardDump().toStdString();
    const QString autostart = LaunchAtLoginService::autostartFilePath();
    ASSERT_FALSE(QFile::exists(autostart));

    const qint64 pid = app->process().processId();
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    const auto focused = [&] { return accessibleFocusedName(pid, onboardingE2EWizardTitle); };
    for (int tab = 0; tab < 12 && focused() != QStringLiteral("Enable"); ++tab) {
        keys({ QStringLiteral("key"), QStringLiteral("Tab") });
        waitUntil([&] { return focused().has_value(); }, 1000);
    }
    ASSERT_EQ(focused(), QStringLiteral("Enable")) << wizardDump().toStdString();
    keys({ QStringLiteral("key"), QStringLiteral("Return") });

    EXPECT_TRUE(waitUntil([&] { return QFile::exists(autostart); }, 5000)) << autostart.toStdString();
    EXPECT_TRUE(readFile(autostart).contains("Exec=")) << autostart.toStdString();
    EXPECT_TRUE(wizardLosesButton(QStringLiteral("Enable"))) << wizardDump().toStdString();
    // The pressed button went with the step done: the keyboard goes on to Next, never back, and
    // the next Return goes on to the test drive.
    EXPECT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Next"); }, 3000))
        << "after Enable the keyboard is on " << focused().value_or(QStringLiteral("<nothing>")).toStdString();
    EXPECT_TRUE(settings().value(QStringLiteral("startOnLogin")).toBool());
    EXPECT_FALSE(wizardTexts().contains(QStringLiteral("Right Ctrl"))) << "moved on to the test drive";
    EXPECT_EQ(savedStep(), OnboardingStep::startOnLogin);
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil([&] { return savedStep() == OnboardingStep::testDrive; }))
        << "the Return after Enable went to " << toString(savedStep().value_or(OnboardingStep::apiKey)).toStdString();
    UserDefaults defaults(userDefaultsFile());
    EXPECT_FALSE(OnboardingProgressStore(defaults).loadSkippedSteps().contains(OnboardingStep::startOnLogin));
    app.reset();
    QFile::remove(autostart);
}

// With a key stored but the setup never finished, the wizard opens where the user stands: the
// first optional step not yet done, or the step the last wizard was left on.
TEST_F(OnboardingE2ETest, ALaunchWithAKeyButAnUnfinishedSetupOpensOnTheStepTheUserStandsOn)
{
    struct Case {
        const char *name;
        std::optional<OnboardingStep> saved;
        bool startOnLogin;
        QString caption; // of a button only that step shows
    };
    const Case cases[] = {
        // The microphone is there: start on login is the first thing left to do.
        { "nothing saved", std::nullopt, false, QStringLiteral("Enable") },
        { "nothing saved, start on login on", std::nullopt, true, QStringLiteral("Right Ctrl") },
        { "the key step saved", OnboardingStep::apiKey, false, QStringLiteral("Verify") },
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        app = std::make_unique<ApplicationUnderTest>(
            home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::firstStart);
        OpenAIAPIKeyStore(app->configFolder()).saveAPIKey(QStringLiteral("sk-stored-e2e"));
        writeFile(settingsFile(),
            row.startOnLogin ? R"({"askHelperMigrationCompleted": true, "startOnLogin": true})"
                             : R"({"askHelperMigrationCompleted": true})");
        UserDefaults defaults(userDefaultsFile());
        defaults.remove(QString::fromLatin1(OnboardingProgressStore::currentStepKey));
        if (row.saved)
            OnboardingProgressStore(defaults).save(*row.saved, {});
        defaults.sync();

        app->start(server.url());
        ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
        ASSERT_FALSE(waitForSetupWizard().isEmpty()) << "the wizard did not show";
        EXPECT_TRUE(wizardShows(row.caption)) << wizardDump().toStdString();
        app.reset();
        QFile::remove(LaunchAtLoginService::autostartFilePath());
    }
}

// A hold before the setup has a key: the status says so in the user's words, the recording is
// kept, and the status's button brings the wizard back on its key step.
TEST_F(OnboardingE2ETest, AHoldBeforeTheKeyIsGivenSaysSoAndItsButtonOpensTheWizardAtTheKey)
{
    prepareFirstStart();
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    ASSERT_FALSE(waitForSetupWizard().isEmpty()) << "the wizard did not show";
    ASSERT_TRUE(closeSetupWizard());
    ASSERT_TRUE(waitForLog(QStringLiteral("onboarding: wizard closed"), 5000));
    ASSERT_TRUE(
        waitUntil([] { return visibleWindowsNamed(QLatin1Char('^') + onboardingE2EWizardTitle + '$').isEmpty(); }));

    microphone.start(2.0);
    pump(300);
    fakeKeycode(onboardingE2ERightControl, true);
    pump(2000);
    fakeKeycode(onboardingE2ERightControl, false);

    std::optional<QPoint> button;
    ASSERT_TRUE(waitUntil(
        [&] {
            button = accessibleElementCentre(
                app->process().processId(), QStringLiteral("Quillmot status"), QStringLiteral("Add API Key"));
            return button.has_value();
        },
        15000))
        << "no \"Add API Key\" on the status panel: "
        << accessibleTexts(app->process().processId(), QStringLiteral("Quillmot status")).join(" | ").toStdString();
    EXPECT_TRUE(app->logSinceStart().contains(QStringLiteral(
        "error status: No API key yet: Add your OpenAI API key to transcribe. Your recording is kept.")));
    const QStringList kept = QDir(app->configFolder() + QStringLiteral("/voicerecoiver"))
                                 .entryList({ QStringLiteral("*.ogg") }, QDir::Files);
    EXPECT_FALSE(kept.isEmpty()) << "the recording was not kept";
    const QList<RecordedRequest> requests = server.requests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const RecordedRequest &r) {
        return r.path == QStringLiteral("/v1/audio/transcriptions");
    })) << "nothing is uploaded without a key";

    ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(button->x()), QString::number(button->y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_FALSE(waitForSetupWizard().isEmpty()) << "the button did not bring the wizard back";
    EXPECT_TRUE(wizardShows(QStringLiteral("Verify"))) << wizardDump().toStdString();
}

// The wizard back with a recording still waiting for its retry (the key was lost, say): the
// test drive records, transcribes and ends, and the kept recording is still there for its retry.
TEST_F(OnboardingE2ETest, ATestDriveLeavesARecordingKeptForItsRetry)
{
    prepareFirstStart();
    OpenAIAPIKeyStore(app->configFolder()).saveAPIKey(QStringLiteral("sk-back-e2e"));
    // Start on login done: the wizard opens on the test drive.
    writeFile(settingsFile(),
        R"({"askHelperMigrationCompleted": true, "startOnLogin": true, "voice": {"holdActivationDelaySeconds": 0}})");
    UserDefaults defaults(userDefaultsFile());
    defaults.remove(QString::fromLatin1(OnboardingProgressStore::currentStepKey));
    defaults.sync();

    const QString recoveryFolder = app->configFolder() + QStringLiteral("/voicerecoiver");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString audio = recoveryFolder + QLatin1Char('/') + id + QStringLiteral(".ogg");
    const QString manifest = recoveryFolder + QLatin1Char('/') + id + QStringLiteral(".json");
    ASSERT_TRUE(QDir().mkpath(recoveryFolder));
    writeToneFile(audio, 1.0);
    writeFile(manifest,
        QStringLiteral(R"({"id": "%1", "audioFileURL": "%2", "createdAt": "2098-12-31T10:00:00Z",
            "recordingEndedAt": "2098-12-31T10:00:01Z", "expiresAt": "2099-01-01T10:00:00Z",
            "status": "pendingRetry"})")
            .arg(id, QUrl::fromLocalFile(audio).toString())
            .toUtf8());
    const QByteArray audioBytes = readFile(audio);

    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady(20000, QStringLiteral("Setup required")));
    ASSERT_FALSE(waitForSetupWizard().isEmpty()) << "the wizard did not show";
    ASSERT_TRUE(wizardShows(QStringLiteral("Right Ctrl"))) << wizardDump().toStdString();

    server.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Testing the wizard.")));
    microphone.start(2.0);
    pump(300);
    fakeKeycode(onboardingE2ERightControl, true);
    pump(2000);
    fakeKeycode(onboardingE2ERightControl, false);
    EXPECT_TRUE(wizardShows(QStringLiteral("Testing the wizard."), 20000)) << wizardDump().toStdString();

    EXPECT_EQ(readFile(audio), audioBytes);
    EXPECT_TRUE(readFile(manifest).contains("pendingRetry")) << readFile(manifest).toStdString();
    QFile::remove(LaunchAtLoginService::autostartFilePath());
}
