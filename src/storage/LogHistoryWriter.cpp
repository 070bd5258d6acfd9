/*
 * Queues history changes on the owning thread and has a worker write them. submit records a change
 * and schedules a cycle, perform runs that cycle on the worker with its own copies, and finished
 * runs back on the owning thread to settle the queue and report. Generation numbers tie the two
 * sides together: a cycle remembers the newest number it carries, and its success clears only
 * changes up to that number. The queue itself is thus touched by one thread and needs no lock.
 */
#include "storage/LogHistoryWriter.h"

#include <algorithm>

namespace quillmot {

using Operation = LogHistoryWriter::Change::Operation;

LogHistoryWriter::LogHistoryWriter(std::function<void(const Outcome &)> onOutcome)
    : m_onOutcome(std::move(onOutcome))
{
}

LogHistoryWriter::~LogHistoryWriter() = default;

void LogHistoryWriter::record(Change change)
{
    QList<Operation> unreported;
    // One pending change per entry: the newest value replaces the older, and a removal makes
    // unsaved values of those entries moot. The removal itself stays, for what is on disk.
    const auto supersedes = [&change](const Pending &pending) {
        if (pending.change.operation == Operation::remove)
            return false;
        return change.operation == Operation::remove ? change.ids.contains(pending.change.entry.id)
                                                     : pending.change.entry.id == change.entry.id;
    };
    // An append of A followed by an upsert of A leaves one pending upsert that still lists both
    // operations as unreported. A removal instead takes over the entry itself, so that compact can
    // delete the files of something never written.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (supersedes(*it)) {
            if (change.operation != Operation::remove)
                unreported += it->unreported;
            else
                change.unwrittenEntries.append(std::move(it->change.entry));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    unreported.append(change.operation);
    // The new change gets its own generation even when it replaces an older one. If the older
    // value is being written meanwhile, the end of that cycle does not clear the newer value.
    m_pending.append({ std::move(change), ++m_generation, std::move(unreported) });
}

void LogHistoryWriter::submit(
    Change change, const std::optional<LogHistoryStore> &store, int retentionDays, const QDateTime &now)
{
    record(std::move(change));
    if (store)
        schedule(*store, retentionDays, now);
}

// Pending removals stay, because they concern what is on disk. A cycle already handed over has its
// own copies and is not changed by this.
int LogHistoryWriter::forget(const QSet<QUuid> &ids)
{
    return int(m_pending.removeIf([&ids](const Pending &pending) {
        return pending.change.operation != Operation::remove && ids.contains(pending.change.entry.id);
    }));
}

void LogHistoryWriter::retry(const LogHistoryStore &store, int retentionDays, const QDateTime &now)
{
    if (!m_pending.isEmpty())
        schedule(store, retentionDays, now);
}

void LogHistoryWriter::schedule(const LogHistoryStore &store, int retentionDays, const QDateTime &now)
{
    // Changes already known to be on disk need not be written again.
    m_worker.complete();
    Cycle cycle { store, {}, retentionDays, now };
    QList<Operation> operations;
    // Each cycle carries all that is unsaved, not just the latest change, so changes from a failed
    // cycle go along with the next one.
    for (const Pending &pending : std::as_const(m_pending)) {
        cycle.changes.append(pending.change);
        operations.append(pending.change.operation);
    }
    const quint64 generation = m_generation;
    m_worker.schedule([this, cycle = std::move(cycle), generation, operations]() -> CoalescingWorker::Completion {
        bool folded = false;
        const std::optional<QString> error = perform(cycle, folded);
        return [this, generation, error, operations, folded] { finished(generation, error, operations, folded); };
    });
}

// Order matters here: a removal followed by a new value for the same id must end with the entry
// present.
QList<RunHistoryEntry> LogHistoryWriter::applyUnsaved(QList<RunHistoryEntry> entries) const
{
    for (const Pending &pending : m_pending)
        pending.change.applyTo(entries);
    return entries;
}

QList<LogHistoryWriter::Change> LogHistoryWriter::unsavedChanges() const
{
    QList<Change> changes;
    changes.reserve(m_pending.size());
    for (const Pending &pending : m_pending)
        changes.append(pending.change);
    return changes;
}

void LogHistoryWriter::waitForWrites()
{
    m_worker.wait();
}

// Runs on the worker thread, hence static and limited to the cycle's copies. Exceptions become
// text, which is handed back to the owning thread with the outcome.
std::optional<QString> LogHistoryWriter::perform(const Cycle &cycle, bool &folded)
{
    if (cycle.changes.isEmpty())
        return std::nullopt;
    try {
        // A removal deletes the files of its entries, which only the whole history can tell.
        const bool removes = std::any_of(cycle.changes.cbegin(), cycle.changes.cend(),
            [](const Change &change) { return change.operation == Operation::remove; });
        if (removes || cycle.store.journalWantsCompaction()) {
            cycle.store.compact(cycle.changes, cycle.retentionDays, cycle.now);
            // Set only after compact has returned, so a fold that failed is not reported as one.
            folded = true;
        } else {
            cycle.store.appendToJournal(cycle.changes);
        }
        return std::nullopt;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

void LogHistoryWriter::finished(
    quint64 generation, const std::optional<QString> &error, const QList<Operation> &operations, bool folded)
{
    Outcome outcome;
    outcome.error = error;
    outcome.folded = folded;
    if (!error) {
        m_pending.removeIf([generation](const Pending &pending) { return pending.generation <= generation; });
    } else {
        // Changes recorded after the cycle was made were not part of it, so its failure says
        // nothing about them. Clearing the list keeps a retry that fails from reporting the same
        // operations as new.
        for (Pending &pending : m_pending) {
            if (pending.generation > generation)
                continue;
            for (Operation operation : std::as_const(pending.unreported)) {
                if (!outcome.newOperations.contains(operation))
                    outcome.newOperations.append(operation);
            }
            pending.unreported.clear();
        }
        // When a retry fails, the lists are already empty; the cycle's last operation then stands
        // in, so the failure still names one.
        if (outcome.newOperations.isEmpty() && !operations.isEmpty())
            outcome.newOperations.append(operations.last());
    }
    outcome.unsavedChanges = int(m_pending.size());
    // Comes last, so that a callback that asks for the unsaved changes sees the queue already
    // settled.
    if (m_onOutcome)
        m_onOutcome(outcome);
}

} // namespace quillmot
