#include "voice/VoiceRecoveryStore.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/PrivateFolders.h"
#include "platform/OggOpusReader.h"
#include "storage/StorageJson.h"
#include "voice/VoiceAudioMergeService.h"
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
constexpr QLatin1StringView mergeLeftoverSuffix { ".merge-tmp" };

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
    return readManifest(manifestPath(id));
}

VoiceRecoveryEntry VoiceRecoveryStore::readManifest(const QString &path) const
{
    const QFileInfo info(path);
    // A link may point anywhere; the folder's own files are never links.
    if (info.isSymLink())
        throw VoiceRecoveryStoreError(u"The voice recovery manifest %1 is a link, not a file."_s.arg(path));
    if (info.exists() && info.size() > maximumManifestBytes)
        throw VoiceRecoveryStoreError(u"The voice recovery manifest %1 is too large (%2 bytes, at most %3)."_s.arg(
            path, QString::number(info.size()), QString::number(maximumManifestBytes)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VoiceRecoveryStoreError(
            u"Could not read the voice recovery manifest %1: %2"_s.arg(path, file.errorString()));
    // The file may grow between the size check and the read: never read more than the cap.
    const QByteArray json = file.read(maximumManifestBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw VoiceRecoveryStoreError(
            u"Could not read the voice recovery manifest %1: %2"_s.arg(path, file.errorString()));
    if (json.size() > maximumManifestBytes)
        throw VoiceRecoveryStoreError(u"The voice recovery manifest %1 is too large (more than %2 bytes)."_s.arg(
            path, QString::number(maximumManifestBytes)));
    VoiceRecoveryEntry entry;
    try {
        entry = VoiceRecoveryEntry::decode(json);
    } catch (const JsonDecodingError &error) {
        throw VoiceRecoveryStoreError(
            u"Could not decode the voice recovery manifest %1: %2"_s.arg(path, error.message()));
    }
    const QString expectedName = storagejson::uuidString(entry.id) + u".json"_s;
    if (info.fileName().compare(expectedName, Qt::CaseInsensitive) != 0)
        throw VoiceRecoveryStoreError(u"The voice recovery manifest %1 holds the id %2, not its file name's."_s.arg(
            path, storagejson::uuidString(entry.id)));
    if (!namesItsOwnAudio(entry))
        throw VoiceRecoveryStoreError(u"The voice recovery manifest %1 names audio outside its folder: %2"_s.arg(
            path, entry.audioFileURL.toString()));
    // Every reader takes the audio from the folder, whatever folder the manifest was written in.
    entry.audioFileURL = QUrl::fromLocalFile(audioFilePath(entry.id));
    return entry;
}

bool VoiceRecoveryStore::namesItsOwnAudio(const VoiceRecoveryEntry &entry) const
{
    if (!entry.audioFileURL.isLocalFile())
        return false;
    const QString named = entry.audioFileURL.toLocalFile();
    if (!QDir::isAbsolutePath(named))
        return false;
    const QString resolved = QDir::cleanPath(named);
    const QString own = audioFilePath(entry.id);
    if (resolved == own)
        return true;
    // A recovery folder that moved with its Documents folder (another home, a synced copy) still
    // names the same file of the same folder.
    const QFileInfo file(resolved);
    return file.fileName() == QFileInfo(own).fileName() && QFileInfo(file.path()).fileName() == folderName;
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
            entries.append(readManifest(file.filePath()));
        } catch (const Error &error) {
            // One damaged or foreign manifest must not keep every other recording from being
            // listed, offered, expired or deleted: put it aside and go on.
            setAside(file.filePath(), error.message());
        }
    }
    return entries;
}

void VoiceRecoveryStore::setAside(const QString &manifest, const QString &reason) const
{
    const QString aside = manifest + setAsideSuffix;
    QFile::remove(aside);
    QFile file(manifest);
    if (file.rename(aside))
        DebugLogger::log(u"Voice recovery manifest set aside as %1: %2"_s.arg(QFileInfo(aside).fileName(), reason));
    else
        DebugLogger::log(u"Voice recovery manifest skipped (could not be set aside: %1): %2: %3"_s.arg(
            file.errorString(), QFileInfo(manifest).fileName(), reason));
}

void VoiceRecoveryStore::deleteOrSetAside(const VoiceRecoveryEntry &entry) const
{
    try {
        deleteEntryFiles(entry);
    } catch (const Error &error) {
        setAside(manifestPath(entry.id), error.message());
    }
}

std::optional<QString> VoiceRecoveryStore::bestRecoveryAudioURL(const VoiceRecoveryEntry &entry) const
{
    // The audio is found by the id alone, in this folder, and never through a link: what a
    // manifest names is not trusted to stay inside the folder.
    const auto usable = [](const QString &path) {
        return !QFileInfo(path).isSymLink() && VoiceRecoveryAudioValidator::isUsableAudioFile(path);
    };
    const QString primary = audioFilePath(entry.id);
    if (usable(primary))
        return primary;
    const QString checkpoint = checkpointFilePath(entry.id);
    if (usable(checkpoint))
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
            deleteOrSetAside(entry);
            continue;
        }
        if (entry.status == VoiceRecoveryStatus::dismissed || entry.status == VoiceRecoveryStatus::unrecoverable)
            continue;
        if (!bestRecoveryAudioURL(entry)) {
            try {
                markUnrecoverable(entry.id);
            } catch (const std::exception &error) {
                // The entry is left out either way; the next listing tries again.
                DebugLogger::log(error, QStringLiteral("Recording without audio could not be marked unrecoverable"));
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
            deleteOrSetAside(entry);
    }
    removeSetAsideFiles(now);
    removeMergeLeftovers();
    joinResumedRecordings();
}

void VoiceRecoveryStore::joinResumedRecordings() const
{
    for (VoiceRecoveryEntry &entry : loadAllEntries()) {
        // A recording joined into a later one earlier in this loop is gone.
        if (!entry.resumedFromID || !QFileInfo::exists(manifestPath(entry.id)))
            continue;
        const QUuid earlierID = *entry.resumedFromID;
        try {
            std::optional<VoiceRecoveryEntry> earlier;
            if (QFileInfo::exists(manifestPath(earlierID)))
                earlier = loadEntry(earlierID);
            if (earlier) {
                QStringList sources;
                if (const auto audio = bestRecoveryAudioURL(*earlier))
                    sources.append(*audio);
                if (const auto audio = bestRecoveryAudioURL(entry))
                    sources.append(*audio);
                if (!sources.isEmpty())
                    VoiceAudioMergeService::mergeAudioFiles(sources, audioFilePath(entry.id));
                entry.createdAt = std::min(entry.createdAt, earlier->createdAt);
            }
            entry.resumedFromID.reset();
            saveEntry(entry);
            if (earlier)
                deleteEntryFiles(*earlier);
            DebugLogger::log(u"Voice recovery joined a resumed recording with the one it went on from: entry=%1, "
                             "earlier=%2"_s.arg(storagejson::uuidString(entry.id), storagejson::uuidString(earlierID)));
        } catch (const std::exception &error) {
            // Both stay, each retryable on its own.
            DebugLogger::log(error, u"Voice recovery could not join a resumed recording"_s);
        }
    }
}

void VoiceRecoveryStore::removeMergeLeftovers() const
{
    // A merge that died half way leaves its hidden output: speech no entry will ever name.
    const QFileInfoList files = QDir(m_root).entryInfoList(
        { u".*"_s + mergeLeftoverSuffix }, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        QFile leftover(file.filePath());
        if (leftover.remove())
            DebugLogger::log(u"Voice recovery merge leftover deleted: %1"_s.arg(file.fileName()));
        else
            DebugLogger::log(u"Could not delete the voice recovery merge leftover %1: %2"_s.arg(
                file.filePath(), leftover.errorString()));
    }
}

void VoiceRecoveryStore::deleteEntryFiles(const VoiceRecoveryEntry &entry) const
{
    // Only the files the id names in this folder, whatever the entry says its audio is.
    removeIfExists(audioFilePath(entry.id));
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
