#pragma once

#include "storage/RunHistoryEntry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmot {

// The range the usage figures cover; stored by its raw value (the case name).
enum class UsageStatisticsRange { today, last7, last30, allTime };

QString toString(UsageStatisticsRange range);
std::optional<UsageStatisticsRange> usageStatisticsRangeFromString(QStringView text);

// The per-entry rules that turn the run history into time saved. The usage index and the usage
// statistics window both use these, so the status menu's figure and the window agree.
// Pure functions; nothing here fails.
struct UsageStatisticsRules {
    static constexpr double typingWordsPerMinute = 35.0;
    static constexpr double defaultSpeakingWordsPerMinute = 122.5;
    // Editing time per input word of a transform: exactly 1.71 s, not 60 / 35.
    static constexpr double transformSecondsPerInputWord = 1.71;
    static constexpr double secondsPerMinute = 60.0;

    // Maximal runs of characters that are neither white space nor line breaks.
    static int wordCount(QStringView text);
    // Trimmed; blank becomes `fallback`.
    static QString normalizedMetricName(const QString &text, const QString &fallback);
    // Trimmed, blank → "Unknown", then exactly "Clipboard" → "Selected Text" and "Ask" → "Assistant".
    static QString normalizedSourceLabel(const QString &label);

    // Source "Voice".
    static bool isDictationEntry(const RunHistoryEntry &entry);
    // Source "Selected Text", "Screenshot" or "Image".
    static bool isTransformEntry(const RunHistoryEntry &entry);

    // Typing the dictated words minus speaking them, at least 0. Speaking is the recorded
    // duration, else estimated at the given rate (122.5 words per minute when none is given).
    static double dictationSavedSeconds(const RunHistoryEntry &entry, std::optional<double> observedSpeakingWPM);
    // Words per minute over the voice entries with a recorded duration; 122.5 when there is
    // nothing to measure.
    static double observedSpeakingWordsPerMinute(const QList<RunHistoryEntry> &entries);
    // Input words × 1.71.
    static double transformSavedSeconds(const RunHistoryEntry &entry);
    // Dictation rule, else transform rule, else 0.
    static double savedSeconds(const RunHistoryEntry &entry, std::optional<double> observedSpeakingWPM);
};

} // namespace quillmot
