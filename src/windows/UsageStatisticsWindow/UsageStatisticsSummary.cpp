/*
 * Turns the run history into the figures for one range. The summary function first narrows the
 * history by date, then to completed helper activity, and every later figure comes from that one
 * counted list, so the totals, day counts and mixes agree on what was used. Each counted entry is
 * given one type and one source label and may also join the dictation and transform lists, which
 * are summed separately. Nothing is kept between calls apart from the constant type names.
 */
#include "windows/UsageStatisticsWindow/UsageStatisticsSummary.h"

#include "model/LocalizedCompare.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmot {
namespace {

using SummaryEntryRules = UsageStatisticsRules;

// The four type names are both the row labels and the keys compared when uses are counted, so they
// must come from these functions everywhere; a differently spelled literal would drop out of the
// counts.
const QString &summaryTransformTypeName()
{
    static const QString name = QStringLiteral("Transform");
    return name;
}
const QString &summaryDictateTypeName()
{
    static const QString name = QStringLiteral("Dictate");
    return name;
}
const QString &summaryAssistantTypeName()
{
    static const QString name = QStringLiteral("Assistant");
    return name;
}
const QString &summaryScreenshotTypeName()
{
    static const QString name = QStringLiteral("Screenshot / Image");
    return name;
}

// A count of zero gives 0 instead of dividing by it. Seven words over two uses is 3.5, which
// becomes 4.
int summaryRoundedAverage(qint64 sum, int count)
{
    return count > 0 ? static_cast<int>(std::round(static_cast<double>(sum) / count)) : 0;
}

// The moment is moved into the zone before its date is taken: 23:30 UTC on the 4th already belongs
// to the 5th two hours further east.
QDate summaryDayOf(const QDateTime &moment, const QTimeZone &timeZone)
{
    return moment.toTimeZone(timeZone).date();
}

// Days to step back from today to the first day of the range. Today is itself one of the days, so
// seven days need a step of 6. All time has no first day; entriesForRange handles it before
// asking, and the 0 is only a fallback.
int summaryDaysBack(UsageStatisticsRange range)
{
    switch (range) {
    case UsageStatisticsRange::today:
        return 0;
    case UsageStatisticsRange::last7:
        return 6;
    case UsageStatisticsRange::last30:
        return 29;
    case UsageStatisticsRange::allTime:
        break;
    }
    return 0;
}

// The length cap of a range, which is also its denominator with no use; 0 for all time.
int summaryRangeDays(UsageStatisticsRange range)
{
    switch (range) {
    case UsageStatisticsRange::today:
        return 1;
    case UsageStatisticsRange::last7:
        return 7;
    case UsageStatisticsRange::last30:
        return 30;
    case UsageStatisticsRange::allTime:
        break;
    }
    return 0;
}

// Both the table and the search in it must go through this key, or a helper would not be found.
// Only blanks at the ends are removed; those inside the name still count.
QString summaryHelperKey(const QString &name)
{
    return name.trimmed().toLower();
}

QHash<QString, Helper::Source> summaryHelperLookup(const QList<Helper> &helpers)
{
    // Two helpers whose names differ only in case or blanks share a key; the first one listed
    // decides how their entries are typed.
    QHash<QString, Helper::Source> lookup;
    for (const Helper &helper : helpers) {
        const QString key = summaryHelperKey(helper.name);
        if (!lookup.contains(key))
            lookup.insert(key, helper.source);
    }
    return lookup;
}

// The helper as it is now wins over what the entry recorded: an entry labelled "Voice" counts as
// "Transform" if its helper now works on selected text. The label decides only when no helper has
// the entry's name.
QString summaryHelperType(const RunHistoryEntry &entry, const QHash<QString, Helper::Source> &lookup)
{
    const auto helper = lookup.constFind(summaryHelperKey(entry.helperName));
    if (helper != lookup.constEnd()) {
        switch (*helper) {
        case Helper::Source::selectedText:
            return summaryTransformTypeName();
        case Helper::Source::voice:
            return summaryDictateTypeName();
        case Helper::Source::assistant:
            return summaryAssistantTypeName();
        case Helper::Source::screenshot:
            return summaryScreenshotTypeName();
        }
    }
    const QString label = SummaryEntryRules::normalizedSourceLabel(entry.sourceLabel);
    if (label == QLatin1String("Assistant"))
        return summaryAssistantTypeName();
    if (label == QLatin1String("Screenshot") || label == QLatin1String("Image") || label == summaryScreenshotTypeName())
        return summaryScreenshotTypeName();
    if (label == QLatin1String("Voice"))
        return summaryDictateTypeName();
    // Any label not matched above lands here, so each entry has exactly one of the four types and
    // the type counts add up to the number of uses.
    return summaryTransformTypeName();
}

// Most used first, equal counts by name as the user's language sorts them; stable.
template <typename Metric> void summarySortByCountThenName(QList<Metric> &metrics)
{
    // Made once and shared by all comparisons of this sort. Names it treats as equal keep the
    // order they arrived in, because the sort is stable.
    const LocalizedCaseInsensitiveCompare compare;
    std::stable_sort(metrics.begin(), metrics.end(), [&compare](const Metric &a, const Metric &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return compare(a.name, b.name) < 0;
    });
}

// Counts equal names in one pass: Voice, Screenshot, Voice becomes Voice 2, Screenshot 1. The hash
// holds list positions, which stay right while the list grows and are no longer used once it is
// sorted.
QList<UsageStatisticsCountMetric> summaryCountMetrics(const QStringList &names)
{
    QList<UsageStatisticsCountMetric> metrics;
    QHash<QString, qsizetype> places;
    for (const QString &name : names) {
        const auto place = places.constFind(name);
        if (place != places.constEnd()) {
            ++metrics[*place].count;
        } else {
            // The position must be noted before the row is appended, while the list's size is
            // still the new row's index.
            places.insert(name, metrics.size());
            metrics << UsageStatisticsCountMetric { name, 1 };
        }
    }
    summarySortByCountThenName(metrics);
    return metrics;
}

UsageStatisticsDictationSummary summaryDictation(const QList<RunHistoryEntry> &entries, double speakingRate)
{
    UsageStatisticsDictationSummary dictation;
    qint64 words = 0;
    for (const RunHistoryEntry &entry : entries) {
        const int w = SummaryEntryRules::wordCount(entry.outputText);
        words += w;
        if (w > 0)
            dictation.typingSeconds
                += w / SummaryEntryRules::typingWordsPerMinute * SummaryEntryRules::secondsPerMinute;
        // A missing, zero or negative duration is treated as not recorded and estimated from the
        // words: 30 words at 120 words per minute add 15 seconds. The partial flag is set even if
        // the entry has no words or no rate is known, in which case nothing is added.
        if (entry.audioDurationSeconds && *entry.audioDurationSeconds > 0) {
            dictation.speakingSeconds += *entry.audioDurationSeconds;
        } else {
            dictation.speakingDurationIsPartial = true;
            if (w > 0 && speakingRate > 0)
                dictation.speakingSeconds += w / speakingRate * SummaryEntryRules::secondsPerMinute;
        }
    }
    // Words are added up in 64 bits and capped only for the int field; the average below uses the
    // uncapped sum.
    dictation.wordsDictated = static_cast<int>(std::min<qint64>(words, std::numeric_limits<int>::max()));
    dictation.dictationCount = static_cast<int>(entries.size());
    if (dictation.dictationCount > 0) {
        dictation.averageDictationSeconds = dictation.speakingSeconds / dictation.dictationCount;
        dictation.averageWordsPerDictation = static_cast<double>(words) / dictation.dictationCount;
    }
    // Clamped once on the totals: a dictation that took longer to speak than to type lowers the
    // total saved by the others.
    const double saved = dictation.typingSeconds - dictation.speakingSeconds;
    // For example, typing 60 s against speaking 20 s, and typing 10 s against speaking 30 s, save
    // 70 - 50 = 20 s together. Clamping each dictation by itself would give 40 s.
    dictation.savedSeconds = saved >= 0 ? saved : 0.0;
    return dictation;
}

// The saved time covers every transform entry, while only the first helpers of the sorted metrics
// get a before/after row, so the rows need not account for the whole total.
UsageStatisticsTransformSummary summaryTransform(const QList<RunHistoryEntry> &entries)
{
    UsageStatisticsTransformSummary transform;
    for (const RunHistoryEntry &entry : entries)
        transform.savedSeconds += SummaryEntryRules::transformSavedSeconds(entry);
    const QList<UsageStatisticsHelperMetric> metrics = UsageStatisticsSummaryRules::helperMetrics(entries);
    for (qsizetype i = 0; i < metrics.size() && i < UsageStatisticsSummaryRules::beforeAfterRows; ++i)
        transform.beforeAfterMetrics << UsageStatisticsBeforeAfterMetric { metrics[i] };
    return transform;
}

} // namespace

int UsageStatisticsBeforeAfterMetric::deltaPercent() const
{
    if (helper.averageInputWords < 1)
        return 0;
    // Works on the averages already rounded to whole words, the same ones the metric carries. An
    // average of 120 words in and 90 out gives -30 / 120, so -25. The cast comes first so that the
    // division is not done in integers.
    const double change
        = static_cast<double>(helper.averageOutputWords - helper.averageInputWords) / helper.averageInputWords * 100.0;
    return static_cast<int>(std::round(change));
}

QList<RunHistoryEntry> UsageStatisticsSummaryRules::entriesForRange(
    const QList<RunHistoryEntry> &entries, UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone)
{
    QList<RunHistoryEntry> inRange;
    if (range == UsageStatisticsRange::allTime) {
        inRange = entries;
    } else {
        // Steps back by calendar days and then takes the start of that day, since subtracting
        // multiples of 24 hours would miss midnight when the clocks change. With last7 on 10
        // March, the range starts as 4 March begins.
        QDateTime start = summaryDayOf(now, timeZone).addDays(-summaryDaysBack(range)).startOfDay(timeZone);
        if (!start.isValid())
            start = now;
        for (const RunHistoryEntry &entry : entries) {
            // Entries dated later than now are left out here, but all time keeps them.
            if (start <= entry.createdAt && entry.createdAt <= now)
                inRange << entry;
        }
    }
    std::stable_sort(inRange.begin(), inRange.end(),
        [](const RunHistoryEntry &a, const RunHistoryEntry &b) { return a.createdAt > b.createdAt; });
    return inRange;
}

int UsageStatisticsSummaryRules::denominatorDays(
    const QList<RunHistoryEntry> &counted, UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone)
{
    if (counted.isEmpty())
        return summaryRangeDays(range);
    // Searches for the earliest entry instead of relying on the list's order.
    QDateTime earliest = counted.first().createdAt;
    for (const RunHistoryEntry &entry : counted)
        earliest = std::min(earliest, entry.createdAt);
    const QDate firstDay = summaryDayOf(earliest, timeZone);
    const QDate today = summaryDayOf(now, timeZone);
    const qint64 days = firstDay.isValid() && today.isValid() ? firstDay.daysTo(today) : 0;
    // Both end days count: a first use three days ago gives 4. Under last7 a first use six days
    // ago gives 7, the cap.
    qint64 n = days + 1;
    if (const int cap = summaryRangeDays(range); cap > 0)
        n = std::min<qint64>(n, cap);
    // The lower bound matters for all time, where an entry dated after today makes the difference
    // negative; the result is still at least 1 and can be divided by.
    return static_cast<int>(std::clamp<qint64>(n, 1, std::numeric_limits<int>::max()));
}

// Builds the lookup anew for each call. The summary builds it once and calls summaryHelperType
// directly for its entries.
QString UsageStatisticsSummaryRules::helperType(const RunHistoryEntry &entry, const QList<Helper> &helpers)
{
    return summaryHelperType(entry, summaryHelperLookup(helpers));
}

QList<UsageStatisticsHelperMetric> UsageStatisticsSummaryRules::helperMetrics(
    const QList<RunHistoryEntry> &transformEntries)
{
    struct Sums {
        int count = 0;
        qint64 inputWords = 0;
        qint64 outputWords = 0;
    };
    // A QHash has no dependable order, so the names are also listed as first seen. That keeps the
    // result repeatable when the sort finds two helpers equal.
    QStringList order;
    QHash<QString, Sums> groups;
    for (const RunHistoryEntry &entry : transformEntries) {
        const QString name
            = SummaryEntryRules::normalizedMetricName(entry.helperName, QStringLiteral("Unknown Helper"));
        auto group = groups.find(name);
        if (group == groups.end()) {
            order << name;
            group = groups.insert(name, Sums {});
        }
        ++group->count;
        group->inputWords += SummaryEntryRules::wordCount(entry.inputText);
        group->outputWords += SummaryEntryRules::wordCount(entry.outputText);
    }
    const auto toInt
        = [](qint64 value) { return static_cast<int>(std::min<qint64>(value, std::numeric_limits<int>::max())); };
    QList<UsageStatisticsHelperMetric> metrics;
    for (const QString &name : order) {
        const Sums &sums = groups[name];
        // The values must follow the field order of UsageStatisticsHelperMetric. Saved time and
        // averages use the 64-bit sums, not the capped word counts.
        metrics << UsageStatisticsHelperMetric { name, sums.count, toInt(sums.inputWords), toInt(sums.outputWords),
            sums.inputWords * SummaryEntryRules::transformSecondsPerInputWord,
            summaryRoundedAverage(sums.inputWords, sums.count), summaryRoundedAverage(sums.outputWords, sums.count) };
    }
    summarySortByCountThenName(metrics);
    return metrics;
}

UsageStatisticsSummary UsageStatisticsSummaryRules::summary(const QList<RunHistoryEntry> &entries,
    const QList<Helper> &helpers, UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone)
{
    QList<RunHistoryEntry> counted;
    for (const RunHistoryEntry &entry : entriesForRange(entries, range, now, timeZone)) {
        if (entry.countsAsCompletedHelperActivity())
            counted << entry;
    }
    const QHash<QString, Helper::Source> lookup = summaryHelperLookup(helpers);

    UsageStatisticsSummary summary;
    summary.helperUses = static_cast<int>(counted.size());
    // A set, so several uses on one day make one active day.
    QSet<QDate> days;
    for (const RunHistoryEntry &entry : counted)
        days.insert(summaryDayOf(entry.createdAt, timeZone));
    summary.activeDays = static_cast<int>(days.size());
    summary.activeDayDenominator = denominatorDays(counted, range, now, timeZone);

    // Taken from all counted entries before they are split, and used only for dictations without a
    // recorded duration.
    const double rate = SummaryEntryRules::observedSpeakingWordsPerMinute(counted);
    QList<RunHistoryEntry> dictationEntries;
    QList<RunHistoryEntry> transformEntries;
    QStringList sources;
    QStringList types;
    int assistantUses = 0;
    qint64 wordsGenerated = 0;
    for (const RunHistoryEntry &entry : counted) {
        // One entry may be in two lists: a selected-text run of an assistant helper is both a
        // transform and an assistant use.
        if (SummaryEntryRules::isDictationEntry(entry))
            dictationEntries << entry;
        if (SummaryEntryRules::isTransformEntry(entry))
            transformEntries << entry;
        const QString type = summaryHelperType(entry, lookup);
        if (type == summaryAssistantTypeName()) {
            ++assistantUses;
            wordsGenerated += SummaryEntryRules::wordCount(entry.outputText);
        }
        // One source and one type are added per counted entry, so each mix sums to the number of
        // helper uses.
        sources << SummaryEntryRules::normalizedSourceLabel(entry.sourceLabel);
        types << type;
    }
    // A part is set only when it has entries; its absence is what tells the reader that the range
    // holds none of that kind.
    if (!dictationEntries.isEmpty())
        summary.dictation = summaryDictation(dictationEntries, rate);
    if (!transformEntries.isEmpty())
        summary.transform = summaryTransform(transformEntries);
    if (assistantUses > 0)
        summary.assistant = UsageStatisticsAssistantSummary { assistantUses,
            static_cast<int>(std::min<qint64>(wordsGenerated, std::numeric_limits<int>::max())) };

    summary.sourceMetrics = summaryCountMetrics(sources);
    // Every type gets a row, used or not, so the mix always names the four kinds.
    QList<UsageStatisticsCountMetric> typeMetrics;
    for (const QString *name : { &summaryTransformTypeName(), &summaryDictateTypeName(), &summaryAssistantTypeName(),
             &summaryScreenshotTypeName() })
        typeMetrics << UsageStatisticsCountMetric { *name, static_cast<int>(types.count(*name)) };
    summarySortByCountThenName(typeMetrics);
    summary.helperTypeMetrics = typeMetrics;

    // An absent part adds 0, so the total is always the sum of these two figures. Assistant uses
    // add no saved time of their own.
    summary.dictationSavedSeconds = summary.dictation ? summary.dictation->savedSeconds : 0.0;
    summary.transformSavedSeconds = summary.transform ? summary.transform->savedSeconds : 0.0;
    summary.savedSeconds = summary.dictationSavedSeconds + summary.transformSavedSeconds;
    return summary;
}

} // namespace quillmot
