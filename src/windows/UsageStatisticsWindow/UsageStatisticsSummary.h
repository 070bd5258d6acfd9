#pragma once

#include "model/Helper.h"
#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsRules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quillmot {

// The window's figures for one range, computed from the whole history each time (at most a few
// thousand entries, so nothing is cached). The per-entry rules are the usage index's, so the
// status menu's figure and the window agree entry by entry; only the dictation total differs,
// because here speaking time that exceeds typing time is taken off the other dictations.

struct UsageStatisticsCountMetric {
    QString name;
    int count = 0;
    friend bool operator==(const UsageStatisticsCountMetric &, const UsageStatisticsCountMetric &) = default;
};

struct UsageStatisticsHelperMetric {
    QString name;
    int count = 0;
    int inputWords = 0;
    int outputWords = 0;
    double savedSeconds = 0.0;
    // Per use, rounded half away from zero.
    int averageInputWords = 0;
    int averageOutputWords = 0;
    friend bool operator==(const UsageStatisticsHelperMetric &, const UsageStatisticsHelperMetric &) = default;
};

struct UsageStatisticsBeforeAfterMetric {
    UsageStatisticsHelperMetric helper;
    // How much longer (positive) or shorter the output is than the input on average, in whole
    // percent; 0 when the average input is under one word, which gives no base to compare with.
    int deltaPercent() const;
    friend bool operator==(const UsageStatisticsBeforeAfterMetric &, const UsageStatisticsBeforeAfterMetric &)
        = default;
};

struct UsageStatisticsDictationSummary {
    double speakingSeconds = 0.0;
    double typingSeconds = 0.0;
    double savedSeconds = 0.0;
    int wordsDictated = 0;
    int dictationCount = 0;
    double averageDictationSeconds = 0.0;
    double averageWordsPerDictation = 0.0;
    // At least one dictation had no recorded duration, so its speaking time is an estimate.
    bool speakingDurationIsPartial = false;
    friend bool operator==(const UsageStatisticsDictationSummary &, const UsageStatisticsDictationSummary &) = default;
};

struct UsageStatisticsTransformSummary {
    double savedSeconds = 0.0;
    // The most used transform helpers, at most two.
    QList<UsageStatisticsBeforeAfterMetric> beforeAfterMetrics;
    friend bool operator==(const UsageStatisticsTransformSummary &, const UsageStatisticsTransformSummary &) = default;
};

struct UsageStatisticsAssistantSummary {
    int helperUses = 0;
    int wordsGenerated = 0;
    friend bool operator==(const UsageStatisticsAssistantSummary &, const UsageStatisticsAssistantSummary &) = default;
};

struct UsageStatisticsSummary {
    int helperUses = 0;
    int activeDays = 0;
    // The days to average over: from the first use in the range through today, capped at the
    // range's length (1, 7 or 30 with no use; 0 for all time with no use).
    int activeDayDenominator = 0;
    double savedSeconds = 0.0;
    double dictationSavedSeconds = 0.0;
    double transformSavedSeconds = 0.0;
    // Each part is absent when the range holds no entry of its kind.
    std::optional<UsageStatisticsDictationSummary> dictation;
    std::optional<UsageStatisticsTransformSummary> transform;
    std::optional<UsageStatisticsAssistantSummary> assistant;
    // Uses per normalised source label, most used first.
    QList<UsageStatisticsCountMetric> sourceMetrics;
    // Uses per helper type: always "Transform", "Dictate", "Assistant" and "Screenshot / Image",
    // most used first.
    QList<UsageStatisticsCountMetric> helperTypeMetrics;
    friend bool operator==(const UsageStatisticsSummary &, const UsageStatisticsSummary &) = default;
};

// Pure functions; nothing here fails. The time zone stands for the user's calendar: it decides
// where days begin.
struct UsageStatisticsSummaryRules {
    static constexpr int beforeAfterRows = 2;

    static UsageStatisticsSummary summary(const QList<RunHistoryEntry> &entries, const QList<Helper> &helpers,
        UsageStatisticsRange range, const QDateTime &now, const QTimeZone &timeZone);

    // The entries dated from the start of the range's first day through `now` (every entry for
    // all time), newest first.
    static QList<RunHistoryEntry> entriesForRange(const QList<RunHistoryEntry> &entries, UsageStatisticsRange range,
        const QDateTime &now, const QTimeZone &timeZone);
    static int denominatorDays(const QList<RunHistoryEntry> &counted, UsageStatisticsRange range, const QDateTime &now,
        const QTimeZone &timeZone);
    // "Transform", "Dictate", "Assistant" or "Screenshot / Image": by the helper of that name when
    // one still exists, else by the entry's source label.
    static QString helperType(const RunHistoryEntry &entry, const QList<Helper> &helpers);
    // Most used first; equal counts by name as the user's language sorts them, ignoring case.
    static QList<UsageStatisticsHelperMetric> helperMetrics(const QList<RunHistoryEntry> &transformEntries);
};

} // namespace quillmot
