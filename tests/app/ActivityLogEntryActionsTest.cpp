// What the Activity Log's detail asks of the application: an edited result written into the
// entry and its output file whenever the edit would otherwise be dropped (another selection, the
// window's close, the quit), an edit the disk refused kept and said, two-click Delete, the copy
// buttons, View in popup and the playback that a close stops.
#include "app/ControllerFixture.h"

#include "panels/StatusPanelController.h"
#include "storage/OutputStore.h"
#include "windows/ActivityLog/ActivityLogDetailModel.h"
#include "windows/WindowControllers.h"

#include <QDir>
#include <QFile>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class ActivityLogEntryActionsTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        DebugLogger::configure(configFolder());
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        launch();
    }

    // A completed Fix run `minutesAgo` minutes ago whose answer was saved as an output file.
    RunHistoryEntry completed(int minutesAgo, const QString &input, const QString &answer)
    {
        OutputRecord record;
        record.markdown = answer;
        record.source = OutputSource::selectionTransform;
        record.helperName = QStringLiteral("Fix");
        record.createdAt = clock.now().addSecs(-60 * minutesAgo);
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = record.createdAt;
        entry.pipelineState = RunHistoryEntry::PipelineState::completed;
        entry.helperName = QStringLiteral("Fix");
        entry.sourceLabel = QStringLiteral("Selected Text");
        entry.inputText = input;
        entry.prompt = QStringLiteral("Correct the spelling of the text.");
        entry.outputText = answer;
        entry.outputFilePath = delegate->history.outputStore().save(record);
        delegate->appendRunHistoryEntry(entry, true);
        return entry;
    }

    void open(const QUuid &id) { delegate->openHistoryWindowSelectingEntry(id); }
    ActivityLogWindowController &activityLog() { return *delegate->windows.runHistory; }
    ActivityLogDetailModel &detail() { return activityLog().detail(); }
    std::optional<RunHistoryEntry> stored(const QUuid &id) const { return delegate->history.entry(id); }
    // The text of an output file below its header.
    static QString outputText(const QString &path)
    {
        return QString::fromUtf8(readFile(path)).section(QStringLiteral("\n\n"), 1).chopped(1);
    }
    QString statusTitle() { return delegate->panels.statusPanelController->state().title; }
};

} // namespace

// The edit is written when the user moves to another entry, closes the window or quits.
TEST_F(ActivityLogEntryActionsTest, AnEditedResultIsWrittenWhenItWouldBeDropped)
{
    const struct {
        const char *trigger;
        std::function<void(const RunHistoryEntry &other)> drop;
    } triggers[] = {
        { "another entry selected", [this](const RunHistoryEntry &other) { activityLog().selectEntry(other.id); } },
        { "the window closed", [this](const RunHistoryEntry &) { activityLog().closeWindow(); } },
        { "the application quits", [this](const RunHistoryEntry &) { delegate->applicationWillTerminate(); } },
    };
    for (const auto &trigger : triggers) {
        SCOPED_TRACE(trigger.trigger);
        const RunHistoryEntry other = completed(20, QStringLiteral("adress"), QStringLiteral("address"));
        const RunHistoryEntry edited = completed(10, QStringLiteral("teh cat"), QStringLiteral("the cat"));
        open(edited.id);
        ASSERT_EQ(detail().resultText(), QStringLiteral("the cat"));
        detail().setResultText(QStringLiteral("  The cat sat.\n\nOn the mat.\n"));
        trigger.drop(other);

        ASSERT_TRUE(stored(edited.id));
        EXPECT_EQ(stored(edited.id)->outputText, QStringLiteral("The cat sat.\n\nOn the mat."));
        EXPECT_EQ(stored(edited.id)->outputFilePath, edited.outputFilePath);
        EXPECT_EQ(outputText(*edited.outputFilePath), QStringLiteral("The cat sat.\n\nOn the mat."));
        EXPECT_TRUE(
            QString::fromUtf8(readFile(*edited.outputFilePath)).startsWith(QStringLiteral("> **Quillmot output**")));
        // The other entry, never edited, is as it was.
        EXPECT_EQ(stored(other.id)->outputText, QStringLiteral("address"));
        EXPECT_EQ(outputText(*other.outputFilePath), QStringLiteral("address"));
        EXPECT_TRUE(activityLog().unsavedResultEdits().isEmpty());
        if (delegate->shell.isTerminatingApplication)
            break;
        activityLog().closeWindow();
    }
    EXPECT_GE(logCount(QStringLiteral("activity log: result edit saved id=")), 3);
}

// An entry without an output file takes the edit as its result alone; an edit back to the stored
// text, or to the no-result sentence, writes nothing.
TEST_F(ActivityLogEntryActionsTest, OnlyARealEditIsWrittenAndAnEntryWithoutAFileKeepsNone)
{
    RunHistoryEntry plain = completed(10, QStringLiteral("recieve"), QStringLiteral("receive"));
    QFile::remove(*plain.outputFilePath);
    plain.outputFilePath.reset();
    delegate->upsertRunHistoryEntry(plain);
    open(plain.id);
    detail().setResultText(QStringLiteral("received"));
    activityLog().closeWindow();
    EXPECT_EQ(stored(plain.id)->outputText, QStringLiteral("received"));
    EXPECT_FALSE(stored(plain.id)->outputFilePath);
    EXPECT_TRUE(QDir(delegate->history.outputStore().outputDirectory()).entryList(QDir::Files).isEmpty());

    const int saves = logCount(QStringLiteral("activity log: result edit saved"));
    for (const QString &text : { QStringLiteral("received"), QStringLiteral("No result available yet.") }) {
        open(plain.id);
        detail().setResultText(text + QStringLiteral(" "));
        activityLog().closeWindow();
        EXPECT_EQ(stored(plain.id)->outputText, QStringLiteral("received"));
    }
    EXPECT_EQ(logCount(QStringLiteral("activity log: result edit saved")), saves);
}

// A file that cannot be written keeps the edit: the status says why, the entry and its file stay
// as they were, the edit shows again when its entry does, and the next close writes it.
TEST_F(ActivityLogEntryActionsTest, AnEditTheDiskRefusedIsKeptSaidAndWrittenLater)
{
    const RunHistoryEntry other = completed(20, QStringLiteral("adress"), QStringLiteral("address"));
    const RunHistoryEntry entry = completed(10, QStringLiteral("teh cat"), QStringLiteral("the cat"));
    const QString file = *entry.outputFilePath;
    const QByteArray saved = readFile(file);
    // Where the file was, a folder of that name: it cannot be written.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkpath(file));

    open(entry.id);
    detail().setResultText(QStringLiteral("The cat sat."));
    activityLog().selectEntry(other.id);
    EXPECT_EQ(stored(entry.id)->outputText, QStringLiteral("the cat"));
    EXPECT_EQ(statusTitle(), QStringLiteral("Edit not saved"));
    EXPECT_TRUE(delegate->panels.statusPanelController->state().detail.contains(file));
    EXPECT_EQ(logCount(QStringLiteral("activity log: result edit kept unsaved id=")), 1);
    EXPECT_EQ(activityLog().unsavedResultEdits().value(entry.id), QStringLiteral("The cat sat."));

    // Back on the entry, the editor holds the edit as an edit.
    activityLog().selectEntry(entry.id);
    EXPECT_EQ(detail().resultText(), QStringLiteral("The cat sat."));
    EXPECT_TRUE(detail().resultEdited());

    // Refused once more at the close; after the disk is repaired, the next close writes it.
    activityLog().closeWindow();
    EXPECT_EQ(logCount(QStringLiteral("activity log: result edit kept unsaved id=")), 2);
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".kept"), file));
    EXPECT_EQ(readFile(file), saved);
    open(entry.id);
    activityLog().closeWindow();
    EXPECT_EQ(stored(entry.id)->outputText, QStringLiteral("The cat sat."));
    EXPECT_EQ(outputText(file), QStringLiteral("The cat sat."));
    EXPECT_TRUE(activityLog().unsavedResultEdits().isEmpty());
}

// Delete needs a second click; it removes the entry from the stored history with its output
// file. Copy Result copies the edited text; View in popup shows the entry's file.
TEST_F(ActivityLogEntryActionsTest, DeleteCopyAndViewReachTheApplication)
{
    const RunHistoryEntry older = completed(20, QStringLiteral("adress"), QStringLiteral("address"));
    const RunHistoryEntry entry = completed(10, QStringLiteral("teh cat"), QStringLiteral("the cat"));
    open(entry.id);

    detail().setResultText(QStringLiteral("the black cat"));
    detail().triggerAction(QStringLiteral("copyResult"));
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("the black cat"));
    detail().triggerAction(QStringLiteral("viewResult"));
    EXPECT_EQ(shownResultFiles, QStringList { *entry.outputFilePath });

    detail().triggerAction(QStringLiteral("delete"));
    EXPECT_TRUE(stored(entry.id));
    detail().triggerAction(QStringLiteral("delete"));
    EXPECT_FALSE(stored(entry.id));
    delegate->flushRunHistoryWrites(); // the files go with the removal's write
    EXPECT_FALSE(QFile::exists(*entry.outputFilePath));
    EXPECT_TRUE(QFile::exists(*older.outputFilePath));
    EXPECT_EQ(activityLog().selectedEntryID(), older.id);
    // The deleted entry's edit went with it.
    activityLog().closeWindow();
    EXPECT_FALSE(stored(entry.id));
    EXPECT_EQ(stored(older.id)->outputText, QStringLiteral("address"));
}

// View in popup of an entry without an output file saves its shown result as one, once.
TEST_F(ActivityLogEntryActionsTest, ViewingAResultWithoutAFileSavesItOnce)
{
    RunHistoryEntry entry = completed(10, QStringLiteral("teh cat"), QStringLiteral("the cat"));
    QFile::remove(*entry.outputFilePath);
    entry.outputFilePath.reset();
    delegate->upsertRunHistoryEntry(entry);
    open(entry.id);
    detail().setResultText(QStringLiteral("  the black cat \n"));
    detail().triggerAction(QStringLiteral("viewResult"));
    ASSERT_EQ(shownResultFiles.size(), 1);
    const std::optional<RunHistoryEntry> saved = stored(entry.id);
    ASSERT_TRUE(saved && saved->outputFilePath);
    EXPECT_EQ(*saved->outputFilePath, shownResultFiles.first());
    EXPECT_EQ(saved->artifactFilePaths, QStringList { shownResultFiles.first() });
    EXPECT_EQ(outputText(shownResultFiles.first()), QStringLiteral("the black cat"));
    detail().triggerAction(QStringLiteral("viewResult"));
    EXPECT_EQ(shownResultFiles, (QStringList { shownResultFiles.first(), shownResultFiles.first() }));
    EXPECT_EQ(QDir(delegate->history.outputStore().outputDirectory()).entryList(QDir::Files).size(), 1);
}

// A recording plays through the application's player; closing the window stops it.
TEST_F(ActivityLogEntryActionsTest, ClosingTheWindowStopsTheRecordingThatPlays)
{
    // A dictation whose recording waits for its transcription: its state section offers Play.
    RunHistoryEntry entry = completed(10, QStringLiteral("teh cat"), QStringLiteral("the cat"));
    entry.pipelineState = RunHistoryEntry::PipelineState::audioRecorded;
    entry.audioFilePath = home.file(QStringLiteral("take.ogg"));
    writeToneFile(*entry.audioFilePath, 1.0);
    delegate->upsertRunHistoryEntry(entry);
    open(entry.id);
    ASSERT_TRUE(detail().hasRecording());
    detail().triggerAction(QStringLiteral("play"));
    EXPECT_EQ(activityLogPlayer->opened, QStringList { *entry.audioFilePath });
    EXPECT_EQ(activityLogPlayer->playVolumes, QList<double> { 1.0 });
    EXPECT_TRUE(detail().isPlaying());
    const int stops = activityLogPlayer->stops;
    activityLog().closeWindow();
    EXPECT_FALSE(detail().isPlaying());
    EXPECT_GT(activityLogPlayer->stops, stops);
}
