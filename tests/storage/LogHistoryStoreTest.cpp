/*
 * Exercises the Activity Log store on a real temporary home folder: reading and writing the
 * history file, ordering, the retention and count limits, the journal, and which files go when
 * entries go. Tests usually save entries through one store object, change or damage the state on
 * disk, then check through a fresh store object or the raw bytes, so results have to survive on
 * disk and not just in memory. Times hang on a fixed instant passed in as the current time, which
 * keeps the retention results the same on any day. The later tests plant real files and links and
 * check what a removal deletes, refuses or leaves because a kept entry still refers to it.
 */
#include "storage/LogHistoryStore.h"

#include "storage/StorageError.h"
#include "storage/StorageTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillmot {
namespace {

using test::makeEntry;
using test::readFile;
using test::utc;
using test::writeFile;

// Paths are computed but not created here, so a test starts without a history file until it saves
// or writes one.
class LogHistoryStoreTest : public test::TempHomeTest {
protected:
    QString configDir() const { return home.documents() + QStringLiteral("/Quillmot"); }
    QString outputsDir() const { return home.documents() + QStringLiteral("/quillmot/outputs"); }
    QString historyFile() const { return configDir() + QStringLiteral("/log-history.json"); }
    // Builds a new store per call, so two calls in a test share nothing but the disk. A load after
    // a save therefore proves what was written, not what an object remembered.
    LogHistoryStore store() const { return LogHistoryStore(configDir(), outputsDir()); }

    QString output(const QString &relative) const { return outputsDir() + QLatin1Char('/') + relative; }
    // Hands the path back so a test can create the file and assign it to an entry field in one
    // expression.
    QString makeFile(const QString &path, const QByteArray &content = "data") const
    {
        writeFile(path, content);
        return path;
    }

    // Returns the list as it was given, not as the store read it back. Comparing against it is
    // valid only for input that is already newest first and within the count limit.
    QList<RunHistoryEntry> saved(const QList<RunHistoryEntry> &entries) const
    {
        store().save(entries);
        return entries;
    }

    // Stands in for the clock in calls that take the current time. Entry ages are offsets from it,
    // so a 30-day window cuts at the same place on each run.
    const QDateTime now = utc("2026-03-05T14:07:09Z");
};

TEST_F(LogHistoryStoreTest, MissingFileLoadsEmptyAndAppendCreatesIt)
{
    EXPECT_TRUE(store().load().isEmpty());
    // Reading must have no side effect: a load of a missing history does not even create the
    // configuration folder.
    EXPECT_FALSE(QFileInfo::exists(configDir()));

    const RunHistoryEntry entry = makeEntry(now);
    const QList<RunHistoryEntry> result = store().append(entry, 30, now);
    EXPECT_EQ(result, QList<RunHistoryEntry> { entry });
    EXPECT_EQ(store().load(), QList<RunHistoryEntry> { entry });
}

TEST_F(LogHistoryStoreTest, ZeroByteFileAndEmptyArrayLoadEmpty)
{
    // Zero bytes are not valid JSON, yet they count as an empty history and not as a damaged one.
    // The third content checks that whitespace inside the array makes no difference.
    for (const QByteArray content : { QByteArray(), QByteArray("[]"), QByteArray("[\n]\n") }) {
        writeFile(historyFile(), content);
        EXPECT_TRUE(store().load().isEmpty()) << content.constData();
    }
}

TEST_F(LogHistoryStoreTest, OneBadEntryFailsTheLoadAndAChangeLeavesTheFileUntouched)
{
    const RunHistoryEntry good = makeEntry(now.addSecs(-60));
    store().save({ good });
    QByteArray content = readFile(historyFile());
    // Break the only entry by removing a required key.
    content.replace("\"helperName\"", "\"helperNameX\"");
    writeFile(historyFile(), content);
    // Taken after the damage is written, so the comparison at the end also notices a rewrite that
    // happens to produce the same bytes.
    const QDateTime modified = QFileInfo(historyFile()).lastModified();

    try {
        store().load();
        FAIL() << "a file with a bad entry must not load";
    } catch (const StorageError &error) {
        // The message has to name the missing key and the entry's position, counted from 1: the
        // sole entry, at index 0, is "entry 1".
        EXPECT_TRUE(error.message().contains("helperName")) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains("entry 1")) << error.message().toStdString();
    }
    // Append, upsert and remove start from what the file holds, so an unreadable file must stop
    // them before they write. Otherwise the damaged history would be replaced by a nearly empty
    // one and lost.
    EXPECT_THROW(store().append(makeEntry(now), 30, now), StorageError);
    EXPECT_THROW(store().upsert(good, 30, now), StorageError);
    EXPECT_THROW(store().remove({ good.id }), StorageError);
    EXPECT_EQ(readFile(historyFile()), content);
    EXPECT_EQ(QFileInfo(historyFile()).lastModified(), modified);
}

TEST_F(LogHistoryStoreTest, NonJsonAndNonArrayFilesFailToLoad)
{
    // Three ways to fail: text that does not parse, valid JSON whose top level is no array, and an
    // array whose element is no object. The file must stay as it was in each case, so its content
    // can still be recovered by hand.
    for (const QByteArray content : { QByteArray("{not json"), QByteArray("{}"), QByteArray("[1]") }) {
        writeFile(historyFile(), content);
        EXPECT_THROW(store().load(), StorageError) << content.constData();
        EXPECT_EQ(readFile(historyFile()), content);
    }
}

TEST_F(LogHistoryStoreTest, WrittenFileIsIndentedWithSortedKeysUpperCaseIdsAndIsoDates)
{
    // The fraction is there to be dropped: 14:07:09.640 must be written as 14:07:09Z, cut and not
    // rounded up to 14:07:10.
    RunHistoryEntry entry = makeEntry(utc("2026-03-05T14:07:09.640Z"));
    // Given in lower case, so the upper-case id expected below can only come from the store's own
    // formatting.
    entry.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    entry.userPromptText = QStringLiteral("why");
    store().save({ entry });

    const QByteArray text = readFile(historyFile());
    EXPECT_TRUE(text.contains("\"id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"createdAt\": \"2026-03-05T14:07:09Z\"")) << text.constData();
    EXPECT_FALSE(text.contains("null"));
    // Eight spaces are two levels of four: one for the array, one for the entry's object.
    EXPECT_TRUE(text.contains("\n        \"kind\"")) << "one member per indented line";

    const QList<QByteArray> keys { "createdAt", "helperName", "id", "inputText", "kind", "outputText", "pipelineState",
        "prompt", "sourceLabel", "userPromptText" };
    // Starts below any valid index, so the first key passes even at position 0. After that each
    // key must be found further on than the one before it, which proves the alphabetical order.
    qsizetype previous = -1;
    for (const QByteArray &key : keys) {
        const qsizetype position = text.indexOf("\"" + key + "\":");
        ASSERT_GE(position, 0) << key.constData();
        EXPECT_GT(position, previous) << key.constData() << " is out of order";
        previous = position;
    }
}

TEST_F(LogHistoryStoreTest, SaveSortsNewestFirstStablyAndKeepsTheNewest2000)
{
    // One entry more than the limit, a second apart: i runs from 0 to 2000, so the oldest lies
    // 2000 seconds back. After the cut the last one left is 1999 seconds back.
    QList<RunHistoryEntry> entries;
    for (int i = 0; i < 2001; ++i)
        entries.append(makeEntry(now.addSecs(-i)));
    const QString oldestOutput = makeFile(output("oldest.md"));
    // Must happen before the reversal, while the oldest entry is still last; the file then belongs
    // to the one entry that the cut drops.
    entries.last().outputFilePath = oldestOutput;
    // Oldest first is the worst order for the input. A save that cut without sorting would keep
    // the wrong 2000.
    std::reverse(entries.begin(), entries.end());

    store().save(entries);
    const QList<RunHistoryEntry> loaded = store().load();
    ASSERT_EQ(loaded.size(), 2000);
    EXPECT_EQ(loaded.first().createdAt, now);
    EXPECT_EQ(loaded.last().createdAt, now.addSecs(-1999));
    // The cut only shortens the file; the dropped entry's files stay.
    EXPECT_TRUE(QFileInfo::exists(oldestOutput));
}

TEST_F(LogHistoryStoreTest, AppendToAFullFileReturns2001WhileTheFileHolds2000)
{
    QList<RunHistoryEntry> entries;
    // Starts ten seconds back, so the entry appended at the current time is the newest and the cut
    // falls on an old one.
    for (int i = 0; i < 2000; ++i)
        entries.append(makeEntry(now.addSecs(-10 - i)));
    store().save(entries);

    // The count limit applies to what is written, not to the list handed back: 2000 read plus 1
    // added gives 2001, while the file loses its oldest. A caller that keeps the returned list can
    // hold one entry more than a reload would give.
    const QList<RunHistoryEntry> result = store().append(makeEntry(now), 30, now);
    EXPECT_EQ(result.size(), 2001);
    EXPECT_EQ(store().load().size(), 2000);
}

// Pairs the retention a caller asks for with the number of days the store must really apply.
struct RetentionCase {
    int requestedDays;
    int effectiveDays;
};

// Needs no temporary home, since the two functions under test are static and work on values alone.
class LogHistoryRetention : public ::testing::TestWithParam<RetentionCase> { };

TEST_P(LogHistoryRetention, KeepsEntriesFromTheClampedCutoffOn)
{
    const QDateTime now = utc("2026-03-05T14:07:09Z");
    // Widened to 64 bits before the multiplication, then used as seconds: 30 days give 30 * 86400
    // = 2,592,000.
    const qint64 cutoff = qint64(GetParam().effectiveDays) * 86400;
    const RunHistoryEntry atCutoff = makeEntry(now.addSecs(-cutoff));
    // One second past the cutoff is the nearest age that must go; the entry exactly at the cutoff
    // stays, so the boundary is inclusive.
    const RunHistoryEntry justOlder = makeEntry(now.addSecs(-cutoff - 1));
    const RunHistoryEntry recent = makeEntry(now.addSecs(-5));

    EXPECT_EQ(LogHistoryStore::clampedRetentionDays(GetParam().requestedDays), GetParam().effectiveDays);
    const QList<RunHistoryEntry> kept
        = LogHistoryStore::prune({ justOlder, atCutoff, recent }, GetParam().requestedDays, now);
    // The input runs oldest first and the result newest first, so pruning sorts as well as drops.
    EXPECT_EQ(kept, (QList<RunHistoryEntry> { recent, atCutoff }));
}

// Covers both ends of the range 1 to 365 and values beyond them: 0 and -7 rise to 1, 1000 falls to
// 365, and values within the range pass unchanged.
INSTANTIATE_TEST_SUITE_P(Days, LogHistoryRetention,
    ::testing::Values(RetentionCase { 0, 1 }, RetentionCase { -7, 1 }, RetentionCase { 1, 1 }, RetentionCase { 30, 30 },
        RetentionCase { 365, 365 }, RetentionCase { 1000, 365 }));

// With equal times the sort cannot decide, so the place of insertion does. An append goes behind
// its equals; an upsert of an unknown id goes in front of them. The sort must be stable for this
// order to last through a save and a load.
TEST_F(LogHistoryStoreTest, EqualTimesKeepOrderUpsertGoesBeforeAndAppendAfter)
{
    const RunHistoryEntry existing = makeEntry(now);
    store().save({ existing });

    const RunHistoryEntry appended = makeEntry(now);
    EXPECT_EQ(store().append(appended, 30, now), (QList<RunHistoryEntry> { existing, appended }));
    const RunHistoryEntry upserted = makeEntry(now);
    EXPECT_EQ(store().upsert(upserted, 30, now), (QList<RunHistoryEntry> { upserted, existing, appended }));
    EXPECT_EQ(store().load(), (QList<RunHistoryEntry> { upserted, existing, appended }));
}

TEST_F(LogHistoryStoreTest, UpsertReplacesOnlyTheFirstDuplicate)
{
    RunHistoryEntry newer = makeEntry(now.addSecs(-10));
    RunHistoryEntry older = makeEntry(now.addSecs(-20));
    // Two entries share an id, which a save accepts and does not merge. The differing output text
    // tells them apart in the result.
    older.id = newer.id;
    older.outputText = QStringLiteral("older");
    store().save({ newer, older });

    RunHistoryEntry replacement = newer;
    replacement.outputText = QStringLiteral("replaced");
    const QList<RunHistoryEntry> result = store().upsert(replacement, 30, now);
    // The first match in newest-first order is replaced and the second stays with its old text.
    // Code that looks an entry up by id cannot assume it is unique.
    EXPECT_EQ(result, (QList<RunHistoryEntry> { replacement, older }));
    EXPECT_EQ(store().load(), result);
}

TEST_F(LogHistoryStoreTest, AppendDropsExpiredEntriesAndDeletesTheirFilesAfterSaving)
{
    RunHistoryEntry expired = makeEntry(now.addDays(-40));
    expired.outputFilePath = makeFile(output("expired.md"));
    const RunHistoryEntry fresh = makeEntry(now.addDays(-1));
    // A plain save does not apply the retention, so the 40-day-old entry does reach the file and
    // the append below is what drops it.
    store().save({ fresh, expired });

    const RunHistoryEntry added = makeEntry(now);
    EXPECT_EQ(store().append(added, 30, now), (QList<RunHistoryEntry> { added, fresh }));
    EXPECT_FALSE(QFileInfo::exists(*expired.outputFilePath));
}

TEST_F(LogHistoryStoreTest, FailedSaveDeletesNoFileOfADroppedEntry)
{
    // The entry is past its 30 days, so both calls below would delete its output file if their
    // save worked.
    RunHistoryEntry expired = makeEntry(now.addDays(-40));
    expired.outputFilePath = makeFile(output("expired.md"));
    store().save({ makeEntry(now.addDays(-1)), expired });
    const QByteArray before = readFile(historyFile());

    // Nothing may print while the limit holds: the test's own output could be a file too.
    bool appendThrew = false;
    bool reloadThrew = false;
    {
        // Holds for this block only. Both calls can still read the history but cannot write a new
        // one, which is the moment when deleting files first would lose data.
        test::FileSizeLimit limit(64);
        try {
            store().append(makeEntry(now), 30, now);
        } catch (const StorageError &) {
            appendThrew = true;
        }
        try {
            store().loadPruneAndSave(30, now);
        } catch (const StorageError &) {
            reloadThrew = true;
        }
    }
    EXPECT_TRUE(appendThrew);
    EXPECT_TRUE(reloadThrew);
    // Files may go only after the shorter history is on disk. In the other order a failed save
    // would leave an entry that points at a deleted file.
    EXPECT_TRUE(QFileInfo::exists(*expired.outputFilePath));
    EXPECT_EQ(readFile(historyFile()), before);
}

// The reload's pass keeps sight of a history it read but could not save: it hands back what the
// file holds, pruned of nothing, with the reason, and deletes nothing.
TEST_F(LogHistoryStoreTest, AReloadWhoseSaveFailsKeepsTheHistoryAsRead)
{
    RunHistoryEntry expired = makeEntry(now.addDays(-40));
    expired.outputFilePath = makeFile(output("expired.md"));
    const QList<RunHistoryEntry> entries = saved({ makeEntry(now.addDays(-1)), expired });
    const QByteArray before = readFile(historyFile());

    // Declared outside the block so that the checks, which may print, run once the limit is
    // lifted.
    LogHistoryStore::ReloadResult result;
    {
        test::FileSizeLimit limit(64);
        // Unlike loadPruneAndSave, which throws when the write fails, reload returns and carries
        // the reason in its result.
        result = store().reload(30, now);
    }
    EXPECT_EQ(result.entries, entries);
    ASSERT_TRUE(result.saveFailure.has_value());
    EXPECT_TRUE(result.saveFailure->startsWith(QStringLiteral("Could not write the Activity Log file")))
        << result.saveFailure->toStdString();
    EXPECT_TRUE(QFileInfo::exists(*expired.outputFilePath));
    EXPECT_EQ(readFile(historyFile()), before);

    // The failure leaves nothing behind: the same call without the limit prunes the expired entry,
    // reports no failure and then deletes its file.
    const LogHistoryStore::ReloadResult later = store().reload(30, now);
    EXPECT_EQ(later.entries, QList<RunHistoryEntry> { entries.first() });
    EXPECT_EQ(later.saveFailure, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(*expired.outputFilePath));
}

// A history holding a number too small for a double is read, and appending to it works.
TEST_F(LogHistoryStoreTest, ATinyNumberDoesNotHideTheHistory)
{
    writeFile(historyFile(), test::storageFixture("history-tiny-duration.json"));
    ASSERT_EQ(store().load().size(), 2);
    const RunHistoryEntry entry = makeEntry(utc("2026-03-05T15:00:00Z"));
    // Uses the widest retention, 365 days, so that the fixture's two entries survive and the count
    // becomes 3.
    EXPECT_EQ(store().append(entry, 365, now).size(), 3);
    EXPECT_EQ(store().load().size(), 3);
}

TEST_F(LogHistoryStoreTest, ReloadPassPrunesSavesAndDeletesWhatItDropped)
{
    RunHistoryEntry expired = makeEntry(now.addDays(-3));
    expired.outputFilePath = makeFile(output("old.md"));
    const RunHistoryEntry fresh = makeEntry(now.addSecs(-3600));
    store().save({ fresh, expired });

    // With one day of retention the three-day-old entry goes and the hour-old one stays. The list
    // returned, the file and the deleted output must all agree.
    EXPECT_EQ(store().loadPruneAndSave(1, now), QList<RunHistoryEntry> { fresh });
    EXPECT_EQ(store().load(), QList<RunHistoryEntry> { fresh });
    EXPECT_FALSE(QFileInfo::exists(*expired.outputFilePath));
}

// A reload that prunes nothing leaves the file alone; one that prunes writes once and says how
// many entries the retention and the limit took. Memory holds no more than the file would.
TEST_F(LogHistoryStoreTest, AReloadWritesOnlyWhenItDropsSomethingAndCountsWhatItDropped)
{
    QList<RunHistoryEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.append(makeEntry(now.addSecs(-60 * i)));
    // Already newest first, within 30 days and below the limit, so the reload has no reason to
    // write.
    store().save(entries);
    const QDateTime written = QFileInfo(historyFile()).lastModified();
    const QByteArray before = readFile(historyFile());

    const LogHistoryStore::ReloadResult untouched = store().reload(30, now);
    EXPECT_EQ(untouched.entries, entries);
    EXPECT_FALSE(untouched.saved);
    EXPECT_EQ(untouched.saveFailure, std::nullopt);
    EXPECT_EQ(untouched.expired + untouched.overLimit, 0);
    EXPECT_EQ(readFile(historyFile()), before);
    // Equal bytes alone would not show that no write took place; the unchanged time is the second
    // witness.
    EXPECT_EQ(QFileInfo(historyFile()).lastModified(), written);

    QList<RunHistoryEntry> many;
    for (int i = 0; i < LogHistoryStore::maximumEntries + 5; ++i)
        many.append(makeEntry(now.addSecs(-i)));
    many.append(makeEntry(now.addDays(-40)));
    // Written past the store's save, which would have cut the list to the limit and left nothing
    // for the reload to count.
    writeFile(historyFile(), LogHistoryStore::encode(many));
    const LogHistoryStore::ReloadResult pruned = store().reload(30, now);
    EXPECT_TRUE(pruned.saved);
    // Age is applied before the count. The 40-day-old entry counts as expired and just the 5
    // surplus ones as over the limit; the other order would give 6 over the limit and none
    // expired.
    EXPECT_EQ(pruned.expired, 1);
    EXPECT_EQ(pruned.overLimit, 5);
    EXPECT_EQ(pruned.entries, many.mid(0, LogHistoryStore::maximumEntries));
    EXPECT_EQ(store().load(), pruned.entries);
}

// Changes appended to the journal read on top of the file, which keeps its format; a save folds
// them in and the journal goes. A crash in the middle of an append leaves a torn last line: it is
// left out, and cut before the next append so the lines after it read.
TEST_F(LogHistoryStoreTest, TheJournalReadsOnTopOfTheFileAndASaveFoldsItIn)
{
    const RunHistoryEntry old = makeEntry(now.addSecs(-600));
    RunHistoryEntry gone = makeEntry(now.addSecs(-900));
    store().save({ old, gone });
    const QByteArray file = readFile(historyFile());

    RunHistoryEntry progressing = makeEntry(now.addSecs(-60));
    store().appendToJournal({ LogHistoryChange::append(progressing) });
    progressing.outputText = QStringLiteral("done");
    // Two changes in one call. The upsert carries the id of the entry appended above, so it
    // replaces that one rather than adding a third.
    store().appendToJournal({ LogHistoryChange::upsert(progressing), LogHistoryChange::remove({ gone.id }) });
    // The history file must not change by a byte: the new state exists only as the file plus the
    // journal, and a reader of the file alone sees the old one.
    EXPECT_EQ(readFile(historyFile()), file);
    EXPECT_EQ(store().load(), (QList<RunHistoryEntry> { progressing, old }));

    const QString journal = configDir() + QStringLiteral("/log-history.journal");
    // Adds the start of a line without its newline, as an interrupted append would leave it.
    writeFile(journal, readFile(journal) + "{\"op\":\"append\",\"entry\":{\"id\"");
    EXPECT_EQ(store().load(), (QList<RunHistoryEntry> { progressing, old }));
    const RunHistoryEntry newest = makeEntry(now);
    // Without cutting the torn tail first, this line would be glued to it and the two would read
    // as one broken line.
    store().appendToJournal({ LogHistoryChange::append(newest) });
    EXPECT_EQ(store().load(), (QList<RunHistoryEntry> { newest, progressing, old }));
    // The journal holds the user's texts, so neither the group nor others may read it.
    EXPECT_EQ(QFileInfo(journal).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // The load merges file and journal, and the save writes the merged list and removes the
    // journal. Were the journal left, its changes would be applied a second time on the next load.
    store().save(store().load());
    EXPECT_FALSE(QFileInfo::exists(journal));
    // Decodes the history file's bytes directly, because a load through the store would also read
    // a journal and hide a fold that did not happen.
    EXPECT_EQ(LogHistoryStore::decode(readFile(historyFile()), QStringLiteral("file")),
        (QList<RunHistoryEntry> { newest, progressing, old }));
}

TEST_F(LogHistoryStoreTest, AJournalLineThatIsNoChangeFailsTheLoad)
{
    store().save({ makeEntry(now) });
    const QString journal = configDir() + QStringLiteral("/log-history.journal");
    // These lines end in a newline, so they are complete and not the torn rest of a crash, which
    // would be skipped. They fail in turn for not being JSON, for an unknown operation, for an
    // entry that does not decode, and for an id that is no UUID.
    for (const QByteArray &line : { QByteArray("not json\n"), QByteArray("{\"op\":\"rename\"}\n"),
             QByteArray("{\"op\":\"upsert\",\"entry\":{\"id\":\"x\"}}\n"),
             QByteArray("{\"op\":\"remove\",\"ids\":[\"x\"]}\n") }) {
        writeFile(journal, line);
        EXPECT_THROW(store().load(), StorageError) << line.constData();
    }
}

TEST_F(LogHistoryStoreTest, RemoveWithNoIdsWritesNothingAndUnknownIdsDeleteNothing)
{
    EXPECT_TRUE(store().remove({}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(historyFile()));

    RunHistoryEntry entry = makeEntry(now);
    entry.outputFilePath = makeFile(output("kept.md"));
    store().save({ entry });
    // An extra newline leaves the JSON valid but differs from what the store writes, so any
    // rewrite shows up as changed bytes.
    writeFile(historyFile(), readFile(historyFile()) + "\n");
    const QByteArray padded = readFile(historyFile());

    // An empty id list still returns the loaded history; it just skips the write.
    EXPECT_EQ(store().remove({}), QList<RunHistoryEntry> { entry });
    EXPECT_EQ(readFile(historyFile()), padded);

    EXPECT_EQ(store().remove({ QUuid::createUuid() }), QList<RunHistoryEntry> { entry });
    EXPECT_NE(readFile(historyFile()), padded) << "unknown ids still rewrite the file";
    EXPECT_TRUE(QFileInfo::exists(*entry.outputFilePath));
}

TEST_F(LogHistoryStoreTest, RemovingAnImageResultDeletesItsFilesAndFolderButNotItsRecording)
{
    const QString markdown = makeFile(output("2026-03-05_14-07-09_draw_0a1b2c3d.md"));
    // The image folder has the Markdown file's name without its extension. That shared name is how
    // a removal finds the folder.
    const QString image1 = makeFile(output("2026-03-05_14-07-09_draw_0a1b2c3d/image-1.png"));
    const QString image2 = makeFile(output("2026-03-05_14-07-09_draw_0a1b2c3d/image-2.jpg"));
    const QString source = makeFile(output("2026-03-05_14-07-09_draw_11111111-source.png"));
    const QString recording = makeFile(configDir() + QStringLiteral("/voicerecoiver/ABC.ogg"));

    RunHistoryEntry entry = makeEntry(now);
    entry.outputFilePath = markdown;
    // Surrounding spaces and a line break must be trimmed before the path is used, or the source
    // image would be missed.
    entry.sourceImageFilePath = QStringLiteral("  ") + source + QStringLiteral("\n");
    // A path held in this field is not deleted with the entry, even though the entry itself goes.
    entry.audioFilePath = recording;
    // Repeats the Markdown path, which is also the output path, and adds a blank one; neither may
    // upset the removal.
    entry.artifactFilePaths = QStringList { markdown, image1, image2, QStringLiteral("   ") };
    const RunHistoryEntry other = makeEntry(now.addSecs(-1));
    store().save({ entry, other });

    EXPECT_EQ(store().remove({ entry.id }), QList<RunHistoryEntry> { other });
    EXPECT_FALSE(QFileInfo::exists(markdown));
    EXPECT_FALSE(QFileInfo::exists(output("2026-03-05_14-07-09_draw_0a1b2c3d")));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_TRUE(QFileInfo::exists(recording));
    // The outputs folder stays even though the removal has emptied it.
    EXPECT_TRUE(QFileInfo::exists(outputsDir()));
}

TEST_F(LogHistoryStoreTest, RemovalNeverDeletesAFileThatAKeptEntryReferences)
{
    const QString sharedSource = makeFile(output("shared-source.png"));
    const QString markdown = makeFile(output("result.md"));
    const QString keptImage = makeFile(output("result/image-1.png"));
    const QString recording = makeFile(configDir() + QStringLiteral("/voicerecoiver/REC.ogg"));

    RunHistoryEntry removed = makeEntry(now);
    removed.sourceImageFilePath = sharedSource;
    removed.outputFilePath = markdown;
    // Listed as an artifact, a recording would normally be deleted. Here it must survive because
    // the kept entry names it as its audio file.
    removed.artifactFilePaths = QStringList { recording };
    RunHistoryEntry kept = makeEntry(now.addSecs(-1));
    // Another spelling of the same file still counts as the same file.
    kept.artifactFilePaths = QStringList { outputsDir() + QStringLiteral("/./shared-source.png"), keptImage };
    kept.audioFilePath = recording;
    store().save({ removed, kept });

    // The first list supplies the files that may go, the second the entries that remain and
    // protect theirs. The kept entry stands in both, and the protection wins.
    const HistoryArtifactCleaner::Report report = store().deleteArtifacts({ removed, kept }, { kept });
    EXPECT_TRUE(QFileInfo::exists(sharedSource));
    EXPECT_TRUE(QFileInfo::exists(recording));
    EXPECT_FALSE(QFileInfo::exists(markdown));
    // The image folder holds a file a kept entry lists, so it stays.
    EXPECT_TRUE(QFileInfo::exists(keptImage));
    EXPECT_EQ(report.shared.size(), 3);
}

TEST_F(LogHistoryStoreTest, RecoveryAudioListedAsArtifactIsDeletedButManifestsAreNot)
{
    const QString audio = makeFile(configDir() + QStringLiteral("/voicerecoiver/REC.ogg"));
    const QString manifest = makeFile(configDir() + QStringLiteral("/voicerecoiver/REC.json"));
    RunHistoryEntry entry = makeEntry(now);
    // Both files lie in the same folder and are listed the same way, so the difference in outcome
    // comes from the kind of file: the .ogg goes and the .json stays.
    entry.artifactFilePaths = QStringList { audio, manifest };
    store().save({ entry });

    store().remove({ entry.id });
    EXPECT_FALSE(QFileInfo::exists(audio));
    EXPECT_TRUE(QFileInfo::exists(manifest));
}

TEST_F(LogHistoryStoreTest, NothingOutsideTheOutputsFolderIsEverDeleted)
{
    // A hand-edited entry that points at the user's other files.
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    // This folder sits beside notes.md and bears its name, so the image-folder rule would reach it
    // if it were applied outside the outputs folder.
    const QString notesFolderFile = makeFile(elsewhere + QStringLiteral("/notes/keep.txt"));
    const QString notes = makeFile(elsewhere + QStringLiteral("/notes.md"));
    const QString loose = makeFile(elsewhere + QStringLiteral("/loose.txt"));
    const QString settings = makeFile(configDir() + QStringLiteral("/settings.json"));
    const QString escaping = makeFile(home.documents() + QStringLiteral("/precious.txt"));
    const QString linkTarget = makeFile(elsewhere + QStringLiteral("/target.txt"));
    // The links below need an existing parent folder, and no output file has been made yet.
    QDir().mkpath(outputsDir());
    ASSERT_TRUE(QFile::link(linkTarget, output("link.txt")));
    // Chopping ".md" leaves the path "linked", so the link stands exactly where the image folder
    // of linked.md would be. Following it would delete everything in the other folder.
    ASSERT_TRUE(QFile::link(elsewhere, output("linked.md").chopped(3)));
    makeFile(output("linked.md"));

    RunHistoryEntry entry = makeEntry(now);
    entry.outputFilePath = notes;
    // Covers a folder, loose files, the app's own settings, a path that begins with the outputs
    // folder but climbs out of it to the documents folder, a link, the outputs folder itself and a
    // relative path.
    entry.artifactFilePaths = QStringList {
        elsewhere,
        loose,
        settings,
        outputsDir() + QStringLiteral("/../../precious.txt"),
        output("link.txt"),
        output("linked.md"),
        outputsDir(),
        QStringLiteral("relative/path.md"),
    };
    store().save({ entry });

    const HistoryArtifactCleaner::Report report = store().deleteArtifacts({ entry }, {});
    for (const QString &path : { notesFolderFile, notes, loose, settings, escaping, linkTarget })
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(elsewhere).isDir());
    // The link itself stays too, not just its target.
    EXPECT_TRUE(QFileInfo(output("link.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo(outputsDir()).isDir());
    // The Markdown file inside the outputs folder goes; the linked folder beside it does not.
    EXPECT_EQ(report.deleted, QStringList { output("linked.md") });
    // The entry names nine paths and one of them is deleted, so the nine refusals are not simply
    // the listed paths that were left.
    EXPECT_EQ(report.refused.size(), 9) << report.refused.join("\n").toStdString();
}

TEST_F(LogHistoryStoreTest, ImageFolderRuleNeedsAMarkdownNameAndARealFolder)
{
    // "x.md" beside a plain file "x": the file stays.
    const QString plainSibling = makeFile(output("notes"));
    const QString notes = makeFile(output("notes.md"));
    // Upper-case extension still names the image folder.
    const QString upper = makeFile(output("UPPER.MD"));
    const QString upperImage = makeFile(output("UPPER/image-1.png"));
    // ".md" alone would name the outputs folder itself.
    const QString bare = makeFile(output(".md"));
    // A Markdown path that no longer exists still takes its image folder.
    const QString goneImage = makeFile(output("gone/image-1.png"));
    // Another extension names no folder.
    const QString textImage = makeFile(output("plain/image-1.png"));

    RunHistoryEntry entry = makeEntry(now);
    // gone.md and plain.txt are listed but were never created. The first still leads to its folder
    // by name; the second does not, as its extension is not Markdown.
    entry.artifactFilePaths = QStringList { notes, upper, bare, output("gone.md"), output("plain.txt") };
    store().save({ entry });
    store().remove({ entry.id });

    EXPECT_TRUE(QFileInfo(plainSibling).isFile());
    EXPECT_FALSE(QFileInfo::exists(notes));
    EXPECT_FALSE(QFileInfo::exists(upper));
    EXPECT_FALSE(QFileInfo::exists(upperImage));
    EXPECT_FALSE(QFileInfo::exists(bare));
    // Taking ".md" off the bare name leaves nothing, so the derived path would be the outputs
    // folder. This check guards against removing it whole.
    EXPECT_TRUE(QFileInfo(outputsDir()).isDir());
    EXPECT_FALSE(QFileInfo::exists(goneImage));
    EXPECT_TRUE(QFileInfo::exists(textImage));
}

} // namespace
} // namespace quillmot
