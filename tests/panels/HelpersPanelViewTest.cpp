// The real helpers panel window with its QML, offscreen: the list and the editor load without
// warnings, the list measures the height the estimate promises, typing searches and completes,
// a click runs a row, and the editor writes into the draft.
#include "panels/HelpersPanelController.h"
#include "panels/PanelQml.h"
#include "panels/PanelViewSupport.h"
#include "panels/QuickPanelWindow.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using quillmot::test::findItem;

namespace {

// Types `text` into the window's focused item, one key at a time.
void type(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

class HelpersPanelViewTest : public ::testing::Test {
protected:
    HelpersPanelViewTest()
    {
        HelpersPanelController::Callbacks callbacks;
        callbacks.onRunHelper = [this](const Helper &helper) { calls << QStringLiteral("run ") + helper.name; };
        controller = std::make_unique<HelpersPanelController>(callbacks, HelpersPanelController::Environment {});
        helpers = {
            Helper({ .name = QStringLiteral("Fix"),
                .pressKey = QStringLiteral("k"),
                .pressModifiers = { HotkeyModifier::command, HotkeyModifier::shift },
                .order = 0 }),
            Helper({ .name = QStringLiteral("Summarize"), .order = 1, .accent = Helper::Accent::sage }),
            Helper({ .name = QStringLiteral("Dictate"),
                .source = Helper::Source::voice,
                .hotkeyMode = Helper::HotkeyMode::hold,
                .holdKey = QStringLiteral("right_control"),
                .order = 2 }),
        };
        controller->update(helpers, false, AskWindowActionSettings(), QStringLiteral("Super+Shift+A"), true,
            QStringLiteral("Saved 12 min this week"));
        controller->show();
        QTest::qWaitForWindowExposed(quickWindow());
        QTest::qWait(150);
    }

    QQuickWindow *quickWindow() { return static_cast<QuickPanelWindow &>(controller->window()).quickWindow(); }
    QQuickItem *item(const QString &name) { return findItem(quickWindow()->contentItem(), name); }

    test::QmlWarnings qmlWarnings;
    QStringList calls;
    QList<Helper> helpers;
    std::unique_ptr<HelpersPanelController> controller;
};

} // namespace

TEST_F(HelpersPanelViewTest, TheListMeasuresWhatTheEstimatePromisesAndTypingSearches)
{
    ASSERT_TRUE(static_cast<QuickPanelWindow &>(controller->window()).hasContent());
    EXPECT_EQ(controller->model().measuredListHeight(), controller->fallbackListWindowHeight())
        << "four rows and the footer";
    EXPECT_EQ(quickWindow()->height(), int(controller->fallbackListWindowHeight()));
    ASSERT_NE(item(QStringLiteral("row:Dictate")), nullptr);

    QQuickItem *search = item(QStringLiteral("searchInput"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->hasActiveFocus());
    type(quickWindow(), QStringLiteral("sum"));
    EXPECT_EQ(controller->model().query(), QString("sum"));
    QTest::qWait(50);
    EXPECT_EQ(item(QStringLiteral("completion"))->property("text").toString(), QString("marize"));
    EXPECT_EQ(item(QStringLiteral("row:Fix")), nullptr) << "filtered out";
    EXPECT_EQ(controller->model().selectedEntry(), HelpersPanelSelection::ask());

    QQuickItem *row = item(QStringLiteral("row:Summarize"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(quickWindow(), Qt::LeftButton, {}, row->mapToScene(QPointF(100, 29)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 1000));
    EXPECT_EQ(calls, QStringList { "run Summarize" });
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

TEST_F(HelpersPanelViewTest, TheEditorWritesIntoTheDraftAndRevertTakesItBack)
{
    controller->enterEditMode(helpers[1].id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->isModeTransitioning(); }, 2000));
    EXPECT_EQ(quickWindow()->height(), 750);
    QQuickItem *name = item(QStringLiteral("nameInput"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), QString("Summarize"));
    EXPECT_TRUE(name->hasActiveFocus());

    QTest::keyClick(quickWindow(), Qt::Key_Tab);
    type(quickWindow(), QStringLiteral("Be brief."));
    HelperEditDraftSession *session = controller->model().editDraftSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->draft().prompt, QString("Be brief."));
    EXPECT_TRUE(session->isDirty());

    session->revert();
    QTest::qWait(20);
    EXPECT_EQ(item(QStringLiteral("promptInput"))->property("text").toString(), QString());
    EXPECT_FALSE(session->isDirty());
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}
