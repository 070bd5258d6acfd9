// The real helpers panel window with its QML, offscreen: the list and the editor load without
// warnings, the list measures the height the estimate promises, typing searches and completes,
// a click runs a row, and the editor writes into the draft.
#include "model/HelperSaveProblem.h"
#include "panels/HelpersPanelController.h"
#include "panels/PanelViewSupport.h"
#include "panels/PanelViews.h"
#include "panels/QuickPanelWindow.h"
#include "support/AccessibleTree.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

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
        // The theme is the process's; an earlier test may have left it dark.
        Theme::instance()->setDark(false);
        HelpersPanelController::Callbacks callbacks;
        callbacks.onRunHelper = [this](const Helper &helper) { calls << QStringLiteral("run ") + helper.name; };
        callbacks.onReorderHelpers = [this](const QUuid &dragged, const QUuid &target) {
            const auto name = [&](const QUuid &id) {
                for (const Helper &helper : helpers)
                    if (helper.id == id)
                        return helper.name;
                return QString();
            };
            calls << QStringLiteral("move %1 to %2").arg(name(dragged), name(target));
        };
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
    }

    // Every test acts on the panel on screen: one that never shows stops the test.
    void SetUp() override
    {
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow()));
        QTest::qWait(150);
    }

    QQuickWindow *quickWindow() { return static_cast<QuickPanelWindow &>(controller->window()).quickWindow(); }
    QQuickItem *item(const QString &name) { return findItem(quickWindow()->contentItem(), name); }

    // The editor's notice `noticeName` in both appearances: read as an alert with `title` and
    // `detail`, the keyboard and the bus finding nothing amiss, the prompt's scrolling field below
    // it and within the panel. Each appearance is kept for review as `shot`-light/-dark.
    void expectNoticeAboveTheForm(
        const QString &noticeName, const QString &title, const QString &detail, const QString &shot)
    {
        QQuickItem *prompt = item(QStringLiteral("promptInput"));
        ASSERT_NE(prompt, nullptr);
        const auto sceneRect
            = [](QQuickItem *inner) { return inner->mapRectToScene(QRectF(0, 0, inner->width(), inner->height())); };
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(dark ? "dark" : "light");
            Theme::instance()->setDark(dark);
            QQuickItem *notice = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (notice = item(noticeName)) && notice->isVisible(); }, test::eventualMs))
                << "the editor shows no " << noticeName.toStdString();
            QTest::qWait(50);
            EXPECT_EQ(test::accessibilityFaults(quickWindow(), { .pressablesTakeTabFocus = false })
                          .join(u'\n')
                          .toStdString(),
                "");
            {
                test::AccessibilityOn on;
                const std::optional<test::AccessibleNode> alert
                    = test::findAccessible(quickWindow(), title, QAccessible::AlertMessage);
                ASSERT_TRUE(alert) << "no alert on the bus";
                EXPECT_EQ(alert->description, detail);
            }
            const QRectF box = sceneRect(prompt->parentItem()->parentItem());
            EXPECT_GE(box.top(), sceneRect(notice).bottom());
            EXPECT_LE(box.bottom(), quickWindow()->height());
            test::grabForReview(quickWindow(), shot + (dark ? u"-dark"_qs : u"-light"_qs));
        }
        Theme::instance()->setDark(false);
    }

    // Its close mark, pressed as a screen reader does, takes the notice away.
    void closeNotice(const QString &noticeName)
    {
        test::AccessibilityOn on;
        ASSERT_TRUE(test::pressAccessible(quickWindow(), QStringLiteral("Close")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !item(noticeName)->isVisible(); }, test::eventualMs));
    }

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
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return quickWindow()->height() == int(controller->fallbackListWindowHeight()); }, test::eventualMs));
    EXPECT_EQ(quickWindow()->height(), int(controller->fallbackListWindowHeight()));
    ASSERT_NE(item(QStringLiteral("row:Dictate")), nullptr);

    QQuickItem *search = item(QStringLiteral("searchInput"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->hasActiveFocus());
    type(quickWindow(), QStringLiteral("sum"));
    EXPECT_EQ(controller->model().query(), QString("sum"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return item(QStringLiteral("completion"))->property("text").toString() == QLatin1String("marize"); },
        test::eventualMs));
    EXPECT_EQ(item(QStringLiteral("completion"))->property("text").toString(), QString("marize"));
    EXPECT_EQ(item(QStringLiteral("row:Fix")), nullptr) << "filtered out";
    EXPECT_EQ(controller->model().selectedEntry(), HelpersPanelSelection::ask());

    QQuickItem *row = item(QStringLiteral("row:Summarize"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(quickWindow(), Qt::LeftButton, {}, row->mapToScene(QPointF(100, 29)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, test::eventualMs));
    EXPECT_EQ(calls, QStringList { "run Summarize" });
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// A screen reader finds every row and action of the list by its name and presses it, in both
// appearances. The search field keeps the focus so that typing always searches, and Tab runs the
// selected helper: the rows are reached with the arrows and digits, Edit with Ctrl+Return and
// Create with Ctrl+N, not with Tab.
TEST_F(HelpersPanelViewTest, EveryControlIsNamedAndPressableInBothAppearances)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        QTest::qWait(50);
        EXPECT_EQ(
            test::accessibilityFaults(quickWindow(), { .pressablesTakeTabFocus = false }).join(u'\n').toStdString(),
            "");
    }
}

// A screen reader meets the panel in its search field: the one node with the focus, an editable
// text named for what it does, whose contents it reads as they are typed.
TEST_F(HelpersPanelViewTest, TheSearchFieldIsTheFocusedEditableTextOnTheBus)
{
    test::AccessibilityOn on;
    const auto focusedNodes = [&] {
        QList<test::AccessibleNode> focused;
        for (const test::AccessibleNode &node : test::accessibleNodes(quickWindow())) {
            if (node.accessible->state().focused)
                focused << node;
        }
        return focused;
    };
    const QList<test::AccessibleNode> focused = focusedNodes();
    ASSERT_EQ(focused.size(), 1);
    const test::AccessibleNode &search = focused.first();
    EXPECT_EQ(search.role, QAccessible::EditableText);
    EXPECT_EQ(search.name, QStringLiteral("Search helpers"));
    EXPECT_EQ(search.description, controller->model().placeholder());
    EXPECT_TRUE(search.accessible->state().editable);
    ASSERT_NE(search.accessible->textInterface(), nullptr);

    type(quickWindow(), QStringLiteral("sum"));
    const QList<test::AccessibleNode> typed = focusedNodes();
    ASSERT_EQ(typed.size(), 1);
    QAccessibleTextInterface *text = typed.first().accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("sum"));
}

// The arrows move a highlight while the keyboard stays in the search field: a screen reader reads
// the highlighted row as the list's one selected item (that it hears the move is the end-to-end
// test's to show: the offscreen platform has no bus to tell).
TEST_F(HelpersPanelViewTest, TheHighlightedRowIsTheListsSelectedItemOnTheBus)
{
    test::AccessibilityOn on;
    const auto selectedRows = [&] {
        QStringList rows;
        for (const test::AccessibleNode &node : test::accessibleNodes(quickWindow())) {
            if (node.role == QAccessible::ListItem && node.accessible->state().selected)
                rows << node.name;
        }
        return rows;
    };
    controller->model().ensureSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selectedRows().size() == 1; }, test::eventualMs));
    const QString first = selectedRows().constFirst();
    const std::optional<test::AccessibleNode> list = test::findAccessible(quickWindow(), QStringLiteral("Helpers"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role, QAccessible::List);

    controller->model().moveSelection(1);
    ASSERT_EQ(selectedRows().size(), 1);
    EXPECT_NE(selectedRows().constFirst(), first);
    EXPECT_TRUE(selectedRows().constFirst().startsWith(QStringLiteral("Fix")))
        << selectedRows().join(", ").toStdString();
    // Still the search field's keyboard: the selection is not a focus move.
    EXPECT_TRUE(item(QStringLiteral("searchInput"))->hasActiveFocus());
}

// Create's hover hint names the key that creates a helper without the mouse, whole inside the
// panel, in both appearances.
TEST_F(HelpersPanelViewTest, TheCreateHintNamesItsKey)
{
    const std::function<QQuickItem *(QQuickItem *)> shownHint = [&](QQuickItem *parent) -> QQuickItem * {
        for (QQuickItem *child : parent->childItems()) {
            if (child->property("text").toString() == QLatin1String("Create helper (Ctrl+N)")
                && child->property("shown").toBool() && child->isVisible() && child->opacity() > 0)
                return child;
            if (QQuickItem *found = shownHint(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem *create = item(QStringLiteral("createButton"));
    ASSERT_NE(create, nullptr);
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        QTest::mouseMove(quickWindow(), QPoint(1, 1));
        QTest::mouseMove(
            quickWindow(), create->mapToScene(QPointF(create->width() / 2, create->height() / 2)).toPoint());
        QQuickItem *hint = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (hint = shownHint(quickWindow()->contentItem())) != nullptr; }, 2000));
        QTest::qWait(250); // its fade
        const QRectF area = hint->mapRectToScene(QRectF(0, 0, hint->width(), hint->height()));
        EXPECT_TRUE(QRectF(QPointF(0, 0), quickWindow()->size()).contains(area));
        test::grabForReview(
            quickWindow(), QStringLiteral("helpers-panel-create-hint-%1").arg(dark ? u"dark" : u"light"));
    }
}

TEST_F(HelpersPanelViewTest, ARowDraggedOntoAnotherMovesThereAndOntoTheAskRowStays)
{
    const auto drag = [&](const QString &from, const QString &to) {
        QQuickItem *source = item(from);
        QQuickItem *target = item(to);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        const QPoint start = source->mapToScene(QPointF(200, 29)).toPoint();
        const QPoint end = target->mapToScene(QPointF(200, 29)).toPoint();
        QTest::mousePress(quickWindow(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(quickWindow(), start + (end - start) * step / 10, 10);
        QTest::mouseRelease(quickWindow(), Qt::LeftButton, {}, end, 10);
        QTest::qWait(50);
    };
    drag(QStringLiteral("row:Fix"), QStringLiteral("row:Dictate"));
    EXPECT_EQ(calls, QStringList { "move Fix to Dictate" });
    EXPECT_TRUE(controller->model().draggedKey().isEmpty());
    calls.clear();
    drag(QStringLiteral("row:Summarize"), QStringLiteral("askRow"));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(controller->model().draggedKey().isEmpty());
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

TEST_F(HelpersPanelViewTest, TheEditorWritesIntoTheDraftAndRevertTakesItBack)
{
    controller->enterEditMode(helpers[1].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isModeTransitioning(); }, test::eventualMs));
    // The window's own resize animation runs on the event loop beside the controller's timers.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return quickWindow()->height() == int(controller->editHeight()); }, test::eventualMs));
    EXPECT_EQ(quickWindow()->height(), int(controller->editHeight()));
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
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return item(QStringLiteral("promptInput"))->property("text").toString().isEmpty(); }, test::eventualMs));
    EXPECT_EQ(item(QStringLiteral("promptInput"))->property("text").toString(), QString());
    EXPECT_FALSE(session->isDirty());
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// The editor as a screen reader meets it, in both appearances: its fields and buttons named, each
// text it shows read, the keyboard in Name. Tab walks the two fields; the header's buttons are a
// screen reader's to press, and Escape goes back as "All helpers" does.
TEST_F(HelpersPanelViewTest, TheEditorIsNamedAndReadWithTheKeyboardInNameInBothAppearances)
{
    controller->enterEditMode(helpers[1].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isModeTransitioning(); }, test::eventualMs));
    // The editor fades in over the list's place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("content"))->opacity() == 1.0; }, test::eventualMs));
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        QTest::qWait(50);
        EXPECT_EQ(
            test::accessibilityFaults(quickWindow(), { .pressablesTakeTabFocus = false }).join(u'\n').toStdString(),
            "");
    }
    test::AccessibilityOn on;
    const std::optional<test::AccessibleNode> name = test::findAccessible(quickWindow(), QStringLiteral("Name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->role, QAccessible::EditableText);
    EXPECT_TRUE(name->accessible->state().focused);
}

// A save the editor could not make (here: the helper's file gone elsewhere) shows above the form,
// read as an alert in both appearances, the typed name still in its field and the form within the
// panel; its close mark takes it away and the form has its room back.
TEST_F(HelpersPanelViewTest, TheEditorSaysWhyItsEditWasNotSavedAboveTheTextItKept)
{
    controller->enterEditMode(helpers[1].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isModeTransitioning(); }, test::eventualMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("content"))->opacity() == 1.0; }, test::eventualMs));
    QQuickItem *name = item(QStringLiteral("nameInput"));
    ASSERT_NE(name, nullptr);
    QTest::keyClick(quickWindow(), Qt::Key_End);
    type(quickWindow(), QStringLiteral(" typed"));
    const QString gone = QStringLiteral("The helper file '/home/me/Documents/Quillmot/helpers/summarize.md' was "
                                        "deleted or moved on disk, so this change was not saved. Quillmot does not "
                                        "create the file again on its own; to keep the helper, create it anew.");
    controller->model().setEditProblem(HelperSaveProblem::saveFailed(gone));

    ASSERT_NO_FATAL_FAILURE(expectNoticeAboveTheForm(QStringLiteral("editProblem"),
        QStringLiteral("Could not save helper"), gone, QStringLiteral("helpers-editor-not-saved")));
    EXPECT_EQ(name->property("text").toString(), QString("Summarize typed"));
    ASSERT_NO_FATAL_FAILURE(closeNotice(QStringLiteral("editProblem")));
    EXPECT_FALSE(controller->model().hasEditProblem());
    EXPECT_EQ(controller->model().editDraftSession()->name(), QString("Summarize typed"));
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// A save that went onto another program's change of the same prompt lines keeps the editor on what
// it stored: the fields show the stored helper (the other program's lines beside the person's), and
// what the save told shows above the form, read as an alert in both appearances, the form within
// the panel; its close mark takes it away.
TEST_F(HelpersPanelViewTest, AnEditorKeptOnWhatItSavedShowsItWithWhatTheSaveTold)
{
    controller->enterEditMode(helpers[1].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isModeTransitioning(); }, test::eventualMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("content"))->opacity() == 1.0; }, test::eventualMs));
    QTest::keyClick(quickWindow(), Qt::Key_End);
    type(quickWindow(), QStringLiteral(" typed"));
    Helper stored = helpers[1];
    stored.name = QStringLiteral("Summarize typed");
    stored.prompt = QStringLiteral("Sum it up in French.\nSigned elsewhere.");
    const HelperEditNotice told { QStringLiteral("Another program changed the same lines of this prompt"),
        QStringLiteral("Your text was kept there. The other program's version of the prompt is saved in "
                       "'/home/me/Documents/Quillmot/helpers/summarize.other-version.txt'.") };
    controller->model().beginEditSession(stored);
    controller->model().setEditNotice(told);

    QQuickItem *name = item(QStringLiteral("nameInput"));
    QQuickItem *prompt = item(QStringLiteral("promptInput"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompt->property("text").toString() == stored.prompt; }, test::eventualMs))
        << "the form does not show what was stored: " << prompt->property("text").toString().toStdString();
    EXPECT_EQ(name->property("text").toString(), stored.name);
    ASSERT_NO_FATAL_FAILURE(expectNoticeAboveTheForm(
        QStringLiteral("editNotice"), told.title, told.detail, QStringLiteral("helpers-editor-saved-with-notice")));
    ASSERT_NO_FATAL_FAILURE(closeNotice(QStringLiteral("editNotice")));
    EXPECT_FALSE(controller->model().hasEditNotice());
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// Thirteen helpers and the Ask row need more height than the offscreen screen (800 x 600) has.
class LongHelpersListViewTest : public ::testing::Test {
protected:
    LongHelpersListViewTest()
    {
        HelpersPanelController::Callbacks callbacks;
        callbacks.prefersDark = [this] { return dark; };
        controller = std::make_unique<HelpersPanelController>(callbacks, HelpersPanelController::Environment {});
        for (int i = 0; i < 13; ++i) {
            helpers << Helper({ .name = QStringLiteral("Helper %1").arg(i + 1, 2, 10, QLatin1Char('0')),
                .order = i,
                .symbolName = i == 1 ? QStringLiteral("no.such.symbol") : QStringLiteral("sparkles"),
                .accent = Helper::Accent::blue });
        }
    }

    void show()
    {
        controller->update(helpers, false, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow()));
        // The list is taller than the screen: the panel ends shorter than it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return quickWindow()->height() < controller->model().measuredListHeight(); }, test::eventualMs))
            << "the panel stayed as tall as its list";
    }

    QQuickWindow *quickWindow() { return static_cast<QuickPanelWindow &>(controller->window()).quickWindow(); }
    QQuickItem *item(const QString &name) { return findItem(quickWindow()->contentItem(), name); }
    QRectF sceneRect(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Whether the row lies whole within the scrolled list's visible part.
    bool shown(const QString &row)
    {
        QQuickItem *rowItem = item(row);
        const QRectF visible = sceneRect(item(QStringLiteral("listScroller")));
        return rowItem && visible.contains(sceneRect(rowItem).adjusted(1, 1, -1, -1));
    }

    test::QmlWarnings qmlWarnings;
    QList<Helper> helpers;
    bool dark = false;
    std::unique_ptr<HelpersPanelController> controller;
};

TEST_F(LongHelpersListViewTest, ThePanelStaysOnTheScreenAndTheSelectedRowScrollsIntoView)
{
    for (const bool appearance : { false, true }) {
        SCOPED_TRACE(appearance ? "dark" : "light");
        dark = appearance;
        controller->hide();
        ASSERT_NO_FATAL_FAILURE(show());
        const QRect frame = controller->window().frame();
        EXPECT_GT(controller->model().measuredListHeight(), area().bottom() - frame.top())
            << "the whole list would fit";
        EXPECT_GE(frame.top(), area().top());
        EXPECT_LE(frame.bottom(), area().bottom()) << "the panel reaches below the usable area";
        // The footer is in the window; the rows scroll above it.
        QQuickItem *scroller = item(QStringLiteral("listScroller"));
        ASSERT_NE(scroller, nullptr);
        EXPECT_LT(scroller->height(), scroller->property("contentHeight").toDouble());
        EXPECT_TRUE(item(QStringLiteral("scrollBar"))->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("askRow")); }, test::eventualMs))
            << "opens at the top";
        EXPECT_FALSE(shown(QStringLiteral("row:Helper 13")));

        // Walking down as the arrow keys do: every selected row comes into view, the last too.
        for (const Helper &helper : helpers) {
            controller->model().setSelectedEntry(HelpersPanelSelection::helper(helper.id));
            const QString name = QStringLiteral("row:") + helper.name;
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown(name); }, test::eventualMs)) << name.toStdString();
        }
        EXPECT_FALSE(shown(QStringLiteral("askRow")));
        QTest::qWait(150);
        test::grabForReview(quickWindow(),
            QStringLiteral("helpers-scrolled-to-last-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        controller->model().setSelectedEntry(HelpersPanelSelection::ask());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("askRow")); }, test::eventualMs));

        // The wheel scrolls too.
        const QPointF over = sceneRect(scroller).center();
        QWheelEvent wheel(over, QPointF(quickWindow()->mapToGlobal(over.toPoint())), QPoint(), QPoint(0, -120 * 20),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(quickWindow(), &wheel);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("row:Helper 13")); }, test::eventualMs));
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

// A thousand helpers: only the rows in view (and a few beside them) are built, the list still
// measures its whole height, and the last row comes into view when selected.
TEST_F(LongHelpersListViewTest, AThousandHelpersBuildOnlyTheRowsInView)
{
    helpers.clear();
    for (int i = 0; i < 1000; ++i) {
        helpers << Helper({ .name = QStringLiteral("Helper %1").arg(i + 1, 4, 10, QLatin1Char('0')),
            .order = i,
            .symbolName = QStringLiteral("sparkles") });
    }
    ASSERT_NO_FATAL_FAILURE(show());
    const auto builtRows = [&] {
        int rows = 0;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName().startsWith(QLatin1String("row:")))
                ++rows;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(quickWindow()->contentItem());
        return rows;
    };
    EXPECT_EQ(controller->model().measuredListHeight(), controller->fallbackListWindowHeight());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("row:Helper 0001")); }, test::eventualMs));
    EXPECT_LT(builtRows(), 20);

    controller->model().setSelectedEntry(HelpersPanelSelection::helper(helpers.last().id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("row:Helper 1000")); }, test::eventualMs));
    EXPECT_FALSE(shown(QStringLiteral("row:Helper 0001")));
    EXPECT_LT(builtRows(), 20);
    controller->model().setSelectedEntry(HelpersPanelSelection::helper(helpers[500].id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("row:Helper 0501")); }, test::eventualMs));
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

TEST_F(LongHelpersListViewTest, ASymbolWithoutADrawingShowsTheSparkles)
{
    ASSERT_NO_FATAL_FAILURE(show());
    QTest::qWait(100);
    const QImage image = test::grabForReview(quickWindow());
    const auto crop = [&](const QString &row) {
        QQuickItem *symbol = findItem(item(row), QStringLiteral("symbol"));
        return symbol ? image.copy(sceneRect(symbol).toRect()) : QImage();
    };
    const QImage sparkles = crop(QStringLiteral("row:Helper 01"));
    const QImage unknown = crop(QStringLiteral("row:Helper 02"));
    ASSERT_FALSE(sparkles.isNull());
    EXPECT_EQ(unknown, sparkles);
    // And it is drawn: the symbol's box holds more than one colour.
    QSet<QRgb> colours;
    for (int y = 0; y < unknown.height(); ++y) {
        for (int x = 0; x < unknown.width(); ++x)
            colours.insert(unknown.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 4);
}

TEST_F(LongHelpersListViewTest, OnAShortScreenTheEditorFitsAndItsFormScrolls)
{
    if (area().height() >= int(HelpersPanelController::editPanelHeight) + 24)
        GTEST_SKIP() << "the screen is tall enough for the whole editor";
    ASSERT_NO_FATAL_FAILURE(show());
    controller->enterEditMode(helpers[12].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isModeTransitioning(); }, test::eventualMs));
    const QRect frame = controller->window().frame();
    EXPECT_LT(frame.height(), int(HelpersPanelController::editPanelHeight));
    EXPECT_GE(frame.top(), area().top());
    EXPECT_LE(frame.bottom(), area().bottom());
    QQuickItem *form = item(QStringLiteral("editScroller"));
    ASSERT_NE(form, nullptr);
    EXPECT_GT(form->property("contentHeight").toDouble(), form->height());
    const QPointF over = sceneRect(form).center();
    QWheelEvent wheel(over, QPointF(quickWindow()->mapToGlobal(over.toPoint())), QPoint(), QPoint(0, -120 * 20),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(quickWindow(), &wheel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->property("contentY").toDouble() > 0; }, test::eventualMs));

    // Back in the list, the panel takes the list's height again, within the screen.
    controller->exitEditMode(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isModeTransitioning(); }, test::eventualMs));
    EXPECT_LE(controller->window().frame().bottom(), area().bottom());
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}
