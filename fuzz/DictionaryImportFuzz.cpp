// The dictionary import file, merged as the dictionary window does: into the default dictionary,
// and into one that holds a key twice (a list edited by hand).

#include "FuzzSupport.h"
#include "model/TranscriptionDictionaryStore.h"

#include <QSet>

namespace {

using namespace quillmot;

// The merge keeps every existing entry in its place under its id, adds only after them, never
// gives two entries one id and never passes the limit.
void checkMergeKeepsTheList(
    const TranscriptionDictionarySettings &existing, const TranscriptionDictionarySettings &merged)
{
    fuzz::check(merged.entries.size() >= existing.entries.size(), "no existing entry is lost");
    fuzz::check(merged.entries.size() <= TranscriptionDictionarySettings::maximumEntryCount, "the limit holds");
    for (qsizetype index = 0; index < existing.entries.size(); ++index)
        fuzz::check(
            merged.entries[index].id == existing.entries[index].id, "existing entries keep their places and ids");
    QSet<QUuid> ids;
    for (const DictionaryEntry &entry : merged.entries)
        ids.insert(entry.id);
    fuzz::check(ids.size() == merged.entries.size(), "no two entries share an id");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    DictionaryFile file;
    try {
        file = TranscriptionDictionaryStore::decodeImportData(fuzz::bytes(data, size));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

    const TranscriptionDictionarySettings repeatedKey { {
        DictionaryEntry(QUuid::createUuid(), QStringLiteral("Kubernetes"), QStringLiteral("cooper netties")),
        DictionaryEntry(QUuid::createUuid(), QStringLiteral("K8s"), QStringLiteral("Cooper Netties")),
    } };
    try {
        checkMergeKeepsTheList(repeatedKey, TranscriptionDictionaryStore::mergedSettings(repeatedKey, file));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
    }

    TranscriptionDictionarySettings merged;
    try {
        merged = TranscriptionDictionaryStore::mergedSettings(TranscriptionDictionarySettings::defaultSettings(), file);
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }
    checkMergeKeepsTheList(TranscriptionDictionarySettings::defaultSettings(), merged);

    // An export imports again as the same entries.
    const DictionaryFile exported = TranscriptionDictionaryStore::exportFile(merged);
    try {
        const DictionaryFile reimported
            = TranscriptionDictionaryStore::decodeImportData(TranscriptionDictionaryStore::encodeExportData(merged));
        fuzz::check(reimported == exported, "an exported dictionary imports as the same entries");
    } catch (const Error &error) {
        std::fprintf(stderr, "The exported file was refused: %s\n", error.what());
        fuzz::check(false, "an exported dictionary imports again");
    }
    return 0;
}
