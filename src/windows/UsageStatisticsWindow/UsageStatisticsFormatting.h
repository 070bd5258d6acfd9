#pragma once

#include "windows/UsageStatisticsWindow/UsageStatisticsSummary.h"

#include <QList>
#include <QString>

namespace quillmot {

// The sections of the statistics that depend on what the range holds.
enum class UsageStatisticsSectionKind { dictation, transform, assistant };

// "dictation", "transform", "assistant": the names the view tells the sections apart by.
QString toString(UsageStatisticsSectionKind kind);

// How the window words its figures. Pure functions; every decimal text uses a point whatever the
// user's locale, so the figures read the same as in the status menu.
struct UsageStatisticsFormatting {
    // One count animation of a figure.
    static constexpr double countDurationSeconds = 0.9;

    // "45s", "2m 5s", "2m", "1h 2m", "1h": seconds are dropped from one hour up; negative → "0s".
    static QString formattedDurationDetailed(double seconds);
    // "999", "1.2k" (one decimal up to 9999, so 9999 → "10.0k"), "12k".
    static QString compactCount(int value);
    // "0" when not above 0, "7.5" below 100, "123" from 100 up.
    static QString formattedAverage(double value);
    // "+12%", "0%", "-25%".
    static QString deltaText(int percent);
    // The saved-time figures of the window (the total and the two section figures): as the status
    // menu words them, except that nothing saved reads "0m" — the menu hides its line then, but
    // the window shows the figure and must not claim a minute that was not saved. Negative and
    // not-a-number values read as nothing saved.
    static QString savedDurationText(double seconds);
    // Dictation and transform when the summary holds them, the one that saved more first (dictation
    // first on a tie), then assistant.
    static QList<UsageStatisticsSectionKind> orderedSectionKinds(const UsageStatisticsSummary &summary);
    // Each row's share of the total in whole percent, rounded on its own (so 1 and 7 give 13 and
    // 88); a total under 1 counts as 1.
    static QList<int> mixPercents(const QList<UsageStatisticsCountMetric> &metrics);
    // Length of a before/after bar as a share of its track: words over the larger of the card's
    // two counts, never below 0.06 so that an empty side still shows a stub.
    static double beforeAfterRatio(int words, int maxWords);
    // "Before-120-240": changes exactly when the bar must grow again.
    static QString beforeAfterAnimationKey(const QString &label, int words, int maxWords);
    // A ratio within 0…1; not-a-number gives 0.
    static double clampedRatio(double ratio);
    // The figure shown `elapsedSeconds` into a count from `from` to `to` lasting `duration`: an
    // ease-out of cubic degree, so the figure slows as it nears its value. Before the start (a
    // clock set back) it shows `from`; from `duration` on, `to`; with reduced motion always `to`.
    static double animatedValue(double from, double to, double elapsedSeconds, double duration, bool reduceMotion);

    static QString typingTimeInfoTitle();
    static QString typingTimeInfoText();
    static QString transformSavedInfoTitle();
    static QString transformSavedInfoText();
};

} // namespace quillmot
