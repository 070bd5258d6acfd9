// The Settings window around its model: Escape and the close button, a waiting save written on
// close, the model kept while the window comes and goes; and the real window's QML, offscreen,
// in both appearances, in every mode of the key row and with the Voice and Dictionary sections
// showing what the model words, without a QML warning.
#include "windows/Settings/SettingsWindowController.h"

#include "core/DebugLogger.h"
#include "model/ConfigLoader.h"
#include "model/SettingsFileChangedError.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "openai/OpenAIAPIKeyValidator.h"
#include "support/AccessibleTree.h"
#include "support/FakeAppWindow.h"
#include "support/FakeOpenAIServer.h"
#include "support/QmlWarnings.h"
#include "support/ReviewPicture.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

class SettingsWindowTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        DebugLogger::configure(home.path());
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override
    {
        controller.reset();
        Theme::instance()->setDark(false);
        DebugLogger::flush();
    }

    void make(std::function<std::unique_ptr<AppWindow>(SettingsModel &)> makeWindow)
    {
        SettingsWindowController::Setup setup;
        setup.callbacks.onSave = [this](const AppConfig &document) {
            ++saves;
            loader.saveConfig(document, settingsFile);
        };
        setup.callbacks.openURL = [this](const QUrl &url) {
            openedURLs << url;
            return desktopOpensLinks;
        };
        setup.callbacks.system.appearanceChosen
            = [](AppAppearancePreference preference) { Theme::instance()->setAppearancePreference(preference); };
        setup.environment.clock = &clock;
        setup.environment.apiKeyStore = store;
        setup.environment.apiKeyTester = std::make_shared<OpenAIAPIKeyValidator>(nullptr, server.url());
        setup.environment.audioDevices = microphones;
        setup.callbacks.onEditDictionary = [this] { ++dictionaryHandOvers; };
        setup.environment.keyEventMonitor = &keys;
        setup.makeWindow = std::move(makeWindow);
        controller = std::make_unique<SettingsWindowController>(std::move(setup));
    }
    void makeWithFakeWindow()
    {
        make([this](SettingsModel &) { return std::make_unique<FakeAppWindow>(clock, window); });
    }

    FakeOpenAIServer server;
    QString folder = home.path() + QStringLiteral("/config");
    QString settingsFile = folder + QStringLiteral("/settings.json");
    VirtualClock clock;
    FakeKeyEventMonitor keys;
    ConfigLoader loader { folder };
    std::shared_ptr<OpenAIAPIKeyStore> store
        = std::make_shared<OpenAIAPIKeyStore>(folder, home.path() + QStringLiteral("/support"));
    std::shared_ptr<FakeAppWindow::Record> window = std::make_shared<FakeAppWindow::Record>();
    std::shared_ptr<FakeAudioDevices> microphones = std::make_shared<FakeAudioDevices>();
    std::unique_ptr<SettingsWindowController> controller;
    int saves = 0;
    int dictionaryHandOvers = 0;
    QList<QUrl> openedURLs;
    bool desktopOpensLinks = true;
    // Every view the tests load is held to no QML warning.
    test::QmlWarnings qmlWarnings;
};

} // namespace

TEST_F(SettingsWindowTest, NothingIsBuiltUntilShownAndEscapeClosesLikeTheCloseButton)
{
    makeWithFakeWindow();
    EXPECT_FALSE(window->built);
    EXPECT_FALSE(controller->isWindowVisible());

    controller->showWindow();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(controller->isKeyWindow());
    ASSERT_TRUE(controller->window());
    EXPECT_TRUE(controller->window()->isVisible());

    auto *fake = static_cast<FakeAppWindow *>(controller->appWindow());
    EXPECT_TRUE(fake->pressEscape());
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->closes, 1);
}

TEST_F(SettingsWindowTest, ClosingWritesAWaitingSaveAndTheDraftOutlivesTheWindow)
{
    makeWithFakeWindow();
    controller->showWindow();
    controller->model().edit([](AppConfig &config) { config.statusAutoDismissSeconds = 7; });
    controller->model().setAPIKeyDraft(QStringLiteral("sk-half-typed"));
    ASSERT_TRUE(controller->model().isSavePending());

    controller->appWindow()->close();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(controller->model().isSavePending());
    const QJsonObject saved = QJsonDocument::fromJson(readFile(settingsFile)).object();
    EXPECT_EQ(saved.value(QStringLiteral("statusAutoDismissSeconds")).toDouble(), 7);
    clock.advance(400ms);
    EXPECT_EQ(saves, 1) << "the flushed save is not written a second time";

    clock.advance(10s); // the window is let go
    EXPECT_FALSE(window->built);
    controller->showWindow();
    EXPECT_EQ(window->builds, 2);
    EXPECT_EQ(controller->model().apiKeyDraft(), QStringLiteral("sk-half-typed"));
}

TEST_F(SettingsWindowTest, TheWindowsFramesAreSampledFromEachShowUntilItsClose)
{
    makeWithFakeWindow();
    auto log = [this] {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(home.file(QStringLiteral("logs/quillmot.log"))));
    };
    controller->showWindow();
    EXPECT_TRUE(controller->diagnostics().isSampling());
    auto *fake = static_cast<FakeAppWindow *>(controller->appWindow());
    for (int frame = 0; frame < 10; ++frame) {
        clock.advance(20ms);
        fake->drawFrame();
    }
    fake->pressEscape();
    EXPECT_FALSE(controller->diagnostics().isSampling());
    const QString closed = log();
    EXPECT_TRUE(closed.contains(QStringLiteral("settings: sampler start")));
    EXPECT_TRUE(closed.contains(QStringLiteral("settings: sampler report reason=windowWillClose fps=50.0 "
                                               "avgFrameMs=20.0 maxFrameMs=20.0 jank50ms=0 jank100ms=0")));
    EXPECT_TRUE(closed.contains(QStringLiteral("settings: sampler stop reason=windowWillClose")));

    controller->showWindow();
    EXPECT_TRUE(controller->diagnostics().isSampling()) << "a new run on every show";
    EXPECT_EQ(log().count(QStringLiteral("settings: sampler start")), 2);
}

TEST_F(SettingsWindowTest, TheLinksOfThePageGoToTheDesktopAndOneNobodyTookIsLogged)
{
    makeWithFakeWindow();
    controller->model().openDataControlsDocumentation();
    controller->model().emailFeedback();
    ASSERT_EQ(openedURLs.size(), 2);
    EXPECT_EQ(openedURLs[0], QUrl(QStringLiteral("https://platform.openai.com/docs/guides/your-data")));
    EXPECT_EQ(openedURLs[1].scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(openedURLs[1].query(QUrl::FullyDecoded).contains(QStringLiteral("Quillmot Feedback")));

    desktopOpensLinks = false;
    controller->model().emailFeedback();
    DebugLogger::flush();
    EXPECT_TRUE(readFile(home.file(QStringLiteral("logs/quillmot.log")))
                    .contains("settings: no mail application could open the feedback link"));
}

TEST_F(SettingsWindowTest, TheRealWindowLoadsInBothAppearancesAndEveryKeyRowMode)
{
    microphones->addInput(QStringLiteral("built-in"), QStringLiteral("Built-in Microphone"));
    microphones->addInput(QStringLiteral("usb"), QStringLiteral("USB Mic"));
    microphones->defaultID = QStringLiteral("built-in");
    make(&SettingsWindowController::makeQuickWindow);
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    SettingsModel &model = controller->model();
    // The real window hands its frames to the sampler.
    int frames = 0;
    quick->onFrame = [&frames, sample = quick->onFrame] {
        ++frames;
        sample();
    };

    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        controller->showWindow();
        ASSERT_TRUE(quick->hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
        EXPECT_EQ(quick->quickWindow()->title(), QStringLiteral("Quillmot Settings"));
        EXPECT_EQ(quick->quickWindow()->size(), QSize(840, 740));
        EXPECT_EQ(quick->quickWindow()->flags()
                & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
            Qt::WindowCloseButtonHint);
        EXPECT_EQ(quick->positionKey(), QStringLiteral("Quillmot.Window.Quillmot.SettingsWindow.Frame"));
        EXPECT_TRUE(waitUntil([&frames] { return frames > 0; }));
        frames = 0;

        // No key stored: the field shows; then a stored key (masked), editing it, a rejected
        // test and the banner.
        EXPECT_TRUE(model.isEditingAPIKey());
        store->saveAPIKey(QStringLiteral("sk-stored"));
        model.refreshAPIKeyPresence();
        model.cancelEditingAPIKey();
        EXPECT_FALSE(model.isEditingAPIKey());
        QTest::qWait(20);
        model.beginEditingAPIKey();
        model.setAPIKeyDraft(QStringLiteral("   "));
        model.testAPIKey();
        EXPECT_EQ(model.apiKeyValidationName(), QStringLiteral("rejected"));
        // A reader hears the answer on Verify, where the keyboard is, not only in the line under it.
        QTest::qWait(20);
        {
            AccessibilityOn on;
            const std::optional<AccessibleNode> verify
                = findAccessible(quick->quickWindow(), QStringLiteral("Verify API Key"));
            ASSERT_TRUE(verify.has_value());
            EXPECT_FALSE(model.apiKeyRejection().isEmpty());
            EXPECT_EQ(verify->description, model.apiKeyRejection());
        }
        model.presentBanner(
            QStringLiteral("Settings save failed"), QStringLiteral("detail"), SettingsBannerSeverity::error, false);
        model.chooseTextModel(QStringLiteral("gpt-4.1"));
        EXPECT_EQ(model.textModel(), QStringLiteral("gpt-4.1"));
        QTest::qWait(20);

        // Voice and Dictionary: a chosen microphone, ducking off (its stepper disabled), a
        // delay beyond the range, one dictionary entry; the page shows what the model words.
        model.chooseMicrophone(2);
        model.setDucksOutputWhileRecording(false);
        model.edit([](AppConfig &config) {
            config.voice.holdActivationDelaySeconds = 7.3;
            config.dictionary.entries = { DictionaryEntry(QUuid::createUuid(), QStringLiteral("Quillmot")) };
        });
        QTest::qWait(20);
        QQuickItem *page = quick->quickWindow()->contentItem();
        auto *menu = page->findChild<QQuickItem *>(QStringLiteral("microphoneMenu"));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->property("displayText").toString(), QStringLiteral("USB Mic"));
        EXPECT_EQ(menu->property("currentIndex").toInt(), 2);
        // Its menu, open: the default, a divider, then the devices.
        auto *popup = menu->property("popup").value<QObject *>();
        ASSERT_TRUE(popup);
        QMetaObject::invokeMethod(popup, "open");
        QTest::qWait(20);
        EXPECT_EQ(menu->property("count").toInt(), 3);
        QMetaObject::invokeMethod(popup, "close");
        auto *ducked = page->findChild<QQuickItem *>(QStringLiteral("duckedVolumeStepper"));
        ASSERT_TRUE(ducked);
        EXPECT_FALSE(ducked->isEnabled());
        auto *delay = page->findChild<QQuickItem *>(QStringLiteral("holdDelayStepper"));
        ASSERT_TRUE(delay);
        EXPECT_EQ(delay->property("displayText").toString(), QStringLiteral("5.0 sec"));
        auto *summary = page->findChild<QQuickItem *>(QStringLiteral("dictionarySummary"));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->property("text").toString(), QStringLiteral("1 word \u00B7 up to 30"));
        auto *editButton = page->findChild<QQuickItem *>(QStringLiteral("editDictionaryButton"));
        ASSERT_TRUE(editButton);
        QMetaObject::invokeMethod(editButton, "clicked");
        EXPECT_EQ(dictionaryHandOvers, dark ? 2 : 1);
        model.setDucksOutputWhileRecording(true);
        QTest::qWait(20);
        EXPECT_TRUE(ducked->isEnabled()) << "switching ducking on enables its stepper at once";
        // The Hotkeys rows: one records, a key it refuses shows why under the field.
        const QList<WindowHotkeyRecorderField *> rows = model.windowHotkeyFields();
        ASSERT_EQ(rows.size(), 4);
        rows[2]->beginRecording();
        QTest::qWait(20);
        QStringList texts = shownTexts(quick->quickWindow()->contentItem());
        for (const char *title : { "Hotkeys", "Helpers Panel", "Prompt Sandbox", "Generate Prompt", "Activity Log",
                 "Press shortcut...", "No hotkey", "Super", "H" })
            EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << title;
        KeyEvent superA;
        superA.keyCode = 0;
        superA.modifiers = ModifierFlag::command;
        keys.sendLocal(superA);
        QTest::qWait(20);
        texts = shownTexts(quick->quickWindow()->contentItem());
        EXPECT_EQ(texts.count(QStringLiteral("Super-only shortcuts are not allowed")), 2) << "banner and field";

        controller->appWindow()->close();
        EXPECT_FALSE(rows[2]->isRecording());
        store->saveAPIKey(std::nullopt);
        model.refreshAPIKeyPresence();
        model.dismissBanner();
        clock.advance(10s);
        EXPECT_FALSE(quick->isBuilt());
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.text();
}

// The System section in both appearances, in the states its rows can show (no sound, so no
// preview; a hand-written retention; a fractional duration), and the choice of Dark redraws the
// open window at once.
TEST_F(SettingsWindowTest, TheSystemSectionShowsItsStatesAndDarkRedrawsTheOpenWindowAtOnce)
{
    make(&SettingsWindowController::makeQuickWindow);
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    SettingsModel &model = controller->model();
    SettingsSystemModel &system = *model.systemSection();
    const auto shownText = [&](const char *stepper) {
        auto *item = quick->quickWindow()->contentItem()->findChild<QQuickItem *>(QLatin1String(stepper));
        auto *text = item ? item->findChild<QQuickItem *>(QStringLiteral("spinText")) : nullptr;
        return text ? text->property("text").toString() : QString();
    };
    const auto preview
        = [&] { return quick->quickWindow()->contentItem()->findChild<QQuickItem *>(QStringLiteral("soundPreview")); };

    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        model.edit([](AppConfig &config) {
            config.completionSoundID = CompletionSoundID::softAccept;
            config.logHistory.retentionDays = 400;
            config.statusAutoDismissSeconds = 2.5;
        });
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
        EXPECT_EQ(shownText("retention"), QStringLiteral("400 days"));
        EXPECT_EQ(shownText("hideStatus"), QStringLiteral("3 sec"));
        ASSERT_NE(preview(), nullptr);
        EXPECT_TRUE(preview()->isVisible());
        EXPECT_EQ(quick->quickWindow()
                      ->contentItem()
                      ->findChild<QQuickItem *>(QStringLiteral("soundMenu"))
                      ->property("displayText"),
            QStringLiteral("Soft Accept"));

        system.chooseSound(0);
        system.stepRetentionDays(-1);
        system.stepHideStatusSeconds(1);
        QTest::qWait(20);
        EXPECT_FALSE(preview()->isVisible());
        EXPECT_EQ(shownText("retention"), QStringLiteral("365 days"));
        EXPECT_EQ(shownText("hideStatus"), QStringLiteral("4 sec"));

        controller->appWindow()->close();
        clock.advance(10s);
        EXPECT_FALSE(quick->isBuilt());
    }

    // Light, then Dark from the section: the page's background turns dark without reopening.
    system.chooseAppearance(1);
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
    const QPoint background(Theme::settingsSidebarWidth() + Theme::settingsPageMargin() / 2, 740 - 4);
    const QColor before = quick->quickWindow()->grabWindow().pixelColor(background);
    system.chooseAppearance(2);
    EXPECT_TRUE(Theme::instance()->isDark());
    const QColor after = quick->quickWindow()->grabWindow().pixelColor(background);
    EXPECT_GT(before.lightness(), 200) << before.name().toStdString();
    EXPECT_LT(after.lightness(), 80) << after.name().toStdString();

    controller->appWindow()->close();
    Theme::instance()->setAppearancePreference(AppAppearancePreference::light);
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.text();
}

// The System section's two steppers read to a screen reader as Hold Delay does: their number (the
// one they show), its range and its step; a number written over the bus is stored on that range
// and whole, and the stepper then reads and shows it.
TEST_F(SettingsWindowTest, TheSystemSpinButtonsGiveAScreenReaderTheirNumberRangeAndStep)
{
    make(&SettingsWindowController::makeQuickWindow);
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    SettingsModel &model = controller->model();
    model.edit([](AppConfig &config) {
        config.logHistory.retentionDays = 30;
        config.statusAutoDismissSeconds = 2.5;
    });
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
    AccessibilityOn on;
    const struct {
        const char *name;
        double shown, minimum, maximum;
        double written;
        std::function<double()> stored;
        double storedAfter;
        const char *description;
    } cases[] {
        { "Keep Log History For", 30, 1, 365, 400.4, [&] { return double(model.config().logHistory.retentionDays); },
            365, "365 days" },
        { "Hide Status Panel After", 3, 1, 10, 6.6, [&] { return model.config().statusAutoDismissSeconds; }, 7,
            "7 sec" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto spin
            = [&] { return findAccessible(quick->quickWindow(), QLatin1String(c.name), QAccessible::SpinBox); };
        ASSERT_TRUE(spin().has_value());
        QAccessibleValueInterface *value = spin()->accessible->valueInterface();
        ASSERT_NE(value, nullptr) << "no number for a screen reader";
        EXPECT_EQ(value->currentValue().toDouble(), c.shown);
        EXPECT_EQ(value->minimumValue().toDouble(), c.minimum);
        EXPECT_EQ(value->maximumValue().toDouble(), c.maximum);
        EXPECT_EQ(value->minimumStepSize().toDouble(), 1);
        value->setCurrentValue(c.written);
        EXPECT_EQ(c.stored(), c.storedAfter);
        EXPECT_EQ(spin()->accessible->valueInterface()->currentValue().toDouble(), c.storedAfter);
        EXPECT_EQ(spin()->description.toStdString(), c.description);
    }
    controller->appWindow()->close();
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.text();
}

// Every section the page lists is reached from the sidebar's way of scrolling, in both
// appearances; QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps each picture for a look.
TEST_F(SettingsWindowTest, EverySectionThePageListsScrollsIntoViewInBothAppearances)
{
    make(&SettingsWindowController::makeQuickWindow);
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    const QString pictures = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        controller->showWindow();
        ASSERT_TRUE(quick->hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
        QQuickItem *root = quick->quickWindow()->contentItem()->childItems().value(0);
        ASSERT_NE(root, nullptr);
        auto *page = root->findChild<QQuickItem *>(QStringLiteral("page"));
        ASSERT_NE(page, nullptr);
        const QStringList keys = root->property("sectionKeys").toStringList();
        ASSERT_GE(keys.size(), 3);
        for (const QString &key : keys) {
            SCOPED_TRACE(key.toStdString());
            ASSERT_TRUE(QMetaObject::invokeMethod(root, "scrollTo", Q_ARG(QString, key)));
            QQuickItem *section = nullptr;
            ASSERT_TRUE(QMetaObject::invokeMethod(
                root, "sectionItem", Q_RETURN_ARG(QQuickItem *, section), Q_ARG(QString, key)));
            ASSERT_NE(section, nullptr);
            QTest::qWait(50);
            EXPECT_EQ(root->property("selectedSection").toString(), key);
            // Its top in view: at the top of the page, or lower for the last ones, where the page
            // can go no further.
            const qreal top = section->mapToItem(page, QPointF(0, 0)).y();
            EXPECT_GE(top, 0);
            EXPECT_LT(top, page->height());
            if (!pictures.isEmpty() && QDir().mkpath(pictures)) {
                const QImage drawn = quick->quickWindow()->grabWindow();
                EXPECT_TRUE(drawn.save(QStringLiteral("%1/settings-%2-%3@%4x.png")
                                           .arg(pictures, key, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                           .arg(quick->quickWindow()->devicePixelRatio())));
            }
        }
        // The ring on the first button Tab reaches.
        QQuickItem *button = test::tabUntil(quick->quickWindow(), [](QQuickItem *item) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            return accessible && accessible->role() == QAccessible::Button;
        });
        ASSERT_NE(button, nullptr);
        if (!pictures.isEmpty())
            EXPECT_TRUE(quick->quickWindow()->grabWindow().save(
                QStringLiteral("%1/settings-focus-%2-%3@%4x.png")
                    .arg(pictures, button->objectName().isEmpty() ? QStringLiteral("button") : button->objectName(),
                        dark ? QStringLiteral("dark") : QStringLiteral("light"))
                    .arg(quick->quickWindow()->devicePixelRatio())));
        // And on the next menu field, text field and spin button, wherever on the page Tab finds them.
        const auto role = [](const QQuickItem *item) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(const_cast<QQuickItem *>(item));
            return accessible ? accessible->role() : QAccessible::NoRole;
        };
        const std::pair<const char *, std::function<bool(const QQuickItem *)>> kinds[] {
            { "combobox", [](const QQuickItem *item) { return item->inherits("QQuickComboBox"); } },
            { "textfield", [](const QQuickItem *item) { return item->inherits("QQuickTextField"); } },
            { "spinbutton", [&](const QQuickItem *item) { return role(item) == QAccessible::SpinBox; } },
        };
        for (const auto &[kind, isKind] : kinds) {
            QQuickItem *control = test::tabUntil(quick->quickWindow(), isKind);
            ASSERT_NE(control, nullptr) << kind;
            if (!pictures.isEmpty())
                EXPECT_TRUE(quick->quickWindow()->grabWindow().save(
                    QStringLiteral("%1/settings-focus-%2-%3@%4x.png")
                        .arg(pictures, QString::fromLatin1(kind),
                            dark ? QStringLiteral("dark") : QStringLiteral("light"))
                        .arg(quick->quickWindow()->devicePixelRatio())));
        }
        // The banner of a change that waits for settings.json to be read again, over its section.
        ASSERT_TRUE(QMetaObject::invokeMethod(root, "scrollTo", Q_ARG(QString, QStringLiteral("voice"))));
        const SettingsFileChangedError refusal(home.path() + QStringLiteral("/Documents/Quillmot/settings.json"),
            QStringLiteral("unterminated object at offset 61"));
        controller->model().presentBanner(QStringLiteral("Settings not saved yet"), refusal.messageForAWaitingChange(),
            SettingsBannerSeverity::warning, false);
        QTest::qWait(50);
        EXPECT_TRUE(shownTexts(quick->quickWindow()->contentItem()).contains(refusal.messageForAWaitingChange()));
        keepReviewPicture(quick->quickWindow(), QStringLiteral("settings"), QStringLiteral("voice-save-waits-banner"));
        controller->model().dismissBanner();
        controller->appWindow()->close();
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.text();
}

// As a screen reader meets the page: each sidebar row, pressed through its node, brings its
// section; the controls carry their settings' titles, with the values beside them, not an
// instruction or a symbol; a shortcut field pressed begins recording.
TEST_F(SettingsWindowTest, AScreenReaderPressesTheSidebarAndReadsEachControlByItsSetting)
{
    make(&SettingsWindowController::makeQuickWindow);
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
        QQuickWindow *window = quick->quickWindow();
        QQuickItem *root = window->contentItem()->childItems().value(0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(test::accessibilityFaults(window).join(u'\n').toStdString(), "");

        ASSERT_TRUE(pressAccessible(window, QStringLiteral("System")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return root->property("selectedSection").toString() == "system"; }, 1000))
            << root->property("selectedSection").toString().toStdString();
        for (const char *name : { "Completion Sound", "Start on login", "Appearance", "OpenAI Text Model",
                 "OpenAI Speech-to-Text Model", "Verify API Key" })
            EXPECT_TRUE(findAccessible(window, QString::fromLatin1(name)).has_value()) << name;
        // Each stepper is one spin button, named by its setting, its − and + not on the bus.
        for (const char *name :
            { "Keep Log History For", "Hide Status Panel After", "Hold Delay", "Ducked Output Volume" })
            EXPECT_TRUE(findAccessible(window, QString::fromLatin1(name), QAccessible::SpinBox).has_value()) << name;
        for (const char *instruction : { "Click to change", "Click to verify", "−", "+", "Decrease", "Increase",
                 "Decrease Hold Delay", "Increase Ducked Output Volume", "Increase Hide Status Panel After" })
            EXPECT_FALSE(findAccessible(window, QString::fromUtf8(instruction)).has_value()) << instruction;
        EXPECT_EQ(test::accessibilityFaults(window).join(u'\n').toStdString(), "");
        // The Hotkeys section's fields start recording when pressed, as a click starts it.
        // (The row's title reads the same; the field is the button.)
        const auto shortcutField = findAccessible(window, QStringLiteral("Activity Log"), QAccessible::Button);
        ASSERT_TRUE(shortcutField && pressAccessible(*shortcutField));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto field = findAccessible(window, QStringLiteral("Activity Log"), QAccessible::Button);
                return field && field->description == QStringLiteral("Press shortcut...");
            },
            1000));
        controller->appWindow()->close();
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.text();
}

// The key row by keyboard alone, in both appearances: each of its controls that hides itself when
// pressed hands the keyboard to what takes its place, so typing goes on where it should; a key the
// service accepts but a read-only key file cannot keep says why under the field and to a reader.
// QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps the row with that reason for a look.
TEST_F(SettingsWindowTest, TheKeyRowWorksByKeyboardAloneAndTellsAKeyNotStoredInBothAppearances)
{
    server.setDefaultReply(QStringLiteral("/v1/models"), FakeReply::models());
    const QString secrets = folder + QStringLiteral("/secrets.json");
    make(&SettingsWindowController::makeQuickWindow);
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    SettingsModel &model = controller->model();
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        store->saveAPIKey(QStringLiteral("sk-stored"));
        model.refreshAPIKeyPresence();
        model.cancelEditingAPIKey();
        controller->showWindow();
        QQuickWindow *window = quick->quickWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        AccessibilityOn on;
        const auto focusedName = [window]() -> QString {
            QQuickItem *focused = window->activeFocusItem();
            QAccessibleInterface *accessible
                = focused && focused->isVisible() ? QAccessible::queryAccessibleInterface(focused) : nullptr;
            return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(nothing)");
        };
        const auto focusGoesTo
            = [&](const QString &name) { return QTest::qWaitFor([&] { return focusedName() == name; }, 1000); };
        const auto type = [window](std::string_view text) {
            for (const char key : text)
                QTest::keyClick(window, key);
        };

        // Change API Key opens the field and the field takes the keyboard, named by its label.
        ASSERT_NE(
            tabUntil(window, [&](QQuickItem *) { return focusedName() == QStringLiteral("Change API Key"); }), nullptr);
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(model.isEditingAPIKey());
        EXPECT_TRUE(focusGoesTo(QStringLiteral("OpenAI API Key"))) << focusedName().toStdString();
        const std::optional<AccessibleNode> field
            = findAccessible(window, QStringLiteral("OpenAI API Key"), QAccessible::EditableText);
        ASSERT_TRUE(field.has_value()) << "the field has its label's name";
        type("sk-other");
        EXPECT_EQ(model.apiKeyDraft(), QStringLiteral("sk-other"));
        // Cancel closes it and hands the keyboard back to Change API Key; so does a press
        // through the bus, the other way round.
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_EQ(focusedName(), QStringLiteral("Cancel Editing API Key"));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_FALSE(model.isEditingAPIKey());
        EXPECT_TRUE(focusGoesTo(QStringLiteral("Change API Key"))) << focusedName().toStdString();
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Change API Key")));
        EXPECT_TRUE(focusGoesTo(QStringLiteral("OpenAI API Key"))) << focusedName().toStdString();
        EXPECT_EQ(accessibilityFaults(window).join(u'\n').toStdString(), "");

        // A key the service accepts, which the read-only key file cannot keep.
        ASSERT_TRUE(
            QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        type("sk-new");
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_EQ(focusedName(), QStringLiteral("Verify API Key"));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.apiKeyValidationName() == QStringLiteral("rejected"); }, 5000));
        const QString reason
            = QStringLiteral("Could not write \"%1\": it is read-only (make it writable to save changes to it)")
                  .arg(secrets);
        EXPECT_EQ(model.apiKeyRejection(), reason);
        QTest::qWait(20);
        EXPECT_TRUE(findAccessible(window, reason, QAccessible::StaticText).has_value()) << "the line under the key";
        const std::optional<AccessibleNode> refused
            = findAccessible(window, QStringLiteral("OpenAI API Key"), QAccessible::EditableText);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->description, reason);
        EXPECT_TRUE(shownTexts(window->contentItem()).contains(reason));
        // Verify dimmed itself while the key was checked: the keyboard went to the key's field.
        EXPECT_TRUE(focusGoesTo(QStringLiteral("OpenAI API Key"))) << focusedName().toStdString();
        EXPECT_EQ(accessibilityFaults(window).join(u'\n').toStdString(), "");
        // For a look: the section at the top of the page, with the banner, then once it is gone.
        QQuickItem *root = window->contentItem()->childItems().value(0);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(root, "scrollTo", Q_ARG(QString, QStringLiteral("openAI"))));
        QTest::qWait(50);
        keepReviewPicture(window, QStringLiteral("settings"), QStringLiteral("openai-not-saved-banner"));
        clock.advance(6s);
        QTest::qWait(50);
        EXPECT_TRUE(findAccessible(window, reason, QAccessible::StaticText).has_value())
            << "the line outlives the banner";
        keepReviewPicture(window, QStringLiteral("settings"), QStringLiteral("openai-not-saved"));

        // Writable again: the same button stores the key and closes the field.
        ASSERT_TRUE(QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_EQ(focusedName(), QStringLiteral("Verify API Key"));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.apiKeyValidationName() == QStringLiteral("verified"); }, 5000));
        EXPECT_EQ(store->loadAPIKey(), QStringLiteral("sk-new"));
        EXPECT_FALSE(model.isEditingAPIKey());
        // The field closed with the check: the keyboard is on the button that opens it again.
        EXPECT_TRUE(focusGoesTo(QStringLiteral("Change API Key"))) << focusedName().toStdString();
        controller->appWindow()->close();
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.text();
}
