#include "voice/VoiceRecoveryStore.h"

#include "core/Error.h"

#include <QDir>

#include "core/AppRuntimeMetadata.h"

namespace quillmot {

VoiceRecoveryStore::VoiceRecoveryStore(QString rootDirectory)
    : m_rootDirectory(rootDirectory.isEmpty() ? AppRuntimeMetadata::documentsDirectory() + QLatin1Char('/')
                + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/voicerecoiver")
                                              : std::move(rootDirectory))
{
}

void VoiceRecoveryStore::cleanupExpiredEntries(const QDateTime &)
{
    // Nothing is recorded yet, so nothing can have expired.
}

QList<RecoveredAudioItem> VoiceRecoveryStore::unpresentedActiveItems(const QDateTime &)
{
    return {};
}

void VoiceRecoveryStore::deleteAllEntryFiles()
{
    QDir folder(m_rootDirectory);
    if (!folder.exists())
        return;
    if (!folder.removeRecursively())
        throw Error(QStringLiteral("Could not delete the recordings in ") + m_rootDirectory);
}

} // namespace quillmot
