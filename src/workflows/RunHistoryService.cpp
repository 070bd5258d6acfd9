/*
 * Keeps the run history as a live list in memory and mirrors it to a file through background
 * workers. A change reaches the list at once and then goes to the writer; while the file is being
 * read, changes wait there and are laid over the loaded entries afterwards. A usage index derived
 * from the same entries is loaded and saved alongside. Without a folder the list lives in memory,
 * up to a limit. The environment must be configured before loading or changing anything, and
 * worker completions check a weak token before they touch the service.
 */
#include "workflows/RunHistoryService.h"

#include "core/CoalescingWorker.h"
#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "core/ProcessMemory.h"
#include "model/Helper.h"
#include "storage/LogHistoryStore.h"
#include "storage/LogHistoryWriter.h"
#include "storage/OutputStore.h"
#include "storage/StorageJson.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "voice/VoiceRecoveryHistorySource.h"
#include "workflows/InterruptedHistoryRecoveryPolicy.h"
#include "workflows/UsageStatisticsIndexSync.h"
#include "workflows/VoiceRecoveryHistoryPolicy.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>

namespace quillmot {
namespace {

using Change = LogHistoryChange;
using Operation = Change::Operation;

// Without a configuration folder the history lives in memory only, this many newest entries.
constexpr int inMemoryHistoryLimit = 200;

QString stateText(const std::optional<RunHistoryEntry::PipelineState> &state)
{
    return state ? toString(*state) : QStringLiteral("nil");
}

QString failureContext(Operation operation)
{
    switch (operation) {
    case Operation::append:
        return QStringLiteral("Failed to persist log history entry");
    case Operation::upsert:
        return QStringLiteral("Failed to upsert log history entry");
    case Operation::remove:
        return QStringLiteral("Failed to remove log history entries");
    }
    return {};
}

void logWriteOutcome(const LogHistoryWriter::Outcome &outcome)
{
    // An error that comes with no new operations writes no log line here.
    if (!outcome.error)
        return;
    for (Operation operation : outcome.newOperations)
        DebugLogger::log(failureContext(operation) + QStringLiteral(": ") + *outcome.error);
}

// Strict comparison in milliseconds: entries of the same time count as equal, so a stable sort
// leaves them in their present order.
bool newerFirst(const RunHistoryEntry &a, const RunHistoryEntry &b)
{
    return a.createdAt.toMSecsSinceEpoch() > b.createdAt.toMSecsSinceEpoch();
}

// What the store's prune and save make of a list, without its full sort when the list is in
// order already (the usual case: one entry changed). Returns how many the limit cut.
int keepAsStored(QList<RunHistoryEntry> &entries, int retentionDays, const QDateTime &now)
{
    if (!std::is_sorted(entries.cbegin(), entries.cend(), newerFirst))
        std::stable_sort(entries.begin(), entries.end(), newerFirst);
    // The product is formed in 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit int
    // holds.
    const qint64 cutoff
        = now.toMSecsSinceEpoch() - qint64(LogHistoryStore::clampedRetentionDays(retentionDays)) * 86'400'000;
    qsizetype kept = entries.size();
    // Expired entries sit at the end of the sorted list, so the scan stops at the first one still
    // within the period. An entry exactly at the cutoff stays.
    while (kept > 0 && entries[kept - 1].createdAt.toMSecsSinceEpoch() < cutoff)
        --kept;
    const qsizetype expiredFrom = kept;
    kept = std::min<qsizetype>(kept, LogHistoryStore::maximumEntries);
    // Counts the limit's cut apart from expiry: with 8 entries too many, of which 5 have expired,
    // the result is 3.
    const int overLimit = int(expiredFrom - kept);
    if (kept < entries.size())
        entries.resize(kept);
    return overLimit;
}

// The change applied to a live list that mirrors the file.
void applyAsStored(QList<RunHistoryEntry> &entries, const Change &change, int retentionDays, const QDateTime &now)
{
    // An append whose id is already in the list does not count as new and takes the general path
    // through applyTo.
    const bool isNew = change.operation == Operation::append
        && std::none_of(entries.cbegin(), entries.cend(),
            [&change](const RunHistoryEntry &entry) { return entry.id == change.entry.id; });
    if (isNew) {
        // Where the store's append and stable sort put it: after every entry at least as new.
        const auto position = std::find_if(entries.begin(), entries.end(), [&change](const RunHistoryEntry &entry) {
            // With entries at times 30, 20, 20 and 10, a new one at 20 goes in just before the 10.
            return entry.createdAt.toMSecsSinceEpoch() < change.entry.createdAt.toMSecsSinceEpoch();
        });
        entries.insert(position, change.entry);
    } else {
        change.applyTo(entries);
    }
    // Runs after every kind of change, so expiry is applied even when the change was a removal.
    // Expired entries go without a log line.
    if (const int overLimit = keepAsStored(entries, retentionDays, now); overLimit > 0)
        DebugLogger::log(QStringLiteral("run history: entries over the limit let go count=%1").arg(overLimit));
}

// The change applied to a history that lives in memory only: new entries go first and the list
// keeps its newest 200. Returns the ids of the entries the limit let go of.
QSet<QUuid> applyInMemory(QList<RunHistoryEntry> &entries, const Change &change)
{
    if (change.operation == Operation::remove) {
        change.applyTo(entries);
        return {};
    }
    const auto existing = std::find_if(entries.begin(), entries.end(),
        [&change](const RunHistoryEntry &entry) { return entry.id == change.entry.id; });
    // Replacing keeps the count, so the limit needs no check, but the new value may carry another
    // time and the list is sorted again.
    if (existing != entries.end() && change.operation == Operation::upsert) {
        *existing = change.entry;
        std::stable_sort(entries.begin(), entries.end(), newerFirst);
        return {};
    }
    entries.prepend(change.entry);
    QSet<QUuid> dropped;
    // The entry just added brings 200 entries to 201, so the last one goes and its id is returned
    // for the caller to forget.
    while (entries.size() > inMemoryHistoryLimit)
        dropped.insert(entries.takeLast().id);
    return dropped;
}

// Asks the store once per recording referred to by the live history.
QSet<QUuid> retryableRecordingIDs(
    const QList<RunHistoryEntry> &entries, VoiceRecoveryHistorySource &recordings, const QDateTime &now)
{
    QSet<QUuid> asked;
    QSet<QUuid> retryable;
    for (const RunHistoryEntry &entry : entries) {
        // asked also remembers recordings that turned out not to be retryable; checking retryable
        // alone would query those again for each entry that refers to them.
        if (!entry.recoveryEntryID || asked.contains(*entry.recoveryEntryID))
            continue;
        asked.insert(*entry.recoveryEntryID);
        if (recordings.isRetryable(*entry.recoveryEntryID, now))
            retryable.insert(*entry.recoveryEntryID);
    }
    return retryable;
}

// A reload can come while a run is going; its entry and its recording are not left over from a
// crash and must not be rewritten, re-stated or removed under it.
struct InFlight {
    QSet<QUuid> entryIDs;
    QSet<QUuid> recoveryIDs;

    // Either id is enough: an entry that is not itself listed still counts when it refers to a
    // recording in use.
    bool contains(const RunHistoryEntry &entry) const
    {
        return entryIDs.contains(entry.id) || (entry.recoveryEntryID && recoveryIDs.contains(*entry.recoveryEntryID));
    }
};

// The helper a recovered recording is shown with: the current helper of the recording's name,
// else the name and prompt the recording kept.
std::pair<QString, QString> recoveredHelperNameAndPrompt(
    const RecoverableRecording &recording, const QList<Helper> &helpers)
{
    const QString name = recording.helperName.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        // The recording's name is trimmed and letter case is ignored: " fix grammar " finds the
        // helper "Fix Grammar", and that helper's spelling and current prompt are returned.
        const auto helper = std::find_if(helpers.cbegin(), helpers.cend(),
            [&name](const Helper &candidate) { return candidate.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (helper != helpers.cend())
            return { helper->name, helper->prompt };
    }
    return { name.isEmpty() ? QStringLiteral("Recovered Voice") : name,
        recording.prompt.value_or(QString()).trimmed() };
}

} // namespace

// Carries the outcome from the worker to loadFinished. After the read, either reloaded or error is
// set; an index, or its error, can exist only beside reloaded entries.
struct RunHistoryService::LoadResult {
    std::optional<LogHistoryStore::ReloadResult> reloaded;
    std::optional<QString> error;
    // The usage index for the history as read, compared with its file (or rebuilt) off the main
    // thread too; none when that failed.
    std::optional<UsageStatisticsIndex> usageIndex;
    std::optional<QString> usageIndexError;
    double durationMs = 0.0;
};

RunHistoryService::RunHistoryService()
    : m_outputStore(std::make_unique<OutputStore>())
{
}

RunHistoryService::~RunHistoryService() = default;

// The environment's functions are called without a check, so this must come before any load or
// change. The callbacks may be left empty; they are tested before each call.
void RunHistoryService::configure(Environment environment, Callbacks callbacks)
{
    m_environment = std::move(environment);
    m_callbacks = std::move(callbacks);
}

// Returns a copy, which stays valid when a later change moves or removes the entry in the list.
std::optional<RunHistoryEntry> RunHistoryService::entry(const QUuid &id) const
{
    const auto found = std::find_if(
        m_entries.cbegin(), m_entries.cend(), [&id](const RunHistoryEntry &candidate) { return candidate.id == id; });
    return found == m_entries.cend() ? std::nullopt : std::optional(*found);
}

void RunHistoryService::setOutputStore(std::unique_ptr<OutputStore> store)
{
    m_outputStore = std::move(store);
}

// ---- Reading the file ----

void RunHistoryService::startLoad(std::function<void()> then, OnReadFailure onReadFailure)
{
    // Requests that join a running load add their continuation here too; all of them run after the
    // last merge, in the order they were added.
    if (then)
        m_afterLoad.append(std::move(then));
    // When requests overlap, the greater policy wins, so the order of the enumerators matters.
    m_onReadFailure = m_loading ? std::max(m_onReadFailure, onReadFailure) : onReadFailure;
    if (m_loading) {
        // A read that has not begun yet reads the file as it is now.
        if (m_readStarted)
            m_loadAgain = true;
        return;
    }
    if (!m_environment.folder()) {
        // Nothing to read: the history in memory is all there is.
        syncUsageIndex(m_entries, std::nullopt);
        // The list is emptied before the calls, so a continuation may itself start a load without
        // changing the list being walked.
        const QList<std::function<void()>> continuations = std::exchange(m_afterLoad, {});
        for (const auto &continuation : continuations)
            continuation();
        return;
    }
    // From here on changes wait in memory until the load has been merged. The read itself begins
    // once the event loop runs again: at the launch, after the tray icon has been shown.
    m_loading = true;
    m_readStarted = false;
    std::weak_ptr<char> alive = m_alive;
    QTimer::singleShot(0, [this, alive] {
        if (alive.lock())
            beginRead();
    });
}

void RunHistoryService::beginRead()
{
    // Both the timer and waitForLoad come here. Whichever is second finds the read begun or the
    // load over, and must not start another.
    if (!m_loading || m_readStarted)
        return;
    const std::optional<QString> folder = m_environment.folder();
    if (!folder) {
        // The folder went away after the load was asked for. The flag is cleared first, or
        // startLoad would take this for a request joining a running load and never reach its
        // branch without a folder.
        m_loading = false;
        startLoad({}, m_onReadFailure);
        return;
    }
    // The file must hold what was handed over before it is read again.
    if (m_writer)
        m_writer->waitForWrites();
    if (m_usageIndexWriter)
        m_usageIndexWriter->wait();
    m_readStarted = true;
    // Cleared as the read begins, so that just the requests made from now on cause another one.
    m_loadAgain = false;
    if (!m_loader)
        m_loader = std::make_unique<CoalescingWorker>();
    DebugLogger::log(QStringLiteral("run history: load begin"));
    const LogHistoryStore store(*folder);
    std::weak_ptr<char> alive = m_alive;
    // The job works on copies of the store, the retention period and the time; it reads no member
    // of the service while the main thread goes on changing them. The captured this is for the
    // completion, which checks the token first.
    m_loader->schedule([this, alive, store, retentionDays = m_environment.retentionDays(),
                           now = m_environment.now()]() -> CoalescingWorker::Completion {
        auto result = std::make_shared<LoadResult>();
        QElapsedTimer timer;
        timer.start();
        try {
            result->reloaded = store.reload(retentionDays, now);
        } catch (const std::exception &error) {
            result->error = QString::fromUtf8(error.what());
        }
        if (result->reloaded) {
            // Has its own try block so that a failing index does not cost the entries;
            // loadFinished then makes the index itself.
            try {
                result->usageIndex = UsageStatisticsIndexStore(store.directoryPath())
                                         .loadOrRebuild(result->reloaded->entries, QTimeZone::systemTimeZone(),
                                             result->reloaded->journalled);
            } catch (const std::exception &error) {
                result->usageIndexError = QString::fromUtf8(error.what()); // made again on the main thread
            }
        }
        // A file far over the limit took far more memory to read than the history keeps.
        if (result->reloaded && result->reloaded->overLimit > 0)
            ProcessMemory::releaseFreedMemory();
        result->durationMs = double(timer.nsecsElapsed()) / 1e6;
        return [this, alive, result] {
            if (!alive.lock())
                return;
            m_loadResult = result;
            loadFinished();
        };
    });
}

// Starts the read at once if the timer has not fired yet, then waits until loadFinished has
// cleared m_loading. Since loadFinished can set it again for a repeated read, one wait may not be
// enough.
void RunHistoryService::waitForLoad()
{
    // A load asked for during the last one starts again when that one is merged.
    while (m_loading) {
        beginRead();
        // Tested again because beginRead ends the load by itself when there is no folder any more.
        if (m_loading && m_loader)
            m_loader->wait();
    }
}

// Merges a finished read in a fixed order: choose the base list, lay unsaved changes over it,
// start again if another read was asked for, and otherwise bring the index in line and run the
// continuations. The continuations thus see both the merged list and its index.
void RunHistoryService::loadFinished()
{
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<LoadResult> result = std::exchange(m_loadResult, nullptr);
    m_loading = false;
    m_readStarted = false;
    QList<RunHistoryEntry> loaded;
    if (result->error && m_onReadFailure == OnReadFailure::keepList) {
        DebugLogger::logError(*result->error, QStringLiteral("run history: read failed, history kept"));
        loaded = m_entries; // applying what changed meanwhile again changes nothing
    } else if (result->error) {
        // loaded stays empty under this policy, so the list afterwards holds no more than the
        // changes not yet saved.
        DebugLogger::logError(*result->error, QStringLiteral("reloadConfiguration: run history unavailable"));
    } else {
        if (result->reloaded->saveFailure)
            DebugLogger::logError(
                *result->reloaded->saveFailure, QStringLiteral("reloadConfiguration: run history kept as read"));
        loaded = std::move(result->reloaded->entries);
    }
    // Taken before the merge, because withUnsavedChanges hands these changes over for writing,
    // while the index below still needs to know which entries they touched.
    const QList<Change> meanwhile = m_writer ? m_writer->unsavedChanges() : QList<Change>();
    const qsizetype arrivedMeanwhile = meanwhile.size();
    if (result->usageIndexError)
        DebugLogger::logError(*result->usageIndexError, QStringLiteral("usage index: load off the main thread failed"));
    m_entries = withUnsavedChanges(std::move(loaded));
    DebugLogger::log(QStringLiteral("run history: load end readMs=%1 entries=%2 unsavedChanges=%3")
                         .arg(QString::asprintf("%.1f", result->durationMs))
                         .arg(m_entries.size())
                         .arg(arrivedMeanwhile));
    // The merged list is already visible, but the index and the continuations wait for the
    // repeated read. m_loading is false here, so startLoad begins a fresh load.
    if (m_loadAgain) {
        startLoad({}, m_onReadFailure);
        return;
    }
    if (result->usageIndex) {
        // The index as read is in line with the file and its journal; what changed meanwhile is
        // caught up the same way, and reaches the file with the next write of the index.
        m_usageIndex = std::move(*result->usageIndex);
        // Removed ids belong here as well as written ones, since the index may still count an
        // entry that is gone.
        QSet<QUuid> changed;
        for (const Change &change : meanwhile) {
            if (change.operation == Operation::remove)
                changed += change.ids;
            else
                changed.insert(change.entry.id);
        }
        const QTimeZone zone = QTimeZone::systemTimeZone();
        UsageStatisticsIndexStore::catchUp(m_usageIndex, m_entries, changed, zone);
        // A last check after the catch-up. If index and list still disagree, the index is made
        // anew from the entries and saved at once, not left for the next fold.
        if (!UsageStatisticsIndexSync::isConsistent(m_usageIndex, m_entries)) {
            m_usageIndex = UsageStatisticsIndexStore::rebuild(m_entries, zone);
            saveUsageIndex();
        } else if (!changed.isEmpty() || (result->reloaded && !result->reloaded->journalled.isEmpty())) {
            // The index in memory is now ahead of its file. The mark puts the save off and stops
            // syncUsageIndex from reading the older file over it.
            m_usageIndexUnsaved = true;
        }
    } else {
        syncUsageIndex(m_entries, std::nullopt);
    }
    const QList<std::function<void()>> continuations = std::exchange(m_afterLoad, {});
    for (const auto &continuation : continuations)
        continuation();
    DebugLogger::log(QStringLiteral("run history: load merged durationMs=") + ms(timer));
}

// ---- Changes ----

LogHistoryWriter &RunHistoryService::writer()
{
    // Made on first use, so m_writer is null until something has changed; the other methods test
    // it for that reason.
    if (!m_writer) {
        std::weak_ptr<char> alive = m_alive;
        m_writer = std::make_unique<LogHistoryWriter>([this, alive](const LogHistoryWriter::Outcome &outcome) {
            // Logging uses no member, so it comes before the token check and a failure is logged
            // even when the service is gone.
            logWriteOutcome(outcome);
            if (!alive.lock())
                return;
            if (outcome.error && !outcome.newOperations.isEmpty() && m_callbacks.saveFailed)
                m_callbacks.saveFailed(*outcome.error);
            // The journal the index would be caught up from is gone.
            if (outcome.folded && m_usageIndexUnsaved)
                saveUsageIndex();
        });
    }
    return *m_writer;
}

// The one way into the list for appends, upserts and removals. It updates the live list first and
// then submits the same change for writing, so callers see the new state without waiting for the
// disk.
void RunHistoryService::apply(Change change)
{
    // Capped before the change is used, so that the list and the file hold the same output.
    if (change.operation != Operation::remove)
        change.entry = change.entry.withOutputCapped();
    // Retention and time are read once, so the list and the writer judge expiry by the same
    // cutoff.
    const int retentionDays = m_environment.retentionDays();
    const QDateTime now = m_environment.now();
    const std::optional<QString> folder = m_environment.folder();
    // Stays empty during a load and without a folder; submit then gets no place to write to.
    std::optional<LogHistoryStore> store;
    QSet<QUuid> letGo;
    if (folder) {
        // While the file is being read the change waits in memory; the merge writes it.
        if (!m_loading)
            store.emplace(*folder);
        applyAsStored(m_entries, change, retentionDays, now);
    } else {
        letGo = applyInMemory(m_entries, change);
    }
    // The submit moves the change away, so it has to come after the list was updated from it.
    LogHistoryWriter &changes = writer();
    changes.submit(std::move(change), store, retentionDays, now);
    // An entry that fell out of the memory-only history is not written later either.
    if (const int forgotten = letGo.isEmpty() ? 0 : changes.forget(letGo); forgotten > 0)
        DebugLogger::log(QStringLiteral("run history: entries not kept count=%1 reason=inMemoryLimit").arg(forgotten));
}

void RunHistoryService::append(const RunHistoryEntry &entry, bool rebuildMenuNow)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(QStringLiteral("perf: run history append begin helper=%1 source=%2 kind=%3 pipeline=%4 "
                                    "entriesBefore=%5 rebuildMenu=%6 inputChars=%7 outputChars=%8")
                         .arg(entry.helperName, entry.sourceLabel, toString(entry.kind), stateText(entry.pipelineState))
                         .arg(m_entries.size())
                         .arg(boolText(rebuildMenuNow))
                         .arg(entry.inputText.size())
                         .arg(entry.outputText.size()));
    DebugLogger::log(QStringLiteral("perf: run history append entry-created durationMs=%1 entryID=%2")
                         .arg(ms(total), idText(entry.id)));
    QElapsedTimer stage;
    stage.start();
    apply(Change::append(entry));
    DebugLogger::log(QStringLiteral("perf: run history append persistence end durationMs=%1 totalMs=%2 entriesAfter=%3")
                         .arg(ms(stage), ms(total))
                         .arg(m_entries.size()));
    // The pointer is the address of the caller's entry and is good for the length of the call; a
    // callback that needs the entry later must copy it.
    if (m_callbacks.changed)
        m_callbacks.changed(&entry, rebuildMenuNow);
    DebugLogger::log(QStringLiteral("perf: run history append end durationMs=") + ms(total));
}

// The argument must not refer to an element of m_entries: apply changes that list first, and the
// reference is used again afterwards for the callback and the result.
RunHistoryEntry RunHistoryService::upsert(const RunHistoryEntry &entry)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(QStringLiteral("perf: run history upsert begin entryID=%1 helper=%2 pipeline=%3 entriesBefore=%4")
                         .arg(idText(entry.id), entry.helperName, stateText(entry.pipelineState))
                         .arg(m_entries.size()));
    QElapsedTimer stage;
    stage.start();
    apply(Change::upsert(entry));
    DebugLogger::log(QStringLiteral("perf: run history upsert persistence end durationMs=%1 totalMs=%2 entriesAfter=%3")
                         .arg(ms(stage), ms(total))
                         .arg(m_entries.size()));
    if (m_callbacks.changed)
        m_callbacks.changed(&entry, false);
    DebugLogger::log(QStringLiteral("perf: run history upsert end durationMs=") + ms(total));
    return entry;
}

void RunHistoryService::remove(const QSet<QUuid> &ids)
{
    // An empty set causes no write, no index work and no callback, so callers need not check for
    // it.
    if (ids.isEmpty())
        return;
    apply(Change::remove(ids));
    // Taking the ids out of the index first lets the consistency check in syncUsageIndex pass
    // without a full rebuild when memory is ahead of the file.
    for (const QUuid &id : ids)
        UsageStatisticsIndexStore::remove(storagejson::uuidString(id), m_usageIndex);
    syncUsageIndex(m_entries, std::nullopt);
    if (m_callbacks.changed)
        m_callbacks.changed(nullptr, false);
}

// Completes the run's entry if it is still in the list and appends a new one otherwise. The first
// path reports the change without an immediate menu rebuild, the second with one. The returned
// entry carries the id that was really used.
RunHistoryEntry RunHistoryService::recordWorkflow(
    const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record)
{
    QElapsedTimer timer;
    timer.start();
    DebugLogger::log(QStringLiteral("perf: run history record workflow begin helper=%1 source=%2 existingID=%3 "
                                    "inputChars=%4 outputChars=%5")
                         .arg(record.helperName, record.sourceLabel, idText(existingID))
                         .arg(record.inputText.size())
                         .arg(record.outputText.size()));
    if (existingID) {
        if (const std::optional<RunHistoryEntry> existing = entry(*existingID)) {
            const RunHistoryEntry completed = upsert(RunHistoryBookkeeping::completedEntry(*existing, record));
            DebugLogger::log(
                QStringLiteral("perf: run history record workflow upserted-existing durationMs=") + ms(timer));
            return completed;
        }
    }
    // A stale id is not reused: its entry was removed or pruned, and a new one stands on its own.
    const RunHistoryEntry created
        = RunHistoryBookkeeping::newCompletedEntry(record, QUuid::createUuid(), m_environment.now());
    append(created, true);
    DebugLogger::log(QStringLiteral("perf: run history record workflow appended-new durationMs=") + ms(timer));
    return created;
}

// Makes a new entry on each call, with a fresh id, and returns it so that the caller can refer to
// it.
RunHistoryEntry RunHistoryService::recordCancelled(const CancelledRunRecord &record)
{
    const RunHistoryEntry created
        = RunHistoryBookkeeping::cancelledEntry(record, QUuid::createUuid(), m_environment.now());
    append(created, true);
    return created;
}

void RunHistoryService::updatePipeline(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update)
{
    QElapsedTimer timer;
    timer.start();
    DebugLogger::log(
        QStringLiteral("perf: run history pipeline update begin id=%1 pipeline=%2 inputChanged=%3 outputChanged=%4")
            .arg(idText(id), toString(update.pipelineState), boolText(update.inputText.has_value()),
                boolText(update.outputText.has_value())));
    // An update without an id, or for an entry that has since been removed or pruned, is dropped.
    // Creating an entry here would bring back one that the user had deleted.
    const std::optional<RunHistoryEntry> found = id ? entry(*id) : std::nullopt;
    if (!found) {
        DebugLogger::log(
            QStringLiteral("perf: run history pipeline update skipped reason=missingEntry durationMs=") + ms(timer));
        return;
    }
    upsert(RunHistoryBookkeeping::updatedEntry(*found, update));
    DebugLogger::log(QStringLiteral("perf: run history pipeline update end durationMs=") + ms(timer));
}

// ---- Persistence ----

void RunHistoryService::flush()
{
    // The order matters: merging a load hands waiting changes to the writer, and a finished write
    // may schedule an index save. Waiting for the index first could return with work still to
    // come.
    waitForLoad();
    if (m_writer)
        m_writer->waitForWrites();
    if (m_usageIndexWriter)
        m_usageIndexWriter->wait();
}

bool RunHistoryService::hasUnsavedChanges() const
{
    return m_writer && !m_writer->unsavedChanges().isEmpty();
}

QList<RunHistoryEntry> RunHistoryService::withUnsavedChanges(QList<RunHistoryEntry> loaded)
{
    if (!m_writer)
        return loaded;
    // A copy from before the merge, used for the counts below; the writer's own list may change
    // once the changes are retried.
    const QList<Change> unsaved = m_writer->unsavedChanges();
    if (unsaved.isEmpty())
        return loaded;
    const std::optional<QString> folder = m_environment.folder();
    const int retentionDays = m_environment.retentionDays();
    const QDateTime now = m_environment.now();
    // Laid over the loaded entries before the limits are applied, so that entries put back are
    // subject to them too.
    QList<RunHistoryEntry> entries = m_writer->applyUnsaved(std::move(loaded));
    if (folder)
        keepAsStored(entries, retentionDays, now);
    else if (entries.size() > inMemoryHistoryLimit)
        entries.resize(inMemoryHistoryLimit);

    // With two unsaved upserts and one removal, where one upsert is older than the retention
    // period, the log says entries=2 removals=1 and then a count of 1 not kept.
    int values = 0;
    int dropped = 0;
    int removals = 0;
    for (const Change &change : unsaved) {
        if (change.operation == Operation::remove) {
            ++removals;
            continue;
        }
        ++values;
        if (std::none_of(entries.cbegin(), entries.cend(),
                [&change](const RunHistoryEntry &entry) { return entry.id == change.entry.id; }))
            ++dropped;
    }
    DebugLogger::log(
        QStringLiteral("run history: unsaved changes put back entries=%1 removals=%2").arg(values).arg(removals));
    if (dropped > 0)
        DebugLogger::log(
            QStringLiteral("run history: unsaved entries not kept count=%1 reason=retention").arg(dropped));
    // Changes made during a load were submitted without a store; this retry is what sends them to
    // the file.
    if (folder)
        m_writer->retry(LogHistoryStore(*folder), retentionDays, now);
    return entries;
}

void RunHistoryService::finishWritesBeforeQuit()
{
    // Scheduled before the flush, which then waits for this save as well.
    if (m_usageIndexUnsaved)
        saveUsageIndex();
    flush();
    if (!hasUnsavedChanges())
        return;
    // One more attempt for changes whose write failed. m_writer exists here, since
    // hasUnsavedChanges returned true.
    if (const std::optional<QString> folder = m_environment.folder()) {
        m_writer->retry(LogHistoryStore(*folder), m_environment.retentionDays(), m_environment.now());
        flush();
    }
    int entries = 0;
    int removals = 0;
    // Asked afresh after the retry, so the counts cover what is still unsaved.
    for (const Change &change : m_writer->unsavedChanges()) {
        if (change.operation == Operation::remove)
            ++removals;
        else
            ++entries;
    }
    if (entries + removals > 0)
        DebugLogger::log(QStringLiteral("run history: changes not saved before quit entries=%1 removals=%2")
                             .arg(entries)
                             .arg(removals));
}

void RunHistoryService::syncUsageIndex(
    const QList<RunHistoryEntry> &entries, const std::optional<RunHistoryEntry> &changedEntry)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const std::optional<QString> folder = m_environment.folder();
    // A single changed entry adjusts just the index in memory; the file follows at the next fold,
    // full sync or quit. Without a folder there is no file to catch up, so the mark stays off.
    if (changedEntry) {
        UsageStatisticsIndexSync::applyChange(m_usageIndex, entries, *changedEntry, zone);
        m_usageIndexUnsaved = folder.has_value();
        return;
    }
    if (!folder) {
        m_usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
    } else if (m_usageIndexUnsaved) {
        // Memory is ahead of the file, which is not read then.
        if (!UsageStatisticsIndexSync::isConsistent(m_usageIndex, entries))
            m_usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
    } else {
        // The stored index is compared with the history: it must hold what was handed over.
        if (m_usageIndexWriter)
            m_usageIndexWriter->wait();
        // Any failure to load ends in a rebuild from the entries, so the caller is left with an
        // index for the present list.
        try {
            m_usageIndex = UsageStatisticsIndexStore(*folder).loadOrRebuild(entries, zone);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("usage index: load failed, rebuilding"));
            m_usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
        }
    }
    saveUsageIndex();
}

void RunHistoryService::saveUsageIndex()
{
    const std::optional<QString> folder = m_environment.folder();
    if (!folder)
        return;
    // Encoding and writing take several milliseconds for a full history; only the newest index
    // matters, so a write that has not started yet is replaced by the next.
    if (!m_usageIndexWriter)
        m_usageIndexWriter = std::make_unique<CoalescingWorker>();
    // Cleared when the save is scheduled, not when it is done: a change made meanwhile can set it
    // again, and a failed save sets it again in its completion.
    m_usageIndexUnsaved = false;
    std::weak_ptr<char> alive = m_alive;
    // The job holds its own copy of the index, so m_usageIndex may go on changing while the copy
    // is encoded and written.
    m_usageIndexWriter->schedule([this, alive, store = UsageStatisticsIndexStore(*folder),
                                     index = m_usageIndex]() -> CoalescingWorker::Completion {
        try {
            store.save(index);
            return {};
        } catch (const std::exception &error) {
            // The in-memory index stays right; the file is written again at the next fold or quit.
            return [this, alive, message = QString::fromUtf8(error.what())] {
                DebugLogger::log(QStringLiteral("usage index: save failed: ") + message);
                if (alive.lock())
                    m_usageIndexUnsaved = true;
            };
        }
    });
}

// ---- Recovery ----

void RunHistoryService::reconcileInterruptedEntries(VoiceRecoveryHistorySource &recordings)
{
    const QSet<QUuid> retryable = retryableRecordingIDs(m_entries, recordings, m_environment.now());
    const InFlight running { m_environment.inFlightEntryIDs(), m_environment.inFlightRecordingIDs() };
    // Rewrites are collected first and applied after the loop, because upsert changes the list
    // that the loop walks.
    QList<RunHistoryEntry> rewritten;
    int skipped = 0;
    for (const RunHistoryEntry &entry : std::as_const(m_entries)) {
        std::optional<RunHistoryEntry> reconciled = InterruptedHistoryRecoveryPolicy::reconciledEntry(entry, retryable);
        if (!reconciled)
            continue;
        // Counts just those running entries that would otherwise have been rewritten, not every
        // run in flight.
        if (running.contains(entry))
            ++skipped;
        else
            rewritten.append(std::move(*reconciled));
    }
    if (skipped > 0)
        DebugLogger::log(
            QStringLiteral("reconcile interrupted run history entries: skipped in-flight count=%1").arg(skipped));
    if (rewritten.isEmpty())
        return;
    DebugLogger::log(QStringLiteral("reconcile interrupted run history entries: count=%1").arg(rewritten.size()));
    for (const RunHistoryEntry &entry : std::as_const(rewritten))
        upsert(entry);
}

void RunHistoryService::cleanupVoiceRecoveryEntries(
    VoiceRecoveryHistorySource &recordings, const std::optional<QUuid> &keepingRecoveryEntryID)
{
    QSet<QUuid> ids = VoiceRecoveryHistoryPolicy::entryIDsToRemove(
        m_entries, retryableRecordingIDs(m_entries, recordings, m_environment.now()), keepingRecoveryEntryID);
    const InFlight running { m_environment.inFlightEntryIDs(), m_environment.inFlightRecordingIDs() };
    // Entries of running work are taken back out of the removal set; the policy call above is not
    // told about them.
    for (const RunHistoryEntry &entry : std::as_const(m_entries)) {
        if (running.contains(entry))
            ids.remove(entry.id);
    }
    remove(ids);
}

// Gives a recoverable recording one entry in the history: an existing one is rewritten into the
// recovery state, and a new one is made if none is found. A second call finds the entry by the
// recording's id and rewrites it without adding another.
RunHistoryEntry RunHistoryService::ensureRecoverableVoiceEntry(
    const RecoverableRecording &recording, const QList<Helper> &helpers)
{
    const auto [helperName, prompt] = recoveredHelperNameAndPrompt(recording, helpers);
    // A negative duration becomes 0.
    const double duration = std::max(0.0, recording.durationSeconds);
    const auto findBy = [this](const auto &matches) -> std::optional<RunHistoryEntry> {
        const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(), matches);
        return found == m_entries.cend() ? std::nullopt : std::optional(*found);
    };
    // The recording's id is the surest link and is tried first. The two paths follow for entries
    // that do not carry the id, and the upsert below then gives them one.
    std::optional<RunHistoryEntry> entry
        = findBy([&](const RunHistoryEntry &candidate) { return candidate.recoveryEntryID == recording.id; });
    if (!entry)
        entry = findBy(
            [&](const RunHistoryEntry &candidate) { return candidate.audioFilePath == recording.audioFilePath; });
    if (!entry) {
        entry = findBy([&](const RunHistoryEntry &candidate) {
            return candidate.audioFilePath == recording.manifestAudioFilePath;
        });
    }
    if (!entry) {
        RunHistoryEntry created;
        created.id = QUuid::createUuid();
        created.createdAt = m_environment.now();
        created.kind = RunHistoryEntry::EntryKind::cancelled;
        created.pipelineState = RunHistoryEntry::PipelineState::recovery;
        created.helperName = helperName;
        created.sourceLabel = QStringLiteral("Voice");
        created.inputText = QStringLiteral("Recording cancelled.");
        created.prompt = prompt;
        created.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
        created.audioFilePath = recording.audioFilePath;
        created.audioDurationSeconds = duration;
        created.recoveryEntryID = recording.id;
        // A new entry also passes through the upsert at the end, so the changed callback runs
        // twice for it, first with an immediate menu rebuild and then without.
        append(created, true);
        entry = created;
    }
    // A found entry keeps its id, time, helper name, source label and prompt, and so its place in
    // the list; the helper looked up above is used for new entries alone.
    RunHistoryEntry recovery = *entry;
    recovery.kind = RunHistoryEntry::EntryKind::cancelled;
    recovery.pipelineState = RunHistoryEntry::PipelineState::recovery;
    recovery.inputText = QStringLiteral("Recording cancelled.");
    recovery.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
    recovery.audioFilePath = recording.audioFilePath;
    recovery.audioDurationSeconds = duration;
    recovery.recoveryEntryID = recording.id;
    return upsert(recovery);
}

} // namespace quillmot
