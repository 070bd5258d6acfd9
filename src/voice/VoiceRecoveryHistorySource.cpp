#include "voice/VoiceRecoveryHistorySource.h"

#include "voice/VoiceRecoveryStore.h"

namespace quillmot {

VoiceRecoveryStoreHistorySource::VoiceRecoveryStoreHistorySource(const VoiceRecoveryStore &store)
    : m_rootDirectory(store.rootDirectory())
{
}

QString VoiceRecoveryStoreHistorySource::recordingFilePath(const QUuid &recoveryEntryID) const
{
    // Recordings are Ogg/Opus files named by the upper-case recovery id.
    return m_rootDirectory + QLatin1Char('/') + recoveryEntryID.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".ogg");
}

bool VoiceRecoveryStoreHistorySource::isRetryable(const QUuid &, const QDateTime &)
{
    return false;
}

QList<RecoverableRecording> VoiceRecoveryStoreHistorySource::activeItems(const QDateTime &, const QSet<QUuid> &)
{
    return {};
}

} // namespace quillmot
