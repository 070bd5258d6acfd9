#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"

#include <cmath>

namespace quillmot {

std::optional<UsageStatisticsModel::Range> UsageStatisticsModel::rangeFromSavedValue(const QString &savedValue)
{
    if (const auto range = usageStatisticsRangeFromString(savedValue))
        return range;
    if (savedValue == QLatin1String("Today"))
        return Range::today;
    if (savedValue == QLatin1String("7 Days"))
        return Range::last7;
    if (savedValue == QLatin1String("30 Days"))
        return Range::last30;
    if (savedValue == QLatin1String("All") || savedValue == QLatin1String("All Time")
        || savedValue == QLatin1String("all"))
        return Range::allTime;
    return std::nullopt;
}

QString UsageStatisticsModel::menuPeriodLabel(int activeDayDenominator, Range range)
{
    switch (range) {
    case Range::today:
        return QStringLiteral("today");
    case Range::allTime:
        return QStringLiteral("in all time");
    case Range::last7:
    case Range::last30: {
        const int n = activeDayDenominator >= 1 ? activeDayDenominator : (range == Range::last7 ? 7 : 30);
        return QStringLiteral("in last ") + QString::number(n)
            + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    }
    }
    return {};
}

QString UsageStatisticsModel::formattedDuration(double seconds)
{
    const double minutes = std::round(seconds / 60.0); // halves away from zero
    if (minutes <= 59)
        return QString::number(qint64(std::max(minutes, 1.0))) + QLatin1Char('m');
    const double hours = minutes / 60.0;
    if (hours < 10)
        return QString::asprintf("%.1fh", hours);
    return QString::number(qint64(std::round(hours))) + QLatin1Char('h');
}

} // namespace quillmot
