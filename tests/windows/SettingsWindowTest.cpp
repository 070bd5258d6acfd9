// The Settings window around its model: Escape and the close button, a waiting save written on
// close, the model kept while the window comes and goes; and the real window's QML, offscreen,
// in both appearances and in every mode of the key row, without a QML warning.
#include "windows/Settings/SettingsWindowController.h"

#include "core/DebugLogger.h"
#include "model/ConfigLoader.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "support/FakeAppWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

// The texts the page shows now, in every item of the window.
QStringList visibleTexts(const QQuickItem *item)
{
    QStringList texts;
    if (!item->isVisible())
        return texts;
    const QVariant text = item->property("text");
    if (item->inherits("QQuickText") && !text.toString().isEmpty())
        texts << text.toString();
    for (const QQuickItem *child : item->childItems())
        texts << visibleTexts(child);
    return texts;
}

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
        setup.environment.clock = &clock;
        setup.environment.apiKeyStore = store;
        setup.environment.keyEventMonitor = &keys;
        setup.makeWindow = std::move(makeWindow);
        controller = std::make_unique<SettingsWindowController>(std::move(setup));
    }
    void makeWithFakeWindow()
    {
        make([this](SettingsModel &) { return std::make_unique<FakeAppWindow>(clock, window); });
    }

    QString folder = home.path() + QStringLiteral("/config");
    QString settingsFile = folder + QStringLiteral("/settings.json");
    VirtualClock clock;
    FakeKeyEventMonitor keys;
    ConfigLoader loader { folder };
    std::shared_ptr<OpenAIAPIKeyStore> store
        = std::make_shared<OpenAIAPIKeyStore>(folder, home.path() + QStringLiteral("/support"));
    std::shared_ptr<FakeAppWindow::Record> window = std::make_shared<FakeAppWindow::Record>();
    std::unique_ptr<SettingsWindowController> controller;
    int saves = 0;
    QList<QUrl> openedURLs;
    bool desktopOpensLinks = true;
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
    QStringList warnings;
    QObject sink;
    QObject::connect(UiEngine::engine(), &QQmlEngine::warnings, &sink, [&warnings](const QList<QQmlError> &list) {
        for (const QQmlError &warning : list)
            warnings << warning.toString();
    });
    make(&SettingsWindowController::makeQuickWindow);
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    SettingsModel &model = controller->model();

    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        controller->showWindow();
        ASSERT_TRUE(quick->hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
        EXPECT_EQ(quick->quickWindow()->title(), QStringLiteral("Quillmot Settings"));
        EXPECT_EQ(quick->quickWindow()->size(), QSize(840, 740));
        EXPECT_EQ(quick->positionKey(), QStringLiteral("Quillmot.Window.Quillmot.SettingsWindow.Frame"));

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
        model.presentBanner(
            QStringLiteral("Settings save failed"), QStringLiteral("detail"), SettingsBannerSeverity::error, false);
        model.chooseTextModel(QStringLiteral("gpt-4.1"));
        EXPECT_EQ(model.textModel(), QStringLiteral("gpt-4.1"));
        QTest::qWait(20);

        // The Hotkeys rows: one records, a key it refuses shows why under the field.
        const QList<WindowHotkeyRecorderField *> rows = model.windowHotkeyFields();
        ASSERT_EQ(rows.size(), 4);
        rows[2]->beginRecording();
        QTest::qWait(20);
        QStringList texts = visibleTexts(quick->quickWindow()->contentItem());
        for (const char *title : { "Hotkeys", "Helpers Panel", "Prompt Sandbox", "Generate Prompt", "Activity Log",
                 "Press shortcut...", "No hotkey", "Super", "H" })
            EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << title;
        KeyEvent superA;
        superA.keyCode = 0;
        superA.modifiers = ModifierFlag::command;
        keys.sendLocal(superA);
        QTest::qWait(20);
        texts = visibleTexts(quick->quickWindow()->contentItem());
        EXPECT_EQ(texts.count(QStringLiteral("Super-only shortcuts are not allowed")), 2) << "banner and field";

        controller->appWindow()->close();
        EXPECT_FALSE(rows[2]->isRecording());
        store->saveAPIKey(std::nullopt);
        model.refreshAPIKeyPresence();
        model.dismissBanner();
        clock.advance(10s);
        EXPECT_FALSE(quick->isBuilt());
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}
