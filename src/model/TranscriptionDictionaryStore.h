#pragma once

#include "model/DictionaryFile.h"
#include "model/TranscriptionDictionarySettings.h"

#include <QByteArray>

namespace quillmot {

// The dictionary import/export file. Reads and writes no files itself: the dictionary window
// hands over the bytes it read and writes the bytes it gets.
class TranscriptionDictionaryStore {
public:
    TranscriptionDictionaryStore() = delete;

    // Parses an import file. Throws quillmot::Error for bytes that are not JSON or lack
    // "version", "entries" or an entry's "preferred" (the message says which), and
    // TranscriptionDictionaryError::unsupportedVersion for a version other than 1.
    static DictionaryFile decodeImportData(const QByteArray &data);

    // The current dictionary with the file's entries merged in, or a throw of
    // TranscriptionDictionaryError (invalidEntry for a blank preferred text, entryLimitExceeded
    // when the result would hold more than 30 entries); nothing changes when it throws.
    //
    // Entries are matched by deduplicationKey(). Every existing entry stays, in its place and
    // under its id. A key of the file matches the first entry with that key, which takes the
    // imported texts and keeps its id; a later entry with the same key is left as it was. New keys
    // are appended in the order the file first names them, with new ids; a key the file repeats
    // ends with its last texts. No two entries ever share an id.
    static TranscriptionDictionarySettings mergedSettings(
        const TranscriptionDictionarySettings &existing, const DictionaryFile &importing);

    // Version 1, each entry's texts as stored, in order.
    static DictionaryFile exportFile(const TranscriptionDictionarySettings &settings);
    // exportFile() as indented JSON with sorted keys; an entry without a recognized text has
    // no "recognized" key at all.
    static QByteArray encodeExportData(const TranscriptionDictionarySettings &settings);
};

} // namespace quillmot
