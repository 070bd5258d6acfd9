/*
 * Holds the Ask action's settings and moves them to and from JSON. Reading ends in the
 * constructor, so stored and freshly built settings pass through the same trimming and fallbacks,
 * while toJson writes the fields as they stand, including any assigned directly afterwards.
 */
#include "model/AskWindowActionSettings.h"

#include "model/JsonCoding.h"

namespace quillmot {

namespace {

QString trimmedOr(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

const QString defaultName = QStringLiteral("Ask AI");
const QString defaultSymbol = QStringLiteral("sparkles");

} // namespace

// Inside the initialisers `name` and the other arguments mean the parameters, which hide the
// members of the same name; each member is set from the raw argument.
AskWindowActionSettings::AskWindowActionSettings(const QString &name, const QString &symbolName, Helper::Accent accent,
    const QString &baselinePrompt, RuntimeInputMode lastInputMode, bool lastCompactView)
    : name(trimmedOr(name, defaultName))
    , symbolName(trimmedOr(symbolName, defaultSymbol))
    , accent(accent)
    , baselinePrompt(baselinePrompt.trimmed())
    , lastInputMode(lastInputMode)
    , lastCompactView(lastCompactView)
{
}

std::optional<AskWindowActionSettings> AskWindowActionSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // The fallbacks cover a key that cannot be read; the constructor covers one that reads as
    // blank, so a stored name of two spaces still becomes "Ask AI".
    return AskWindowActionSettings(json::decodeLossy(object, QLatin1String("name"), defaultName),
        json::decodeLossy(object, QLatin1String("symbolName"), defaultSymbol),
        json::decodeLossy(object, QLatin1String("accent"), Helper::Accent::amber),
        json::decodeLossy(object, QLatin1String("baselinePrompt"), QString()),
        json::decodeLossy(object, QLatin1String("lastInputMode"), RuntimeInputMode::voice),
        json::decodeLossy(object, QLatin1String("lastCompactView"), false));
}

QJsonObject AskWindowActionSettings::toJson() const
{
    return QJsonObject {
        { QLatin1String("name"), name },
        { QLatin1String("symbolName"), symbolName },
        { QLatin1String("accent"), toString(accent) },
        { QLatin1String("baselinePrompt"), baselinePrompt },
        { QLatin1String("lastInputMode"), toString(lastInputMode) },
        { QLatin1String("lastCompactView"), lastCompactView },
    };
}

} // namespace quillmot
