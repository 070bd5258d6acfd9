// Kept recordings offered to the user: the launch offers every kept recording, one after
// another; the retry hands a recording to transcription again, and the dismissal deletes it with
// its Activity Log entries.
#include "app/AppDelegate.h"
#include "core/LogText.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "app/RecoverableVoiceStatusPolicy.h"
#include "core/DebugLogger.h"
#include "panels/StatusPanelController.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/VoiceRecoveryHistoryPolicy.h"

namespace quillmot {

void AppDelegate::showRecoverableVoiceStatusIfNeeded()
{
    if (m_workflows->processingTask().isActive() || voiceRuns().recording() || m_askCaptureRuns->instructionRecording())
        return;
    QList<RecoveredAudioItem> items;
    try {
        items = launchOfferedVoiceItems(clock().now());
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("recoverable recordings could not be listed"));
        return;
    }
    if (items.isEmpty())
        return;
    // The newest first; each of the others follows once the one before was dealt with.
    voiceRuns().keptRecordingOffers().clear();
    for (const RecoveredAudioItem &item : std::as_const(items))
        voiceRuns().keptRecordingOffers().append(item.entry.id);
    DebugLogger::log(QStringLiteral("Voice recovery offered at launch: id=%1, waiting=%2")
                         .arg(idText(items.first().entry.id))
                         .arg(items.size()));
    showKeptRecordingOffer(items.first().entry);
}

QList<RecoveredAudioItem> AppDelegate::launchOfferedVoiceItems(const QDateTime &now) const
{
    // While the Activity Log cannot retry a recording, the offer is the only way back to it: a
    // recording offered before and left alone (the application quit over it) is offered again
    // until it is retried, dismissed or expires.
    return RunHistoryWindowController::offersVoiceRecoveryRetry()
        ? voiceRuns().recoveryStore().unpresentedActiveItems(now)
        : voiceRuns().recoveryStore().activeItems(now);
}

void AppDelegate::offerNextKeptRecording()
{
    if (voiceRuns().keptRecordingOffers().isEmpty() || m_workflows->processingTask().isActive()
        || voiceRuns().recording() || m_askCaptureRuns->instructionRecording() || voiceRuns().pendingResume())
        return;
    // Whatever the panel shows stays until it goes; the next offer waits for an idle panel.
    if (panels.statusPanelController && panels.statusPanelController->state().phase != StatusPanelPhase::idle)
        return;
    const QDateTime now = clock().now();
    while (!voiceRuns().keptRecordingOffers().isEmpty()) {
        const QUuid id = voiceRuns().keptRecordingOffers().first();
        if (voiceRuns().recoveryStore().isRetryable(id, now)) {
            try {
                const VoiceRecoveryEntry offered = voiceRuns().recoveryStore().loadEntry(id);
                DebugLogger::log(QStringLiteral("Voice recovery offered: id=%1, waiting=%2")
                                     .arg(idText(id))
                                     .arg(voiceRuns().keptRecordingOffers().size()));
                showKeptRecordingOffer(offered);
                return;
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("Voice recovery offer skipped: id=") + idText(id));
            }
        }
        voiceRuns().keptRecordingOffers().removeFirst();
    }
}

void AppDelegate::showKeptRecordingOffer(const VoiceRecoveryEntry &offered)
{
    const QDateTime now = clock().now();
    const RunHistoryEntry entry = ensureRecoverableVoiceHistoryEntry(
        VoiceRecoveryStoreHistorySource::recording(voiceRuns().recoveryStore(), offered));
    rewriteVoiceManifest(offered.id, [&](VoiceRecoveryEntry &manifest) { manifest.presentedAt = now; });

    const RecoverableVoiceStatusPresentation presentation
        = RecoverableVoiceStatusPolicy::launchPresentation(offered.id, entry.id);
    stopStatusAnimation();
    cleanupCompletionEffect();
    applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::warning;
    terminal.title = presentation.title;
    terminal.detail = presentation.detail;
    terminal.autoDismiss = presentation.autoDismiss;
    terminal.action = presentation.action;
    // The Activity Log window has no retry of its own yet: the offer carries the retry itself,
    // so that a kept recording can be retried at all.
    if (!RunHistoryWindowController::offersVoiceRecoveryRetry())
        terminal.action = StatusPanelTerminalAction::retryVoiceRecovery(offered.id);
    terminal.secondaryAction = presentation.secondaryAction;
    terminal.usesCompactTerminalLayout = true;
    startTerminalStatus(terminal);
    beep();
}

void AppDelegate::retryRecoveredVoiceEntry(const QUuid &id, const std::optional<QUuid> &replacingHistoryEntryID)
{
    if (m_workflows->refusesStart(QStringLiteral("voice recovery retry"))) {
        DebugLogger::log(QStringLiteral("Voice recovery retry refused: a workflow is running; id=") + idText(id));
        beep();
        return;
    }
    // Taken up: a failed retry offers its own Retry.
    voiceRuns().keptRecordingOffers().removeAll(id);
    const QDateTime now = clock().now();
    std::optional<VoiceRecoveryEntry> manifest;
    try {
        manifest = voiceRuns().recoveryStore().beginRetry(id, now);
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        DebugLogger::log(QStringLiteral("Voice recovery retry failed to start: ") + description);
        setErrorStatus(
            QStringLiteral("Voice retry failed"), description, StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
    if (!manifest) {
        DebugLogger::log(QStringLiteral("Voice recovery retry unavailable: id=") + idText(id));
        stopStatusAnimation();
        cleanupCompletionEffect();
        applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
        TerminalStatus terminal;
        terminal.phase = StatusPanelPhase::warning;
        terminal.title = QStringLiteral("Voice retry unavailable");
        terminal.detail = QStringLiteral("The recovered recording is no longer available.");
        terminal.autoDismiss = false;
        terminal.action = StatusPanelTerminalAction::dismiss();
        startTerminalStatus(terminal);
        beep();
        return;
    }
    const Helper helper = recoveredVoiceHelper(*manifest, shell.helpers);
    if (replacingHistoryEntryID)
        removeRunHistoryEntries({ *replacingHistoryEntryID });

    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = now;
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::transcribing;
    entry.helperName = helper.name;
    entry.sourceLabel = QStringLiteral("Voice");
    entry.inputText = QStringLiteral("Retrying recovered audio. Waiting for transcription.");
    entry.prompt = helper.prompt;
    entry.outputText = QString();
    entry.audioFilePath = manifest->audioFilePath();
    // The audio's own length: a resumed recording holds every segment, its manifest times only
    // the last one.
    entry.audioDurationSeconds = voiceRuns().recoveryStore().recordedAudioSeconds(*manifest);
    entry.recoveryEntryID = manifest->id;
    appendRunHistoryEntry(entry, true);

    VoiceRunWorkflow::Run &voice = voiceRuns().beginRun();
    voice.historyEntryID = entry.id;
    voice.recoveredRetryID = manifest->id;
    voice.helper = helper;
    // The application in front when Retry is pressed takes the text, as a recording's start
    // target would; from our own windows (no target) the text is only copied.
    if (m_services.workspace)
        voice.target.pasteTarget = VoicePasteTargetSnapshot::captureCurrentExternalTarget(*m_services.workspace);
    setActiveStatus(StatusPanelPhase::transcribing, QStringLiteral("Retrying voice recording"),
        QStringLiteral("Sending recovered audio to speech-to-text"), helper.name);
    if (windows.runHistory)
        windows.runHistory->selectEntry(entry.id);
    DebugLogger::log(QStringLiteral("Voice recovery retry started: id=%1, helper=%2").arg(idText(id), helper.name));
    transcribeVoiceEntry(*manifest, helper, true, entry.id);
}

void AppDelegate::dismissRecoveredVoiceEntry(const QUuid &id)
{
    try {
        voiceRuns().recoveryStore().deleteEntryFiles(voiceRuns().recoveryStore().loadEntry(id));
        DebugLogger::log(QStringLiteral("Voice recovery dismissed: id=") + idText(id));
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("Failed to dismiss voice recovery entry"));
    }
    voiceRuns().keptRecordingOffers().removeAll(id);
    removeVoiceRecoveryHistoryEntries(id);
    dismissStatusPanel(QStringLiteral("dismissRecoveredVoiceEntry(id:)"));
    stopStatusAnimation();
    applyIdleStatus();
    offerNextKeptRecording();
}

void AppDelegate::removeVoiceRecoveryHistoryEntries(const QUuid &recoveryEntryID)
{
    const QString path = voiceRecoveryHistory().recordingFilePath(recoveryEntryID);
    QSet<QUuid> ids;
    for (const RunHistoryEntry &entry : std::as_const(history.entries())) {
        if (!VoiceRecoveryHistoryPolicy::isVoiceInterruptedEntry(entry))
            continue;
        if (entry.recoveryEntryID == recoveryEntryID || entry.audioFilePath == path)
            ids.insert(entry.id);
    }
    removeRunHistoryEntries(ids);
}

} // namespace quillmot
