#pragma once

#include "storage/RunHistoryEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace quillmot::runhistoryjson {

// One value of an entry's key as read from the file, before the entry's typing rules apply.
// Both the file reader and RunHistoryEntry::fromJson fill these, so the rules live in one place.
struct FieldValue {
    enum class Type { missing, null, boolean, number, string, stringArray, other };
    Type type = Type::missing;
    bool boolean = false;
    double number = 0.0;
    QString string;
    QStringList strings;

    static FieldValue fromJson(const QJsonValue &value);
};

enum class Field {
    artifactFilePaths,
    audioDurationSeconds,
    audioFilePath,
    createdAt,
    helperName,
    id,
    inputText,
    kind,
    outputFilePath,
    outputText,
    pipelineState,
    prompt,
    recoveryEntryID,
    sourceImageDisplayDetail,
    sourceImageFilePath,
    sourceLabel,
    transcript,
    userPromptText,
};
inline constexpr size_t fieldCount = 18;
using FieldValues = std::array<FieldValue, fieldCount>;

// The key of a field, and the field of a key (-1 when the key is no field and is ignored).
QLatin1StringView keyName(Field field);
int fieldIndex(QByteArrayView key);

// Applies the record's rules; throws JsonDecodingError naming the key and the problem.
RunHistoryEntry entryFromFields(FieldValues &values);

// The history file: a JSON array of entries, pretty-printed with sorted keys. Produces exactly
// what QJsonDocument::toJson(Indented) would, several times faster.
QByteArray encode(const QList<RunHistoryEntry> &entries);
// A strict JSON reader for the history file that builds the entries directly, without a
// document in between. Throws StorageError naming `source` and the entry or the offset.
QList<RunHistoryEntry> decode(QByteArrayView content, const QString &source);

} // namespace quillmot::runhistoryjson
