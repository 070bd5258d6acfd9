// The first start of the real binary on the test desktop: a home with no key and no finished
// setup opens the setup wizard on its key step; a key typed there is verified against the model
// server and stored; and with the wizard closed before the end, holding the dictation key while
// the test microphone speaks pastes the transcript into a GTK entry. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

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
    }

    bool waitForLog(const QString &text, int timeoutMs = 15000)
    {
        return waitUntil([&] { return app->log().contains(text); }, timeoutMs);
    }

    SpeakingMicrophone microphone { home.path() };
    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

} // namespace

TEST_F(OnboardingE2ETest, AFirstStartOpensTheWizardAndDictationWorksOnceItIsClosed)
{
    app = std::make_unique<ApplicationUnderTest>(
        home.documents(), QStringLiteral("autoPaste"), ApplicationUnderTest::Key::firstStart);
    // A hold-to-talk helper on right Ctrl, recording from the moment the key goes down.
    writeFile(app->configFolder() + QStringLiteral("/settings.json"),
        R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0}})");
    writeFile(app->configFolder() + QStringLiteral("/helpers/dictate.md"),
        "---\nname: Dictate\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
        "holdKey: right_control\norder: 1\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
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
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    QTest::qWait(300);
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    ASSERT_TRUE(clickInWindow(window, onboardingE2EKeyField));
    keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
        QStringLiteral("  sk-wizard-e2e  ") });
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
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
