// The tray menu's feedback row: the mail link through the desktop's URL opener, and a word to the
// user when no mail application takes it; the keys the menu shows beside its rows.
#include "app/ControllerFixture.h"

#include "app/StatusMenuModel.h"
#include "panels/StatusPanelController.h"

#include <QKeyEvent>
#include <QWindow>

namespace quillmot::test {
namespace {

class MenuCommandsTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        launch();
        processEvents();
    }
    StatusPanelState status() const { return delegate->panels.statusPanelController->state(); }
};

} // namespace

TEST_F(MenuCommandsTest, FeedbackOpensTheMailLinkOrSaysItCouldNot)
{
    emit tray.actionTriggered(StatusMenuAction::openFeedback, 0);
    ASSERT_EQ(openedURLs.size(), 1);
    EXPECT_EQ(openedURLs.first().scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(openedURLs.first().toString().contains(QStringLiteral("subject=Quillmot Feedback")))
        << openedURLs.first().toString().toStdString();

    browserAvailable = false;
    emit tray.actionTriggered(StatusMenuAction::openFeedback, 0);
    EXPECT_EQ(openedURLs.size(), 2);
    EXPECT_EQ(status().title, QStringLiteral("Could not open the link"));
    EXPECT_EQ(status().detail, QStringLiteral("No mail application opened the feedback message."));
    EXPECT_TRUE(log().contains(QStringLiteral("feedback: no mail application could open the feedback link")));
}

// Each key the menu shows beside a row of the app's own does that row's command where the app's
// windows (and the open menu) take keys.
TEST_F(MenuCommandsTest, TheKeysTheMenuShowsDoWhatTheirRowsDo)
{
    struct Case {
        const char *row;
        Qt::Key key;
        QString shown;
        std::function<bool()> done;
    };
    const Case cases[] = {
        { "Settings", Qt::Key_Comma, QStringLiteral("Ctrl+,"), [this] { return settingsWindow->visible; } },
        { "Quit Quillmot", Qt::Key_Q, QStringLiteral("Ctrl+Q"), [this] { return terminateRequests == 1; } },
    };
    StatusMenuModel::Inputs inputs;
    inputs.appName = QStringLiteral("Quillmot");
    const StatusMenuModel menu = StatusMenuModel::build(inputs);
    QWindow window;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const auto row = std::find_if(menu.items.begin(), menu.items.end(),
            [&](const StatusMenuItem &item) { return item.title == QLatin1String(c.row); });
        ASSERT_NE(row, menu.items.end());
        ASSERT_TRUE(row->keyEquivalent);
        EXPECT_EQ(row->keyEquivalent->displayText(), c.shown);
        EXPECT_FALSE(c.done());
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier, QString());
        QCoreApplication::sendEvent(&window, &press);
        processEvents();
        EXPECT_TRUE(c.done());
    }
}

} // namespace quillmot::test
