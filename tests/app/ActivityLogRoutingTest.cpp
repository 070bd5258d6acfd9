// The Activity Log as the application opens it: from the tray menu, its recent-activity rows and
// the status panel's buttons, always on the history held in memory, with the entry asked for
// selected and the window's search kept across a close.
#include "app/ControllerFixture.h"

#include "panels/StatusPanelController.h"
#include "storage/LogHistoryStore.h"
#include "storage/OutputStore.h"
#include "windows/WindowControllers.h"

#include <QDir>
#include <QFile>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// model() and shownIDs() go through delegate->windows.runHistory without a check. It is null until
// something opens the log, so a test has to open the window before it calls either of them.
class ActivityLogRoutingTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        DebugLogger::configure(configFolder()); // this test's own log, read by logCount
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        launch();
    }

    // A finished run `minutesAgo` minutes ago; a failed one is an error entry.
    RunHistoryEntry recorded(int minutesAgo, const QString &input, bool failed = false)
    {
        // The entry goes into the controller's history and a copy comes back, so a test can
        // compare ids later. Times count back from the fixture's clock: recorded(30, ...) is dated
        // 1800 seconds before clock.now().
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock.now().addSecs(-60 * minutesAgo);
        entry.kind = failed ? RunHistoryEntry::EntryKind::error : RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState
            = failed ? RunHistoryEntry::PipelineState::failed : RunHistoryEntry::PipelineState::completed;
        entry.helperName = QStringLiteral("Fix");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = input;
        entry.outputText = failed ? QStringLiteral("The model could not be reached.") : input.toUpper();
        delegate->appendRunHistoryEntry(entry, true);
        return entry;
    }

    ActivityLogModel &model() { return delegate->windows.runHistory->model(); }
    QList<QUuid> shownIDs()
    {
        // The ids keep the order of the rows, so comparing this list checks the sorting and the
        // search filter together.
        QList<QUuid> ids;
        for (const ActivityLogRow &row : model().rows())
            ids << row.id;
        return ids;
    }
    // Looks the map up backwards, from entry id to menu tag. An id without a row gives -1, which
    // is why a test checks for at least 0 before it sends the tag to the tray.
    qint64 menuTag(const QUuid &id) const { return delegate->shell.logEntryIDByMenuTag.key(id, -1); }
    StatusPanelController &statusPanel() { return *delegate->panels.statusPanelController; }
};

} // namespace

TEST_F(ActivityLogRoutingTest, TheTrayMenuOpensTheHistoryInMemoryNewestFirstAndAReopenKeepsTheSearch)
{
    // Recorded out of order on purpose, 30, 5 and then 10 minutes ago. Neither the order of
    // recording nor its reverse gives newest, middle, older, so the expected list holds only if
    // the log sorts by time.
    const RunHistoryEntry older = recorded(30, QStringLiteral("teh cat"));
    const RunHistoryEntry newest = recorded(5, QStringLiteral("recieve"), true);
    const RunHistoryEntry middle = recorded(10, QStringLiteral("adress"));

    emit tray.actionTriggered(StatusMenuAction::openHistoryWindow, 0);
    ASSERT_TRUE(delegate->windows.runHistory);
    EXPECT_TRUE(activityLogWindow->visible);
    EXPECT_EQ(shownIDs(), (QList<QUuid> { newest.id, middle.id, older.id }));
    EXPECT_EQ(model().dayGroupTitles(), QStringList { QStringLiteral("Today") });
    EXPECT_EQ(model().selectedID(), newest.id);

    // Closed and let go, the window leaves its search with the controller; a run recorded
    // meanwhile is there on the next open, which does not read the file: a history file that
    // became unreadable shows the same entries. Opened on no entry, it selects the first shown.
    model().setSearchText(QStringLiteral("adress"));
    // The selection is put on an entry that the search still shows after the reopen. Ending up on
    // the latest run then proves that the search is kept but the selection is not.
    model().selectEntry(middle.id);
    delegate->windows.runHistory->closeWindow();
    clock.advance(10s);
    EXPECT_FALSE(activityLogWindow->built);
    // Its text contains "adress", so it passes the kept search. It is dated 50 seconds before the
    // first opening, later than the run of 10 minutes before, and so comes first.
    const RunHistoryEntry latest = recorded(1, QStringLiteral("adress book"));
    writeFile(configFolder() + QLatin1Char('/') + LogHistoryStore::fileName(), "{ not json");

    emit tray.actionTriggered(StatusMenuAction::openHistoryWindow, 0);
    EXPECT_TRUE(activityLogWindow->visible);
    EXPECT_EQ(activityLogWindow->builds, 2);
    EXPECT_EQ(model().searchText(), QStringLiteral("adress"));
    // Two of the four entries match "adress". The model still holds all four, as the check on
    // entries() shows, so the search narrows the rows and not the history.
    EXPECT_EQ(shownIDs(), (QList<QUuid> { latest.id, middle.id }));
    EXPECT_EQ(model().selectedID(), latest.id);
    EXPECT_EQ(model().entries().size(), 4);
}

TEST_F(ActivityLogRoutingTest, TheStatusPanelsOpenLogSelectsItsEntryOrTheFirstVisibleOne)
{
    const RunHistoryEntry older = recorded(30, QStringLiteral("teh cat"));
    // The cancelled run is the second row, between the runs of 5 and 30 minutes ago. A log that
    // merely selected its first row would fail the check below.
    const RunHistoryEntry cancelled = recorded(20, QStringLiteral("adress"));
    recorded(5, QStringLiteral("recieve"));

    delegate->ensurePanels();
    delegate->showCancelledRunStatus(cancelled);
    ASSERT_TRUE(statusWindow->visible);
    statusPanel().model().press(0); // "Open Log"
    EXPECT_FALSE(statusWindow->visible);
    ASSERT_TRUE(activityLogWindow->visible);
    EXPECT_EQ(model().selectedID(), cancelled.id);

    // An entry the search hides gives way to the first one shown; so does none.
    model().setSearchText(QStringLiteral("teh"));
    // "teh" matches the oldest run alone, so the entry asked for has no row and the selection
    // falls to the one that is left.
    delegate->openHistoryWindowSelectingEntry(cancelled.id);
    EXPECT_EQ(model().selectedID(), older.id);
    model().setSearchText(QString());
    // This status carries no entry id. The selection still rests on the oldest run, which is the
    // last row once the search is cleared, so finding it on the first row shows that the button
    // moved it.
    delegate->setErrorStatus(QStringLiteral("Failed to start"), QStringLiteral("No helpers."),
        StatusPanelTerminalAction::openActivityLog(), false);
    ASSERT_TRUE(statusWindow->visible);
    statusPanel().model().press(0);
    EXPECT_FALSE(statusWindow->visible);
    EXPECT_EQ(model().selectedID(), model().rows().first().id);
}

TEST_F(ActivityLogRoutingTest, ARecentActivityRowOpensItsSavedAnswerElseTheLogOnItsEntry)
{
    const QString answer = home.path() + QStringLiteral("/answer.md");
    writeFile(answer, "# The answer\n");
    RunHistoryEntry saved = recorded(10, QStringLiteral("adress"));
    // The path is stored with blanks before it and a line break after it, while the file opened
    // must be the bare path. The upsert then brings the changed entry to the history under the id
    // it already has.
    saved.outputFilePath = QStringLiteral("  ") + answer + QStringLiteral("\n");
    delegate->upsertRunHistoryEntry(saved);
    const RunHistoryEntry failed = recorded(5, QStringLiteral("recieve"), true);
    // Tags belong to the rows of a built menu, so the menu is rebuilt before menuTag() is asked
    // for one.
    delegate->rebuildStatusItemMenu();
    ASSERT_GE(menuTag(saved.id), 0);

    emit tray.actionTriggered(StatusMenuAction::openHistoryEntry, menuTag(saved.id));
    EXPECT_EQ(shownResultFiles, QStringList { answer });
    // Showing the saved answer must not create the log window as a side effect.
    EXPECT_FALSE(delegate->windows.runHistory);

    // Without its file, the row opens the log on its entry and leaves the status panel alone.
    delegate->ensurePanels();
    // Puts the status panel on screen first, so that the check after the click can tell whether
    // opening the log from a row hid it. The panel's own button does hide it.
    delegate->setErrorStatus(QStringLiteral("Could not transform text"), QStringLiteral("Offline."),
        StatusPanelTerminalAction::openActivityLog(), false);
    // The entry keeps its path and only the file goes. What the row opens is therefore decided by
    // whether the file exists when it is clicked.
    ASSERT_TRUE(QFile::remove(answer));
    emit tray.actionTriggered(StatusMenuAction::openHistoryEntry, menuTag(saved.id));
    EXPECT_EQ(shownResultFiles.size(), 1);
    ASSERT_TRUE(activityLogWindow->visible);
    EXPECT_EQ(model().selectedID(), saved.id);
    EXPECT_TRUE(statusWindow->visible);

    // This run has no output path and its text names no file, so its row goes straight to the log
    // and moves the selection there.
    emit tray.actionTriggered(StatusMenuAction::openHistoryEntry, menuTag(failed.id));
    EXPECT_EQ(model().selectedID(), failed.id);
    // A tag that names no entry opens the log as it is.
    emit tray.actionTriggered(StatusMenuAction::openHistoryEntry, 987654);
    EXPECT_EQ(model().selectedID(), failed.id);
}

TEST_F(ActivityLogRoutingTest, AnEntrysSavedAnswerIsTheFirstExistingMarkdownFileItNames)
{
    const QString answer = home.path() + QStringLiteral("/answer.md");
    const QString notes = home.path() + QStringLiteral("/notes.txt");
    writeFile(answer, "# The answer\n");
    writeFile(notes, "notes");
    const QString missing = home.path() + QStringLiteral("/gone.md");
    // Each case gives the two places a path may stand in, the output path and the output text, and
    // the path expected back, or nullopt when neither names an existing Markdown file.
    struct Case {
        const char *name;
        std::optional<QString> outputFilePath;
        QString outputText;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "the output file", answer, QStringLiteral("The answer"), answer },
        { "blanks and line breaks around it", QStringLiteral(" \t") + answer + QStringLiteral("\n\n"), {}, answer },
        { "a missing file, then the text naming one", missing, QStringLiteral("\n") + answer + QStringLiteral(" "),
            answer },
        { "a file that is not Markdown", notes, {}, std::nullopt },
        { "a Markdown name that is not there", missing, QStringLiteral("See gone.md"), std::nullopt },
        { "no path at all", std::nullopt, QStringLiteral("The answer"), std::nullopt },
        { "blank", QStringLiteral("   "), QStringLiteral("\n"), std::nullopt },
    };
    for (const Case &c : cases) {
        RunHistoryEntry entry;
        // The output path is tried before the text. In the third case it names gone.md, which does
        // not exist, so the text is trimmed and its answer.md is returned. An existing notes.txt
        // is passed over for its type.
        entry.outputFilePath = c.outputFilePath;
        entry.outputText = c.outputText;
        EXPECT_EQ(AppDelegate::outputFilePath(entry), c.expected) << c.name;
    }
}

TEST_F(ActivityLogRoutingTest, TheOutputsFolderOpensInTheFileManagerOrBeepsAndSaysWhy)
{
    const QString folder = delegate->history.outputStore().rootDirectory();
    delegate->openOutputArtifactsFolder();
    EXPECT_EQ(openedURLs, QList<QUrl> { QUrl::fromLocalFile(folder) });
    EXPECT_TRUE(QDir(folder).exists());

    // A beep shows up as a load of beep.wav in the recorded sound commands. The count is compared
    // with the one taken just before, so sounds loaded earlier do not matter.
    const auto beeps = [this] { return sounds->filter(QStringLiteral("load beep.wav")).size(); };
    const qsizetype before = beeps();
    browserAvailable = false;
    delegate->openOutputArtifactsFolder();
    EXPECT_EQ(beeps(), before + 1);
    // Exactly one line also proves that the first, successful opening logged no failure.
    EXPECT_EQ(logCount(QStringLiteral("Failed to open output artifacts folder: no file manager opened ") + folder), 1);
}
