// The Activity Log's journal: the changes written since the history file was last saved.

#include "FuzzSupport.h"
#include "storage/LogHistoryChange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    QList<LogHistoryChange> changes;
    try {
        changes = LogHistoryChange::fromJournal(fuzz::bytes(data, size), QStringLiteral("the fuzzed journal"));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

    // A journal written by us reads back equal, and applying it twice reads as applying it once.
    QByteArray written;
    for (const LogHistoryChange &change : std::as_const(changes))
        written += change.journalLine();
    try {
        const QList<LogHistoryChange> reread
            = LogHistoryChange::fromJournal(written, QStringLiteral("the written journal"));
        fuzz::check(reread == changes, "a journal written and read again holds the same changes");
    } catch (const Error &error) {
        std::fprintf(stderr, "The written journal was refused: %s\n", error.what());
        fuzz::check(false, "a journal we wrote reads back");
    }
    QList<RunHistoryEntry> once;
    for (const LogHistoryChange &change : std::as_const(changes))
        change.applyTo(once);
    QList<RunHistoryEntry> twice = once;
    for (const LogHistoryChange &change : std::as_const(changes))
        change.applyTo(twice);
    fuzz::check(twice.size() == once.size(), "a journal replayed adds no entry");
    return 0;
}
