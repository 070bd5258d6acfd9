/*
 * Answers the run history's questions from the recovery store: path and retry checks pass straight
 * through, while the listing flattens each manifest entry into a plain record in the store's
 * order.
 */
#include "voice/VoiceRecoveryHistorySource.h"

#include "voice/VoiceRecoveryStore.h"

#include <algorithm>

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

// The length comes from the manifest's times, not the audio: 1,500 ms between start and end gives
// 1.5, and an end before the start gives 0.
QList<RecoverableRecording> VoiceRecoveryStoreHistorySource::activeItems(
    const QDateTime &now, const QSet<QUuid> &inFlight)
{
    QList<RecoverableRecording> recordings;
    for (const RecoveredAudioItem &item : m_store.activeItems(now, inFlight)) {
        const VoiceRecoveryEntry &entry = item.entry;
        RecoverableRecording recording;
        recording.id = entry.id;
        recording.manifestAudioFilePath = entry.audioFilePath();
        // The checkpoint is used when the primary audio is unusable; the manifest's path remains
        // if neither passes this second check.
        recording.audioFilePath = m_store.bestRecoveryAudioURL(entry).value_or(recording.manifestAudioFilePath);
        // The manifest is written as the recording starts.
        recording.durationSeconds = std::max(0.0, double(entry.createdAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
        if (entry.promptContext) {
            recording.helperName = entry.promptContext->helperName;
            recording.prompt = entry.promptContext->prompt;
        }
        recordings.append(std::move(recording));
    }
    return recordings;
}

} // namespace quillmot
