// The Activity Log's history file, and the usage figures built from what it holds.

#include "FuzzSupport.h"
#include "storage/LogHistoryStore.h"
#include "storage/RunHistoryJson.h"
#include "storage/UsageStatisticsIndexStore.h"

#include <QTimeZone>

// Decodes the input into entries, requires that encoding and decoding them again gives an equal
// list, then builds the usage index from them and asks it for the menu figures. Only the first
// decode may refuse its input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    QList<RunHistoryEntry> entries;
    try {
        entries = LogHistoryStore::decode(fuzz::bytes(data, size), QStringLiteral("the fuzzed history"));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

    // A history file written by us reads back equal.
    try {
        const QList<RunHistoryEntry> reread
            = LogHistoryStore::decode(runhistoryjson::encode(entries), QStringLiteral("the written history"));
        fuzz::check(reread == entries, "a history written and read again holds the same entries");
    } catch (const Error &error) {
        // The check prints just its fixed property text, so the reason for the refusal must be
        // printed before it aborts.
        std::fprintf(stderr, "The written history was refused: %s\n", error.what());
        fuzz::check(false, "a history we wrote reads back");
    }

    const QTimeZone zone = QTimeZone::utc();
    const UsageStatisticsIndex index = UsageStatisticsIndexStore::rebuild(entries, zone);
    // A fixed time and UTC, not the clock, let a saved input replay identically; the result is
    // dropped because only a failure inside counts.
    UsageStatisticsIndexStore::menuMetrics(
        index, UsageStatisticsRange::allTime, QDateTime(QDate(2026, 12, 12), QTime(12, 0), zone), zone);
    return 0;
}
