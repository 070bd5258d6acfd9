// The Activity Log's controller: the list pane's width kept in the user defaults across launches
// (repaired when unusable), and the real window: its title and size, Escape that closes it from
// the search field, and a window let go after its close that comes back with the search kept.
#include "windows/ActivityLog/ActivityLogWindowController.h"

#include "platform/UserDefaults.h"
#include "support/FakeAppWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "ui/QuickAppWindow.h"

#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// The output is the input in capitals, so a search for a word of the input can match either text.
// Times are taken from the real clock, and only their order matters to these tests.
RunHistoryEntry activityLogControllerEntry(int minutesAgo, const QString &input)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    entry.pipelineState = RunHistoryEntry::PipelineState::completed;
    entry.helperName = QStringLiteral("Fix");
    entry.sourceLabel = QStringLiteral("Selected Text");
    entry.inputText = input;
    entry.outputText = input.toUpper();
    return entry;
}

class ActivityLogWindowControllerTest : public TempHomeTest {
protected:
    // Builds a controller on the fixture's entries and defaults. Unless a test brings its own
    // factory, the window is a fake that runs on the virtual clock and reports into windowRecord.
    std::unique_ptr<ActivityLogWindowController> make(
        std::function<std::unique_ptr<AppWindow>(ActivityLogModel &, ActivityLogDetailModel &)> makeWindow = {})
    {
        ActivityLogWindowController::Setup setup;
        setup.entries = entries;
        // Only a pointer is handed over, so the defaults must outlive the controller. They do, as
        // the tests hold their controllers in local variables that go before the fixture does.
        setup.defaults = &defaults;
        setup.retentionDays = [] { return 30; };
        setup.makeWindow = makeWindow ? std::move(makeWindow) : [this](ActivityLogModel &, ActivityLogDetailModel &) {
            return std::make_unique<FakeAppWindow>(clock, windowRecord);
        };
        return std::make_unique<ActivityLogWindowController>(std::move(setup));
    }

    QString key() const { return QString::fromLatin1(ActivityLogWindowController::leftPaneWidthKey); }

    // The file lies in the temporary home, so the stored width never touches the real settings of
    // the user running the tests.
    UserDefaults defaults { home.path() + QStringLiteral("/defaults.conf") };
    VirtualClock clock;
    // The record is shared with the fake window, so it can still be read after that window has
    // been destroyed.
    std::shared_ptr<FakeAppWindow::Record> windowRecord = std::make_shared<FakeAppWindow::Record>();
    // Deliberately not in order of time: entries[1], five minutes old, is the newest and should
    // come first once sorted.
    QList<RunHistoryEntry> entries { activityLogControllerEntry(30, QStringLiteral("teh cat")),
        activityLogControllerEntry(5, QStringLiteral("recieve")),
        activityLogControllerEntry(10, QStringLiteral("adress")) };
};

} // namespace

TEST_F(ActivityLogWindowControllerTest, TheListWidthIsKeptAcrossLaunchesAndAnUnusableOneIsRepaired)
{
    // An empty stored value means that the key is absent, and an empty storedAfter that it must
    // stay absent: showing the default isn't a reason to write it. A repaired value, in contrast,
    // is written back at once. 4000 survives because no window width is known yet.
    const struct {
        const char *what;
        std::optional<QString> stored;
        double shown;
        std::optional<double> storedAfter;
    } cases[] = {
        { "never stored", std::nullopt, 360, std::nullopt },
        { "a width the user chose", QStringLiteral("512.5"), 512.5, 512.5 },
        { "wider than any window", QStringLiteral("4000"), 4000, 4000 },
        { "below the list's least width", QStringLiteral("100"), 360, 360 },
        { "not a number", QStringLiteral("nan"), 360, 360 },
    };
    for (const auto &c : cases) {
        // The cases share one store, so what the case before left or repaired has to go first.
        defaults.remove(key());
        if (c.stored)
            defaults.setString(key(), *c.stored);
        const auto controller = make();
        EXPECT_EQ(controller->model().leftPaneWidth(), c.shown) << c.what;
        EXPECT_EQ(defaults.number(key()), c.storedAfter) << c.what;
    }

    // A drag past what the window leaves for the detail pane stops there, and that is what the
    // next launch shows.
    defaults.remove(key());
    {
        const auto controller = make();
        // The drag starts from the default 360, so 300 to the right gives 660. The second move
        // would go far beyond the window and is held to 1240 - 420 = 820.
        controller->model().setBodyWidth(1240);
        controller->model().beginLeftPaneDrag();
        controller->model().dragLeftPane(300);
        // Each move is stored at once; no call that ends the drag is needed.
        EXPECT_EQ(defaults.number(key()), 660);
        controller->model().dragLeftPane(2000);
        EXPECT_EQ(defaults.number(key()), 820);
    }
    // The second store reads the same file, so the first has to write out its changes before it is
    // opened.
    defaults.sync();
    UserDefaults relaunched(defaults.filePath());
    ActivityLogWindowController::Setup setup;
    setup.defaults = &relaunched;
    ActivityLogWindowController again(std::move(setup));
    EXPECT_EQ(again.model().leftPaneWidth(), 820);
}

TEST_F(ActivityLogWindowControllerTest, UpdatesSortTheEntriesAndKeepTheSearchAndAVisibleSelection)
{
    const auto controller = make();
    // Before any selection is made, the newest entry is the selected one.
    EXPECT_EQ(controller->selectedEntryID(), entries[1].id);
    controller->showWindow();
    // Of the three entries only "recieve" contains this text, so the selected entry stays visible.
    controller->model().setSearchText(QStringLiteral("rec"));
    controller->selectEntry(entries[1].id);

    RunHistoryEntry newer = activityLogControllerEntry(1, QStringLiteral("more recieving"));
    // The new entry is appended last but is the newest, so it must move to row 0. The selection
    // stays with the older entry all the same, because the search still shows it.
    controller->update(entries + QList<RunHistoryEntry> { newer }, {});
    EXPECT_EQ(controller->model().searchText(), QStringLiteral("rec"));
    EXPECT_EQ(controller->selectedEntryID(), entries[1].id);
    ASSERT_EQ(controller->model().rows().size(), 2);
    EXPECT_EQ(controller->model().rows()[0].id, newer.id);

    // Gone from the list, the selected entry gives way to the first one shown; so does none.
    controller->update({ entries[0], newer }, {});
    EXPECT_EQ(controller->selectedEntryID(), newer.id);
    controller->selectEntry(entries[0].id); // filtered out by the search
    EXPECT_EQ(controller->selectedEntryID(), newer.id);
    controller->selectEntry(std::nullopt);
    EXPECT_EQ(controller->selectedEntryID(), newer.id);

    // Escape closes; the window goes a while later, the state stays for the next open.
    auto *fake = static_cast<FakeAppWindow *>(controller->appWindow());
    EXPECT_TRUE(fake->pressEscape());
    EXPECT_FALSE(windowRecord->visible);
    // Virtual time, so the delay passes without any waiting.
    clock.advance(10s);
    EXPECT_FALSE(windowRecord->built);
    controller->showWindow();
    EXPECT_TRUE(windowRecord->visible);
    EXPECT_EQ(controller->model().searchText(), QStringLiteral("rec"));
}

TEST_F(ActivityLogWindowControllerTest, TheRealWindowClosesOnEscapeFromTheSearchFieldAndPassesOnThePagesRequests)
{
    // The callbacks capture these counters by reference, so they are declared before the
    // controller and outlive it.
    int settingsRequests = 0;
    int folderRequests = 0;
    ActivityLogWindowController::Setup setup;
    setup.entries = entries;
    setup.defaults = &defaults;
    setup.callbacks.onOpenSettings = [&] { ++settingsRequests; };
    setup.callbacks.onViewArtifactsFolder = [&] { ++folderRequests; };
    // This factory makes a QuickAppWindow, which the cast below relies on.
    setup.makeWindow = &ActivityLogWindowController::makeQuickWindow;
    ActivityLogWindowController controller(std::move(setup));
    controller.showWindow();
    auto *quick = static_cast<QuickAppWindow *>(controller.appWindow());
    ASSERT_TRUE(quick->hasContent());
    QQuickWindow *window = quick->quickWindow();
    // Exposure and activation happen asynchronously, and an item gets active focus only in an
    // active window. Without these waits the focus check further down could fail by chance.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->title(), QStringLiteral("Quillmot Activity Log"));
    const QSize available = window->screen()->availableGeometry().size();
    // The height gives up another 48 to the screen. On a screen with 1280 by 800 available, the
    // expected size is 1240 by 752.
    EXPECT_EQ(window->size(), QSize(1240, 860).boundedTo(QSize(available.width(), available.height() - 48)));
    EXPECT_EQ(window->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint), Qt::WindowCloseButtonHint);

    QObject *root = static_cast<QQuickView *>(window)->rootObject();
    // The page's signals are raised by name, as its buttons would do. If a name no longer exists
    // the call does nothing, and the counters below show it.
    QMetaObject::invokeMethod(root, "openSettingsRequested");
    QMetaObject::invokeMethod(root, "viewOutputsFolderRequested");
    EXPECT_EQ(settingsRequests, 1);
    EXPECT_EQ(folderRequests, 1);

    // Typing goes to the search field, which keeps the caret; Escape there closes the window.
    for (const char letter : { 'r', 'e', 'c' })
        QTest::keyClick(window, letter);
    EXPECT_EQ(controller.model().searchText(), QStringLiteral("rec"));
    ASSERT_TRUE(window->activeFocusItem());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(controller.isWindowVisible());

    // Shown again (the same page while it is kept), Escape still closes it.
    controller.showWindow();
    // The window pointer from before is used again, which works only because the window is
    // reopened right after its close, before it is let go.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(controller.model().searchText(), QStringLiteral("rec"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(controller.isWindowVisible());
}
