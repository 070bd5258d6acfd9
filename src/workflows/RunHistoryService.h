#pragma once

#include "storage/LogHistoryChange.h"
#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsIndex.h"
#include "workflows/RunHistoryBookkeeping.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class CoalescingWorker;
class LogHistoryWriter;
class OutputStore;
class VoiceRecoveryHistorySource;
struct Helper;
struct RecoverableRecording;

// The Activity Log's live history: the list every view and rule reads, the writer that keeps the
// history file in step with it, the usage index derived from it and the output store of text
// results.
//
// Every change applies to the live list at once and reaches the file on a worker thread (a
// journal line, see LogHistoryStore). Reading the file happens on a thread of its own too
// (`startLoad`): until it ends the list holds only what changed since, and those changes are
// neither written nor lost: once the file has been read they are applied on top of it, written,
// and whatever waits for the history (`then`) runs. A reader that must see the file's entries
// therefore runs as a load's continuation, never right after starting one.
//
// Lives on the main thread; its callbacks run there.
class RunHistoryService {
public:
    struct Environment {
        // The configuration folder that holds the history file; none keeps the history in memory.
        std::function<std::optional<QString>()> folder;
        std::function<int()> retentionDays;
        std::function<QDateTime()> now;
        // The history entries and the recordings of runs in flight: a reload does not rewrite,
        // re-state or remove them under the run.
        std::function<QSet<QUuid>()> inFlightEntryIDs;
        std::function<QSet<QUuid>()> inFlightRecordingIDs;
    };
    struct Callbacks {
        // The live list changed: `entry` was added or replaced (none: entries were removed).
        // `rebuildMenuNow` asks for the menu at once rather than deferred.
        std::function<void(const RunHistoryEntry *entry, bool rebuildMenuNow)> changed;
        // A change could not be written (a full disk, a folder that cannot be made).
        std::function<void(const QString &reason)> saveFailed;
    };

    RunHistoryService();
    ~RunHistoryService();
    RunHistoryService(const RunHistoryService &) = delete;
    RunHistoryService &operator=(const RunHistoryService &) = delete;

    void configure(Environment environment, Callbacks callbacks);

    const QList<RunHistoryEntry> &entries() const { return m_entries; }
    std::optional<RunHistoryEntry> entry(const QUuid &id) const;
    const UsageStatisticsIndex &usageIndex() const { return m_usageIndex; }
    OutputStore &outputStore() { return *m_outputStore; }
    void setOutputStore(std::unique_ptr<OutputStore> store);
    // Replace the list or the index as a load would, without touching a file (tests, benches).
    void replaceEntries(QList<RunHistoryEntry> entries) { m_entries = std::move(entries); }
    void replaceUsageIndex(UsageStatisticsIndex index) { m_usageIndex = std::move(index); }

    // ---- Reading the file ----
    // Reads the history (pruned, and saved only when pruning dropped something) on the loader's
    // thread, from the next turn of the event loop on, then merges it on this thread with what changed meanwhile,
    // brings the usage index in line and runs `then`. A load asked for while one runs is made again after it, and every
    // `then` runs after the last.
    // A history that cannot be read leaves the list with the changes not yet written
    // (`clearList`, as a reload shows the file), or as it is (`keepList`).
    enum class OnReadFailure { clearList, keepList };
    void startLoad(std::function<void()> then = {}, OnReadFailure onReadFailure = OnReadFailure::clearList);
    bool isLoading() const { return m_loading; }
    // Blocks until a load in progress has been merged and its continuations have run.
    void waitForLoad();

    // ---- Changes ----
    void append(const RunHistoryEntry &entry, bool rebuildMenuNow);
    RunHistoryEntry upsert(const RunHistoryEntry &entry);
    void remove(const QSet<QUuid> &ids);
    RunHistoryEntry recordWorkflow(const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record);
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record);
    void updatePipeline(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update);

    // ---- Persistence ----
    // Blocks until a load has been merged and the history file and the usage index hold every
    // change handed over so far (or their write failed).
    void flush();
    // A list read from the history file with the changes it could not take put back on top;
    // also schedules their write again.
    QList<RunHistoryEntry> withUnsavedChanges(QList<RunHistoryEntry> loaded);
    // One more attempt at what the file could not take, then the rest is logged as lost.
    void finishWritesBeforeQuit();
    bool hasUnsavedChanges() const;
    // Brings the usage index into line with the history. A changed entry updates memory only: the
    // file, a few hundred kilobytes, is written when the history's journal is folded into its
    // file, at a removal and at quit; until then a load catches it up from the journal. Without a
    // changed entry the index is made whole and written.
    void syncUsageIndex(const QList<RunHistoryEntry> &entries, const std::optional<RunHistoryEntry> &changedEntry);
    // Whether the index in memory holds changes its file does not.
    bool hasUnsavedUsageIndex() const { return m_usageIndexUnsaved; }

    // ---- Bringing the history back to the truth after a crash or a quit ----
    // Rewrites entries left in the middle of their run; the entries of runs in flight stay.
    void reconcileInterruptedEntries(VoiceRecoveryHistorySource &recordings);
    // Removes the entries of recordings that can no longer be retried, except `keeping`'s.
    void cleanupVoiceRecoveryEntries(
        VoiceRecoveryHistorySource &recordings, const std::optional<QUuid> &keepingRecoveryEntryID);
    // The recovery entry of a recording, found by its recovery id or file, else appended.
    RunHistoryEntry ensureRecoverableVoiceEntry(const RecoverableRecording &recording, const QList<Helper> &helpers);

private:
    void apply(LogHistoryChange change);
    LogHistoryWriter &writer();
    void beginRead();
    void loadFinished();
    void saveUsageIndex();

    Environment m_environment;
    Callbacks m_callbacks;
    QList<RunHistoryEntry> m_entries;
    UsageStatisticsIndex m_usageIndex;
    bool m_usageIndexUnsaved = false;
    std::unique_ptr<OutputStore> m_outputStore;
    bool m_loading = false;
    bool m_readStarted = false;
    bool m_loadAgain = false;
    OnReadFailure m_onReadFailure = OnReadFailure::clearList;
    QList<std::function<void()>> m_afterLoad;
    struct LoadResult;
    std::shared_ptr<LoadResult> m_loadResult;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    std::unique_ptr<LogHistoryWriter> m_writer;
    std::unique_ptr<CoalescingWorker> m_usageIndexWriter;
    std::unique_ptr<CoalescingWorker> m_loader; // last: it ends its job before the rest goes
};

} // namespace quillmot
