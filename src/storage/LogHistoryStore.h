#pragma once

#include "storage/HistoryArtifactCleaner.h"
#include "storage/LogHistoryChange.h"
#include "storage/RunHistoryEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// The run history on disk: "log-history.json" in the configuration folder, newest first, at
// most 2000 entries. Stateless: every operation reads the file afresh, so a store may be made
// for each use. Every operation throws StorageError on a read, decode or write failure; a file
// that cannot be read is never overwritten, repaired or moved. A symbolic link, a FIFO or another
// entry that is not a regular file at the file's or the journal's name is no history: it is set
// aside (SetAsideFiles, which keeps the move to tell the user) and the history goes on without
// it; nothing is read or written through it.
//
// Changes save first and delete the files of dropped entries only after the save succeeded,
// so a failed save never leaves kept entries pointing at deleted files.
//
// Beside the file lies a journal, "log-history.journal": the changes written since the file was
// last saved, one JSON line each. A run's changes are appended there (a few kilobytes) instead
// of rewriting the whole file; reading the history applies them on top of the file, and a save
// folds them in and removes the journal. The file keeps its format and stays readable alone,
// then missing only the journal's newest changes.
class LogHistoryStore {
public:
    static constexpr int maximumEntries = 2000;
    static constexpr int minimumRetentionDays = 1;
    static constexpr int maximumRetentionDays = 365;

    static QString fileName() { return QStringLiteral("log-history.json"); }
    static QString journalFileName() { return QStringLiteral("log-history.journal"); }
    // The journal is folded into the file once it is as large as the file, and not below this:
    // writing the file then costs no more than the journal did.
    static constexpr qint64 minimumJournalBytesToCompact = 512 * 1024;
    // The voice-recovery folder inside the configuration folder; recordings listed as artifacts
    // may be deleted there.
    static QString voiceRecoveryDirectoryName() { return QStringLiteral("voicerecoiver"); }

    // `outputsDirectory` is the only place (besides recovery audio) where files are deleted;
    // empty means the default outputs folder.
    explicit LogHistoryStore(QString directoryPath, QString outputsDirectory = {});

    QString directoryPath() const { return m_directoryPath; }
    QString filePath() const;
    QString journalFilePath() const;

    // A missing or zero-byte file is an empty history. The journal's changes applied on top,
    // then sorted newest first.
    // `journalled`, when given, receives the ids of the entries the journal changed: what was
    // written since the file was last saved.
    QList<RunHistoryEntry> load(QSet<QUuid> *journalled = nullptr) const;
    // Creates the folder, sorts newest first, writes the newest 2000 atomically, then removes the
    // journal. Entries cut by the limit leave the file only; their files stay.
    void save(const QList<RunHistoryEntry> &entries) const;

    // Appends the changes to the journal and flushes it to the disk. A tail a crash left in the
    // middle of a line is cut off first.
    void appendToJournal(const QList<LogHistoryChange> &changes) const;
    // Whether the journal has grown enough to be folded into the file.
    bool journalWantsCompaction() const;
    // Folds the journal and these changes into the file: load, apply, prune, save, then delete
    // the files of the entries that left.
    void compact(const QList<LogHistoryChange> &changes, int retentionDays, const QDateTime &now) const;

    // Keeps the entries created at or after now minus the clamped number of days (whole days of
    // 86,400 s), sorted newest first. Touches no file.
    static QList<RunHistoryEntry> prune(const QList<RunHistoryEntry> &entries, int retentionDays, const QDateTime &now);
    static int clampedRetentionDays(int retentionDays);

    // Adds a new entry, prunes, saves, then deletes the files of the entries pruning dropped.
    // Returns the pruned list (not cut to 2000).
    QList<RunHistoryEntry> append(const RunHistoryEntry &entry, int retentionDays, const QDateTime &now) const;
    // Replaces the first (newest) entry with the same id, or inserts the entry at the front;
    // then as append.
    QList<RunHistoryEntry> upsert(const RunHistoryEntry &entry, int retentionDays, const QDateTime &now) const;
    // Removes the entries with these ids (no retention pruning), saves, deletes their files.
    // An empty set writes nothing.
    QList<RunHistoryEntry> remove(const QSet<QUuid> &ids) const;
    // The configuration reload's pass: load, prune, save, then delete what pruning dropped.
    QList<RunHistoryEntry> loadPruneAndSave(int retentionDays, const QDateTime &now) const;

    struct ReloadResult {
        // What the history in memory should hold: the pruned entries, newest 2000, or, when they
        // could not be saved, the newest 2000 as the file still holds them.
        QList<RunHistoryEntry> entries;
        // Why the pruned history could not be saved; nothing was then deleted.
        std::optional<QString> saveFailure;
        int expired = 0; // older than the retention
        int overLimit = 0; // beyond the newest 2000
        bool saved = false;
        // The ids of the entries the journal changed.
        QSet<QUuid> journalled;
    };
    // The same pass for the configuration reload, which must not lose sight of a history it
    // could read: a read or decode failure throws, a failed save is returned, not thrown, with
    // the history as read, so memory and what is derived from it keep matching the file. The
    // file is written only when pruning or the limit dropped an entry; the counts are logged.
    ReloadResult reload(int retentionDays, const QDateTime &now) const;

    // Deletes the files of the entries of `before` whose id is not among `kept`, except those a
    // kept entry still references. Call it only once `kept` is saved.
    HistoryArtifactCleaner::Report deleteArtifacts(
        const QList<RunHistoryEntry> &before, const QList<RunHistoryEntry> &kept) const;

    // The file's JSON form (sorted keys, indented) and its reader; `source` names the file in
    // error messages.
    static QByteArray encode(const QList<RunHistoryEntry> &entries);
    static QList<RunHistoryEntry> decode(const QByteArray &content, const QString &source);

    static void sortNewestFirst(QList<RunHistoryEntry> &entries);

private:
    QList<RunHistoryEntry> loadFile() const;
    QList<RunHistoryEntry> change(const QString &operation, const RunHistoryEntry &entry, int retentionDays,
        const QDateTime &now, bool replaceExisting) const;

    QString m_directoryPath;
    QString m_outputsDirectory;
};

} // namespace quillmot
