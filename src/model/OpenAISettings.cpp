/*
 * Reads and writes the model name; the default is left out of the JSON, so such settings follow
 * whatever defaultModel() returns.
 */
#include "model/OpenAISettings.h"

#include "model/JsonCoding.h"

namespace quillmot {

// The parameter hides the member of the same name, so both branches read the argument.
OpenAISettings::OpenAISettings(const QString &model)
    : model(model.trimmed().isEmpty() ? defaultModel() : model.trimmed())
{
}

std::optional<OpenAISettings> OpenAISettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return OpenAISettings(json::decodeLossy(value.toObject(), QLatin1String("model"), defaultModel()));
}

QJsonObject OpenAISettings::toJson() const
{
    QJsonObject object;
    if (model != defaultModel())
        object.insert(QLatin1String("model"), model);
    return object;
}

} // namespace quillmot
