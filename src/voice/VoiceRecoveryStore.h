#pragma once

#include "core/Clock.h"
#include "core/Error.h"
#include "voice/VoiceRecoveryEntry.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// A recovery file could not be read, written or deleted.
class VoiceRecoveryStoreError : public Error {
public:
    using Error::Error;
};

// A recording that can still be retried.
struct RecoveredAudioItem {
    VoiceRecoveryEntry entry;

    const QUuid &id() const { return entry.id; }
    friend bool operator==(const RecoveredAudioItem &, const RecoveredAudioItem &) = default;
};

// Keeps recordings safe across crashes, cancellations and failed transcriptions: one audio file
// and one manifest per recording in one folder. Nothing is cached: every call reads the folder
// anew, so several stores on one folder always agree. A manifest is changed only by loading it,
// changing fields and saving it whole.
//
// The folder may be a link to one the user keeps other things in, so the store acts only on the
// names it gives: manifests "<UUID>.json", audio "<UUID>.ogg" and "<UUID>-checkpoint.ogg", and
// the merge's hidden leftovers. A manifest is read only when it is a plain file of at most
// `maximumManifestBytes`, holds the id of its file name and names its own audio there. Any other
// manifest, and one that cannot be read, decoded or deleted, is renamed "<name>.unreadable"
// ("<name>.unreadable-2" … when that is taken, never over an earlier one) and logged, and the rest
// of the folder is handled as usual. Such a file, under any of those names, goes with the audio of
// its name's id when it is a day old or when every entry is deleted, but only when it still reads
// as a manifest: a file that does not is never deleted. Nothing
// outside the folder is read or deleted, and nothing is read through a link or from a FIFO.
class VoiceRecoveryStore {
public:
    // No root: "<Documents>/<configuration folder>/voicerecoiver". Creates nothing on disk.
    explicit VoiceRecoveryStore(
        std::optional<QString> rootDirectory = std::nullopt, const Clock &clock = Clock::system());

    static QString defaultRootDirectory();
    const QString &rootDirectory() const { return m_root; }

    QString manifestPath(const QUuid &id) const;
    // Where a new recording's audio goes: "<UUID>.ogg".
    QString audioFilePath(const QUuid &id) const;
    // A second audio source, read when the primary is unusable: "<UUID>-checkpoint.ogg".
    QString checkpointFilePath(const QUuid &id) const;

    void ensureRootDirectoryExists() const;
    VoiceRecoveryEntry loadEntry(const QUuid &id) const;
    // Writes the manifest atomically (the old one stays whole when the write fails).
    void saveEntry(const VoiceRecoveryEntry &entry) const;
    // Every readable manifest, in the folder's listing order.
    QList<VoiceRecoveryEntry> loadAllEntries() const;

    // The entry's audio file when usable, else its checkpoint file when usable, else none.
    std::optional<QString> bestRecoveryAudioURL(const VoiceRecoveryEntry &entry) const;
    // How long the recording is: the decoded length of its best audio, else the manifest's end
    // minus its start (never negative). The manifest alone would undercount a resumed recording,
    // whose audio holds earlier segments, and a crashed one, whose end is the last checkpoint.
    double recordedAudioSeconds(const VoiceRecoveryEntry &entry) const;
    // Not expired, neither dismissed nor unrecoverable, and with usable audio. Never throws.
    bool isRetryable(const QUuid &id, const QDateTime &now) const;
    // The retryable recordings, newest first: expired ones are deleted, ones without audio marked
    // unrecoverable, and recording or retryInProgress ones become pendingRetry. The recordings of
    // `inFlight` belong to runs still going: they are neither touched nor listed.
    QList<RecoveredAudioItem> activeItems(const QDateTime &now, const QSet<QUuid> &inFlight = {}) const;
    // activeItems() not yet offered at launch.
    QList<RecoveredAudioItem> unpresentedActiveItems(const QDateTime &now) const;
    // Marks the entry retryInProgress and returns it; none when it expired (its files are
    // deleted), has no usable audio (it is marked unrecoverable) or is already being retried.
    std::optional<VoiceRecoveryEntry> beginRetry(const QUuid &id, const QDateTime &at) const;
    // Deletes the files of a recording transcribed with success.
    void completeSuccess(const QUuid &id) const;
    // At launch: deletes the files of every entry that expired at or before `now` (one that
    // cannot be deleted is set aside) and the leftovers of merges that died half way, and joins
    // each resumed recording with the one it went on from.
    void cleanupExpiredEntries(const QDateTime &now) const;
    // Audio, checkpoint, then the manifest last: a failure leaves an entry that can be found again.
    void deleteEntryFiles(const VoiceRecoveryEntry &entry) const;
    void deleteManifestIfExists(const QUuid &id) const;
    void deleteAllEntryFiles() const;

    static constexpr QLatin1StringView folderName { "voicerecoiver" };
    // Far above any real manifest, a long prompt and a stored source image included.
    static constexpr qint64 maximumManifestBytes = 4 * 1024 * 1024;
    static constexpr QLatin1StringView unusableAudioMessage { "Recovered audio is missing or unusable." };

private:
    VoiceRecoveryEntry readManifest(const QString &path) const;
    bool namesItsOwnAudio(const VoiceRecoveryEntry &entry) const;
    void setAside(const QString &manifest, const QString &reason) const;
    void deleteOrSetAside(const VoiceRecoveryEntry &entry) const;
    void removeMergeLeftovers() const;
    // Recordings resumed and then cut off by the end of the process: each joined with the one it
    // went on from, which is then deleted.
    void joinResumedRecordings() const;
    void markUnrecoverable(const QUuid &id) const;
    // Deletes set-aside manifests (all, or those older than a day) with their audio.
    void removeSetAsideFiles(const std::optional<QDateTime> &olderThanADayAt) const;

    QString m_root;
    const Clock *m_clock;
};

} // namespace quillmot
