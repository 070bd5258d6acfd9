#pragma once

#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsIndex.h"

#include <QList>
#include <QTimeZone>

namespace quillmot {

// Keeping the usage index in step with the history one change at a time.
namespace UsageStatisticsIndexSync {

// Schema 2 and exactly one snapshot per entry, under the entry's upper-case id. Snapshot
// contents are not compared.
bool isConsistent(const UsageStatisticsIndex &index, const QList<RunHistoryEntry> &entries);

// Applies the changed entry. Snapshots of entries that have left the history meanwhile (pruned by
// retention or by the file's limit in the same change) are taken out exactly, as the snapshots
// exist for; any other mismatch rebuilds the index from the entries.
void applyChange(UsageStatisticsIndex &index, const QList<RunHistoryEntry> &entries, const RunHistoryEntry &changed,
    const QTimeZone &timeZone);

} // namespace UsageStatisticsIndexSync

} // namespace quillmot
