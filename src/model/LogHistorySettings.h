#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace quillmot {

// Run-history retention; stored under "logHistory" as {"retentionDays": 30}. Not clamped here:
// the history store clamps it to 1…365 when it prunes.
struct LogHistorySettings {
    qint64 retentionDays = 30;

    friend bool operator==(const LogHistorySettings &, const LogHistorySettings &) = default;

    // Nothing unless the value is an object with a whole-number "retentionDays".
    static std::optional<LogHistorySettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace quillmot
