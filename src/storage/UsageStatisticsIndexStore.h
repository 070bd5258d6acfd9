#pragma once

#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsIndex.h"
#include "storage/UsageStatisticsRules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace quillmot {

// Reads, checks, rebuilds and updates the usage index, "usage-statistics-index.json" in the
// configuration folder, and answers the status menu's saved-time question. The time zone stands
// for the user's calendar: it decides where days begin. Stateless; a store may be made per use.
class UsageStatisticsIndexStore {
public:
    static QString fileName() { return QStringLiteral("usage-statistics-index.json"); }

    struct MenuMetrics {
        double savedSeconds = 0.0;
        int helperUses = 0;
        int activeDayDenominator = 0;
        friend bool operator==(const MenuMetrics &, const MenuMetrics &) = default;
    };

    explicit UsageStatisticsIndexStore(QString directoryPath);

    QString directoryPath() const { return m_directoryPath; }
    QString filePath() const;

    // None when the file is missing or empty; throws StorageError when it cannot be read or
    // decoded (the file is left as it is).
    std::optional<UsageStatisticsIndex> load() const;
    // Creates the folder and writes the file atomically; throws StorageError.
    void save(const UsageStatisticsIndex &index) const;
    // The stored index when it has schema 2 and exactly one snapshot per entry id (contents are
    // not compared); otherwise a rebuilt index, saved. Throws what load and save throw.
    //
    // The file may have been saved before the entries in `changed` last changed (the index is
    // written rarely, the history's journal on every run): their snapshots are made again from
    // the entries, or taken out for ids no longer listed, before the stored index is compared.
    // That catch-up is not saved; making it again at the next load gives the same index.
    UsageStatisticsIndex loadOrRebuild(
        const QList<RunHistoryEntry> &entries, const QTimeZone &timeZone, const QSet<QUuid> &changed = {}) const;

    static QByteArray encode(const UsageStatisticsIndex &index);
    // The file's content read as an index; throws StorageError naming `source`.
    static UsageStatisticsIndex decode(const QByteArray &content, const QString &source);

    // A fresh index over the entries, with the speaking rate observed over the counted ones.
    static UsageStatisticsIndex rebuild(const QList<RunHistoryEntry> &entries, const QTimeZone &timeZone);
    // Replaces one entry's contribution.
    static void apply(const RunHistoryEntry &entry, UsageStatisticsIndex &index, const QTimeZone &timeZone,
        std::optional<double> observedSpeakingWPM);
    // Takes out the contribution of the entry with this snapshot key (an upper-case id), if any.
    static void remove(const QString &snapshotKey, UsageStatisticsIndex &index);
    // Makes the snapshots of these ids again from the entries, and takes out those of ids the
    // entries no longer list.
    static void catchUp(UsageStatisticsIndex &index, const QList<RunHistoryEntry> &entries, const QSet<QUuid> &ids,
        const QTimeZone &timeZone);
    static MenuMetrics menuMetrics(
        const UsageStatisticsIndex &index, UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone);

    // "2026-03-05": the day of `moment` in the zone.
    static QString dayKey(const QDateTime &moment, const QTimeZone &timeZone);
    static QString dayKey(QDate date);
    // The start of the day a key names; none for a key that is not three whole numbers
    // forming a date.
    static std::optional<QDateTime> date(const QString &dayKey, const QTimeZone &timeZone);
    // The day keys of the range up to today, oldest first; none for all time.
    static std::optional<QStringList> dayKeysInRange(
        UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone);

private:
    static void subtract(const UsageStatisticsIndex::EntrySnapshot &snapshot, UsageStatisticsIndex &index);

    QString m_directoryPath;
};

} // namespace quillmot
