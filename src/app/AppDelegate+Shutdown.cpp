// Winding down when the application quits: the history is left truthful, recordings stay for
// recovery, and whatever must not outlive the process is released.
#include "app/AppDelegate.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "platform/Workspace.h"

#include "core/DebugLogger.h"
#include "core/FileSystemMonitor.h"
#include "storage/LogHistoryStore.h"
#include "system/GlobalKeyMonitor.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quillmot {
namespace {

const QString &interruptedOutput()
{
    static const QString text
        = QStringLiteral("Interrupted because Quillmot was restarted before a result was produced.");
    return text;
}

constexpr int inMemoryHistoryLimit = 200;

QString ms(const QElapsedTimer &timer)
{
    return QString::asprintf("%.1f", double(timer.nsecsElapsed()) / 1e6);
}

QString idText(const std::optional<QUuid> &id)
{
    return id ? id->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil");
}

} // namespace

void AppDelegate::applicationWillTerminate()
{
    if (shell.isTerminatingApplication)
        return; // a quit request and the session's end may both arrive
    DebugLogger::log(QStringLiteral("applicationWillTerminate"));
    shell.isTerminatingApplication = true;
    persistInterruptedWorkflowSnapshotIfNeeded();
    markActiveEntryInterrupted(ask.activeHistoryEntryID);
    markActiveEntryInterrupted(run.activeTransformHistoryEntryID);
    markActiveEntryInterrupted(ask.activeCaptureHistoryEntryID);
    markActiveVoiceEntryInterrupted();

    run.processingTask.cancel();
    status.autoDismissTask.cancel();
    stopStatusAnimation();
    cleanupCompletionEffect();
    shell.pendingAutoReloadTask.cancel();
    shell.fileSystemMonitor->stop();
    triggers.holdVoiceStartDelayTask.cancel();
    voice.levelTask.cancel();
    triggers.holdAccessibilityPollingTask.cancel();
    if (shell.updateControllerInstance)
        shell.updateControllerInstance->stop();

    if (voice.activeRecording)
        voice.activeRecording->preserveForRecovery();
    voice.activeRecording.reset();
    if (voice.activeAskInstructionRecording)
        voice.activeAskInstructionRecording->preserveForRecovery();
    voice.activeAskInstructionRecording.reset();

    voiceAudio.volumeDucker->end();

    // The region overlay comes with the capture workflow; its state is reset here.
    ask.captureRegionController.reset();
    ask.captureStartPending = false;
    ask.captureEscapeSuppressionUntil.reset();
    ask.pendingCaptureImage.reset();
    ask.pendingCaptureRegion.reset();

    if (triggers.holdShortcutMonitor)
        triggers.holdShortcutMonitor->stop();
    if (KeyEventMonitor *monitor = m_services.keyEventMonitor) {
        monitor->removeMonitor(shell.globalEscapeMonitor);
        monitor->removeMonitor(shell.localEscapeMonitor);
    }
    shell.globalEscapeMonitor = 0;
    shell.localEscapeMonitor = 0;
    if (shell.observingActiveWindow) {
        shell.observingActiveWindow = false;
        m_services.workspace->observeActiveWindow({});
    }
    if (shell.windowWillCloseObserver) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(shell.windowWillCloseObserver.get());
        shell.windowWillCloseObserver.reset();
    }
    // Open viewers write their pending edits before their process ends.
    panels.floatingPanelManager.reset();
    DebugLogger::flush();
}

void AppDelegate::markActiveEntryInterrupted(std::optional<QUuid> &id)
{
    if (!id)
        return;
    RunHistoryPipelineChange change;
    change.kind = RunHistoryEntry::EntryKind::workflow;
    change.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    change.outputText = interruptedOutput();
    updateRunHistoryPipeline(id, change);
    id.reset();
}

void AppDelegate::markActiveVoiceEntryInterrupted()
{
    if (voice.activeRecording) {
        std::optional<double> duration;
        if (voice.recordingStartedAt)
            duration = std::max(0.0, double(voice.recordingStartedAt->msecsTo(clock().now())) / 1000.0);
        ensureActiveVoiceHistoryEntry(voice.activeHelper, voice.activeRecording->recoveryEntryID, duration);
    }
    if (!voice.activeHistoryEntryID)
        return;
    RunHistoryPipelineChange change;
    change.kind = RunHistoryEntry::EntryKind::workflow;
    change.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    change.inputText = voice.activeEntryID ? QStringLiteral("Audio recorded. Waiting for transcription.")
                                           : QStringLiteral("Recording interrupted.");
    change.outputText = interruptedOutput();
    if (voice.activeRecording)
        change.recoveryEntryID = std::optional<QUuid>(voice.activeRecording->recoveryEntryID);
    updateRunHistoryPipeline(voice.activeHistoryEntryID, change);
    voice.activeHistoryEntryID.reset();
}

void AppDelegate::persistInterruptedWorkflowSnapshotIfNeeded()
{
    if (!ask.interruptedWorkflowSnapshot)
        return;
    const InterruptedWorkflowSnapshot snapshot = *ask.interruptedWorkflowSnapshot;
    ask.interruptedWorkflowSnapshot.reset();
    // A run with an entry of its own is marked interrupted through that entry instead.
    if (ask.activeHistoryEntryID || run.activeTransformHistoryEntryID || ask.activeCaptureHistoryEntryID
        || voice.activeHistoryEntryID)
        return;
    const QString trimmed = snapshot.inputText.trimmed();
    if (trimmed.isEmpty())
        return;
    DebugLogger::log(QStringLiteral("persist interrupted workflow snapshot: helper=%1, sourceLabel=%2, inputChars=%3")
                         .arg(snapshot.helperName, snapshot.sourceLabel)
                         .arg(trimmed.size()));
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = clock().now();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    entry.helperName = snapshot.helperName;
    entry.sourceLabel = snapshot.sourceLabel;
    entry.inputText = snapshot.inputText;
    entry.userPromptText = snapshot.userPromptText;
    entry.prompt = snapshot.prompt;
    entry.outputText = interruptedOutput();
    appendInterruptedSnapshotEntry(entry);
}

void AppDelegate::appendInterruptedSnapshotEntry(const RunHistoryEntry &entry)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(
        QStringLiteral("perf: run history append begin helper=%1 source=%2 kind=workflow pipeline=interrupted "
                       "entriesBefore=%3 rebuildMenu=true inputChars=%4 outputChars=%5")
            .arg(entry.helperName, entry.sourceLabel)
            .arg(history.entries.size())
            .arg(entry.inputText.size())
            .arg(entry.outputText.size()));
    DebugLogger::log(QStringLiteral("perf: run history append entry-created durationMs=%1 entryID=%2")
                         .arg(ms(total), idText(entry.id)));

    QElapsedTimer step;
    step.start();
    const auto keepInMemory = [this, &entry] {
        history.entries.prepend(entry);
        if (history.entries.size() > inMemoryHistoryLimit)
            history.entries.resize(inMemoryHistoryLimit);
    };
    if (!shell.logsDirectoryURL) {
        keepInMemory();
    } else {
        try {
            history.entries = LogHistoryStore(*shell.logsDirectoryURL)
                                  .append(entry, shell.config.logHistory.retentionDays, clock().now());
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("Failed to persist log history entry: ") + QString::fromUtf8(error.what()));
            keepInMemory();
        }
    }
    DebugLogger::log(QStringLiteral("perf: run history append persistence end durationMs=%1 totalMs=%2 entriesAfter=%3")
                         .arg(ms(step), ms(total))
                         .arg(history.entries.size()));

    step.restart();
    const bool visible = windows.runHistory && windows.runHistory->isWindowVisible();
    if (visible)
        windows.runHistory->update(history.entries, makeRunPromptOptions());
    DebugLogger::log(QStringLiteral("perf: run history append activity-window-update durationMs=%1 visible=%2")
                         .arg(ms(step), visible ? QStringLiteral("true") : QStringLiteral("false")));

    refreshUsageStatisticsAfterSuccess(entry);
    step.restart();
    rebuildStatusItemMenu();
    DebugLogger::log(QStringLiteral("perf: run history append menu-rebuild durationMs=") + ms(step));
    DebugLogger::log(QStringLiteral("perf: run history append end durationMs=") + ms(total));
}

// ---- Run-history bookkeeping of the status subsystem, as far as shutdown needs it ----

RunHistoryEntry AppDelegate::upsertRunHistoryEntry(const RunHistoryEntry &entry)
{
    bool stored = false;
    if (shell.logsDirectoryURL) {
        try {
            history.entries = LogHistoryStore(*shell.logsDirectoryURL)
                                  .upsert(entry, shell.config.logHistory.retentionDays, clock().now());
            stored = true;
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("Failed to upsert log history entry"));
        }
    }
    if (!stored) {
        const auto existing = std::find_if(history.entries.begin(), history.entries.end(),
            [&entry](const RunHistoryEntry &e) { return e.id == entry.id; });
        if (existing != history.entries.end())
            *existing = entry;
        else
            history.entries.prepend(entry);
        LogHistoryStore::sortNewestFirst(history.entries);
        if (history.entries.size() > inMemoryHistoryLimit)
            history.entries.resize(inMemoryHistoryLimit);
    }
    if (windows.runHistory && windows.runHistory->isWindowVisible())
        windows.runHistory->update(history.entries, makeRunPromptOptions());
    syncUsageStatisticsIndex(history.entries, entry);
    refreshUsageStatisticsWindowIfVisible();
    scheduleDeferredStatusMenuRebuild();
    return entry;
}

void AppDelegate::updateRunHistoryPipeline(const std::optional<QUuid> &id, const RunHistoryPipelineChange &change)
{
    QElapsedTimer timer;
    timer.start();
    DebugLogger::log(
        QStringLiteral("perf: run history pipeline update begin id=%1 pipeline=%2 inputChanged=%3 outputChanged=%4")
            .arg(idText(id), toString(change.pipelineState),
                change.inputText ? QStringLiteral("true") : QStringLiteral("false"),
                change.outputText ? QStringLiteral("true") : QStringLiteral("false")));
    const auto found = id ? std::find_if(history.entries.cbegin(), history.entries.cend(),
                           [&id](const RunHistoryEntry &e) { return e.id == *id; })
                          : history.entries.cend();
    if (found == history.entries.cend()) {
        DebugLogger::log(
            QStringLiteral("perf: run history pipeline update skipped reason=missingEntry durationMs=") + ms(timer));
        return;
    }
    RunHistoryEntry entry = *found;
    if (change.kind)
        entry.kind = *change.kind;
    entry.pipelineState = change.pipelineState;
    if (change.inputText)
        entry.inputText = *change.inputText;
    if (change.prompt)
        entry.prompt = *change.prompt;
    if (change.outputText)
        entry.outputText = *change.outputText;
    if (change.outputFilePath)
        entry.outputFilePath = change.outputFilePath;
    if (change.transcript)
        entry.transcript = *change.transcript;
    if (change.audioFilePath)
        entry.audioFilePath = *change.audioFilePath;
    if (change.audioDurationSeconds)
        entry.audioDurationSeconds = *change.audioDurationSeconds;
    if (change.recoveryEntryID)
        entry.recoveryEntryID = *change.recoveryEntryID;
    upsertRunHistoryEntry(entry);
    DebugLogger::log(QStringLiteral("perf: run history pipeline update end durationMs=") + ms(timer));
}

std::optional<QUuid> AppDelegate::ensureActiveVoiceHistoryEntry(const std::optional<Helper> &helper,
    const std::optional<QUuid> &recoveryEntryID, const std::optional<double> &recordingDuration)
{
    if (voice.activeHistoryEntryID)
        return voice.activeHistoryEntryID;
    if (!helper || !recoveryEntryID)
        return std::nullopt;
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = clock().now();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::audioRecorded;
    entry.helperName = helper->name;
    entry.sourceLabel = helper->sourceHistoryLabel();
    entry.inputText = QStringLiteral("Recording in progress.");
    entry.outputText = QStringLiteral("Recording audio.");
    entry.audioDurationSeconds = recordingDuration;
    entry.recoveryEntryID = recoveryEntryID;
    upsertRunHistoryEntry(entry);
    voice.activeHistoryEntryID = entry.id;
    return voice.activeHistoryEntryID;
}

} // namespace quillmot
