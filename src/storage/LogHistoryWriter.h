#pragma once

#include "core/CoalescingWorker.h"
#include "storage/LogHistoryChange.h"
#include "storage/LogHistoryStore.h"
#include "storage/RunHistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillmot {

// Keeps "log-history.json" in step with the live history without holding up the main thread.
//
// Each change is first recorded as unsaved. A worker thread then makes one cycle of the store
// with every unsaved change: appended to the history's journal, a few kilobytes; or, for a
// removal or once the journal has grown as large as the file, folded into the file: read it,
// apply the changes in order, prune, save, delete the files of the entries that left. Changes that arrive while a cycle
// runs are written together by the next one. A change stays unsaved until a cycle that held it succeeded, so a failed
// write loses nothing: the next cycle writes it again, and a list read from the file afresh gets it back through
// `applyUnsaved`.
//
// Every member runs on the thread that made the writer; outcomes are reported there, in order.
class LogHistoryWriter {
public:
    using Change = LogHistoryChange;

    struct Outcome {
        std::optional<QString> error; // none: every change written by this cycle is on disk
        // The operations this cycle attempted for the first time; a failure is reported for them.
        QList<Change::Operation> newOperations;
        int unsavedChanges = 0; // left after this outcome
        // The cycle folded the journal into the file: what is derived from the journal's changes
        // can no longer be caught up from it.
        bool folded = false;
    };

    explicit LogHistoryWriter(std::function<void(const Outcome &)> onOutcome = {});
    // Finishes the cycle handed over last; changes still unsaved then are dropped.
    ~LogHistoryWriter();
    LogHistoryWriter(const LogHistoryWriter &) = delete;
    LogHistoryWriter &operator=(const LogHistoryWriter &) = delete;

    // Records the change as unsaved and, with a store, schedules a cycle into its file; `now`
    // and the retention decide what pruning drops.
    void submit(Change change, const std::optional<LogHistoryStore> &store, int retentionDays, const QDateTime &now);
    // Drops the unsaved values of these entries, without removing them from the file: for entries
    // a history kept in memory let go of before any file was known. Returns how many it dropped.
    int forget(const QSet<QUuid> &ids);
    // Schedules a cycle of the unsaved changes alone; nothing when there are none.
    void retry(const LogHistoryStore &store, int retentionDays, const QDateTime &now);

    // The unsaved changes applied in order to a list read from the file.
    QList<RunHistoryEntry> applyUnsaved(QList<RunHistoryEntry> entries) const;
    QList<Change> unsavedChanges() const;

    // Blocks until the cycles handed over so far have ended, then reports their outcomes.
    void waitForWrites();

private:
    struct Pending {
        Change change;
        quint64 generation = 0;
        // Operations recorded under this change whose failure has not been reported yet (an
        // entry appended and then updated before any write is one change of two operations).
        QList<Change::Operation> unreported;
    };
    struct Cycle {
        LogHistoryStore store;
        QList<Change> changes;
        int retentionDays = 0;
        QDateTime now;
    };

    void record(Change change);
    void schedule(const LogHistoryStore &store, int retentionDays, const QDateTime &now);
    static std::optional<QString> perform(const Cycle &cycle, bool &folded);
    void finished(quint64 generation, const std::optional<QString> &error, const QList<Change::Operation> &operations,
        bool folded);

    std::function<void(const Outcome &)> m_onOutcome;
    QList<Pending> m_pending; // the unsaved changes, in order
    quint64 m_generation = 0;
    CoalescingWorker m_worker; // last: it finishes its job before the rest goes
};

} // namespace quillmot
