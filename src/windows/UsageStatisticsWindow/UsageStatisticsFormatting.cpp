/*
 * Turns the raw figures of a summary into the texts, shares and bar lengths the statistics window
 * shows, and supplies the order of its sections. The functions hold no state, so the model can
 * call them in any order. Odd input such as zero totals or not-a-number is mostly settled here,
 * before it reaches a division, a cast or the view.
 */
#include "windows/UsageStatisticsWindow/UsageStatisticsFormatting.h"

#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"

#include <algorithm>
#include <cmath>

namespace quillmot {

QString toString(UsageStatisticsSectionKind kind)
{
    switch (kind) {
    case UsageStatisticsSectionKind::dictation:
        return QStringLiteral("dictation");
    case UsageStatisticsSectionKind::transform:
        return QStringLiteral("transform");
    case UsageStatisticsSectionKind::assistant:
        return QStringLiteral("assistant");
    }
    return {};
}

QString UsageStatisticsFormatting::formattedDurationDetailed(double seconds)
{
    // std::round rounds halves away from zero; a value that is not a number shows as nothing.
    const double rounded = std::isnan(seconds) ? 0.0 : std::round(seconds);
    // Converting a double beyond the range of qint64 is undefined, hence the cap before the cast.
    // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1m", not "60s".
    const qint64 s = rounded > 0 ? static_cast<qint64>(std::min(rounded, 9.0e15)) : 0;
    if (s <= 59)
        return QString::number(s) + QLatin1Char('s');
    if (s <= 3599) {
        const qint64 m = s / 60;
        const qint64 r = s % 60;
        return r != 0 ? QStringLiteral("%1m %2s").arg(m).arg(r) : QString::number(m) + QLatin1Char('m');
    }
    const qint64 h = s / 3600;
    // For 3725 seconds h is 1 and m is 62 % 60 = 2, giving "1h 2m"; the last 5 seconds are
    // dropped, not rounded.
    const qint64 m = (s / 60) % 60;
    return m != 0 ? QStringLiteral("%1h %2m").arg(h).arg(m) : QString::number(h) + QLatin1Char('h');
}

QString UsageStatisticsFormatting::compactCount(int value)
{
    if (value <= 999)
        return QString::number(value);
    if (value <= 9999)
        return QString::asprintf("%.1fk", value / 1000.0);
    // Rounds to the nearest thousand: 12499 gives "12k" and 12500 gives "13k".
    return QString::number(static_cast<qint64>(std::round(value / 1000.0))) + QLatin1Char('k');
}

QString UsageStatisticsFormatting::formattedAverage(double value)
{
    // Written as a negation so that not-a-number, which fails every ordering comparison, also
    // gives "0".
    if (!(value > 0))
        return QStringLiteral("0");
    return QString::asprintf(value >= 100 ? "%.0f" : "%.1f", value);
}

QString UsageStatisticsFormatting::deltaText(int percent)
{
    return (percent > 0 ? QStringLiteral("+") : QString()) + QString::number(percent) + QLatin1Char('%');
}

QString UsageStatisticsFormatting::savedDurationText(double seconds)
{
    // formattedDuration never goes below one minute, so zero has to be caught here; 10 seconds
    // still reads "1m".
    if (!(seconds > 0))
        return QStringLiteral("0m");
    return UsageStatisticsModel::formattedDuration(seconds);
}

QList<UsageStatisticsSectionKind> UsageStatisticsFormatting::orderedSectionKinds(const UsageStatisticsSummary &summary)
{
    struct Candidate {
        UsageStatisticsSectionKind kind;
        double score;
    };
    QList<Candidate> candidates;
    if (summary.dictation)
        candidates << Candidate { UsageStatisticsSectionKind::dictation, summary.dictationSavedSeconds };
    if (summary.transform)
        candidates << Candidate { UsageStatisticsSectionKind::transform, summary.transformSavedSeconds };
    // Stability matters: on equal scores the order of insertion stands, which keeps dictation
    // first.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    QList<UsageStatisticsSectionKind> kinds;
    for (const Candidate &candidate : candidates)
        kinds << candidate.kind;
    // Assistant has no saved time to compare, so it takes no part in the sort.
    if (summary.assistant)
        kinds << UsageStatisticsSectionKind::assistant;
    return kinds;
}

QList<int> UsageStatisticsFormatting::mixPercents(const QList<UsageStatisticsCountMetric> &metrics)
{
    // Summed in 64 bits, since several large int counts could overflow an int.
    qint64 total = 0;
    for (const UsageStatisticsCountMetric &metric : metrics)
        total += metric.count;
    if (total < 1)
        total = 1;
    QList<int> percents;
    percents.reserve(metrics.size());
    for (const UsageStatisticsCountMetric &metric : metrics)
        percents << static_cast<int>(std::round(metric.count / static_cast<double>(total) * 100.0));
    return percents;
}

double UsageStatisticsFormatting::beforeAfterRatio(int words, int maxWords)
{
    // With both sides at 0 the scale becomes 1, which avoids dividing by zero, and the floor below
    // then sets the length.
    const double scale = maxWords < 1 ? 1.0 : maxWords;
    return std::max(words / scale, 0.06);
}

QString UsageStatisticsFormatting::beforeAfterAnimationKey(const QString &label, int words, int maxWords)
{
    return QStringLiteral("%1-%2-%3").arg(label).arg(words).arg(maxWords);
}

double UsageStatisticsFormatting::clampedRatio(double ratio)
{
    // Not-a-number needs its own test: both comparisons would be false and it would be returned as
    // it came.
    if (std::isnan(ratio) || ratio < 0)
        return 0.0;
    return ratio > 1 ? 1.0 : ratio;
}

double UsageStatisticsFormatting::animatedValue(
    double from, double to, double elapsedSeconds, double duration, bool reduceMotion)
{
    if (reduceMotion)
        return to;
    if (std::isnan(elapsedSeconds) || elapsedSeconds <= 0)
        return from;
    // Also catches a duration of zero, so the division below never has a zero divisor.
    if (!(elapsedSeconds < duration))
        return to;
    // Halfway through, rest is 0.5 and its cube 0.125, so 87.5% of the way is covered: a count
    // from 0 to 200 shows 175.
    const double rest = 1.0 - elapsedSeconds / duration;
    return from + (1.0 - rest * rest * rest) * (to - from);
}

QString UsageStatisticsFormatting::typingTimeInfoTitle()
{
    return QStringLiteral("Typing Time");
}

QString UsageStatisticsFormatting::typingTimeInfoText()
{
    return QStringLiteral("Estimated typing time uses a fixed constant of 35 words per minute. This is not measured "
                          "from your typing speed. Speaking is treated as about 3.5× faster than typing for this "
                          "estimate.");
}

QString UsageStatisticsFormatting::transformSavedInfoTitle()
{
    return QStringLiteral("Transform Saved Time");
}

QString UsageStatisticsFormatting::transformSavedInfoText()
{
    // The two fixed texts agree: 100 words at 35 words per minute take about 171 seconds, or 2
    // minutes 51. Neither is filled in from a constant, so a changed rate means editing both.
    return QStringLiteral("Transform saved time uses a fixed manual-editing constant of about 2 minutes 51 seconds "
                          "per 100 input words. This estimates how long the same rewrite would take by hand. It does "
                          "not measure helper processing time.");
}

} // namespace quillmot
