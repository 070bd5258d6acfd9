/*
 * Keeps the stored usage index in step with the run history and computes the menu's figures from
 * it. A stored index is first brought up to date with the changed entries, then used only if its
 * version and its entry ids match the history; otherwise a new one is built and saved. Changes to
 * the buckets go through snapshots: an entry's old contribution is taken out before its new one is
 * added, so repeating a change does not count it twice. Days are calendar days in the time zone
 * the caller passes, which should be the same for building and querying.
 */
#include "storage/UsageStatisticsIndexStore.h"

#include "core/SetAsideFiles.h"
#include "storage/StorageError.h"
#include "storage/StorageJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace quillmot {
namespace {

QString describeIndex(const QString &path)
{
    return QStringLiteral("the usage statistics index ") + path;
}

// The number of days a range spans. It serves as the denominator when the range has no uses and as
// the upper limit when it has some; 0 stands for all time, which has no fixed length.
int emptyRangeDenominator(UsageStatisticsRange range)
{
    switch (range) {
    case UsageStatisticsRange::today:
        return 1;
    case UsageStatisticsRange::last7:
        return 7;
    case UsageStatisticsRange::last30:
        return 30;
    case UsageStatisticsRange::allTime:
        return 0;
    }
    return 0;
}

} // namespace

UsageStatisticsIndexStore::UsageStatisticsIndexStore(QString directoryPath)
    : m_directoryPath(std::move(directoryPath))
{
}

QString UsageStatisticsIndexStore::filePath() const
{
    return m_directoryPath + QLatin1Char('/') + fileName();
}

std::optional<UsageStatisticsIndex> UsageStatisticsIndexStore::load() const
{
    const QString path = filePath();
    // The index can always be rebuilt from the history: whatever else stands at its name is
    // moved aside rather than read or written through.
    SetAsideFiles::setAside(path);
    // Tested after the setting aside, so something just moved away counts as no index.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QByteArray content = storagejson::readWholeFile(path, describeIndex(path));
    // An empty file is treated like a missing one, which leads to a rebuild instead of a JSON
    // parse error.
    if (content.isEmpty())
        return std::nullopt;
    return decode(content, describeIndex(path));
}

UsageStatisticsIndex UsageStatisticsIndexStore::decode(const QByteArray &content, const QString &source)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw StorageError(QStringLiteral("Could not read ") + source + QStringLiteral(": it is not valid JSON (")
            + parseError.errorString() + QStringLiteral(")."));
    if (!document.isObject())
        throw StorageError(
            QStringLiteral("Could not read ") + source + QStringLiteral(": it does not hold an object."));
    // The decoding error names only the key, so it is wrapped here to add the file.
    try {
        return UsageStatisticsIndex::fromJson(document.object());
    } catch (const JsonDecodingError &error) {
        throw StorageError(
            QStringLiteral("Could not read ") + source + QStringLiteral(": ") + error.message() + QLatin1Char('.'));
    }
}

QByteArray UsageStatisticsIndexStore::encode(const UsageStatisticsIndex &index)
{
    return QJsonDocument(index.toJson()).toJson(QJsonDocument::Indented);
}

void UsageStatisticsIndexStore::save(const UsageStatisticsIndex &index) const
{
    storagejson::writeFileAtomically(filePath(), encode(index), describeIndex(filePath()));
}

UsageStatisticsIndex UsageStatisticsIndexStore::loadOrRebuild(
    const QList<RunHistoryEntry> &entries, const QTimeZone &timeZone, const QSet<QUuid> &changed) const
{
    // An index that cannot be read or decoded throws through this function. The rebuild below is
    // reached only when nothing is stored or the stored index does not match.
    if (auto stored = load()) {
        // This has to run before the comparison: a new entry has no snapshot until it is applied,
        // and a deleted entry still has one until it is removed.
        catchUp(*stored, entries, changed, timeZone);
        // With distinct entry ids, equal sizes and a snapshot for each entry mean that both sides
        // hold the same ids. An edit to an entry's content is not noticed here, so its id must be
        // in `changed`.
        const bool matches = stored->schemaVersion == UsageStatisticsIndex::currentSchemaVersion
            && stored->entrySnapshots.size() == static_cast<size_t>(entries.size())
            && std::all_of(entries.begin(), entries.end(), [&stored](const RunHistoryEntry &entry) {
                   return stored->entrySnapshots.count(storagejson::uuidString(entry.id)) > 0;
               });
        // The index that was caught up is returned without being saved; only a rebuilt one is
        // written here.
        if (matches)
            return *stored;
    }
    UsageStatisticsIndex rebuilt = rebuild(entries, timeZone);
    save(rebuilt);
    return rebuilt;
}

UsageStatisticsIndex UsageStatisticsIndexStore::rebuild(
    const QList<RunHistoryEntry> &entries, const QTimeZone &timeZone)
{
    QList<RunHistoryEntry> counted;
    for (const RunHistoryEntry &entry : entries) {
        if (entry.countsAsCompletedHelperActivity())
            counted.append(entry);
    }
    // The rate is taken from all counted entries before the first one is applied, so that each
    // entry is measured with the same rate. catchUp passes no rate.
    const double rate = UsageStatisticsRules::observedSpeakingWordsPerMinute(counted);

    UsageStatisticsIndex index;
    // Entries that do not count are applied too, because loadOrRebuild expects a snapshot for each
    // entry.
    for (const RunHistoryEntry &entry : entries)
        apply(entry, index, timeZone, rate);
    return index;
}

void UsageStatisticsIndexStore::subtract(
    const UsageStatisticsIndex::EntrySnapshot &snapshot, UsageStatisticsIndex &index)
{
    // Such a snapshot was never added to a bucket, so there is nothing to take out.
    if (!snapshot.countsAsCompleted)
        return;
    const auto bucket = index.dayBuckets.find(snapshot.dayKey);
    if (bucket == index.dayBuckets.end())
        return;
    // The last use takes the whole bucket with it. This keeps days without uses out of the map and
    // drops the rounding residue of the sums: 0.1 + 0.2 - 0.2 - 0.1 leaves about 2.8e-17, not 0.
    if (bucket->second.completedHelperUses <= 1) {
        index.dayBuckets.erase(bucket);
        return;
    }
    bucket->second.completedHelperUses -= 1;
    bucket->second.savedSeconds -= snapshot.savedSeconds;
}

void UsageStatisticsIndexStore::remove(const QString &snapshotKey, UsageStatisticsIndex &index)
{
    if (const auto existing = index.entrySnapshots.find(snapshotKey); existing != index.entrySnapshots.end()) {
        // The snapshot is subtracted before it is erased, since it is passed as a reference into
        // the map.
        subtract(existing->second, index);
        index.entrySnapshots.erase(existing);
    }
}

void UsageStatisticsIndexStore::catchUp(UsageStatisticsIndex &index, const QList<RunHistoryEntry> &entries,
    const QSet<QUuid> &ids, const QTimeZone &timeZone)
{
    if (ids.isEmpty())
        return;
    // Ids found in the history are struck off as they are applied. Those left over belong to
    // entries that are gone, and their snapshots are removed.
    QSet<QUuid> remaining = ids;
    for (const RunHistoryEntry &entry : entries) {
        if (remaining.remove(entry.id))
            apply(entry, index, timeZone, std::nullopt);
    }
    for (const QUuid &id : std::as_const(remaining))
        remove(storagejson::uuidString(id), index);
}

void UsageStatisticsIndexStore::apply(const RunHistoryEntry &entry, UsageStatisticsIndex &index,
    const QTimeZone &timeZone, std::optional<double> observedSpeakingWPM)
{
    const QString key = storagejson::uuidString(entry.id);
    if (const auto existing = index.entrySnapshots.find(key); existing != index.entrySnapshots.end()) {
        // The stored snapshot is subtracted, not the new values, because the entry's day or
        // seconds may have changed since. If a day holds 100 seconds and 2 uses and one entry goes
        // from 30 to 50 seconds, the bucket goes to 70 and 1, then to 120 and 2.
        subtract(existing->second, index);
        index.entrySnapshots.erase(existing);
    }

    UsageStatisticsIndex::EntrySnapshot snapshot;
    snapshot.id = entry.id;
    snapshot.dayKey = dayKey(entry.createdAt, timeZone);
    snapshot.savedSeconds = UsageStatisticsRules::savedSeconds(entry, observedSpeakingWPM);
    snapshot.countsAsCompleted = entry.countsAsCompletedHelperActivity();
    index.entrySnapshots.insert_or_assign(key, snapshot);

    if (snapshot.countsAsCompleted) {
        // Looked up only now, because the subtraction above may have erased this very bucket; a
        // missing one starts at zero.
        UsageStatisticsIndex::DayBucket &bucket = index.dayBuckets[snapshot.dayKey];
        bucket.savedSeconds += snapshot.savedSeconds;
        // A count at the limit can only come from a damaged file; it stays there instead of
        // wrapping negative.
        if (bucket.completedHelperUses < std::numeric_limits<int>::max())
            bucket.completedHelperUses += 1;
    }
}

QString UsageStatisticsIndexStore::dayKey(QDate date)
{
    // Stored keys and the keys of a range are both made here, so the text lookups in menuMetrics
    // match.
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString UsageStatisticsIndexStore::dayKey(const QDateTime &moment, const QTimeZone &timeZone)
{
    // The zone decides the day: 23:30 UTC on 5 March belongs to 6 March at +01:00.
    return dayKey(moment.toTimeZone(timeZone).date());
}

std::optional<QDateTime> UsageStatisticsIndexStore::date(const QString &dayKey, const QTimeZone &timeZone)
{
    const QStringList pieces = dayKey.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parts[i] = pieces[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QDate day(parts[0], parts[1], parts[2]);
    if (!day.isValid())
        return std::nullopt;
    // startOfDay is used instead of a fixed 00:00, because a clock change can skip midnight in
    // some zones.
    const QDateTime start = day.startOfDay(timeZone);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

std::optional<QStringList> UsageStatisticsIndexStore::dayKeysInRange(
    UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone)
{
    int offset = 0;
    switch (range) {
    case UsageStatisticsRange::allTime:
        // Nothing means no limit on the days, unlike an empty list, which would match no bucket.
        return std::nullopt;
    case UsageStatisticsRange::today:
        offset = 0;
        break;
    case UsageStatisticsRange::last7:
        // Today is one of the seven days, so the range starts six days back: on 10 March it runs
        // from the 4th to the 10th.
        offset = -6;
        break;
    case UsageStatisticsRange::last30:
        offset = -29;
        break;
    }
    const QDate today = now.toTimeZone(timeZone).date();
    QStringList keys;
    for (QDate day = today.addDays(offset); day.isValid() && day <= today; day = day.addDays(1))
        keys.append(dayKey(day));
    return keys;
}

UsageStatisticsIndexStore::MenuMetrics UsageStatisticsIndexStore::menuMetrics(
    const UsageStatisticsIndex &index, UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone)
{
    QStringList usedKeys;
    if (const auto keys = dayKeysInRange(range, now, timeZone)) {
        for (const QString &key : *keys) {
            const auto bucket = index.dayBuckets.find(key);
            if (bucket != index.dayBuckets.end() && bucket->second.completedHelperUses >= 1)
                usedKeys.append(key);
        }
    } else {
        for (const auto &[key, bucket] : index.dayBuckets) {
            if (bucket.completedHelperUses >= 1)
                usedKeys.append(key);
        }
    }

    MenuMetrics metrics;
    std::optional<QDate> earliest;
    qint64 uses = 0; // summed wide: an index built in memory is not checked like a read one
    for (const QString &key : usedKeys) {
        // `at` finds each key, as the keys were collected from this same map.
        const UsageStatisticsIndex::DayBucket &bucket = index.dayBuckets.at(key);
        uses += bucket.completedHelperUses;
        metrics.savedSeconds += bucket.savedSeconds;
        if (const auto start = date(key, timeZone)) {
            const QDate day = start->toTimeZone(timeZone).date();
            if (!earliest || day < *earliest)
                earliest = day;
        }
    }

    // Capped before narrowing, so a huge sum stays at the int limit instead of turning negative.
    metrics.helperUses = int(std::min<qint64>(uses, std::numeric_limits<int>::max()));

    if (metrics.helperUses == 0) {
        metrics.activeDayDenominator = emptyRangeDenominator(range);
        return metrics;
    }
    // Buckets whose keys name no date only come from a hand-edited file; averaging over the
    // one day of today is the least surprising figure then.
    const qint64 days = earliest ? earliest->daysTo(now.toTimeZone(timeZone).date()) + 1 : 1;
    // All time needs its own limit: the 0 from emptyRangeDenominator would lie below the lower
    // bound of 1, which std::clamp does not allow.
    const qint64 cap
        = range == UsageStatisticsRange::allTime ? std::numeric_limits<int>::max() : emptyRangeDenominator(range);
    // The average runs from the first used day through today: a first use on 3 March seen on 5
    // March gives 2 + 1 = 3 days, even in the 30-day range. The lower bound covers a bucket dated
    // after today, where the difference could reach zero or less.
    metrics.activeDayDenominator = static_cast<int>(std::clamp<qint64>(days, 1, cap));
    return metrics;
}

} // namespace quillmot
