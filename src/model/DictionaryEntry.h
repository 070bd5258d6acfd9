#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// One word correction of the transcription dictionary: the text the user wants to see, and
// optionally the text speech recognition produces instead. Without a recognized text the entry
// only fixes how the preferred text itself is written and capitalised.
//
// Stored inside the settings document as {"id": "<uuid>", "preferred": …, "recognized": …},
// "recognized" only when present.
struct DictionaryEntry {
    // An empty entry with a null id, for containers that need a default value.
    DictionaryEntry() = default;
    // Trims both texts of white space and line breaks; a blank recognized text becomes none.
    DictionaryEntry(const QUuid &id, const QString &preferred, const std::optional<QString> &recognized = std::nullopt);

    QUuid id; // kept across edits and imports
    QString preferred;
    std::optional<QString> recognized;

    friend bool operator==(const DictionaryEntry &, const DictionaryEntry &) = default;

    // What identifies an entry in merges and in the editor: "map:" + the recognized text
    // lower-cased, or "word:" + the preferred text lower-cased when there is none. Nothing is
    // trimmed; the lower-casing does not depend on the locale.
    QString deduplicationKey() const;

    // None when the preferred text is empty; otherwise the entry rebuilt through the
    // constructor (same id, texts trimmed, a blank recognized text dropped).
    std::optional<DictionaryEntry> normalizedForStorage() const;

    // The stored form, read as it is (no trimming): "id" (a 36-character UUID) and "preferred"
    // are required, "recognized" may be missing or null. Nothing when the form is broken.
    static std::optional<DictionaryEntry> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace quillmot
