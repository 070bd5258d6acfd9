/*
 * Turns the usage index into a JSON object and back. Reading fills the two maps item by item
 * through ObjectReader and throws at the first missing or mistyped value, so a caller gets a
 * complete index or an exception. Once both maps are read, the use counts are compared with the
 * number of snapshots.
 */
#include "storage/UsageStatisticsIndex.h"

#include "storage/StorageJson.h"

namespace quillmot {

using namespace Qt::StringLiterals;

QJsonObject UsageStatisticsIndex::toJson() const
{
    QJsonObject buckets;
    for (const auto &[day, bucket] : dayBuckets) {
        buckets.insert(day,
            QJsonObject {
                { "completedHelperUses"_L1, bucket.completedHelperUses }, { "savedSeconds"_L1, bucket.savedSeconds } });
    }
    QJsonObject snapshots;
    for (const auto &[key, snapshot] : entrySnapshots) {
        snapshots.insert(key,
            QJsonObject { { "countsAsCompleted"_L1, snapshot.countsAsCompleted }, { "dayKey"_L1, snapshot.dayKey },
                { "id"_L1, storagejson::uuidString(snapshot.id) }, { "savedSeconds"_L1, snapshot.savedSeconds } });
    }
    return QJsonObject { { "dayBuckets"_L1, buckets }, { "entrySnapshots"_L1, snapshots },
        { "schemaVersion"_L1, schemaVersion } };
}

UsageStatisticsIndex UsageStatisticsIndex::fromJson(const QJsonObject &object)
{
    const storagejson::ObjectReader reader(object);
    UsageStatisticsIndex index;
    // The version is kept as read and not compared here; loadOrRebuild checks it against the
    // current one.
    index.schemaVersion = reader.requiredInt("schemaVersion"_L1);

    const QJsonObject buckets = reader.requiredObject("dayBuckets"_L1);
    // Summed in 64 bits because each bucket may hold a count up to the int limit: two such buckets
    // already add up to 4294967294.
    qint64 totalUses = 0;
    for (auto it = buckets.begin(); it != buckets.end(); ++it) {
        if (!it.value().isObject())
            storagejson::ObjectReader::fail("dayBuckets"_L1, QStringLiteral("holds a day that is not an object"));
        // The object needs a name of its own: ObjectReader keeps only a reference, which would
        // dangle if it were given a temporary.
        const QJsonObject bucketObject = it.value().toObject();
        const storagejson::ObjectReader bucketReader(bucketObject);
        DayBucket bucket;
        bucket.savedSeconds = bucketReader.requiredDouble("savedSeconds"_L1);
        bucket.completedHelperUses = bucketReader.requiredInt("completedHelperUses"_L1);
        // requiredInt accepts negative numbers. Besides being meaningless, one could hide an
        // excess from the final check: counts of 9 and -7 total only 2.
        if (bucket.completedHelperUses < 0)
            storagejson::ObjectReader::fail("completedHelperUses"_L1, QStringLiteral("is negative"));
        // The total can be judged only after the snapshots are read. Fewer uses than snapshots is
        // fine, as an entry that does not count as completed has a snapshot but no use: 3 uses for
        // 5 entries pass, 6 do not.
        totalUses += bucket.completedHelperUses;
        index.dayBuckets.emplace(it.key(), bucket);
    }

    const QJsonObject snapshots = reader.requiredObject("entrySnapshots"_L1);
    for (auto it = snapshots.begin(); it != snapshots.end(); ++it) {
        if (!it.value().isObject())
            storagejson::ObjectReader::fail(
                "entrySnapshots"_L1, QStringLiteral("holds a snapshot that is not an object"));
        const QJsonObject snapshotObject = it.value().toObject();
        const storagejson::ObjectReader snapshotReader(snapshotObject);
        EntrySnapshot snapshot;
        snapshot.countsAsCompleted = snapshotReader.requiredBool("countsAsCompleted"_L1);
        snapshot.dayKey = snapshotReader.requiredString("dayKey"_L1);
        snapshot.id = snapshotReader.requiredUuid("id"_L1);
        snapshot.savedSeconds = snapshotReader.requiredDouble("savedSeconds"_L1);
        index.entrySnapshots.emplace(it.key(), snapshot);
    }
    // Every use a bucket counts is one entry's snapshot: more uses than snapshots come from a
    // damaged or hand-edited file, whose figures would be nonsense (or overflow when summed).
    if (totalUses > qint64(index.entrySnapshots.size()))
        storagejson::ObjectReader::fail("dayBuckets"_L1,
            QStringLiteral("counts %1 helper uses for %2 entries").arg(totalUses).arg(index.entrySnapshots.size()));
    return index;
}

} // namespace quillmot
