#pragma once

#include "storage/UsageStatisticsRules.h"

#include <QString>

#include <optional>

namespace quillmot {

// The usage figures as the statistics window and the status menu word them.
struct UsageStatisticsModel {
    using Range = UsageStatisticsRange;

    // The raw values, then the title forms ("Today", "7 Days", "30 Days", "All", "All Time",
    // "all"); exact comparisons. Nothing for anything else (callers then use last7).
    static std::optional<Range> rangeFromSavedValue(const QString &savedValue);
    // "today", "in all time", "in last 7 days", "in last 1 day" …
    static QString menuPeriodLabel(int activeDayDenominator, Range range);
    // "1m" … "59m", then "1.5h" below ten hours, then "12h".
    static QString formattedDuration(double seconds);
};

} // namespace quillmot
