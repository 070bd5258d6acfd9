#include "voice/VoiceRecoveryStore.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/PrivateFolders.h"
#include "core/RegularFile.h"
#include "platform/OggOpusReader.h"
#include "storage/StorageJson.h"
#include "voice/VoiceAudioMergeService.h"
#include "voice/VoiceRecordingFormat.h"
#include "voice/VoiceRecoveryAudioValidator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

constexpr QLatin1StringView setAsideSuffix { ".unreadable" };
constexpr QLatin1StringView mergeLeftoverSuffix { ".merge-tmp" };

// The id in a name the store gives its files, "<UUID><rest>", when the name has exactly that
// shape (the extension in any case): nothing else in the folder is the store's.
std::optional<QUuid> idInName(const QString &fileName, QStringView rest)
{
    if (fileName.size() != 36 + rest.size() || !QStringView(fileName).mid(36).startsWith(rest, Qt::CaseInsensitive))
        return std::nullopt;
    return storagejson::parseUuid(QStringView(fileName).left(36));
}

// The id in the name of a manifest this store set aside: "<UUID>.json.unreadable", or
// "<UUID>.json.unreadable-<n>" (n from 2 to 999, as setAside counts) when that name was taken.
std::optional<QUuid> setAsideManifestId(const QString &fileName)
{
    const QString first = u".json"_s + setAsideSuffix;
    const qsizetype firstSize = 36 + first.size();
    if (fileName.size() > firstSize) {
        const QStringView counter = QStringView(fileName).mid(firstSize);
        bool isNumber = false;
        const int n = counter.mid(1).toInt(&isNumber);
        if (!counter.startsWith(u'-') || !isNumber || n < 2 || n > 999 || counter.mid(1) != QString::number(n))
            return std::nullopt;
    }
    return idInName(fileName.left(firstSize), first);
}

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
    // Never through a link (it may point anywhere; the folder's own files are never links), never
    // waiting on a FIFO, and never more than the cap, however the file grows while it is read.
    QByteArray json;
    if (const auto failure = readRegularFile(path, json, maximumManifestBytes))
        throw VoiceRecoveryStoreError(u"Could not read the voice recovery manifest %1: %2"_s.arg(path, *failure));
    const QFileInfo info(path);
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
    // FIFOs and links are listed too, so that one at a manifest's name is set aside like any
    // other manifest that does not read.
    const QFileInfoList files
        = QDir(m_root).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        // The folder may be a link to one the user also keeps other things in (moved to another
        // disk, a sync tool's folder): only the names the store gives its manifests are read.
        if (!idInName(file.fileName(), u".json"))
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
    // Never over an earlier set-aside file: it may be all that is left of a recording.
    QString aside = manifest + setAsideSuffix;
    const auto taken = [](const QString &path) {
        struct stat entry { };
        return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
    };
    for (int counter = 2; taken(aside) && counter < 1000; ++counter)
        aside = manifest + setAsideSuffix + u'-' + QString::number(counter);
    // rename(2) moves a link or a FIFO itself; nothing is opened.
    if (!taken(aside) && ::rename(QFile::encodeName(manifest).constData(), QFile::encodeName(aside).constData()) == 0)
        DebugLogger::log(u"Voice recovery manifest set aside as %1: %2"_s.arg(QFileInfo(aside).fileName(), reason));
    else
        DebugLogger::log(u"Voice recovery manifest skipped (could not be set aside: %1): %2: %3"_s.arg(
            QString::fromLocal8Bit(std::strerror(errno)), QFileInfo(manifest).fileName(), reason));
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
    // The audio is found by the id alone, in this folder, and never through a link (the validator
    // takes plain files only): what a manifest names is not trusted to stay inside the folder.
    const QString primary = audioFilePath(entry.id);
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
    // A merge that died half way leaves its hidden output: speech no entry will ever name. Only
    // the names the merge gives a recording's audio, ".<UUID>.ogg.merge-tmp", are the store's.
    const QString leftoverRest = u'.' + voiceRecordingFileExtension + mergeLeftoverSuffix;
    const QFileInfoList files = QDir(m_root).entryInfoList(
        { u".*"_s + mergeLeftoverSuffix }, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        if (!file.fileName().startsWith(u'.') || !idInName(file.fileName().mid(1), leftoverRest))
            continue;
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
    const QFileInfoList files = QDir(m_root).entryInfoList(
        { u"*.json"_s + setAsideSuffix + u'*' }, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        // A manifest this store set aside, under its first name or a numbered one.
        const std::optional<QUuid> id = setAsideManifestId(file.fileName());
        if (!id)
            continue;
        if (olderThanADayAt && file.lastModified().addSecs(voiceRecoveryLifetimeSeconds) > *olderThanADayAt)
            continue;
        // Only a file that still reads as a manifest was written by the store (set aside because
        // its files could not be deleted, or naming audio elsewhere or another id); anything else
        // may be the user's and stays, with whatever audio shares its name.
        QByteArray json;
        std::optional<QString> notOurs = readRegularFile(file.filePath(), json, maximumManifestBytes);
        if (!notOurs) {
            try {
                (void)VoiceRecoveryEntry::decode(json);
            } catch (const JsonDecodingError &error) {
                notOurs = error.message();
            }
        }
        if (notOurs) {
            DebugLogger::log(u"Voice recovery left the set-aside file %1 in place (it is not a manifest of this "
                             "folder: %2)"_s.arg(file.fileName(), *notOurs));
            continue;
        }
        try {
            removeIfExists(audioFilePath(*id));
            removeIfExists(checkpointFilePath(*id));
            removeIfExists(file.filePath());
            DebugLogger::log(u"Voice recovery files of the set-aside manifest %1 deleted"_s.arg(file.fileName()));
        } catch (const Error &error) {
            DebugLogger::log(error.message());
        }
    }
}

} // namespace quillmot
