/*
 * Builds, compares and stores dictionary entries. The constructor with arguments cleans the texts,
 * while fromJson() fills a default entry field by field and so keeps them exactly as stored.
 * normalizedForStorage() brings such an entry to the cleaned form by passing it through the
 * constructor again.
 */
#include "model/DictionaryEntry.h"

#include "model/JsonCoding.h"

namespace quillmot {

DictionaryEntry::DictionaryEntry(const QUuid &id, const QString &preferred, const std::optional<QString> &recognized)
    : id(id)
    , preferred(preferred.trimmed())
{
    if (recognized) {
        const QString trimmed = recognized->trimmed();
        if (!trimmed.isEmpty())
            this->recognized = trimmed;
    }
}

QString DictionaryEntry::deduplicationKey() const
{
    // The prefixes keep the two kinds apart: a recognized "Foo" gives "map:foo" and a lone
    // preferred "Foo" gives "word:foo", so they never count as duplicates.
    if (recognized)
        return QStringLiteral("map:") + recognized->toLower();
    return QStringLiteral("word:") + preferred.toLower();
}

std::optional<DictionaryEntry> DictionaryEntry::normalizedForStorage() const
{
    if (preferred.isEmpty())
        return std::nullopt;
    return DictionaryEntry(id, preferred, recognized);
}

std::optional<DictionaryEntry> DictionaryEntry::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    const auto idText = json::decode<QString>(object.value(QLatin1String("id")));
    // The length test turns away the form with braces, which QUuid::fromString() would accept.
    if (!idText || idText->size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*idText);
    // fromString() returns a null id for malformed text too, so a null result is accepted only
    // when the text really spells the null id.
    if (id.isNull() && *idText != QUuid().toString(QUuid::WithoutBraces))
        return std::nullopt;

    const auto preferred = json::decode<QString>(object.value(QLatin1String("preferred")));
    if (!preferred)
        return std::nullopt;

    std::optional<QString> recognized;
    const QJsonValue recognizedValue = object.value(QLatin1String("recognized"));
    // Missing and null both mean no recognized text; any other value that is not a string rejects
    // the whole entry.
    if (!recognizedValue.isUndefined() && !recognizedValue.isNull()) {
        if (!recognizedValue.isString())
            return std::nullopt;
        recognized = recognizedValue.toString();
    }

    DictionaryEntry entry;
    entry.id = id;
    entry.preferred = *preferred;
    entry.recognized = recognized;
    return entry;
}

QJsonObject DictionaryEntry::toJson() const
{
    QJsonObject object {
        { QLatin1String("id"), id.toString(QUuid::WithoutBraces) },
        { QLatin1String("preferred"), preferred },
    };
    if (recognized)
        object.insert(QLatin1String("recognized"), *recognized);
    return object;
}

} // namespace quillmot
