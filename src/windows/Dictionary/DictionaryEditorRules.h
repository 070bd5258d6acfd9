#pragma once

#include "model/DictionaryEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot::DictionaryEditorRules {

// "<count> of 30 words"; "words" for every count, one and none included.
QString entryCountLabel(qsizetype count);

// `entries` with `submitted` added or put in place of the entry with `replacingID`.
//
// The submitted entry is normalised first (texts trimmed, a blank recognized text dropped); a
// blank preferred text is invalid. An edit (an entry of the list has `replacingID`) takes the
// first such entry's place and id, and must not share its key with any other entry; the limit
// does not apply. Otherwise it is an add: refused at 30 entries (before any duplicate test), and
// when any entry has its key; it is appended with the id it was submitted with. Throws
// TranscriptionDictionaryError (invalidEntry, entryLimitExceeded).
QList<DictionaryEntry> applyingEntry(
    const QList<DictionaryEntry> &entries, const DictionaryEntry &submitted, const std::optional<QUuid> &replacingID);

// The import file's bytes, read only when the file is no larger than `sizeLimit`. Throws Error
// with the reason: the file is too large (checked before reading and again while reading, in case
// it grew), or the system's reason it could not be read.
QByteArray readImportFile(const QString &path, qint64 sizeLimit);

} // namespace quillmot::DictionaryEditorRules
