/*
 * Converts the settings of the ask and capture window actions to and from JSON. The two levels
 * differ in strictness: the capture object replaces a bad key with its default, while the outer
 * object is refused as soon as either of its members cannot be read.
 */
#include "model/WindowActionSettings.h"

#include "model/JsonCoding.h"

namespace quillmot {

std::optional<CaptureWindowActionSettings> CaptureWindowActionSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // These fallbacks repeat the member initialisers of the struct, so a changed default has to be
    // changed in both places.
    return CaptureWindowActionSettings {
        .includeCursor = json::decodeLossy(object, QLatin1String("includeCursor"), false),
        .defaultInputMode = json::decodeLossy(object, QLatin1String("defaultInputMode"), RuntimeInputMode::voice),
    };
}

QJsonObject CaptureWindowActionSettings::toJson() const
{
    return QJsonObject {
        { QLatin1String("includeCursor"), includeCursor },
        { QLatin1String("defaultInputMode"), toString(defaultInputMode) },
    };
}

std::optional<WindowActionSettings> WindowActionSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto ask = AskWindowActionSettings::fromJson(object.value(QLatin1String("ask")));
    // A missing key gives an undefined value, which is not an object, so it ends in the same
    // refusal below.
    auto capture = CaptureWindowActionSettings::fromJson(object.value(QLatin1String("capture")));
    if (!ask || !capture)
        return std::nullopt;
    return WindowActionSettings { .ask = std::move(*ask), .capture = *capture };
}

QJsonObject WindowActionSettings::toJson() const
{
    return QJsonObject {
        { QLatin1String("ask"), ask.toJson() },
        { QLatin1String("capture"), capture.toJson() },
    };
}

} // namespace quillmot
