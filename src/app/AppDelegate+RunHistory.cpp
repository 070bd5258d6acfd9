// Run-history bookkeeping: the Part-named entry points, forwarded to the run-history service,
// and what the controller does when the history changes (the Activity Log window, the usage
// figures, the menu of recent entries).
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "storage/OutputStore.h"
#include "windows/WindowControllers.h"

#include <QElapsedTimer>
#include <QImage>

namespace quillmot {
namespace {

bool refreshVisibleRunHistoryWindow(AppDelegate &app)
{
    const bool visible = app.windows.runHistory && app.windows.runHistory->isWindowVisible();
    if (visible)
        app.windows.runHistory->update(app.history.entries(), app.makeRunPromptOptions());
    return visible;
}

} // namespace

void AppDelegate::configureRunHistory()
{
    std::weak_ptr<char> alive = m_alive;
    RunHistoryService::Environment environment;
    environment.folder = [this] { return shell.logsDirectoryURL; };
    environment.retentionDays = [this] { return shell.config.logHistory.retentionDays; };
    environment.now = [this] { return clock().now(); };
    environment.inFlightEntryIDs = [this] { return inFlightRunHistoryEntryIDs(); };
    environment.inFlightRecordingIDs = [this] { return inFlightVoiceRecoveryIDs(); };
    RunHistoryService::Callbacks callbacks;
    callbacks.changed = [this](const RunHistoryEntry *entry, bool rebuildMenuNow) {
        QElapsedTimer stage;
        stage.start();
        const bool visible = refreshVisibleRunHistoryWindow(*this);
        if (!entry) {
            refreshUsageStatisticsWindowIfVisible();
            scheduleDeferredStatusMenuRebuild();
            return;
        }
        DebugLogger::log(QStringLiteral("perf: run history append activity-window-update durationMs=%1 visible=%2")
                             .arg(ms(stage), visible ? QStringLiteral("true") : QStringLiteral("false")));
        stage.restart();
        refreshUsageStatisticsAfterSuccess(*entry);
        if (rebuildMenuNow) {
            rebuildStatusItemMenu();
            DebugLogger::log(QStringLiteral("perf: run history append menu-rebuild durationMs=") + ms(stage));
        } else {
            scheduleDeferredStatusMenuRebuild();
        }
    };
    callbacks.saveFailed = [this, alive](const QString &reason) {
        if (alive.lock())
            reportRunHistorySaveFailure(reason);
    };
    history.configure(std::move(environment), std::move(callbacks));
}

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
            if (alive.lock() && history.hasUnsavedChanges())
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
    history.flush();
}

QList<RunHistoryEntry> AppDelegate::withUnsavedRunHistoryChanges(QList<RunHistoryEntry> loaded)
{
    return history.withUnsavedChanges(std::move(loaded));
}

// ---- The operations ----

void AppDelegate::appendRunHistoryEntry(const RunHistoryEntry &entry, bool rebuildMenu)
{
    history.append(entry, rebuildMenu);
}

void AppDelegate::clearOpenAIConfigurationErrorsFromHistory()
{
    QSet<QUuid> stale;
    for (const RunHistoryEntry &entry : history.entries()) {
        if (entry.kind == RunHistoryEntry::EntryKind::error
            && openAIConfigurationErrorMessages().contains(entry.outputText.trimmed()))
            stale.insert(entry.id);
    }
    DebugLogger::log(
        QStringLiteral("run history: configuration errors cleared count=") + QString::number(stale.size()));
    if (!stale.isEmpty())
        history.remove(stale);
}

RunHistoryEntry AppDelegate::upsertRunHistoryEntry(const RunHistoryEntry &entry)
{
    return history.upsert(entry);
}

RunHistoryEntry AppDelegate::recordWorkflowHistoryEntry(
    const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record)
{
    return history.recordWorkflow(existingID, record);
}

RunHistoryEntry AppDelegate::recordCancelledRun(const CancelledRunRecord &record)
{
    return history.recordCancelled(record);
}

void AppDelegate::updateRunHistoryPipeline(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update)
{
    history.updatePipeline(id, update);
}

std::optional<QUuid> AppDelegate::ensureActiveVoiceHistoryEntry(const std::optional<Helper> &helper,
    const std::optional<QUuid> &recoveryEntryID, const std::optional<double> &recordingDuration)
{
    return voiceRuns().ensureHistoryEntry(helper, recoveryEntryID, recordingDuration);
}

void AppDelegate::removeRunHistoryEntries(const QSet<QUuid> &ids)
{
    history.remove(ids);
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
        const QString path = history.outputStore().save(record);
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

void AppDelegate::syncUsageStatisticsIndex(
    const QList<RunHistoryEntry> &entries, const std::optional<RunHistoryEntry> &changedEntry)
{
    history.syncUsageIndex(entries, changedEntry);
}

} // namespace quillmot
