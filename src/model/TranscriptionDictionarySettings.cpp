#include "model/TranscriptionDictionarySettings.h"

#include "model/JsonCoding.h"

namespace quillmot {

QUuid TranscriptionDictionarySettings::defaultExampleEntryID()
{
    return QUuid(0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11);
}

DictionaryEntry TranscriptionDictionarySettings::defaultExampleEntry()
{
    return DictionaryEntry(defaultExampleEntryID(), QStringLiteral("Quillmot"), QStringLiteral("quill mot"));
}

TranscriptionDictionarySettings TranscriptionDictionarySettings::defaultSettings()
{
    return TranscriptionDictionarySettings { .entries = { defaultExampleEntry() } };
}

TranscriptionDictionarySettings TranscriptionDictionarySettings::normalizedStoredSettings(
    const TranscriptionDictionarySettings &settings)
{
    if (settings.entries.isEmpty())
        return defaultSettings();
    if (settings.entries.size() == 1) {
        const DictionaryEntry &only = settings.entries.first();
        if (!only.recognized && only.preferred.compare(QLatin1String("Quillmot"), Qt::CaseInsensitive) == 0)
            return defaultSettings();
    }
    return settings;
}

std::optional<TranscriptionDictionarySettings> TranscriptionDictionarySettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    auto entries = json::decode<QList<DictionaryEntry>>(value.toObject().value(QLatin1String("entries")));
    if (!entries)
        return std::nullopt;
    return TranscriptionDictionarySettings { .entries = std::move(*entries) };
}

QJsonObject TranscriptionDictionarySettings::toJson() const
{
    return QJsonObject { { QLatin1String("entries"), json::encode(entries) } };
}

} // namespace quillmot
