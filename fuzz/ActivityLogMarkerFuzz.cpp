// An entry's input text from the history file as the Activity Log's detail reads it: the marker
// naming a kept voice recording, the placeholder test, and the texts it folds and compares.

#include "FuzzSupport.h"
#include "windows/ActivityLog/ActivityLogDetailRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    namespace Rules = ActivityLogDetailRules;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));

    if (const std::optional<QUuid> id = Rules::markedRecoveryID(text)) {
        fuzz::check(!id->isNull(), "a marker never names the empty id");
        const QString written = Rules::recoverableRecordingMarker() + u' ' + id->toString(QUuid::WithoutBraces);
        fuzz::check(Rules::markedRecoveryID(written) == id, "a marker written from a read id reads the same id");
        fuzz::check(Rules::isPlaceholderInput(text)
                || !text.trimmed().startsWith(Rules::recoverableRecordingMarker(), Qt::CaseInsensitive),
            "an input starting with the marker is no source text");
    }
    RunHistoryEntry entry;
    entry.inputText = text;
    entry.transcript = text;
    (void)Rules::recoveryEntryIDForCleanup(entry);
    (void)Rules::shouldCollapseSourceText(text);
    fuzz::check(Rules::sourceTextIfAvailable(entry).has_value() == Rules::hasMeaningfulSourceText(entry),
        "source text and meaningful text agree");
    const QString normalized = Rules::normalizedTextForComparison(text);
    fuzz::check(Rules::normalizedTextForComparison(normalized) == normalized, "folding spaces twice changes nothing");
    return 0;
}
