// The dictionary import file, merged into the default dictionary as the dictionary window does.

#include "FuzzSupport.h"
#include "model/TranscriptionDictionaryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    TranscriptionDictionarySettings merged;
    try {
        const DictionaryFile file = TranscriptionDictionaryStore::decodeImportData(fuzz::bytes(data, size));
        merged = TranscriptionDictionaryStore::mergedSettings(TranscriptionDictionarySettings::defaultSettings(), file);
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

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
