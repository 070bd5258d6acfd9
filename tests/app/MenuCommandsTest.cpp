// The tray menu's feedback row: the mail link through the desktop's URL opener, and a word to the
// user when no mail application takes it.
#include "app/ControllerFixture.h"

#include "panels/StatusPanelController.h"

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

} // namespace quillmot::test
