// Keeping the usage index in step with the run history.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "storage/UsageStatisticsIndexStore.h"

#include <QTimeZone>

namespace quillmot {
namespace {

bool isConsistent(const UsageStatisticsIndex &index, const QList<RunHistoryEntry> &entries)
{
    if (index.schemaVersion != 2 || qsizetype(index.entrySnapshots.size()) != entries.size())
        return false;
    for (const RunHistoryEntry &entry : entries) {
        if (!index.entrySnapshots.contains(entry.id.toString(QUuid::WithoutBraces).toUpper()))
            return false;
    }
    return true;
}

} // namespace

void AppDelegate::syncUsageStatisticsIndex(
    const QList<RunHistoryEntry> &entries, const std::optional<RunHistoryEntry> &changedEntry)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!changedEntry) {
        if (!shell.logsDirectoryURL) {
            history.usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
        } else {
            try {
                history.usageIndex = UsageStatisticsIndexStore(*shell.logsDirectoryURL).loadOrRebuild(entries, zone);
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("usage index: load failed, rebuilding"));
                history.usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
            }
        }
    } else {
        UsageStatisticsIndexStore::apply(*changedEntry, history.usageIndex, zone, std::nullopt);
        if (!isConsistent(history.usageIndex, entries))
            history.usageIndex = UsageStatisticsIndexStore::rebuild(entries, zone);
    }
    if (!shell.logsDirectoryURL)
        return;
    try {
        UsageStatisticsIndexStore(*shell.logsDirectoryURL).save(history.usageIndex);
    } catch (const std::exception &error) {
        // The in-memory index stays right; the file catches up at the next sync.
        DebugLogger::log(error, QStringLiteral("usage index: save failed"));
    }
}

} // namespace quillmot
