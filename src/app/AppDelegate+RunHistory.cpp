// Run-history bookkeeping: every change of the Activity Log's entries, the output files of text
// results, and the usage index kept in step with the history.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/CoalescingWorker.h"
#include "core/DebugLogger.h"
#include "storage/LogHistoryStore.h"
#include "storage/LogHistoryWriter.h"
#include "storage/OutputStore.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "windows/WindowControllers.h"
#include "workflows/UsageStatisticsIndexSync.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimeZone>

#include <algorithm>

namespace quillmot {
namespace {

using Change = LogHistoryWriter::Change;
using Operation = Change::Operation;

// Without a configuration folder the history lives in memory only, this many newest entries.
constexpr int inMemoryHistoryLimit = 200;

QString ms(const QElapsedTimer &timer)
{
    return QString::asprintf("%.1f", double(timer.nsecsElapsed()) / 1e6);
}

QString idText(const std::optional<QUuid> &id)
{
    return id ? id->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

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
    if (!outcome.error)
        return;
    for (Operation operation : outcome.newOperations)
        DebugLogger::log(failureContext(operation) + QStringLiteral(": ") + *outcome.error);
}

bool newerFirst(const RunHistoryEntry &a, const RunHistoryEntry &b)
{
    return a.createdAt.toMSecsSinceEpoch() > b.createdAt.toMSecsSinceEpoch();
}

// What the store's prune and save make of a list, without its full sort when the list is in
// order already (the usual case: one entry changed).
void keepAsStored(QList<RunHistoryEntry> &entries, int retentionDays, const QDateTime &now)
{
    if (!std::is_sorted(entries.cbegin(), entries.cend(), newerFirst))
        std::stable_sort(entries.begin(), entries.end(), newerFirst);
    const qint64 cutoff
        = now.toMSecsSinceEpoch() - qint64(LogHistoryStore::clampedRetentionDays(retentionDays)) * 86'400'000;
    qsizetype kept = entries.size();
    while (kept > 0 && entries[kept - 1].createdAt.toMSecsSinceEpoch() < cutoff)
        --kept;
    kept = std::min<qsizetype>(kept, LogHistoryStore::maximumEntries);
    if (kept < entries.size())
        entries.resize(kept);
}

// The change applied to a live list that mirrors the file.
void applyAsStored(QList<RunHistoryEntry> &entries, const Change &change, int retentionDays, const QDateTime &now)
{
    const bool isNew = change.operation == Operation::append
        && std::none_of(entries.cbegin(), entries.cend(),
            [&change](const RunHistoryEntry &entry) { return entry.id == change.entry.id; });
    if (isNew) {
        // Where the store's append and stable sort put it: after every entry at least as new.
        const auto position = std::find_if(entries.begin(), entries.end(), [&change](const RunHistoryEntry &entry) {
            return entry.createdAt.toMSecsSinceEpoch() < change.entry.createdAt.toMSecsSinceEpoch();
        });
        entries.insert(position, change.entry);
    } else {
        change.applyTo(entries);
    }
    keepAsStored(entries, retentionDays, now);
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
    if (existing != entries.end() && change.operation == Operation::upsert) {
        *existing = change.entry;
        std::stable_sort(entries.begin(), entries.end(), newerFirst);
        return {};
    }
    entries.prepend(change.entry);
    QSet<QUuid> dropped;
    while (entries.size() > inMemoryHistoryLimit)
        dropped.insert(entries.takeLast().id);
    return dropped;
}

LogHistoryWriter &historyWriter(AppDelegate &app, const std::weak_ptr<char> &alive)
{
    if (!app.history.writer) {
        app.history.writer
            = std::make_unique<LogHistoryWriter>([&app, alive](const LogHistoryWriter::Outcome &outcome) {
                  logWriteOutcome(outcome);
                  if (outcome.error && !outcome.newOperations.isEmpty() && alive.lock())
                      app.reportRunHistorySaveFailure(*outcome.error);
              });
    }
    return *app.history.writer;
}

void applyRunHistoryChange(AppDelegate &app, const std::weak_ptr<char> &alive, Change change)
{
    if (change.operation != Operation::remove)
        change.entry = change.entry.withOutputCapped();
    const int retentionDays = app.shell.config.logHistory.retentionDays;
    const QDateTime now = app.clock().now();
    std::optional<LogHistoryStore> store;
    QSet<QUuid> letGo;
    if (app.shell.logsDirectoryURL) {
        store.emplace(*app.shell.logsDirectoryURL);
        applyAsStored(app.history.entries, change, retentionDays, now);
    } else {
        letGo = applyInMemory(app.history.entries, change);
    }
    LogHistoryWriter &writer = historyWriter(app, alive);
    writer.submit(std::move(change), store, retentionDays, now);
    // An entry that fell out of the memory-only history is not written later either.
    if (const int forgotten = letGo.isEmpty() ? 0 : writer.forget(letGo); forgotten > 0)
        DebugLogger::log(QStringLiteral("run history: entries not kept count=%1 reason=inMemoryLimit").arg(forgotten));
}

bool refreshVisibleRunHistoryWindow(AppDelegate &app)
{
    const bool visible = app.windows.runHistory && app.windows.runHistory->isWindowVisible();
    if (visible)
        app.windows.runHistory->update(app.history.entries, app.makeRunPromptOptions());
    return visible;
}

} // namespace

// ---- Persistence ----

void AppDelegate::reportRunHistorySaveFailure(const QString &reason)
{
    if (shell.isTerminatingApplication)
        return; // nothing is shown any more; the quit logs what stays unsaved
    if (isWorkflowActive()) {
        // The run's own statuses come first; the warning follows once it has ended, unless a later
        // write got everything onto the disk meanwhile.
        std::weak_ptr<char> alive = m_alive;
        clock().schedule(std::chrono::milliseconds(500), [this, alive, reason] {
            if (alive.lock() && history.writer && !history.writer->unsavedChanges().isEmpty())
                reportRunHistorySaveFailure(reason);
        });
        return;
    }
    TerminalStatus warning;
    warning.phase = StatusPanelPhase::warning;
    warning.title = QStringLiteral("Activity Log not saved");
    warning.detail = QStringLiteral("The Activity Log could not be saved: ") + reason;
    warning.autoDismiss = false;
    startTerminalStatus(warning);
}

void AppDelegate::flushRunHistoryWrites()
{
    if (history.writer)
        history.writer->waitForWrites();
    if (history.usageIndexWriter)
        history.usageIndexWriter->wait();
}

QList<RunHistoryEntry> AppDelegate::withUnsavedRunHistoryChanges(QList<RunHistoryEntry> loaded)
{
    if (!history.writer)
        return loaded;
    const QList<Change> unsaved = history.writer->unsavedChanges();
    if (unsaved.isEmpty())
        return loaded;
    const int retentionDays = shell.config.logHistory.retentionDays;
    const QDateTime now = clock().now();
    QList<RunHistoryEntry> entries = history.writer->applyUnsaved(std::move(loaded));
    if (shell.logsDirectoryURL)
        keepAsStored(entries, retentionDays, now);
    else if (entries.size() > inMemoryHistoryLimit)
        entries.resize(inMemoryHistoryLimit);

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
    if (shell.logsDirectoryURL)
        history.writer->retry(LogHistoryStore(*shell.logsDirectoryURL), retentionDays, now);
    return entries;
}

// ---- The operations ----

void AppDelegate::appendRunHistoryEntry(const RunHistoryEntry &entry, bool rebuildMenu)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(QStringLiteral("perf: run history append begin helper=%1 source=%2 kind=%3 pipeline=%4 "
                                    "entriesBefore=%5 rebuildMenu=%6 inputChars=%7 outputChars=%8")
                         .arg(entry.helperName, entry.sourceLabel, toString(entry.kind), stateText(entry.pipelineState))
                         .arg(history.entries.size())
                         .arg(boolText(rebuildMenu))
                         .arg(entry.inputText.size())
                         .arg(entry.outputText.size()));
    DebugLogger::log(QStringLiteral("perf: run history append entry-created durationMs=%1 entryID=%2")
                         .arg(ms(total), idText(entry.id)));

    QElapsedTimer stage;
    stage.start();
    applyRunHistoryChange(*this, m_alive, Change::append(entry));
    DebugLogger::log(QStringLiteral("perf: run history append persistence end durationMs=%1 totalMs=%2 entriesAfter=%3")
                         .arg(ms(stage), ms(total))
                         .arg(history.entries.size()));

    stage.restart();
    const bool visible = refreshVisibleRunHistoryWindow(*this);
    DebugLogger::log(QStringLiteral("perf: run history append activity-window-update durationMs=%1 visible=%2")
                         .arg(ms(stage), boolText(visible)));
    stage.restart();

    refreshUsageStatisticsAfterSuccess(entry);
    if (rebuildMenu) {
        rebuildStatusItemMenu();
        DebugLogger::log(QStringLiteral("perf: run history append menu-rebuild durationMs=") + ms(stage));
    } else {
        scheduleDeferredStatusMenuRebuild();
    }
    DebugLogger::log(QStringLiteral("perf: run history append end durationMs=") + ms(total));
}

RunHistoryEntry AppDelegate::upsertRunHistoryEntry(const RunHistoryEntry &entry)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(QStringLiteral("perf: run history upsert begin entryID=%1 helper=%2 pipeline=%3 entriesBefore=%4")
                         .arg(idText(entry.id), entry.helperName, stateText(entry.pipelineState))
                         .arg(history.entries.size()));

    QElapsedTimer stage;
    stage.start();
    applyRunHistoryChange(*this, m_alive, Change::upsert(entry));
    DebugLogger::log(QStringLiteral("perf: run history upsert persistence end durationMs=%1 totalMs=%2 entriesAfter=%3")
                         .arg(ms(stage), ms(total))
                         .arg(history.entries.size()));

    stage.restart();
    const bool visible = refreshVisibleRunHistoryWindow(*this);
    DebugLogger::log(QStringLiteral("perf: run history upsert activity-window-update durationMs=%1 visible=%2")
                         .arg(ms(stage), boolText(visible)));
    refreshUsageStatisticsAfterSuccess(entry);
    scheduleDeferredStatusMenuRebuild();
    DebugLogger::log(QStringLiteral("perf: run history upsert end durationMs=") + ms(total));
    return entry;
}

RunHistoryEntry AppDelegate::recordWorkflowHistoryEntry(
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
        const auto existing = std::find_if(history.entries.cbegin(), history.entries.cend(),
            [&existingID](const RunHistoryEntry &entry) { return entry.id == *existingID; });
        if (existing != history.entries.cend()) {
            const RunHistoryEntry completed
                = upsertRunHistoryEntry(RunHistoryBookkeeping::completedEntry(*existing, record));
            DebugLogger::log(
                QStringLiteral("perf: run history record workflow upserted-existing durationMs=") + ms(timer));
            return completed;
        }
    }
    // A stale id is not reused: its entry was removed or pruned, and a new one stands on its own.
    const RunHistoryEntry entry = RunHistoryBookkeeping::newCompletedEntry(record, QUuid::createUuid(), clock().now());
    appendRunHistoryEntry(entry, true);
    DebugLogger::log(QStringLiteral("perf: run history record workflow appended-new durationMs=") + ms(timer));
    return entry;
}

RunHistoryEntry AppDelegate::recordCancelledRun(const CancelledRunRecord &record)
{
    const RunHistoryEntry entry = RunHistoryBookkeeping::cancelledEntry(record, QUuid::createUuid(), clock().now());
    appendRunHistoryEntry(entry, true);
    return entry;
}

void AppDelegate::updateRunHistoryPipeline(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update)
{
    QElapsedTimer timer;
    timer.start();
    DebugLogger::log(
        QStringLiteral("perf: run history pipeline update begin id=%1 pipeline=%2 inputChanged=%3 outputChanged=%4")
            .arg(idText(id), toString(update.pipelineState), boolText(update.inputText.has_value()),
                boolText(update.outputText.has_value())));
    const auto found = id ? std::find_if(history.entries.cbegin(), history.entries.cend(),
                           [&id](const RunHistoryEntry &entry) { return entry.id == *id; })
                          : history.entries.cend();
    if (found == history.entries.cend()) {
        DebugLogger::log(
            QStringLiteral("perf: run history pipeline update skipped reason=missingEntry durationMs=") + ms(timer));
        return;
    }
    upsertRunHistoryEntry(RunHistoryBookkeeping::updatedEntry(*found, update));
    DebugLogger::log(QStringLiteral("perf: run history pipeline update end durationMs=") + ms(timer));
}

std::optional<QUuid> AppDelegate::ensureActiveVoiceHistoryEntry(const std::optional<Helper> &helper,
    const std::optional<QUuid> &recoveryEntryID, const std::optional<double> &recordingDuration)
{
    return voiceRuns().ensureHistoryEntry(helper, recoveryEntryID, recordingDuration);
}

void AppDelegate::removeRunHistoryEntries(const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return;
    applyRunHistoryChange(*this, m_alive, Change::remove(ids));
    syncUsageStatisticsIndex(history.entries, std::nullopt);
    refreshVisibleRunHistoryWindow(*this);
    refreshUsageStatisticsWindowIfVisible();
    scheduleDeferredStatusMenuRebuild();
}

std::optional<QString> AppDelegate::saveOpenAIOutput(const QString &markdown, OutputSource source,
    const std::optional<QString> &helperName, const std::optional<QString> &sourceQuestion,
    const std::optional<QString> &sourceContext, const std::optional<double> &audioDurationSeconds)
{
    OutputRecord record;
    record.markdown = markdown;
    record.source = source;
    record.helperName = helperName;
    record.model = shell.config.openAI.model;
    record.sourceQuestion = sourceQuestion;
    record.sourceContext = sourceContext;
    record.audioDurationSeconds = audioDurationSeconds;
    record.createdAt = clock().now();
    try {
        const QString path = history.outputStore->save(record);
        DebugLogger::log(QStringLiteral("OpenAI output saved: source=%1, path=%2").arg(rawValue(source), path));
        return path;
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("Failed to save OpenAI output"));
        return std::nullopt;
    }
}

std::optional<QString> AppDelegate::sourceImageSizeText(const ClipboardImage &image)
{
    QImage decoded;
    if (!decoded.loadFromData(image.data))
        return std::nullopt;
    return RunHistoryBookkeeping::imageSizeText(decoded);
}

// ---- Usage index ----

void AppDelegate::syncUsageStatisticsIndex(
    const QList<RunHistoryEntry> &entries, const std::optional<RunHistoryEntry> &changedEntry)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (changedEntry) {
        UsageStatisticsIndexSync::applyChange(history.usageIndex, entries, *changedEntry, zone);
    } else if (!shell.logsDirectoryURL) {
        history.usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
    } else {
        // The stored index is compared with the history: it must hold what was handed over.
        if (history.usageIndexWriter)
            history.usageIndexWriter->wait();
        try {
            history.usageIndex = UsageStatisticsIndexStore(*shell.logsDirectoryURL).loadOrRebuild(entries, zone);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("usage index: load failed, rebuilding"));
            history.usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
        }
    }
    if (!shell.logsDirectoryURL)
        return;
    // Encoding and writing take several milliseconds for a full history; only the newest index
    // matters, so a write that has not started yet is replaced by the next.
    if (!history.usageIndexWriter)
        history.usageIndexWriter = std::make_unique<CoalescingWorker>();
    history.usageIndexWriter->schedule([store = UsageStatisticsIndexStore(*shell.logsDirectoryURL),
                                           index = history.usageIndex]() -> CoalescingWorker::Completion {
        try {
            store.save(index);
            return {};
        } catch (const std::exception &error) {
            // The in-memory index stays right; the file catches up at the next sync.
            return [message = QString::fromUtf8(error.what())] {
                DebugLogger::log(QStringLiteral("usage index: save failed: ") + message);
            };
        }
    });
}

} // namespace quillmot
