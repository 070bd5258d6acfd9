/*
 * Turns run-history entries into word counts, normalized source labels and estimated seconds
 * saved, and maps usage ranges to and from their stored names. An entry's source label is
 * normalized first and that decides its rule: "Voice" compares typing time with speaking time, the
 * transform labels charge a fixed time per input word, and other labels save nothing. The
 * functions share no state; a caller that wants the user's own speaking rate measures it over the
 * history first and passes it in.
 */
#include "storage/UsageStatisticsRules.h"

#include <array>

namespace quillmot {
namespace {

struct RangeName {
    UsageStatisticsRange range;
    QStringView name;
};

// Keep the rows in the order of the enum: toString indexes this table with the enumerator's value,
// while the reverse lookup searches it by name.
constexpr std::array<RangeName, 4> rangeNames { {
    { UsageStatisticsRange::today, u"today" },
    { UsageStatisticsRange::last7, u"last7" },
    { UsageStatisticsRange::last30, u"last30" },
    { UsageStatisticsRange::allTime, u"allTime" },
} };

} // namespace

QString toString(UsageStatisticsRange range)
{
    return rangeNames[static_cast<size_t>(range)].name.toString();
}

std::optional<UsageStatisticsRange> usageStatisticsRangeFromString(QStringView text)
{
    for (const RangeName &entry : rangeNames) {
        if (entry.name == text)
            return entry.range;
    }
    return std::nullopt;
}

int UsageStatisticsRules::wordCount(QStringView text)
{
    // Every White_Space character and every line break (LF, VT, FF, CR, NEL, LS, PS) lies in the
    // basic plane and counts as a space for QChar, so UTF-16 units can be walked directly.
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

QString UsageStatisticsRules::normalizedMetricName(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString UsageStatisticsRules::normalizedSourceLabel(const QString &label)
{
    // The two renames compare after trimming and with exact case, so " Ask " becomes "Assistant"
    // but "ask" stays as it is.
    const QString name = normalizedMetricName(label, QStringLiteral("Unknown"));
    if (name == QLatin1String("Clipboard"))
        return QStringLiteral("Selected Text");
    if (name == QLatin1String("Ask"))
        return QStringLiteral("Assistant");
    return name;
}

bool UsageStatisticsRules::isDictationEntry(const RunHistoryEntry &entry)
{
    return normalizedSourceLabel(entry.sourceLabel) == QLatin1String("Voice");
}

bool UsageStatisticsRules::isTransformEntry(const RunHistoryEntry &entry)
{
    const QString label = normalizedSourceLabel(entry.sourceLabel);
    return label == QLatin1String("Selected Text") || label == QLatin1String("Screenshot")
        || label == QLatin1String("Image");
}

double UsageStatisticsRules::dictationSavedSeconds(
    const RunHistoryEntry &entry, std::optional<double> observedSpeakingWPM)
{
    // With 70 words and no recording, typing takes 70 / 35 * 60 = 120 s and speaking at 122.5
    // words per minute about 34.3 s, which saves about 85.7 s.
    const int words = wordCount(entry.outputText);
    const double typing = words > 0 ? words / typingWordsPerMinute * secondsPerMinute : 0.0;
    double speaking = 0.0;
    if (entry.audioDurationSeconds && *entry.audioDurationSeconds > 0) {
        speaking = *entry.audioDurationSeconds;
    } else {
        if (words == 0)
            return 0.0;
        const double rate = observedSpeakingWPM.value_or(defaultSpeakingWordsPerMinute);
        // Written as a negation so that NaN is caught along with zero and negative rates before
        // the division.
        if (!(rate > 0))
            return typing;
        speaking = words / rate * secondsPerMinute;
    }
    const double saved = typing - speaking;
    return saved >= 0 ? saved : 0.0;
}

double UsageStatisticsRules::observedSpeakingWordsPerMinute(const QList<RunHistoryEntry> &entries)
{
    double seconds = 0.0;
    qint64 words = 0;
    for (const RunHistoryEntry &entry : entries) {
        if (normalizedSourceLabel(entry.sourceLabel) != QLatin1String("Voice"))
            continue;
        if (!entry.audioDurationSeconds || !(*entry.audioDurationSeconds > 0))
            continue;
        seconds += *entry.audioDurationSeconds;
        words += wordCount(entry.outputText);
    }
    // The rate comes from the totals, so long recordings weigh more: 10 words in 10 s and 110
    // words in 50 s give 120 words in 60 s, or 120 per minute.
    if (seconds > 0 && words >= 1)
        return static_cast<double>(words) / seconds * secondsPerMinute;
    return defaultSpeakingWordsPerMinute;
}

double UsageStatisticsRules::transformSavedSeconds(const RunHistoryEntry &entry)
{
    return wordCount(entry.inputText) * transformSecondsPerInputWord;
}

double UsageStatisticsRules::savedSeconds(const RunHistoryEntry &entry, std::optional<double> observedSpeakingWPM)
{
    if (isDictationEntry(entry))
        return dictationSavedSeconds(entry, observedSpeakingWPM);
    if (isTransformEntry(entry))
        return transformSavedSeconds(entry);
    return 0.0;
}

} // namespace quillmot
