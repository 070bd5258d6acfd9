#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <map>

namespace quillmot {

// Saved seconds and completed helper uses per day, and what each run-history entry contributed,
// so that an entry that changes or disappears can be taken out again exactly.
//
// Invariant kept by every change: a day's bucket holds the sum of seconds and the count of the
// counted snapshots of that day; a day without a counted snapshot has no bucket.
struct UsageStatisticsIndex {
    static constexpr int currentSchemaVersion = 2;

    struct DayBucket {
        double savedSeconds = 0.0;
        int completedHelperUses = 0;
        friend bool operator==(const DayBucket &, const DayBucket &) = default;
    };

    struct EntrySnapshot {
        QUuid id;
        QString dayKey;
        double savedSeconds = 0.0;
        bool countsAsCompleted = false;
        friend bool operator==(const EntrySnapshot &, const EntrySnapshot &) = default;
    };

    int schemaVersion = currentSchemaVersion;
    std::map<QString, DayBucket> dayBuckets; // by day key "2026-03-05"
    std::map<QString, EntrySnapshot> entrySnapshots; // by the entry id's upper-case UUID string

    // Every key is required when reading; a missing key or a wrong type throws JsonDecodingError,
    // and so does a negative use count or more uses in all buckets than there are snapshots
    // (the index is derived data: the caller rebuilds it from the history).
    QJsonObject toJson() const;
    static UsageStatisticsIndex fromJson(const QJsonObject &object);

    friend bool operator==(const UsageStatisticsIndex &, const UsageStatisticsIndex &) = default;
};

} // namespace quillmot
