#include "voice/VoiceRecoveryHistorySource.h"

#include "voice/VoiceRecoveryStore.h"

namespace quillmot {

VoiceRecoveryStoreHistorySource::VoiceRecoveryStoreHistorySource(const VoiceRecoveryStore &store)
    : m_store(store)
{
}

QString VoiceRecoveryStoreHistorySource::recordingFilePath(const QUuid &recoveryEntryID) const
{
    return m_store.audioFilePath(recoveryEntryID);
}

bool VoiceRecoveryStoreHistorySource::isRetryable(const QUuid &recoveryEntryID, const QDateTime &now)
{
    return m_store.isRetryable(recoveryEntryID, now);
}

QList<RecoverableRecording> VoiceRecoveryStoreHistorySource::activeItems(
    const QDateTime &now, const QSet<QUuid> &inFlight)
{
    QList<RecoverableRecording> recordings;
    for (const RecoveredAudioItem &item : m_store.activeItems(now, inFlight))
        recordings.append(recording(m_store, item.entry));
    return recordings;
}

RecoverableRecording VoiceRecoveryStoreHistorySource::recording(
    const VoiceRecoveryStore &store, const VoiceRecoveryEntry &entry)
{
    RecoverableRecording shown;
    shown.id = entry.id;
    shown.manifestAudioFilePath = entry.audioFilePath();
    shown.audioFilePath = store.bestRecoveryAudioURL(entry).value_or(shown.manifestAudioFilePath);
    shown.durationSeconds = store.recordedAudioSeconds(entry);
    if (entry.promptContext) {
        shown.helperName = entry.promptContext->helperName;
        shown.prompt = entry.promptContext->prompt;
    }
    return shown;
}

} // namespace quillmot
