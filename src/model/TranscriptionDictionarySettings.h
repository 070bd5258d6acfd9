#pragma once

#include "model/DictionaryEntry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillmot {

// The user's transcription dictionary, in the user's order; stored under "dictionary" of the
// settings file as {"entries": [ … ]}.
struct TranscriptionDictionarySettings {
    QList<DictionaryEntry> entries;

    friend bool operator==(const TranscriptionDictionarySettings &, const TranscriptionDictionarySettings &) = default;

    // The most entries a dictionary may hold; the import merge and the editor enforce it.
    static constexpr int maximumEntryCount = 30;
    // 00000000-0000-0000-0000-000000000011
    static QUuid defaultExampleEntryID();
    // "Quillmot", heard as "quill mot".
    static DictionaryEntry defaultExampleEntry();
    // A dictionary holding exactly the example entry (the settings default).
    static TranscriptionDictionarySettings defaultSettings();

    // How a stored dictionary is read: an empty one, or one that holds nothing but the product
    // name without a spoken form ("Quillmot" in any capitals), becomes defaultSettings();
    // anything else is kept as it is (no trimming, no de-duplication, no limit).
    static TranscriptionDictionarySettings normalizedStoredSettings(const TranscriptionDictionarySettings &settings);

    // Nothing unless the value is an object whose "entries" is a list. Entries are read one by
    // one, so a hand-edited entry never costs the others: an entry without a readable "id" gets
    // one derived from its texts and position (the same at every read until the dictionary is
    // saved), an id already taken is replaced as withDistinctIDs does, a "recognized" of the
    // wrong type is dropped, and an entry without a "preferred" text is left out. Each repair and
    // each entry left out is described in `problems`.
    static std::optional<TranscriptionDictionarySettings> fromJson(
        const QJsonValue &value, QStringList *problems = nullptr);
    QJsonObject toJson() const;

    // `entries` with no id held twice: the first entry with an id keeps it, and each later one
    // (another program copied a word, id and all) gets an id of its own, derived from the id and
    // the entries before it, so the same list always gets the same ids and a merge by id never
    // takes the copy for the original. A list whose ids are distinct comes back as it is.
    static QList<DictionaryEntry> withDistinctIDs(QList<DictionaryEntry> entries);
    // The same, where the entries the app read (`read`) keep their ids: of the entries that carry
    // one id (another program copied a word, id and all, above or below it), or that carry the id
    // an earlier read gave a copy of it, the one with the same words as the entry `read` holds
    // under that id keeps it, wherever it stands; every other one is another program's word and
    // has an id of its own. So a change made on what was read goes to the word it was made on.
    static QList<DictionaryEntry> withDistinctIDs(QList<DictionaryEntry> entries, const QList<DictionaryEntry> &read);
};

} // namespace quillmot
