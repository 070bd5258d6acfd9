/*
 * Converts the retention setting to and from JSON, giving nothing rather than a default when the
 * value does not fit.
 */
#include "model/LogHistorySettings.h"

#include "model/JsonCoding.h"

namespace quillmot {

std::optional<LogHistorySettings> LogHistorySettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    // A missing key reads as undefined, which fails here just as text or 30.5 does.
    const auto days = json::decode<qint64>(value.toObject().value(QLatin1String("retentionDays")));
    if (!days)
        return std::nullopt;
    return LogHistorySettings { .retentionDays = *days };
}

QJsonObject LogHistorySettings::toJson() const
{
    return QJsonObject { { QLatin1String("retentionDays"), retentionDays } };
}

} // namespace quillmot
