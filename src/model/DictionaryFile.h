#pragma once

#include "model/DictionaryEntry.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// One entry of the dictionary import/export file: {"preferred": …, "recognized": …}. File
// entries carry no id: ids never leave the installation.
struct DictionaryFileEntry {
    QString preferred;
    std::optional<QString> recognized;

    friend bool operator==(const DictionaryFileEntry &, const DictionaryFileEntry &) = default;

    // An entry with the given id (a new random one when none is given), texts trimmed; none
    // when the preferred text is blank.
    std::optional<DictionaryEntry> toDictionaryEntry(const std::optional<QUuid> &preservingID = std::nullopt) const;
};

// The dictionary import/export file ("dictionary.json"): {"version": 1, "entries": [ … ]}.
struct DictionaryFile {
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    QList<DictionaryFileEntry> entries;

    friend bool operator==(const DictionaryFile &, const DictionaryFile &) = default;
};

} // namespace quillmot
