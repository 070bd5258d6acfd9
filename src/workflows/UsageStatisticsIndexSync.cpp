/*
 * Keeps the usage index matched to the run history without recounting everything on each change.
 * applyChange() first applies the changed entry, then compares ids; if the index only has surplus
 * snapshots it removes those, and otherwise it rebuilds from the entries.
 */
#include "workflows/UsageStatisticsIndexSync.h"

#include "storage/StorageJson.h"
#include "storage/UsageStatisticsIndexStore.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace quillmot::UsageStatisticsIndexSync {

bool isConsistent(const UsageStatisticsIndex &index, const QList<RunHistoryEntry> &entries)
{
    // The counts are compared first: with distinct ids, equal counts and every entry found leave
    // no room for a surplus snapshot.
    if (index.schemaVersion != UsageStatisticsIndex::currentSchemaVersion
        || qsizetype(index.entrySnapshots.size()) != entries.size())
        return false;
    for (const RunHistoryEntry &entry : entries) {
        if (!index.entrySnapshots.contains(storagejson::uuidString(entry.id)))
            return false;
    }
    return true;
}

void applyChange(UsageStatisticsIndex &index, const QList<RunHistoryEntry> &entries, const RunHistoryEntry &changed,
    const QTimeZone &timeZone)
{
    UsageStatisticsIndexStore::apply(changed, index, timeZone, std::nullopt);
    if (isConsistent(index, entries))
        return;
    const auto rebuild = [&] { index = UsageStatisticsIndexStore::rebuild(entries, timeZone); };
    if (index.schemaVersion != UsageStatisticsIndex::currentSchemaVersion)
        return rebuild();
    QSet<QString> keys;
    keys.reserve(entries.size());
    for (const RunHistoryEntry &entry : entries) {
        const QString key = storagejson::uuidString(entry.id);
        // An entry without a snapshot means that more than this one change was missed, which
        // removing snapshots cannot repair.
        if (!index.entrySnapshots.contains(key))
            return rebuild();
        keys.insert(key);
    }
    // An id listed twice can never match one snapshot per entry.
    if (keys.size() != entries.size())
        return rebuild();
    QStringList departed;
    // Surplus keys are collected first, because removing a snapshot during this loop would change
    // the container being iterated.
    for (const auto &[key, snapshot] : index.entrySnapshots) {
        if (!keys.contains(key))
            departed.append(key);
    }
    for (const QString &key : std::as_const(departed))
        UsageStatisticsIndexStore::remove(key, index);
}

} // namespace quillmot::UsageStatisticsIndexSync
