#include "storage/LogHistoryWriter.h"

#include "storage/StorageTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillmot {
namespace {

using test::makeEntry;
using test::utc;
using test::writeFile;
using Change = LogHistoryWriter::Change;
using Operation = Change::Operation;

// The configuration folder lies under a path whose parent can be made a regular file: then no
// folder can be created there, for root too.
class LogHistoryWriterTest : public test::TempHomeTest {
protected:
    QString parent() const { return home.path() + QStringLiteral("/config"); }
    QString configDir() const { return parent() + QStringLiteral("/Quillmot"); }
    QString outputsDir() const { return home.path() + QStringLiteral("/outputs"); }
    LogHistoryStore store() const { return LogHistoryStore(configDir(), outputsDir()); }

    void blockFolder() { writeFile(parent(), "not a folder"); }
    void unblockFolder() { ASSERT_TRUE(QFile::remove(parent())); }

    void submit(Change change) { writer.submit(std::move(change), store(), 30, now); }

    const QDateTime now = utc("2026-03-05T14:07:09Z");
    QList<LogHistoryWriter::Outcome> outcomes;
    LogHistoryWriter writer { [this](const LogHistoryWriter::Outcome &outcome) { outcomes.append(outcome); } };
};

TEST_F(LogHistoryWriterTest, AFailedWriteKeepsItsChangesUntilALaterWriteSucceeds)
{
    RunHistoryEntry kept = makeEntry(now.addSecs(-60));
    RunHistoryEntry dropped = makeEntry(now.addSecs(-120));
    dropped.outputFilePath = outputsDir() + QStringLiteral("/dropped.md");
    writeFile(*dropped.outputFilePath, "result");
    blockFolder();

    const RunHistoryEntry first = makeEntry(now.addSecs(-30));
    submit(Change::append(first));
    submit(Change::remove({ dropped.id }));
    RunHistoryEntry progressed = kept;
    progressed.outputText = QStringLiteral("changed");
    submit(Change::upsert(progressed));
    writer.waitForWrites();

    ASSERT_FALSE(outcomes.isEmpty());
    EXPECT_TRUE(outcomes.last().error);
    QList<Operation> reported;
    for (const auto &outcome : std::as_const(outcomes))
        reported += outcome.newOperations;
    // Each operation's failure is reported once, however many writes it took part in.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (QList<Operation> { Operation::append, Operation::upsert, Operation::remove }));
    EXPECT_EQ(outcomes.last().unsavedChanges, 3);
    EXPECT_TRUE(QFileInfo::exists(*dropped.outputFilePath)); // nothing deleted before a save

    // A list read from the file afresh gets the unsaved changes back.
    EXPECT_EQ(writer.applyUnsaved({ kept, dropped }), (QList<RunHistoryEntry> { progressed, first }));

    // The file comes back: the next write reads it and applies every unsaved change to it.
    unblockFolder();
    store().save({ kept, dropped });
    outcomes.clear();
    writer.retry(store(), 30, now);
    writer.waitForWrites();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_FALSE(outcomes.first().error);
    EXPECT_TRUE(writer.unsavedChanges().isEmpty());
    EXPECT_EQ(store().load(), (QList<RunHistoryEntry> { first, progressed }));
    EXPECT_FALSE(QFileInfo::exists(*dropped.outputFilePath));
}

TEST_F(LogHistoryWriterTest, ABurstOfChangesEndsInTheFileAsAppliedOneByOne)
{
    QList<RunHistoryEntry> expected;
    RunHistoryEntry moving = makeEntry(now.addSecs(-1000));
    submit(Change::append(moving));
    for (int i = 0; i < 40; ++i) {
        const RunHistoryEntry entry = makeEntry(now.addSecs(-i));
        submit(Change::append(entry));
        expected.append(entry);
        moving.outputText = QString::number(i);
        submit(Change::upsert(moving));
    }
    submit(Change::remove({ expected[5].id }));
    expected.removeAt(5);
    expected.append(moving);
    writer.waitForWrites();

    EXPECT_EQ(store().load(), expected);
    EXPECT_TRUE(writer.unsavedChanges().isEmpty());
    EXPECT_LT(outcomes.size(), 81); // writes that had not started were merged into later ones
    for (const auto &outcome : std::as_const(outcomes))
        EXPECT_FALSE(outcome.error);
}

// A run's changes cost a journal line each, not the whole file; a removal, or a journal grown as
// large as the file, folds everything into the file.
TEST_F(LogHistoryWriterTest, ChangesGoToTheJournalAndARemovalFoldsThemIntoTheFile)
{
    const RunHistoryEntry old = makeEntry(now.addSecs(-600));
    store().save({ old });
    const QByteArray file = test::readFile(store().filePath());

    RunHistoryEntry run = makeEntry(now.addSecs(-10));
    submit(Change::append(run));
    writer.waitForWrites();
    run.outputText = QStringLiteral("finished");
    submit(Change::upsert(run));
    writer.waitForWrites();
    EXPECT_EQ(test::readFile(store().filePath()), file);
    EXPECT_LT(QFileInfo(store().journalFilePath()).size(), 4096);
    EXPECT_EQ(store().load(), (QList<RunHistoryEntry> { run, old }));

    submit(Change::remove({ old.id }));
    writer.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(store().journalFilePath()));
    EXPECT_EQ(LogHistoryStore::decode(test::readFile(store().filePath()), QStringLiteral("file")),
        QList<RunHistoryEntry> { run });

    // Past the compaction size the next change is folded in too.
    QByteArray padding;
    while (padding.size() < LogHistoryStore::minimumJournalBytesToCompact)
        padding += Change::upsert(run).journalLine();
    writeFile(store().journalFilePath(), padding);
    const RunHistoryEntry next = makeEntry(now);
    submit(Change::append(next));
    writer.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(store().journalFilePath()));
    EXPECT_EQ(LogHistoryStore::decode(test::readFile(store().filePath()), QStringLiteral("file")),
        (QList<RunHistoryEntry> { next, run }));
    for (const auto &outcome : std::as_const(outcomes))
        EXPECT_FALSE(outcome.error);
}

TEST_F(LogHistoryWriterTest, AnEntryAppendedAndRemovedBeforeAnyWriteLeavesNothingToSave)
{
    blockFolder();
    const RunHistoryEntry entry = makeEntry(now);
    submit(Change::append(entry));
    submit(Change::remove({ entry.id }));
    writer.waitForWrites();
    const QList<Change> unsaved = writer.unsavedChanges();
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_EQ(unsaved.first().operation, Operation::remove);
    EXPECT_TRUE(writer.applyUnsaved({}).isEmpty());
}

// Deleting a run right after it was recorded, before its record reached the disk, still takes
// its output file away: the file never named the run, but the run made the file.
TEST_F(LogHistoryWriterTest, AnEntryRemovedBeforeItsRecordIsWrittenTakesItsOutputFileAlong)
{
    const QString output = outputsDir() + QStringLiteral("/2026-03-05_14-07-09_fix_1234abcd.md");
    writeFile(output, "the answer");
    RunHistoryEntry entry = makeEntry(now);
    entry.outputFilePath = output;
    const RunHistoryEntry other = makeEntry(now.addSecs(-60));
    submit(Change::append(other));
    submit(Change::append(entry));
    submit(Change::remove({ entry.id }));
    writer.waitForWrites();
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(LogHistoryStore::decode(test::readFile(store().filePath()), QStringLiteral("file")),
        (QList<RunHistoryEntry> { other }));
    EXPECT_TRUE(writer.unsavedChanges().isEmpty());
}

} // namespace
} // namespace quillmot
