#include "workflows/RunHistoryService.h"

#include "storage/LogHistoryStore.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

namespace quillmot {
namespace {

using State = RunHistoryEntry::PipelineState;

const QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);

RunHistoryEntry entryAt(const QDateTime &createdAt, State state = State::completed)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = createdAt;
    entry.pipelineState = state;
    entry.helperName = QStringLiteral("Rewrite");
    entry.sourceLabel = QStringLiteral("Selected Text");
    entry.inputText = QStringLiteral("input");
    entry.outputText = QStringLiteral("output");
    return entry;
}

// A service over a real configuration folder; the file is read on the loader's thread.
class RunHistoryServiceTest : public test::TempHomeTest {
protected:
    RunHistoryServiceTest()
    {
        RunHistoryService::Callbacks callbacks;
        callbacks.changed = [this](const RunHistoryEntry *, bool) { ++changes; };
        callbacks.saveFailed = [this](const QString &reason) { failures.append(reason); };
        service.configure(environment(), std::move(callbacks));
    }

    RunHistoryService::Environment environment() const
    {
        RunHistoryService::Environment environment;
        environment.folder = [this] { return std::optional(folder()); };
        environment.retentionDays = [] { return 30; };
        environment.now = [] { return now; };
        environment.inFlightEntryIDs = [] { return QSet<QUuid>(); };
        environment.inFlightRecordingIDs = [] { return QSet<QUuid>(); };
        return environment;
    }

    QString folder() const { return home.path() + QStringLiteral("/Quillmot"); }
    LogHistoryStore store() const { return LogHistoryStore(folder()); }

    int changes = 0;
    QStringList failures;
    RunHistoryService service;
};

// Runs recorded while the file is still being read are neither lost nor overwritten by what is
// read: they are merged on top and written, and what waits for the history sees both.
TEST_F(RunHistoryServiceTest, ChangesDuringTheLoadAreMergedOnTopOfTheFile)
{
    const RunHistoryEntry kept = entryAt(now.addSecs(-600));
    RunHistoryEntry updated = entryAt(now.addSecs(-300), State::processing);
    const RunHistoryEntry removed = entryAt(now.addSecs(-900));
    store().save({ kept, updated, removed });

    QList<RunHistoryEntry> seenByContinuation;
    service.startLoad([&] { seenByContinuation = service.entries(); });
    ASSERT_TRUE(service.isLoading());
    const RunHistoryEntry fresh = entryAt(now.addSecs(-5));
    service.append(fresh, false);
    updated.pipelineState = State::completed;
    service.upsert(updated);
    service.remove({ removed.id });
    EXPECT_TRUE(seenByContinuation.isEmpty());
    // Nothing reaches the file before the load is merged.
    EXPECT_FALSE(QFileInfo::exists(store().journalFilePath()));

    service.flush();
    const QList<RunHistoryEntry> expected { fresh, updated, kept };
    EXPECT_FALSE(service.isLoading());
    EXPECT_EQ(service.entries(), expected);
    EXPECT_EQ(seenByContinuation, expected);
    EXPECT_EQ(store().load(), expected);
    EXPECT_EQ(service.usageIndex(), UsageStatisticsIndexStore::rebuild(expected, QTimeZone::systemTimeZone()));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_FALSE(service.hasUnsavedChanges());
}

// A load asked for while one runs is made again, and every continuation runs once, after it.
TEST_F(RunHistoryServiceTest, ALoadAskedForDuringALoadRunsAgainBeforeAnyContinuation)
{
    const RunHistoryEntry first = entryAt(now.addSecs(-60));
    store().save({ first });
    QList<int> order;
    service.startLoad([&] { order.append(1); });
    const RunHistoryEntry second = entryAt(now.addSecs(-30));
    store().appendToJournal({ LogHistoryChange::append(second) });
    service.startLoad([&] { order.append(2); });
    service.waitForLoad();
    EXPECT_EQ(order, (QList<int> { 1, 2 }));
    EXPECT_EQ(service.entries(), (QList<RunHistoryEntry> { second, first }));
}

// A file that cannot be read is never overwritten: what changes meanwhile waits in the journal
// for the file to be mended. The settings' retention pass keeps the list it had; a reload shows
// what the file could give, nothing.
TEST_F(RunHistoryServiceTest, AnUnreadableFileIsLeftAloneAndTheListFollowsTheCaller)
{
    test::writeFile(store().filePath(), "not json");
    const RunHistoryEntry shown = entryAt(now.addSecs(-60));
    service.replaceEntries({ shown });

    service.startLoad({}, RunHistoryService::OnReadFailure::keepList);
    const RunHistoryEntry meanwhile = entryAt(now.addSecs(-5));
    service.append(meanwhile, false);
    service.waitForLoad();
    EXPECT_EQ(service.entries(), (QList<RunHistoryEntry> { meanwhile, shown }));

    service.startLoad();
    service.flush();
    EXPECT_TRUE(service.entries().isEmpty());
    EXPECT_EQ(test::readFile(store().filePath()), "not json");
    EXPECT_EQ(LogHistoryChange::fromJournal(test::readFile(store().journalFilePath()), QStringLiteral("journal")),
        QList<LogHistoryChange> { LogHistoryChange::append(meanwhile) });
}

// The usage index is a few hundred kilobytes at a full history: a run changes it in memory only,
// and a process that ends without writing it (a crash) loses nothing, since the next load makes
// the snapshots of what the history's journal holds again. A removal, a fold of the journal and
// the quit write it.
TEST_F(RunHistoryServiceTest, TheUsageIndexIsWrittenRarelyAndCaughtUpFromTheJournalAfterACrash)
{
    enum class Change { newRun, completedRun, removal, runAtFold };
    const struct {
        const char *name;
        Change change;
        bool indexWritten;
    } cases[] = {
        { "a new run", Change::newRun, false },
        { "an entry's run completing, same ids", Change::completedRun, false },
        { "a removal", Change::removal, true },
        { "a run when the journal is folded", Change::runAtFold, true },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QDir(folder()).removeRecursively();
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const RunHistoryEntry old = entryAt(now.addSecs(-3600));
        RunHistoryEntry pending = entryAt(now.addSecs(-600), State::processing);
        store().save({ pending, old });
        const UsageStatisticsIndexStore indexStore(folder());
        indexStore.save(UsageStatisticsIndexStore::rebuild({ pending, old }, zone));
        if (testCase.change == Change::runAtFold) {
            RunHistoryEntry large = old;
            large.outputText = QString(LogHistoryStore::minimumJournalBytesToCompact, u'x');
            store().appendToJournal({ LogHistoryChange::upsert(large) });
        }
        const QByteArray indexBefore = test::readFile(indexStore.filePath());

        std::optional<RunHistoryService> first;
        first.emplace();
        first->configure(environment(), {});
        first->startLoad();
        first->waitForLoad();
        switch (testCase.change) {
        case Change::newRun:
        case Change::runAtFold: {
            const RunHistoryEntry fresh = entryAt(now.addSecs(-5));
            first->append(fresh, false);
            first->syncUsageIndex(first->entries(), fresh);
            break;
        }
        case Change::completedRun:
            pending.pipelineState = State::completed;
            first->upsert(pending);
            first->syncUsageIndex(first->entries(), pending);
            break;
        case Change::removal:
            first->remove({ old.id });
            break;
        }
        first->flush();
        const UsageStatisticsIndex expected = first->usageIndex();
        EXPECT_EQ(expected, UsageStatisticsIndexStore::rebuild(first->entries(), zone));
        EXPECT_EQ(test::readFile(indexStore.filePath()) != indexBefore, testCase.indexWritten);
        EXPECT_EQ(first->hasUnsavedUsageIndex(), !testCase.indexWritten);
        if (testCase.indexWritten)
            EXPECT_EQ(indexStore.load(), expected);
        first.reset(); // ends without the quit's writes

        RunHistoryService second;
        second.configure(environment(), {});
        second.startLoad();
        second.waitForLoad();
        EXPECT_EQ(second.usageIndex(), expected);
        second.finishWritesBeforeQuit();
        EXPECT_EQ(indexStore.load(), expected);
        EXPECT_FALSE(second.hasUnsavedUsageIndex());
    }
}

} // namespace
} // namespace quillmot
