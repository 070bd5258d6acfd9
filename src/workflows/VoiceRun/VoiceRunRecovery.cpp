// Kept recordings offered to the user: the launch offers every kept recording, one after
// another; the retry hands a recording to transcription again, and the dismissal deletes it with
// its Activity Log entries.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/Clock.h"
#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "voice/VoiceRecoveryHistorySource.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRecoveryHistoryPolicy.h"
#include "workflows/WorkflowCoordinator.h"

namespace quillmot {

void VoiceRunWorkflow::offerKeptRecordingsAtLaunch()
{
    if (m_ports.coordinator->processingTask().isActive() || recording() || m_ports.host->otherRecordingActive())
        return;
    QList<RecoveredAudioItem> items;
    try {
        items = launchOfferedItems(m_ports.clock->now());
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("recoverable recordings could not be listed"));
        return;
    }
    if (items.isEmpty())
        return;
    // The newest first; each of the others follows once the one before was dealt with.
    m_keptRecordingOffers.clear();
    for (const RecoveredAudioItem &item : std::as_const(items))
        m_keptRecordingOffers.append(item.entry.id);
    DebugLogger::log(QStringLiteral("Voice recovery offered at launch: id=%1, waiting=%2")
                         .arg(idText(items.first().entry.id))
                         .arg(items.size()));
    showKeptRecordingOffer(items.first().entry);
}

QList<RecoveredAudioItem> VoiceRunWorkflow::launchOfferedItems(const QDateTime &now) const
{
    // While the Activity Log cannot retry a recording, the offer is the only way back to it: a
    // recording offered before and left alone (the application quit over it) is offered again
    // until it is retried, dismissed or expires.
    return m_ports.log->retriesRecordings() ? m_recoveryStore->unpresentedActiveItems(now)
                                            : m_recoveryStore->activeItems(now);
}

void VoiceRunWorkflow::offerNextKeptRecording()
{
    if (m_keptRecordingOffers.isEmpty() || m_ports.coordinator->processingTask().isActive() || recording()
        || m_ports.host->otherRecordingActive() || m_pendingResume)
        return;
    // Whatever the panel shows stays until it goes; the next offer waits for an idle panel.
    if (!m_ports.panel->isIdle())
        return;
    const QDateTime now = m_ports.clock->now();
    while (!m_keptRecordingOffers.isEmpty()) {
        const QUuid id = m_keptRecordingOffers.first();
        if (m_recoveryStore->isRetryable(id, now)) {
            try {
                const VoiceRecoveryEntry offered = m_recoveryStore->loadEntry(id);
                DebugLogger::log(QStringLiteral("Voice recovery offered: id=%1, waiting=%2")
                                     .arg(idText(id))
                                     .arg(m_keptRecordingOffers.size()));
                showKeptRecordingOffer(offered);
                return;
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("Voice recovery offer skipped: id=") + idText(id));
            }
        }
        m_keptRecordingOffers.removeFirst();
    }
}

void VoiceRunWorkflow::showKeptRecordingOffer(const VoiceRecoveryEntry &offered)
{
    const QDateTime now = m_ports.clock->now();
    const RunHistoryEntry entry
        = m_ports.log->ensureRecordingEntry(VoiceRecoveryStoreHistorySource::recording(*m_recoveryStore, offered));
    rewriteManifest(offered.id, [&](VoiceRecoveryEntry &manifest) { manifest.presentedAt = now; });
    m_ports.panel->keptRecordingOffer(offered.id, entry.id);
}

void VoiceRunWorkflow::retryKeptRecording(const QUuid &id, const std::optional<QUuid> &replacingHistoryEntryID)
{
    if (m_ports.coordinator->refusesStart(QStringLiteral("voice recovery retry"))) {
        DebugLogger::log(QStringLiteral("Voice recovery retry refused: a workflow is running; id=") + idText(id));
        m_ports.panel->beep();
        return;
    }
    // Taken up: a failed retry offers its own Retry.
    m_keptRecordingOffers.removeAll(id);
    const QDateTime now = m_ports.clock->now();
    std::optional<VoiceRecoveryEntry> manifest;
    try {
        manifest = m_recoveryStore->beginRetry(id, now);
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        DebugLogger::log(QStringLiteral("Voice recovery retry failed to start: ") + description);
        m_ports.panel->failed(
            QStringLiteral("Voice retry failed"), description, VoiceRunStatusAction::openActivityLog());
        return;
    }
    if (!manifest) {
        DebugLogger::log(QStringLiteral("Voice recovery retry unavailable: id=") + idText(id));
        VoiceRunWarning warning;
        warning.title = QStringLiteral("Voice retry unavailable");
        warning.detail = QStringLiteral("The recovered recording is no longer available.");
        warning.autoDismiss = false;
        warning.action = VoiceRunStatusAction::dismiss();
        warning.beeps = true;
        m_ports.panel->warning(warning);
        return;
    }
    const Helper helper = VoiceRecordingRules::recoveredVoiceHelper(*manifest, m_ports.host->helpers());
    if (replacingHistoryEntryID)
        m_ports.log->remove({ *replacingHistoryEntryID });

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
    entry.audioDurationSeconds = m_recoveryStore->recordedAudioSeconds(*manifest);
    entry.recoveryEntryID = manifest->id;
    m_ports.history->append(entry);

    Run &voice = beginRun();
    voice.historyEntryID = entry.id;
    voice.recoveredRetryID = manifest->id;
    voice.helper = helper;
    // The application in front when Retry is pressed takes the text, as a recording's start
    // target would; from our own windows (no target) the text is only copied.
    voice.target.pasteTarget = m_ports.host->captureExternalTarget();
    m_ports.panel->transcribing(QStringLiteral("Retrying voice recording"),
        QStringLiteral("Sending recovered audio to speech-to-text"), helper.name);
    m_ports.log->select(entry.id);
    DebugLogger::log(QStringLiteral("Voice recovery retry started: id=%1, helper=%2").arg(idText(id), helper.name));
    transcribe(*manifest, helper, true, entry.id);
}

void VoiceRunWorkflow::dismissKeptRecording(const QUuid &id)
{
    try {
        m_recoveryStore->deleteEntryFiles(m_recoveryStore->loadEntry(id));
        DebugLogger::log(QStringLiteral("Voice recovery dismissed: id=") + idText(id));
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("Failed to dismiss voice recovery entry"));
    }
    m_keptRecordingOffers.removeAll(id);
    removeRecordingEntries(id);
    m_ports.panel->clear(QStringLiteral("dismissRecoveredVoiceEntry(id:)"));
}

void VoiceRunWorkflow::removeRecordingEntries(const QUuid &recoveryEntryID)
{
    const QString path = recoveryHistory().recordingFilePath(recoveryEntryID);
    QSet<QUuid> ids;
    for (const RunHistoryEntry &entry : m_ports.log->entries()) {
        if (!VoiceRecoveryHistoryPolicy::isVoiceInterruptedEntry(entry))
            continue;
        if (entry.recoveryEntryID == recoveryEntryID || entry.audioFilePath == path)
            ids.insert(entry.id);
    }
    m_ports.log->remove(ids);
}

} // namespace quillmot
