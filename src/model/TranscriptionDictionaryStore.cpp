/*
 * Turns the transcription dictionary into its JSON exchange form and back, and merges an imported
 * file into the current dictionary. An import takes two steps: decodeImportData checks the
 * structure of the bytes and yields a DictionaryFile, then mergedSettings converts its entries and
 * applies the entry limit. An export runs from the settings through exportFile to JSON text.
 * Nothing is kept between calls, failures are thrown, and the caller's settings are only read,
 * never changed.
 */
#include "model/TranscriptionDictionaryStore.h"

#include "model/JsonCoding.h"
#include "model/TranscriptionDictionaryError.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quillmot {

namespace {

Error formatError(const QString &problem)
{
    return Error(QStringLiteral("The dictionary file cannot be read: ") + problem);
}

DictionaryFileEntry decodeFileEntry(const QJsonValue &value, qsizetype index)
{
    // Messages count entries from 1, so the entry at index 0 is reported as entry 1.
    const QString position = QString::number(index + 1);
    if (!value.isObject())
        throw formatError(QStringLiteral("entry %1 is not an object.").arg(position));
    const QJsonObject object = value.toObject();

    const auto preferred = json::decode<QString>(object.value(QLatin1String("preferred")));
    if (!preferred)
        throw formatError(QStringLiteral("entry %1 has no \"preferred\" text.").arg(position));

    DictionaryFileEntry entry { .preferred = *preferred, .recognized = std::nullopt };
    const QJsonValue recognized = object.value(QLatin1String("recognized"));
    // A missing key and an explicit null both mean that there is no recognized text. Another type,
    // such as a number, rejects the whole file, while an empty string is kept as text.
    if (!recognized.isUndefined() && !recognized.isNull()) {
        if (!recognized.isString())
            throw formatError(QStringLiteral("the \"recognized\" value of entry %1 is not text.").arg(position));
        entry.recognized = recognized.toString();
    }
    return entry;
}

} // namespace

DictionaryFile TranscriptionDictionaryStore::decodeImportData(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw formatError(QStringLiteral("it is not valid JSON (%1 at offset %2).")
                              .arg(parseError.errorString())
                              .arg(parseError.offset));
    }
    // Valid JSON may also be a list at the top level, which would otherwise be read as an empty
    // object.
    if (!document.isObject())
        throw formatError(QStringLiteral("it does not hold a JSON object."));
    const QJsonObject object = document.object();

    const auto version = json::decode<qint64>(object.value(QLatin1String("version")));
    if (!version)
        throw formatError(QStringLiteral("it has no \"version\" number."));
    const QJsonValue entriesValue = object.value(QLatin1String("entries"));
    if (!entriesValue.isArray())
        throw formatError(QStringLiteral("it has no \"entries\" list."));

    DictionaryFile file;
    file.version = *version;
    const QJsonArray entries = entriesValue.toArray();
    for (qsizetype index = 0; index < entries.size(); ++index)
        file.entries.append(decodeFileEntry(entries.at(index), index));

    // The version is compared after the entries are decoded, so a file with both a malformed entry
    // and another version number reports the entry.
    if (file.version != DictionaryFile::currentVersion)
        throw TranscriptionDictionaryError::unsupportedVersion(file.version);
    return file;
}

TranscriptionDictionarySettings TranscriptionDictionaryStore::mergedSettings(
    const TranscriptionDictionarySettings &existing, const DictionaryFile &importing)
{
    // Every existing entry stays where it is under its own id. A key is matched at its first
    // place only: a list written by hand may hold a key twice, and the later entry is left alone
    // rather than given the first one's id.
    TranscriptionDictionarySettings merged = existing;
    // Maps a key to its index in merged.entries. The indexes stay right during the merge because
    // entries are only replaced in place or appended, never removed or moved.
    QHash<QString, qsizetype> placeOfKey;
    for (qsizetype index = 0; index < merged.entries.size(); ++index) {
        const QString key = merged.entries[index].deduplicationKey();
        if (!placeOfKey.contains(key))
            placeOfKey.insert(key, index);
    }

    for (const DictionaryFileEntry &fileEntry : importing.entries) {
        std::optional<DictionaryEntry> converted = fileEntry.toDictionaryEntry();
        // The throw discards the local copy, so entries merged before the bad one have no effect.
        if (!converted)
            throw TranscriptionDictionaryError::invalidEntry();
        const QString key = converted->deduplicationKey();
        if (const auto found = placeOfKey.constFind(key); found != placeOfKey.cend()) {
            // The entry (existing, or added by an earlier line of the file) takes the texts.
            converted->id = merged.entries[*found].id;
            // The old id had to be copied into the new entry first, since this assignment
            // overwrites the whole old entry, id included.
            merged.entries[*found] = std::move(*converted);
            continue;
        }
        // The size before the append is the index the new entry is about to get: with 4 entries
        // the key is mapped to 4. Recording it lets a later repeat in the file find this entry.
        placeOfKey.insert(key, merged.entries.size());
        merged.entries.append(std::move(*converted));
    }

    // Only the final count matters, so updates cost nothing: 29 entries and a file with three
    // known keys and one new key give 30 and pass, while two new keys give 31 and throw.
    if (merged.entries.size() > TranscriptionDictionarySettings::maximumEntryCount)
        throw TranscriptionDictionaryError::entryLimitExceeded(TranscriptionDictionarySettings::maximumEntryCount);
    return merged;
}

DictionaryFile TranscriptionDictionaryStore::exportFile(const TranscriptionDictionarySettings &settings)
{
    DictionaryFile file;
    // Ids are left out of the file, which is why an import matches entries by their key.
    for (const DictionaryEntry &entry : settings.entries)
        file.entries.append(DictionaryFileEntry { .preferred = entry.preferred, .recognized = entry.recognized });
    return file;
}

QByteArray TranscriptionDictionaryStore::encodeExportData(const TranscriptionDictionarySettings &settings)
{
    const DictionaryFile file = exportFile(settings);
    QJsonArray entries;
    for (const DictionaryFileEntry &entry : file.entries) {
        QJsonObject object { { QLatin1String("preferred"), entry.preferred } };
        if (entry.recognized)
            object.insert(QLatin1String("recognized"), *entry.recognized);
        entries.append(object);
    }
    const QJsonObject root {
        { QLatin1String("version"), file.version },
        { QLatin1String("entries"), entries },
    };
    // QJsonObject keeps its keys sorted, so "entries" is written before "version" whatever the
    // order above.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace quillmot
