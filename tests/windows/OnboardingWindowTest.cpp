// The setup wizard's window around its model: the permissions re-read on each show and each
// return to the window, the owner told of a close once it is over; and the real window's QML,
// offscreen, in both appearances, walked through every setup page with the desktop's answers
// scripted and the key checked against a real HTTP server, without a QML warning.
#include "windows/Onboarding/OnboardingWindowController.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "openai/OpenAIAPIKeyValidator.h"
#include "support/AccessibleTree.h"
#include "support/FakeAppWindow.h"
#include "support/FakeOpenAIServer.h"
#include "support/ReviewPicture.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

// The desktop's answers, set by each test.
struct WizardDesktop {
    bool trusted = false;
    bool supportOn = false;
    bool supportTurnsOn = true;
    int supportRequests = 0;
    bool microphone = false;
    int microphoneRequests = 0;
    bool loginItem = false;
    std::optional<QString> loginItemRefusal;
};

class WizardAccessibility final : public AccessibilityPermission {
public:
    explicit WizardAccessibility(WizardDesktop &desktop)
        : m_desktop(desktop)
    {
    }
    bool isTrusted() override { return m_desktop.trusted; }
    bool isSupportOn() override { return m_desktop.supportOn; }
    bool turnOnSupport() override
    {
        ++m_desktop.supportRequests;
        m_desktop.supportOn = m_desktop.supportOn || m_desktop.supportTurnsOn;
        return m_desktop.supportTurnsOn;
    }

private:
    WizardDesktop &m_desktop;
};

class WizardMicrophone final : public MicrophonePermission {
public:
    explicit WizardMicrophone(WizardDesktop &desktop)
        : m_desktop(desktop)
    {
    }
    bool isAuthorized() override { return m_desktop.microphone; }
    QCoro::Task<bool> requestIfNeeded() override
    {
        ++m_desktop.microphoneRequests;
        co_return m_desktop.microphone;
    }

private:
    WizardDesktop &m_desktop;
};

class WizardLoginItem final : public LoginItemPermission {
public:
    explicit WizardLoginItem(WizardDesktop &desktop)
        : m_desktop(desktop)
    {
    }
    bool isEnabled() override { return m_desktop.loginItem; }
    void enable() override
    {
        if (m_desktop.loginItemRefusal)
            throw Error(*m_desktop.loginItemRefusal);
        m_desktop.loginItem = true;
    }

private:
    WizardDesktop &m_desktop;
};

// The item of that name among those the window shows now (a repeater's rows included); none
// when it is hidden, or on a page that is not the current one.
QQuickItem *wizardItem(QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = wizardItem(child, name))
            return found;
    }
    return nullptr;
}

class OnboardingWindowTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path()); }
    void TearDown() override
    {
        controller.reset();
        Theme::instance()->setDark(false);
        DebugLogger::flush();
    }

    void make(std::optional<OnboardingStep> initialStep,
        std::function<std::unique_ptr<AppWindow>(OnboardingModel &, OnboardingViewContext &)> makeWindow)
    {
        OnboardingWindowController::Setup setup;
        setup.callbacks.onProgressChanged = [this](OnboardingStep step, OnboardingStepSet skipped) {
            progress.push_back({ step, skipped });
        };
        setup.callbacks.onTestDriveHoldKeyChanged = [this](const QString &key) { chosenHoldKeys << key; };
        setup.callbacks.onFinish = [this] { ++finishes; };
        setup.callbacks.onTestDriveStart = []() -> QCoro::Task<void> { co_return; };
        // Each stop answers the next transcript, or fails with `testDriveFailure` when one is set.
        setup.callbacks.onTestDriveStop = [this]() -> QCoro::Task<QString> {
            if (testDriveFailure)
                throw Error(*testDriveFailure);
            co_return transcripts.isEmpty() ? QString() : transcripts.takeFirst();
        };
        setup.environment.apiKeyStore = store;
        setup.environment.apiKeyTester = std::make_shared<OpenAIAPIKeyValidator>(nullptr, server.url());
        setup.environment.accessibility = std::make_shared<WizardAccessibility>(desktop);
        setup.environment.microphone = std::make_shared<WizardMicrophone>(desktop);
        setup.environment.loginItem = std::make_shared<WizardLoginItem>(desktop);
        setup.initialStep = initialStep;
        setup.helpersPanelHotkeyDisplay = QStringLiteral("Super+Shift+H");
        setup.openURL = [this](const QUrl &url) {
            openedURLs << url;
            return true;
        };
        setup.onClose = [this] {
            ++closes;
            if (dropOnClose)
                controller.reset();
        };
        setup.makeWindow = std::move(makeWindow);
        controller = std::make_unique<OnboardingWindowController>(std::move(setup));
    }
    void makeReal(std::optional<OnboardingStep> initialStep = std::nullopt)
    {
        make(initialStep, [this](OnboardingModel &model, OnboardingViewContext &context) {
            return OnboardingWindowController::makeQuickWindow(model, context, clock);
        });
    }

    FakeOpenAIServer server;
    VirtualClock clock;
    WizardDesktop desktop;
    QString folder = home.path() + QStringLiteral("/config");
    std::shared_ptr<OpenAIAPIKeyStore> store
        = std::make_shared<OpenAIAPIKeyStore>(folder, home.path() + QStringLiteral("/support"));
    std::unique_ptr<OnboardingWindowController> controller;
    std::vector<std::pair<OnboardingStep, OnboardingStepSet>> progress;
    QList<QUrl> openedURLs;
    QStringList chosenHoldKeys;
    QStringList transcripts;
    std::optional<QString> testDriveFailure;
    int finishes = 0;
    int closes = 0;
    bool dropOnClose = false;
};

} // namespace

TEST_F(OnboardingWindowTest, EachShowAndEachReturnToTheWindowReReadThePermissions)
{
    auto record = std::make_shared<FakeAppWindow::Record>();
    make(OnboardingStep::microphone,
        [&](OnboardingModel &, OnboardingViewContext &) { return std::make_unique<FakeAppWindow>(clock, record); });
    OnboardingModel &model = controller->model();
    EXPECT_EQ(model.currentStep(), OnboardingStep::microphone);
    ASSERT_EQ(progress.size(), 1u) << "the opening step is reported as any other move";
    EXPECT_EQ(progress[0].first, OnboardingStep::microphone);

    // Granted while the wizard was away: the show finds it.
    desktop.trusted = true;
    controller->showWindow();
    EXPECT_TRUE(record->visible);
    EXPECT_TRUE(model.accessibilityTrusted());
    EXPECT_FALSE(model.microphoneAuthorized());

    // A microphone plugged in while the user was in another window: coming back finds it.
    desktop.microphone = true;
    static_cast<FakeAppWindow *>(controller->appWindow())->becomeKey();
    EXPECT_TRUE(model.microphoneAuthorized());
    EXPECT_TRUE(controller->isKeyWindow());
    EXPECT_TRUE(controller->window()->isVisible());
}

// The owner usually lets the wizard go when it closes; the close is over by the time it hears of
// it, so that is safe, from the fake window and from the real one's close button alike.
TEST_F(OnboardingWindowTest, TheOwnerHearsOfACloseOnceItIsOverAndMayDropTheWizardThen)
{
    for (const bool real : { false, true }) {
        SCOPED_TRACE(real ? "real window" : "fake window");
        closes = 0;
        dropOnClose = true;
        if (real) {
            makeReal();
        } else {
            make(std::nullopt,
                [this](OnboardingModel &, OnboardingViewContext &) { return std::make_unique<FakeAppWindow>(clock); });
        }
        controller->showWindow();
        if (real) {
            auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
            // As the window manager's close button asks.
            QCloseEvent event;
            QCoreApplication::sendEvent(quick->quickWindow(), &event);
        } else {
            controller->appWindow()->close();
        }
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(waitUntil([this] { return closes == 1; }));
        EXPECT_EQ(controller, nullptr);
    }

    // Without a window nothing shows and nothing breaks.
    dropOnClose = false;
    make(std::nullopt, nullptr);
    controller->showWindow();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_FALSE(controller->isWindowVisible());
}

// Every setup page in both appearances, as a new user goes through them: the key typed and
// verified against the server, accessibility support asked for, no microphone found and the step
// skipped, start on login enabled. QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps a
// picture of each page for a look.
TEST_F(OnboardingWindowTest, EverySetupPageShowsItsStatesInBothAppearances)
{
    QStringList warnings;
    QObject sink;
    QObject::connect(UiEngine::engine(), &QQmlEngine::warnings, &sink, [&warnings](const QList<QQmlError> &list) {
        for (const QQmlError &warning : list)
            warnings << warning.toString();
    });
    const QString pictures = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
    server.setDefaultReply(
        QStringLiteral("/v1/models"), FakeReply::json(200, QJsonObject { { "data", QJsonArray() } }));

    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        store->saveAPIKey(std::nullopt);
        desktop = WizardDesktop();
        openedURLs.clear();
        chosenHoldKeys.clear();
        transcripts.clear();
        finishes = 0;
        makeReal(OnboardingStep::apiKey);
        OnboardingModel &model = controller->model();
        auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
        controller->showWindow();
        ASSERT_TRUE(quick->hasContent());
        QQuickWindow *window = quick->quickWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->title(), QStringLiteral("Quillmot Setup Wizard"));
        EXPECT_EQ(window->size(), QSize(760, 620));
        EXPECT_EQ(
            window->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
            Qt::WindowCloseButtonHint);
        EXPECT_EQ(quick->positionKey(), QStringLiteral("Quillmot.Window.Quillmot.OnboardingWindow.Frame"));

        QQuickItem *content = window->contentItem();
        // What the window shows: an item of that name, or none.
        const auto item = [content](const char *name) { return wizardItem(content, QLatin1String(name)); };
        const auto click = [window](QQuickItem *target) {
            ASSERT_NE(target, nullptr);
            QTest::mouseClick(window, Qt::LeftButton, {},
                target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
            QTest::qWait(20);
        };
        const auto picture = [&](const QString &page) {
            QTest::qWait(30);
            if (pictures.isEmpty() || !QDir().mkpath(pictures))
                return;
            EXPECT_TRUE(window->grabWindow().save(
                QStringLiteral("%1/onboarding-%2-%3@%4x.png")
                    .arg(pictures, page, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                    .arg(window->devicePixelRatio())));
        };
        const auto shows = [content](const QString &text) { return shownTexts(content).contains(text); };

        // The step bar spreads six circles over the 736 points inside its margins.
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            QQuickItem *column = item(QStringLiteral("step%1").arg(step).toLatin1().constData());
            ASSERT_NE(column, nullptr);
            EXPECT_NEAR(column->mapToScene(QPointF(column->width() / 2, 0)).x(), 12 + 56 + 124.8 * step, 0.01);
            EXPECT_EQ(column->width(), 110);
            if (step < 5) {
                QQuickItem *connector = item(QStringLiteral("connector%1").arg(step).toLatin1().constData());
                ASSERT_NE(connector, nullptr);
                EXPECT_NEAR(connector->width(), 124.8, 0.01);
            }
        }

        // API Key, empty: nothing to verify, no way on, no way back.
        ASSERT_NE(item("apiKeyPage"), nullptr);
        EXPECT_FALSE(item("verifyButton")->isEnabled());
        EXPECT_FALSE(item("primaryButton")->isEnabled());
        EXPECT_FALSE(item("backButton")->isEnabled());
        EXPECT_EQ(item("apiKeyVerifiedMark"), nullptr);
        picture(QStringLiteral("api-key"));
        // Typed, then Return: the server refuses it the first time (red outline, no way on)…
        item("apiKeyField")->forceActiveFocus();
        for (const char key : std::string_view("sk-typed"))
            QTest::keyClick(window, key);
        EXPECT_EQ(model.apiKeyDraft(), QStringLiteral("sk-typed"));
        EXPECT_TRUE(item("verifyButton")->isEnabled());
        server.enqueue(QStringLiteral("/v1/models"), FakeReply::json(401, QJsonObject()));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&model] { return model.apiKeyStateName() == QStringLiteral("rejected"); }));
        QTest::qWait(20);
        EXPECT_EQ(item("apiKeyVerifiedMark"), nullptr);
        EXPECT_FALSE(item("primaryButton")->isEnabled());
        EXPECT_EQ(store->loadAPIKey(), std::nullopt);
        EXPECT_EQ(item("apiKeySaveFailure"), nullptr) << "a refused key shows no message";
        picture(QStringLiteral("api-key-rejected"));
        // … accepts it the second, but the read-only key file cannot keep it: the page and a
        // reader are told why, since nothing else says why Next stays off…
        const QString secrets = folder + QStringLiteral("/secrets.json");
        writeFile(secrets, "{}");
        ASSERT_TRUE(
            QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&model] { return !model.apiKeySaveFailure().isEmpty(); }));
        QTest::qWait(20);
        const QString notSaved = QStringLiteral("The key works, but it could not be saved: Could not write \"%1\": it "
                                                "is read-only (make it writable to save changes to it)")
                                     .arg(secrets);
        ASSERT_NE(item("apiKeySaveFailure"), nullptr);
        EXPECT_TRUE(shows(notSaved));
        EXPECT_FALSE(item("primaryButton")->isEnabled());
        {
            AccessibilityOn on;
            EXPECT_TRUE(findAccessible(window, notSaved, QAccessible::StaticText).has_value());
            const std::optional<AccessibleNode> field
                = findAccessible(window, QStringLiteral("OpenAI API key"), QAccessible::EditableText);
            ASSERT_TRUE(field.has_value());
            EXPECT_EQ(field->description, notSaved);
        }
        EXPECT_EQ(accessibilityFaults(window).join(u'\n').toStdString(), "");
        picture(QStringLiteral("api-key-not-saved"));
        ASSERT_TRUE(QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // … and stores it the third, asked by Return in one appearance and by leaving the field
        // in the other: green outline and check mark, the key stored, the reason gone.
        if (dark)
            QTest::keyClick(window, Qt::Key_Tab);
        else
            QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&model] { return model.apiKeyStateName() == QStringLiteral("verified"); }));
        QTest::qWait(20);
        EXPECT_EQ(store->loadAPIKey(), QStringLiteral("sk-typed"));
        EXPECT_EQ(item("apiKeySaveFailure"), nullptr);
        EXPECT_NE(item("apiKeyVerifiedMark"), nullptr);
        EXPECT_EQ(item("apiKeyFieldBox")->property("border").value<QObject *>()->property("width").toReal(), 2);
        EXPECT_FALSE(item("verifyButton")->isEnabled());
        EXPECT_TRUE(item("primaryButton")->isEnabled());
        picture(QStringLiteral("api-key-verified"));
        click(item("apiKeyLink"));
        EXPECT_EQ(openedURLs, QList<QUrl> { OnboardingViewContext::apiKeyPageURL() });

        // Accessibility, not trusted: the one button asks the desktop to turn support on.
        click(item("primaryButton"));
        ASSERT_NE(item("accessibilityPage"), nullptr);
        EXPECT_EQ(item("apiKeyPage"), nullptr) << "one page at a time";
        EXPECT_TRUE(item("backButton")->isEnabled());
        EXPECT_TRUE(shows(QStringLiteral("REQUIRED")));
        EXPECT_NE(item("callToAction"), nullptr);
        EXPECT_EQ(item("skipButton"), nullptr);
        EXPECT_FALSE(item("primaryButton")->isEnabled());
        picture(QStringLiteral("accessibility"));
        click(item("callToAction"));
        EXPECT_EQ(desktop.supportRequests, 1);
        // Still untrusted (no X11): the page says why, and the two-line card still leaves the
        // page room enough not to scroll.
        EXPECT_TRUE(shows(model.stepMessageText()));
        EXPECT_FALSE(item("pageArea")->property("interactive").toBool());
        picture(QStringLiteral("accessibility-message"));
        // Trusted: the button goes, the status card says so, the way on opens.
        desktop.trusted = true;
        model.refreshPermissions();
        QTest::qWait(20);
        EXPECT_EQ(item("actions"), nullptr);
        EXPECT_NE(item("statusCard"), nullptr);
        EXPECT_TRUE(shows(model.stepStatusDetail()));
        EXPECT_TRUE(item("primaryButton")->isEnabled());
        picture(QStringLiteral("accessibility-granted"));

        // Microphone, none found: asking again says so; Skip passes the step and marks it.
        click(item("primaryButton"));
        ASSERT_NE(item("microphonePage"), nullptr);
        EXPECT_TRUE(shows(QStringLiteral("OPTIONAL")));
        EXPECT_NE(item("skipButton"), nullptr);
        click(item("callToAction"));
        EXPECT_EQ(desktop.microphoneRequests, 1);
        ASSERT_TRUE(waitUntil([&model] { return !model.stepMessageText().isEmpty(); }));
        QTest::qWait(20);
        EXPECT_NE(item("statusCard"), nullptr);
        EXPECT_TRUE(shows(model.stepMessageText()));
        EXPECT_NE(item("callToAction"), nullptr) << "the buttons stay for another try";
        EXPECT_FALSE(item("pageArea")->property("interactive").toBool());
        picture(QStringLiteral("microphone"));
        click(item("skipButton"));
        ASSERT_NE(item("startOnLoginPage"), nullptr);
        EXPECT_EQ(model.skippedStepValues(), QList<int> { 2 });
        EXPECT_EQ(item("stepBar")->property("skippedSteps").value<QList<bool>>(),
            (QList<bool> { false, false, true, false, false, false }));

        // Start on Login: Enable registers it and the card confirms.
        EXPECT_EQ(item("statusCard"), nullptr);
        picture(QStringLiteral("start-on-login"));
        click(item("callToAction"));
        EXPECT_TRUE(desktop.loginItem);
        QTest::qWait(20);
        EXPECT_EQ(item("actions"), nullptr);
        EXPECT_TRUE(shows(model.stepStatusDetail()));
        picture(QStringLiteral("start-on-login-enabled"));

        // Test Drive; Back returns, Next comes again.
        click(item("primaryButton"));
        ASSERT_NE(item("testDrivePage"), nullptr);
        click(item("backButton"));
        EXPECT_NE(item("startOnLoginPage"), nullptr);
        click(item("primaryButton"));
        ASSERT_NE(item("testDrivePage"), nullptr);
        EXPECT_TRUE(shows(QStringLiteral("Your First Voice Input with Quillmot")));
        EXPECT_EQ(item("holdKeyMenuButton")->property("text").toString(), QStringLiteral("Right Ctrl"));
        EXPECT_NE(item("transcriptPlaceholder"), nullptr);
        EXPECT_EQ(item("statusCard"), nullptr);
        EXPECT_TRUE(shows(
            QStringLiteral("Quillmot will transcribe your speech and then apply the \"Clear and Concise\" prompt")));
        EXPECT_TRUE(item("primaryButton")->isEnabled()) << "the test drive may be passed over";
        picture(QStringLiteral("test-drive"));
        // The menu offers the other keys only; a pick renames the key everywhere at once and
        // the menu then offers the key it replaced.
        click(item("holdKeyMenuButton"));
        ASSERT_TRUE(waitUntil([&] { return item("holdKeyOption_right_shift") != nullptr; }));
        EXPECT_EQ(item("holdKeyOption_right_control"), nullptr);
        EXPECT_NE(item("holdKeyOption_right_option"), nullptr);
        picture(QStringLiteral("test-drive-menu"));
        click(item("holdKeyOption_right_shift"));
        EXPECT_EQ(model.selectedTestDriveHoldKey(), QStringLiteral("right_shift"));
        EXPECT_EQ(chosenHoldKeys, QStringList { QStringLiteral("right_shift") });
        EXPECT_EQ(item("holdKeyMenuButton")->property("text").toString(), QStringLiteral("Right Shift"));
        click(item("holdKeyMenuButton"));
        ASSERT_TRUE(waitUntil([&] { return item("holdKeyOption_right_control") != nullptr; }));
        EXPECT_EQ(item("holdKeyOption_right_shift"), nullptr);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return item("holdKeyOption_right_control") == nullptr; }));

        // Held, the line under the area says how to end the recording; released, the text comes
        // into the area and the hint goes. Text taller than the area scrolls.
        const auto holdAndRelease = [&](bool shot) {
            model.handleTestDriveFlagsChanged(ModifierFlags(ModifierFlag::shift));
            QTest::qWait(20);
            EXPECT_TRUE(model.isTestDriveRecording());
            EXPECT_TRUE(shows(QStringLiteral("Recording. Release Right Shift to process your text.")));
            if (shot)
                picture(QStringLiteral("test-drive-recording"));
            model.handleTestDriveFlagsChanged({});
            QTest::qWait(20);
        };
        const QString dictated
            = QStringLiteral("Hello Quillmot, this is my first dictation, written the way I meant it.");
        transcripts = { dictated };
        holdAndRelease(true);
        ASSERT_TRUE(waitUntil([&model] { return !model.testDriveInputText().isEmpty(); }));
        QTest::qWait(20);
        EXPECT_EQ(item("transcriptPlaceholder"), nullptr);
        EXPECT_EQ(item("transcript")->property("text").toString(), dictated);
        EXPECT_TRUE(shows(
            QStringLiteral("Quillmot will transcribe your speech and then apply the \"Clear and Concise\" prompt")));
        picture(QStringLiteral("test-drive-transcript"));
        for (int line = 0; line < 13; ++line)
            transcripts << QStringLiteral("Another line, %1 of thirteen.").arg(line + 1);
        for (int line = 0; line < 13; ++line)
            holdAndRelease(false);
        ASSERT_TRUE(waitUntil([&model] { return model.testDriveInputText().count(u'\n') == 13; }));
        QTest::qWait(20);
        EXPECT_GT(item("transcript")->property("contentHeight").toReal(), item("transcript")->height());
        // A failed transcription: the card under the page says why, and the text stays.
        testDriveFailure = QStringLiteral("The transcription failed: the service answered 500.");
        holdAndRelease(false);
        ASSERT_TRUE(waitUntil([&model] { return !model.stepMessageText().isEmpty(); }));
        QTest::qWait(20);
        EXPECT_NE(item("statusCard"), nullptr);
        EXPECT_TRUE(shows(*testDriveFailure));
        EXPECT_FALSE(item("pageArea")->property("interactive").toBool()) << "the card fits under the area";
        picture(QStringLiteral("test-drive-error"));
        testDriveFailure.reset();

        // Finish: the artwork, the key just chosen, the helpers' shortcut kept whole.
        click(item("primaryButton"));
        ASSERT_NE(item("finishPage"), nullptr);
        EXPECT_TRUE(shows(QStringLiteral("Setup is complete!")));
        EXPECT_TRUE(shows(QStringLiteral("You are ready to go")));
        ASSERT_NE(item("finishArtwork"), nullptr) << "the artwork ships with the application";
        EXPECT_EQ(item("finishArtworkPlaceholder"), nullptr);
        const auto tipText = [&](const char *tip) {
            QQuickItem *text = item(tip) ? wizardItem(item(tip), QStringLiteral("tipText")) : nullptr;
            return text ? text->property("text").toString() : QString();
        };
        EXPECT_TRUE(tipText("dictateTip").contains(QStringLiteral(">Right Shift</span> to dictate")));
        EXPECT_TRUE(tipText("helpersTip").contains(QStringLiteral("or press\u00a0<span")));
        EXPECT_TRUE(tipText("helpersTip").endsWith(QStringLiteral(">Super+Shift+H</span>")));
        EXPECT_EQ(item("primaryButton")->property("text").toString(), QStringLiteral("Finish setup"));
        picture(QStringLiteral("finish"));
        click(item("primaryButton"));
        EXPECT_EQ(finishes, 1);

        // Back the way it came, as a person who plugged in a microphone does: the step finds it
        // and loses its skip mark. On the Accessibility page, an X11 session with the desktop's
        // support off passes the step and keeps the button, with nothing claimed beside it.
        for (int step = 0; step < 3; ++step)
            click(item("backButton"));
        ASSERT_NE(item("microphonePage"), nullptr);
        desktop.microphone = true;
        model.refreshPermissions();
        QTest::qWait(20);
        EXPECT_TRUE(model.skippedStepValues().isEmpty());
        EXPECT_EQ(item("actions"), nullptr);
        EXPECT_TRUE(shows(QStringLiteral("A microphone is available.")));
        picture(QStringLiteral("microphone-available"));
        click(item("backButton"));
        ASSERT_NE(item("accessibilityPage"), nullptr);
        desktop.supportOn = false;
        model.refreshPermissions();
        QTest::qWait(20);
        EXPECT_NE(item("callToAction"), nullptr);
        EXPECT_EQ(item("statusCard"), nullptr);
        EXPECT_TRUE(item("primaryButton")->isEnabled());
        picture(QStringLiteral("accessibility-support-off"));

        controller->appWindow()->close();
        QTest::qWait(20);
        controller.reset();
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// On X11 the session is trusted from the start, so the step passes at once; the button stays
// until the desktop's accessibility support is on too, and turns it on. When the desktop refuses,
// the button stays for another try and the page says what to do.
TEST_F(OnboardingWindowTest, OnX11TheAccessibilityButtonStaysUntilTheSupportIsOn)
{
    for (const bool turnsOn : { true, false }) {
        SCOPED_TRACE(turnsOn ? "the switch works" : "the switch is refused");
        desktop = WizardDesktop();
        desktop.trusted = true;
        desktop.supportTurnsOn = turnsOn;
        makeReal(OnboardingStep::accessibility);
        OnboardingModel &model = controller->model();
        controller->showWindow();
        QQuickWindow *window = static_cast<QuickAppWindow *>(controller->appWindow())->quickWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QQuickItem *content = window->contentItem();
        const auto item = [content](const char *name) { return wizardItem(content, QLatin1String(name)); };

        EXPECT_FALSE(model.accessibilitySupportOn());
        ASSERT_NE(item("callToAction"), nullptr);
        EXPECT_EQ(item("statusCard"), nullptr) << "nothing says the support is on beside the button that turns it on";
        EXPECT_TRUE(item("primaryButton")->isEnabled()) << "X11 alone passes the step";
        QQuickItem *button = item("callToAction");
        QTest::mouseClick(window, Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTest::qWait(20);
        EXPECT_EQ(desktop.supportRequests, 1);
        EXPECT_EQ(model.accessibilitySupportOn(), turnsOn);
        EXPECT_EQ(item("callToAction") != nullptr, !turnsOn);
        EXPECT_TRUE(shownTexts(content).contains(model.stepMessageText()));
        EXPECT_EQ(
            model.stepMessageText().startsWith(QStringLiteral("Turn on accessibility in your desktop")), !turnsOn);

        controller->appWindow()->close();
        QTest::qWait(20);
        controller.reset();
    }
}

// The finish page's artwork: the PNG when there is one, else the JPEG (whether or not it is
// there: the page shows its placeholder for what it cannot read), nothing without a resources
// folder. Its shortcut is trimmed and held together by no-break spaces.
TEST_F(OnboardingWindowTest, TheFinishPageFindsItsArtworkAndKeepsItsShortcutWhole)
{
    const QString root = home.path() + QStringLiteral("/resources");
    const QString folder = root + QStringLiteral("/default-data/onboarding-assets/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto touch = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const QUrl png = QUrl::fromLocalFile(folder + QStringLiteral("onboarding-finish-mascot.png"));
    const QUrl jpg = QUrl::fromLocalFile(folder + QStringLiteral("onboarding-finish-mascot.jpg"));
    EXPECT_EQ(OnboardingViewContext::finishArtworkURL(QString()), QUrl());
    EXPECT_EQ(OnboardingViewContext::finishArtworkURL(root), jpg);
    touch(jpg.toLocalFile());
    EXPECT_EQ(OnboardingViewContext::finishArtworkURL(root), jpg);
    touch(png.toLocalFile());
    EXPECT_EQ(OnboardingViewContext::finishArtworkURL(root), png);

    const QChar noBreak(0x00A0);
    const std::pair<QString, QString> shortcuts[] = {
        { QStringLiteral("Super+Shift+H"), QStringLiteral("Super+Shift+H") },
        { QStringLiteral(" Ctrl + Alt + Space\n"), QStringLiteral("Ctrl + Alt + Space").replace(u' ', noBreak) },
        { QString(), QString() },
    };
    for (const auto &[display, shown] : shortcuts)
        EXPECT_EQ(OnboardingViewContext::finishHotkeyDisplay(display), shown) << display.toStdString();
}

// A person without a mouse, in both appearances: the keyboard starts in the key field, Return
// checks the key and then presses the default button, every page reads whole and every press
// through the screen reader moves the wizard on; the step bar calls Accessibility done only once
// its page stops offering to turn the support on, and "Finish setup" wears a ring when Tab
// reaches it.
TEST_F(OnboardingWindowTest, EveryPageWorksFromTheKeyboardAndAScreenReader)
{
    server.setDefaultReply(
        QStringLiteral("/v1/models"), FakeReply::json(200, QJsonObject { { "data", QJsonArray() } }));
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        store->saveAPIKey(std::nullopt);
        desktop = WizardDesktop();
        desktop.trusted = true;
        finishes = 0;
        makeReal(OnboardingStep::apiKey);
        OnboardingModel &model = controller->model();
        auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
        controller->showWindow();
        QQuickWindow *window = quick->quickWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QQuickItem *content = window->contentItem();
        const auto item = [content](const char *name) { return wizardItem(content, QLatin1String(name)); };
        const auto expectNoFaults = [window](const char *page) {
            const QStringList faults = accessibilityFaults(window);
            EXPECT_TRUE(faults.isEmpty()) << page << ":\n" << faults.join(u'\n').toStdString();
        };
        const auto stepDescription = [window](const QString &title) {
            const std::optional<AccessibleNode> step = findAccessible(window, title, QAccessible::StaticText);
            return step ? step->description : QStringLiteral("(no step)");
        };

        ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == item("apiKeyField"); }))
            << "the key field starts with the keyboard";
        expectNoFaults("api key");
        for (const char key : std::string_view("sk-keyboard"))
            QTest::keyClick(window, key);
        EXPECT_EQ(model.apiKeyDraft(), QStringLiteral("sk-keyboard"));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&model] { return model.apiKeyStateName() == QStringLiteral("verified"); }));
        EXPECT_EQ(model.currentStep(), OnboardingStep::apiKey) << "the check alone, not Next as well";
        // The reader hears the answer on the field, where the keyboard is, and on Verify.
        for (const auto &[name, role] : { std::pair(QStringLiteral("OpenAI API key"), QAccessible::EditableText),
                 std::pair(QStringLiteral("Verify"), QAccessible::Button) }) {
            const std::optional<AccessibleNode> node = findAccessible(window, name, role);
            ASSERT_TRUE(node.has_value()) << name.toStdString();
            EXPECT_EQ(node->description, QStringLiteral("Key verified")) << name.toStdString();
        }
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_EQ(model.currentStep(), OnboardingStep::accessibility) << "Return presses the default button";

        // Trusted with the support off: the page offers the switch, so the bar must not say done.
        QTest::qWait(20);
        expectNoFaults("accessibility");
        EXPECT_FALSE(stepDescription(QStringLiteral("Accessibility")).contains(QStringLiteral("done")));
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Turn on accessibility support")));
        EXPECT_EQ(desktop.supportRequests, 1);
        EXPECT_TRUE(waitUntil([&] { return item("callToAction") == nullptr; }));
        EXPECT_TRUE(stepDescription(QStringLiteral("Accessibility")).contains(QStringLiteral("done")))
            << stepDescription(QStringLiteral("Accessibility")).toStdString();
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Next")));
        ASSERT_EQ(model.currentStep(), OnboardingStep::microphone);

        QTest::qWait(20);
        expectNoFaults("microphone");
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Skip")));
        ASSERT_EQ(model.currentStep(), OnboardingStep::startOnLogin);
        QTest::qWait(20);
        expectNoFaults("start on login");
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Enable")));
        EXPECT_TRUE(desktop.loginItem);
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Next")));
        ASSERT_EQ(model.currentStep(), OnboardingStep::testDrive);
        QTest::qWait(20);
        expectNoFaults("test drive");
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Next")));
        ASSERT_EQ(model.currentStep(), OnboardingStep::finish);
        QTest::qWait(20);
        expectNoFaults("finish");

        // Tab from the top of the page round to "Finish setup", which shows where the keyboard is.
        QQuickItem *finish = item("primaryButton");
        ASSERT_NE(finish, nullptr);
        item("backButton")->forceActiveFocus(Qt::TabFocusReason);
        for (int tab = 0; tab < 6 && window->activeFocusItem() != finish; ++tab)
            QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_EQ(window->activeFocusItem(), finish);
        const QList<QQuickItem *> rings = finish->findChildren<QQuickItem *>();
        EXPECT_TRUE(std::any_of(rings.begin(), rings.end(), [](QQuickItem *ring) {
            return ring->property("shown").toBool() && ring->isVisible();
        })) << "a visible focus ring";
        keepReviewPicture(window, QStringLiteral("onboarding"), QStringLiteral("finish-focused"));
        QTest::keyClick(window, Qt::Key_Space);
        EXPECT_EQ(finishes, 1);
        controller.reset();
    }
}

// Tab from a typed key to Verify leaves the field, which starts the check; Verify, dimmed while it
// runs, keeps the keyboard (Return then goes nowhere), and once the check ends the keyboard is
// where the next Return goes on: on Next after a verified key (Return presses it), back on Verify
// after a refused one (Return checks again). It never stays on a Verify that cannot work again.
TEST_F(OnboardingWindowTest, TabFromTheKeyToVerifyChecksItAndTheKeyboardGoesOnWhenTheCheckEnds)
{
    const struct {
        const char *name;
        FakeReply reply;
        const char *state;
        const char *keyboardAfter;
        OnboardingStep stepAfterReturn;
    } cases[] {
        { "verified", FakeReply::json(200, QJsonObject { { "data", QJsonArray() } }).withDelay(300), "verified",
            "primaryButton", OnboardingStep::accessibility },
        { "refused", FakeReply::json(401, QJsonObject()).withDelay(300), "rejected", "verifyButton",
            OnboardingStep::apiKey },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store->saveAPIKey(std::nullopt);
        desktop = WizardDesktop();
        makeReal(OnboardingStep::apiKey);
        OnboardingModel &model = controller->model();
        auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
        controller->showWindow();
        QQuickWindow *window = quick->quickWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QQuickItem *content = window->contentItem();
        const auto item = [content](const char *name) { return wizardItem(content, QLatin1String(name)); };
        const auto focusedName = [window] {
            const QQuickItem *focused = window->activeFocusItem();
            return !focused
                ? std::string("(nothing)")
                : std::string(focused->metaObject()->className()) + ' ' + focused->objectName().toStdString();
        };
        ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == item("apiKeyField"); }));
        for (const char key : std::string_view("sk-tabbed"))
            QTest::keyClick(window, key);

        server.enqueue(QStringLiteral("/v1/models"), c.reply);
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&model] { return model.apiKeyStateName() == QStringLiteral("checking"); }))
            << "leaving the field asks for the check";
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return model.apiKeyStateName() == QLatin1String(c.state); }));
        EXPECT_EQ(server.requestCount(), 1) << "Return while it checked";
        EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == item(c.keyboardAfter); }, 2000))
            << "the keyboard is on " << focusedName();

        server.enqueue(QStringLiteral("/v1/models"), FakeReply::json(401, QJsonObject()));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_EQ(model.currentStep(), c.stepAfterReturn);
        if (c.stepAfterReturn == OnboardingStep::apiKey)
            EXPECT_TRUE(server.waitForRequests(2)) << "Return on Verify checks again";
        QTest::qWait(20);
        controller.reset();
        server.clear();
    }
}
