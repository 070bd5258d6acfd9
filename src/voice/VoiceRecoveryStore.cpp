#include "voice/VoiceRecoveryStore.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/PrivateFolders.h"
#include "platform/OggOpusReader.h"
#include "storage/StorageJson.h"
#include "voice/VoiceRecordingFormat.h"
#include "voice/VoiceRecoveryAudioValidator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

constexpr QLatin1StringView setAsideSuffix { ".unreadable" };

void removeIfExists(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.remove())
        throw VoiceRecoveryStoreError(
            u"Could not delete the voice recovery file %1: %2"_s.arg(path, file.errorString()));
}

} // namespace

VoiceRecoveryStore::VoiceRecoveryStore(std::optional<QString> rootDirectory, const Clock &clock)
    : m_root(rootDirectory ? QDir::cleanPath(QDir(*rootDirectory).absolutePath()) : defaultRootDirectory())
    , m_clock(&clock)
{
}

QString VoiceRecoveryStore::defaultRootDirectory()
{
    return AppRuntimeMetadata::documentsDirectory() + u'/' + AppRuntimeMetadata::dataDirectoryName() + u'/'
        + folderName;
}

QString VoiceRecoveryStore::manifestPath(const QUuid &id) const
{
    return m_root + u'/' + storagejson::uuidString(id) + u".json"_s;
}

QString VoiceRecoveryStore::audioFilePath(const QUuid &id) const
{
    return m_root + u'/' + storagejson::uuidString(id) + u'.' + voiceRecordingFileExtension;
}

QString VoiceRecoveryStore::checkpointFilePath(const QUuid &id) const
{
    return m_root + u'/' + storagejson::uuidString(id) + u"-checkpoint."_s + voiceRecordingFileExtension;
}

void VoiceRecoveryStore::ensureRootDirectoryExists() const
{
    if (createPrivateFolders(m_root))
        throw VoiceRecoveryStoreError(u"Could not create the voice recovery folder %1."_s.arg(m_root));
}

VoiceRecoveryEntry VoiceRecoveryStore::loadEntry(const QUuid &id) const
{
    const QString path = manifestPath(id);
    const QByteArray json = storagejson::readWholeFile(path, u"the voice recovery manifest "_s + path);
    try {
        return VoiceRecoveryEntry::decode(json);
    } catch (const JsonDecodingError &error) {
        throw VoiceRecoveryStoreError(
            u"Could not decode the voice recovery manifest %1: %2"_s.arg(path, error.message()));
    }
}

void VoiceRecoveryStore::saveEntry(const VoiceRecoveryEntry &entry) const
{
    ensureRootDirectoryExists();
    storagejson::writeFileAtomically(manifestPath(entry.id), entry.encoded(), u"the voice recovery manifest"_s);
}

QList<VoiceRecoveryEntry> VoiceRecoveryStore::loadAllEntries() const
{
    ensureRootDirectoryExists();
    QList<VoiceRecoveryEntry> entries;
    const QFileInfoList files = QDir(m_root).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (file.suffix().toLower() != "json"_L1)
            continue;
        try {
            const QByteArray json = storagejson::readWholeFile(file.filePath(), u"the voice recovery manifest"_s);
            entries.append(VoiceRecoveryEntry::decode(json));
        } catch (const Error &error) {
            // One damaged manifest must not keep every other recording from being listed,
            // offered, expired or deleted: put it aside and go on.
            const QString aside = file.filePath() + setAsideSuffix;
            QFile::remove(aside);
            QFile manifest(file.filePath());
            if (manifest.rename(aside))
                DebugLogger::log(
                    u"Voice recovery manifest set aside as %1: %2"_s.arg(QFileInfo(aside).fileName(), error.message()));
            else
                DebugLogger::log(u"Voice recovery manifest skipped (could not be set aside: %1): %2: %3"_s.arg(
                    manifest.errorString(), file.fileName(), error.message()));
        }
    }
    return entries;
}

std::optional<QString> VoiceRecoveryStore::bestRecoveryAudioURL(const VoiceRecoveryEntry &entry) const
{
    const QString primary = entry.audioFilePath();
    if (VoiceRecoveryAudioValidator::isUsableAudioFile(primary))
        return primary;
    const QString checkpoint = checkpointFilePath(entry.id);
    if (VoiceRecoveryAudioValidator::isUsableAudioFile(checkpoint))
        return checkpoint;
    return std::nullopt;
}

double VoiceRecoveryStore::recordedAudioSeconds(const VoiceRecoveryEntry &entry) const
{
    if (const std::optional<QString> audio = bestRecoveryAudioURL(entry)) {
        if (const std::optional<qint64> frames = OggOpusReader::frameCount(*audio); frames && *frames > 0)
            return double(*frames) / OggOpusReader::sampleRate;
    }
    return std::max(0.0, double(entry.createdAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
}

bool VoiceRecoveryStore::isRetryable(const QUuid &id, const QDateTime &now) const
{
    try {
        const VoiceRecoveryEntry entry = loadEntry(id);
        if (entry.expiresAt <= now || entry.status == VoiceRecoveryStatus::dismissed
            || entry.status == VoiceRecoveryStatus::unrecoverable)
            return false;
        return bestRecoveryAudioURL(entry).has_value();
    } catch (const std::exception &) {
        return false;
    }
}

void VoiceRecoveryStore::markUnrecoverable(const QUuid &id) const
{
    VoiceRecoveryEntry entry = loadEntry(id);
    entry.status = VoiceRecoveryStatus::unrecoverable;
    entry.lastError = QString(unusableAudioMessage);
    entry.lastAttemptAt = m_clock->now();
    saveEntry(entry);
}

QList<RecoveredAudioItem> VoiceRecoveryStore::activeItems(const QDateTime &now, const QSet<QUuid> &inFlight) const
{
    QList<RecoveredAudioItem> items;
    for (VoiceRecoveryEntry &entry : loadAllEntries()) {
        if (inFlight.contains(entry.id))
            continue;
        if (entry.expiresAt <= now) {
            deleteEntryFiles(entry);
            continue;
        }
        if (entry.status == VoiceRecoveryStatus::dismissed || entry.status == VoiceRecoveryStatus::unrecoverable)
            continue;
        if (!bestRecoveryAudioURL(entry)) {
            try {
                markUnrecoverable(entry.id);
            } catch (const std::exception &) {
                // The entry is left out either way; the next listing tries again.
            }
            continue;
        }
        if (entry.status == VoiceRecoveryStatus::recording || entry.status == VoiceRecoveryStatus::retryInProgress) {
            entry.status = VoiceRecoveryStatus::pendingRetry;
            saveEntry(entry);
        }
        items.append({ std::move(entry) });
    }
    std::stable_sort(items.begin(), items.end(), [](const RecoveredAudioItem &a, const RecoveredAudioItem &b) {
        return a.entry.recordingEndedAt > b.entry.recordingEndedAt;
    });
    return items;
}

QList<RecoveredAudioItem> VoiceRecoveryStore::unpresentedActiveItems(const QDateTime &now) const
{
    QList<RecoveredAudioItem> items = activeItems(now);
    items.removeIf([](const RecoveredAudioItem &item) { return item.entry.presentedAt.has_value(); });
    return items;
}

std::optional<VoiceRecoveryEntry> VoiceRecoveryStore::beginRetry(const QUuid &id, const QDateTime &at) const
{
    VoiceRecoveryEntry entry = loadEntry(id);
    if (entry.expiresAt <= at) {
        deleteEntryFiles(entry);
        return std::nullopt;
    }
    if (!bestRecoveryAudioURL(entry)) {
        markUnrecoverable(id);
        return std::nullopt;
    }
    if (entry.status == VoiceRecoveryStatus::retryInProgress)
        return std::nullopt;
    entry.status = VoiceRecoveryStatus::retryInProgress;
    entry.lastAttemptAt = at;
    saveEntry(entry);
    return entry;
}

void VoiceRecoveryStore::completeSuccess(const QUuid &id) const
{
    deleteEntryFiles(loadEntry(id));
}

void VoiceRecoveryStore::cleanupExpiredEntries(const QDateTime &now) const
{
    for (const VoiceRecoveryEntry &entry : loadAllEntries()) {
        if (entry.expiresAt <= now)
            deleteEntryFiles(entry);
    }
    removeSetAsideFiles(now);
}

void VoiceRecoveryStore::deleteEntryFiles(const VoiceRecoveryEntry &entry) const
{
    const QString audio = entry.audioFilePath();
    if (!audio.isEmpty())
        removeIfExists(audio);
    removeIfExists(checkpointFilePath(entry.id));
    deleteManifestIfExists(entry.id);
}

void VoiceRecoveryStore::deleteManifestIfExists(const QUuid &id) const
{
    removeIfExists(manifestPath(id));
}

void VoiceRecoveryStore::deleteAllEntryFiles() const
{
    ensureRootDirectoryExists();
    for (const VoiceRecoveryEntry &entry : loadAllEntries())
        deleteEntryFiles(entry);
    removeSetAsideFiles(std::nullopt);
}

void VoiceRecoveryStore::removeSetAsideFiles(const std::optional<QDateTime> &olderThanADayAt) const
{
    const QFileInfoList files = QDir(m_root).entryInfoList({ u"*.json"_s + setAsideSuffix }, QDir::Files);
    for (const QFileInfo &file : files) {
        if (olderThanADayAt && file.lastModified().addSecs(voiceRecoveryLifetimeSeconds) > *olderThanADayAt)
            continue;
        // "<base>.json.unreadable": the audio of that recording is "<base>.ogg" (and its checkpoint).
        const QString base = file.fileName().chopped(setAsideSuffix.size() + 5);
        const QString folder = file.absolutePath() + u'/';
        try {
            removeIfExists(folder + base + u'.' + voiceRecordingFileExtension);
            removeIfExists(folder + base + u"-checkpoint."_s + voiceRecordingFileExtension);
            removeIfExists(file.filePath());
            DebugLogger::log(u"Voice recovery files of the set-aside manifest %1 deleted"_s.arg(file.fileName()));
        } catch (const Error &error) {
            DebugLogger::log(error.message());
        }
    }
}

} // namespace quillmot
