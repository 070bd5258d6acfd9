#pragma once

#include "model/DictionaryEntry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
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

    // Nothing unless the value is an object whose "entries" is a list of readable entries; one
    // broken entry makes the whole dictionary unreadable.
    static std::optional<TranscriptionDictionarySettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace quillmot
