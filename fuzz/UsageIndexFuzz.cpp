// The usage index file, then what the status menu and the history's changes do with it.

#include "FuzzSupport.h"
#include "storage/UsageStatisticsIndexStore.h"

#include <QTimeZone>

// Decodes the input, compares the index with its own re-encoded copy, then changes that same index
// in place with one run and finally takes its entries out key by key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    UsageStatisticsIndex index;
    try {
        index = UsageStatisticsIndexStore::decode(fuzz::bytes(data, size), QStringLiteral("the fuzzed index"));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

    try {
        const UsageStatisticsIndex reread = UsageStatisticsIndexStore::decode(
            UsageStatisticsIndexStore::encode(index), QStringLiteral("the written index"));
        fuzz::check(reread == index, "an index written and read again is the same index");
    } catch (const Error &error) {
        // Unlike the first decode, a refusal here counts as a failure, because these bytes came
        // from our own encoder.
        std::fprintf(stderr, "The written index was refused: %s\n", error.what());
        fuzz::check(false, "an index we wrote reads back");
    }

    const QTimeZone zone = QTimeZone::utc();
    // A fixed moment in UTC keeps the day ranges the same on each run, so an input that fails once
    // fails again.
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0), zone);
    for (const UsageStatisticsRange range : { UsageStatisticsRange::today, UsageStatisticsRange::last7,
             UsageStatisticsRange::last30, UsageStatisticsRange::allTime }) {
        const auto metrics = UsageStatisticsIndexStore::menuMetrics(index, range, now, zone);
        fuzz::check(metrics.helperUses >= 0, "the menu never shows a negative use count");
    }

    // A completed run replaces one stored snapshot, then every snapshot is taken out.
    RunHistoryEntry entry;
    // Reusing the first stored key makes apply meet an entry that already exists; an empty index
    // gets a fixed id instead, which exercises adding.
    entry.id = index.entrySnapshots.empty() ? QUuid(QStringLiteral("{6f1c7a52-8d0e-4b3a-9b8c-2f0e5d7a1c34}"))
                                            : QUuid(index.entrySnapshots.begin()->first);
    entry.createdAt = now;
    entry.pipelineState = RunHistoryEntry::PipelineState::completed;
    entry.inputText = QStringLiteral("some words to count");
    entry.outputText = QStringLiteral("more words");
    UsageStatisticsIndexStore::apply(entry, index, zone, 150.0);
    // The keys are copied out first, since removing entries while iterating over the same map
    // would invalidate the loop's iterator.
    QStringList keys;
    for (const auto &[key, snapshot] : index.entrySnapshots)
        keys.append(key);
    for (const QString &key : keys)
        UsageStatisticsIndexStore::remove(key, index);
    return 0;
}
