// The Usage Statistics window as the application opens it from the tray: the range it starts on
// (the stored one, read once), one window for the whole process, the range picked in it stored
// and spoken by the tray's saved-time line at once, and fresh figures only while it shows.
#include "app/ControllerFixture.h"

#include "panels/StatusPanelController.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsWindowController.h"

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

// The tests write this key to stand for a range kept from earlier, and read it back to see what a
// pick stored.
const QString rangeKey = QStringLiteral("Quillmot.UsageStatistics.SelectedRange");

class UsageStatisticsRoutingTest : public ControllerFixture {
protected:
    // Order matters: the defaults and settings are written before make(), the window factory is
    // replaced once the delegate exists, and launch() runs last, so windows opened by a test come
    // from the fake factory.
    void SetUp() override
    {
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        make();
        // Every window gets a record of its own, so a second one would be told apart.
        delegate->windows.makeUsageStatisticsWindow = [this](UsageStatisticsModel &) {
            // The list shares ownership of the record with the fake window, so a test can still
            // read it after the controller is gone. last() is the newest window built.
            statisticsWindows << std::make_shared<FakeAppWindow::Record>();
            return std::make_unique<FakeAppWindow>(clock, statisticsWindows.last());
        };
        launch();
        processEvents();
    }

    // Null until the first opening. The delegate owns the controller, so a pointer taken here
    // dangles once usageStatistics is reset.
    UsageStatisticsWindowController *statistics() const { return delegate->windows.usageStatistics.get(); }
    void openFromTray()
    {
        emit tray.actionTriggered(StatusMenuAction::openUsageStatisticsWindow, 0);
        processEvents();
    }
    // A finished transform of `words` words, now: 420 words save about 12 minutes.
    void record(int words)
    {
        RunHistoryEntry entry;
        // A fresh id keeps two runs of equal text apart and lets a test remove one of them by id.
        entry.id = QUuid::createUuid();
        // No test here advances the clock, so a recorded run falls within today as well as within
        // the longer ranges.
        entry.createdAt = clock.now();
        entry.kind = RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = RunHistoryEntry::PipelineState::completed;
        entry.helperName = QStringLiteral("Fix");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = QStringList(words, QStringLiteral("word")).join(QLatin1Char(' '));
        entry.outputText = QStringLiteral("done");
        delegate->appendRunHistoryEntry(entry, true);
    }
    // Returns the first tray title with " saved " in it, or nothing, so a missing line fails the
    // comparison with an expected text.
    std::optional<QString> savedTimeLine() const
    {
        for (const QString &title : tray.titles()) {
            if (title.contains(QStringLiteral(" saved ")))
                return title;
        }
        return std::nullopt;
    }

    QList<std::shared_ptr<FakeAppWindow::Record>> statisticsWindows;
};

} // namespace

TEST_F(UsageStatisticsRoutingTest, TheFirstOpeningStartsOnTheStoredRange)
{
    struct Case {
        const char *name;
        // Empty means the key is absent, both before the opening and, as nothing is stored by it,
        // afterwards.
        std::optional<QString> stored;
        UsageStatisticsRange expected;
    };
    // A raw value has to match exactly: "today" is taken, while "TODAY" falls back to last7 just
    // as junk and an absent key do. The older title "30 Days" is still understood as last30.
    const QList<Case> cases {
        { "nothing stored", std::nullopt, UsageStatisticsRange::last7 },
        { "a raw value", QStringLiteral("today"), UsageStatisticsRange::today },
        { "a title of an older release", QStringLiteral("30 Days"), UsageStatisticsRange::last30 },
        { "all time", QStringLiteral("allTime"), UsageStatisticsRange::allTime },
        { "junk", QStringLiteral("last 30 days please"), UsageStatisticsRange::last7 },
        { "a raw value in other case", QStringLiteral("TODAY"), UsageStatisticsRange::last7 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one defaults store, so the key is removed explicitly and the result
        // doesn't depend on the order of the list.
        if (c.stored)
            defaults.setString(rangeKey, *c.stored);
        else
            defaults.remove(rangeKey);
        // Each case stands for the first opening of a process.
        delegate->windows.usageStatistics.reset();
        openFromTray();
        ASSERT_NE(statistics(), nullptr);
        EXPECT_EQ(statistics()->selectedRange(), c.expected);
        EXPECT_TRUE(statisticsWindows.last()->visible);
        EXPECT_EQ(defaults.string(rangeKey), c.stored) << "opening stores nothing";
    }
}

TEST_F(UsageStatisticsRoutingTest, ALaterOpeningUpdatesTheSameWindowAndKeepsItsRange)
{
    record(420);
    openFromTray();
    UsageStatisticsWindowController *first = statistics();
    ASSERT_NE(first, nullptr);
    // Closing only hides the window, so this pointer and the controller's stay valid for the
    // comparisons after the second opening.
    UsageStatisticsModel *model = first->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->entries().size(), 1);
    model->setSelectedRange(UsageStatisticsRange::last30);
    first->closeWindow();
    ASSERT_FALSE(statisticsWindows.last()->visible);

    // Stored elsewhere meanwhile: the open window's own pick still wins.
    defaults.setString(rangeKey, QStringLiteral("today"));
    // The history now holds two runs while the model still shows the one it had when the window
    // closed.
    record(10);
    EXPECT_EQ(model->entries().size(), 1) << "a hidden window is not refreshed";

    delegate->openUsageStatisticsWindow();
    EXPECT_EQ(statistics(), first);
    EXPECT_EQ(statistics()->model(), model);
    // A second window would have added a record and made this 2.
    EXPECT_EQ(statisticsWindows.size(), 1);
    EXPECT_TRUE(statisticsWindows.last()->visible);
    EXPECT_EQ(model->entries().size(), 2) << "opening brings the history up to date";
    EXPECT_EQ(model->selectedRange(), UsageStatisticsRange::last30);
}

TEST_F(UsageStatisticsRoutingTest, APickedRangeIsStoredAndTheTrayLineFollowsAtOnce)
{
    record(420);
    delegate->rebuildStatusItemMenu();
    // The range is last7 here, yet the line speaks of 1 day: the only run was made today.
    EXPECT_EQ(savedTimeLine(), QStringLiteral("12m saved in last 1 day"));
    openFromTray();
    // Counted after the opening, so that a rebuild caused by the opening itself can't satisfy the
    // check below.
    const int buildsBefore = tray.menuBuilds;

    // No events are processed between the pick and the checks, so storing the range and rebuilding
    // the menu must both happen inside this call.
    statistics()->model()->setSelectedRange(UsageStatisticsRange::today);
    EXPECT_EQ(defaults.string(rangeKey), QStringLiteral("today"));
    EXPECT_GT(tray.menuBuilds, buildsBefore) << "rebuilt at once, not on the next turn";
    EXPECT_EQ(savedTimeLine(), QStringLiteral("12m saved today"));

    statistics()->model()->setSelectedRange(UsageStatisticsRange::allTime);
    EXPECT_EQ(defaults.string(rangeKey), QStringLiteral("allTime"));
    EXPECT_EQ(savedTimeLine(), QStringLiteral("12m saved in all time"));
}

TEST_F(UsageStatisticsRoutingTest, RunsReachTheWindowOnlyWhileItShows)
{
    openFromTray();
    UsageStatisticsModel *model = statistics()->model();
    // Again no events are processed, so the refresh has to come from appending the run itself.
    record(420);
    EXPECT_EQ(model->entries().size(), 1) << "shown: refreshed by the run";
    ASSERT_TRUE(model->currentSummary());

    statistics()->closeWindow();
    record(420);
    delegate->removeRunHistoryEntries({ delegate->history.entries().last().id });
    EXPECT_EQ(model->entries().size(), 1) << "hidden: left alone";

    openFromTray();
    // The whole lists are compared because a count would say little: one run added and one removed
    // leaves one entry, as before.
    EXPECT_EQ(model->entries(), delegate->history.entries());
}

TEST_F(UsageStatisticsRoutingTest, OpeningDismissesTheStatusPanel)
{
    delegate->setSuccessStatus(QStringLiteral("Copied"), QStringLiteral("Text copied"), std::nullopt, false);
    // Asserted first, so the final check shows that the opening hid the panel and not that it
    // never appeared.
    ASSERT_TRUE(statusWindow->visible);
    openFromTray();
    EXPECT_FALSE(statusWindow->visible);
}

} // namespace quillmot::test
