/*
 * Holds the run history, the helpers and the chosen range, and derives from them one summary that
 * the window's texts and lists are read from. A new range, new data or the first appearance of the
 * view leads to refreshSummaryImmediately, which replaces the summary, refills the three lists and
 * then signals. Until the first refresh there is no summary: the state is "loading" and the
 * getters fall back to zeros or empty lists. The first computation is deferred through the clock,
 * and any earlier refresh cancels it.
 */
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"

#include "core/DebugLogger.h"

#include <array>
#include <cmath>

namespace quillmot {
namespace {

// The picker's order, which is also the order of the range's cases.
constexpr std::array<UsageStatisticsRange, 4> usageModelRanges { UsageStatisticsRange::today,
    UsageStatisticsRange::last7, UsageStatisticsRange::last30, UsageStatisticsRange::allTime };

QString usageModelWordsText(int words)
{
    return QString::number(words) + QStringLiteral(" words");
}

QList<UsageStatisticsMixRow> usageModelMixRows(const QList<UsageStatisticsCountMetric> &metrics)
{
    // A kind nobody used in the range is not listed, and shares are of what is listed.
    QList<UsageStatisticsCountMetric> used;
    for (const UsageStatisticsCountMetric &metric : metrics) {
        if (metric.count > 0)
            used << metric;
    }
    // Percents are taken from the filtered list, so index i means the same metric in both lists.
    // Rounding is per row, so the shown shares need not add up to 100.
    const QList<int> percents = UsageStatisticsFormatting::mixPercents(used);
    QList<UsageStatisticsMixRow> rows;
    for (qsizetype i = 0; i < used.size(); ++i)
        rows << UsageStatisticsMixRow { used[i].name, QString::number(percents[i]) + QLatin1Char('%') };
    return rows;
}

// Both bars are measured against the larger count, so the longer side fills its track: 240 words
// before and 120 after give ratios 1.0 and 0.5. The animation keys carry that maximum too, so a
// bar whose own count is unchanged still gets a new key when the other side changes the scale.
UsageStatisticsBeforeAfterCard usageModelCard(const UsageStatisticsBeforeAfterMetric &metric)
{
    const int before = metric.helper.averageInputWords;
    const int after = metric.helper.averageOutputWords;
    const int maxWords = std::max(before, after);
    const int delta = metric.deltaPercent();
    return UsageStatisticsBeforeAfterCard { metric.helper.name, UsageStatisticsFormatting::deltaText(delta), delta < 0,
        usageModelWordsText(before), usageModelWordsText(after),
        UsageStatisticsFormatting::beforeAfterRatio(before, maxWords),
        UsageStatisticsFormatting::beforeAfterRatio(after, maxWords),
        UsageStatisticsFormatting::beforeAfterAnimationKey(QStringLiteral("Before"), before, maxWords),
        UsageStatisticsFormatting::beforeAfterAnimationKey(QStringLiteral("After"), after, maxWords) };
}

} // namespace

// Only stores its input and builds empty lists; no summary is computed until viewAppeared, update
// or a change of range. A null clock means the system clock and an unset time zone the system's.
// The clock is held as a plain pointer and is used again by the destructor while a timer waits, so
// a clock passed in must outlive the model.
UsageStatisticsModel::UsageStatisticsModel(Setup setup, QObject *parent)
    : QObject(parent)
    , m_entries(std::move(setup.entries))
    , m_helpers(std::move(setup.helpers))
    , m_selectedRange(setup.selectedRange)
    , m_onSelectedRangeChange(std::move(setup.onSelectedRangeChange))
    , m_clock(setup.clock ? setup.clock : &Clock::system())
    , m_timeZone(setup.timeZone.value_or(QTimeZone::systemTimeZone()))
    , m_reduceMotion(setup.reduceMotion)
{
    using Card = UsageStatisticsBeforeAfterCard;
    using Row = UsageStatisticsMixRow;
    // The quoted role names are what the view looks values up by, so renaming one here means
    // renaming it there as well.
    m_beforeAfterCards = new ValueListModel<Card>([](const Card &card) { return card.name; },
        { { "name", [](const Card &card) { return QVariant(card.name); } },
            { "deltaText", [](const Card &card) { return QVariant(card.deltaText); } },
            { "deltaNegative", [](const Card &card) { return QVariant(card.deltaNegative); } },
            { "beforeWordsText", [](const Card &card) { return QVariant(card.beforeWordsText); } },
            { "afterWordsText", [](const Card &card) { return QVariant(card.afterWordsText); } },
            { "beforeRatio", [](const Card &card) { return QVariant(card.beforeRatio); } },
            { "afterRatio", [](const Card &card) { return QVariant(card.afterRatio); } },
            { "beforeAnimationKey", [](const Card &card) { return QVariant(card.beforeAnimationKey); } },
            { "afterAnimationKey", [](const Card &card) { return QVariant(card.afterAnimationKey); } } },
        this);
    // Called twice below, because helper types and sources have the same row shape but need
    // separate lists.
    const auto mixList = [this] {
        return new ValueListModel<Row>([](const Row &row) { return row.name; },
            { { "name", [](const Row &row) { return QVariant(row.name); } },
                { "percentText", [](const Row &row) { return QVariant(row.percentText); } } },
            this);
    };
    m_helperTypeMix = mixList();
    m_sourceMix = mixList();
}

UsageStatisticsModel::~UsageStatisticsModel()
{
    // The waiting callback captures this, so it must not fire once the model is gone. An id of 0
    // means no timer is waiting.
    if (m_firstRefreshTimer)
        m_clock->cancel(m_firstRefreshTimer);
}

UsageStatisticsModel::Summary UsageStatisticsModel::summary(const QList<RunHistoryEntry> &entries,
    const QList<Helper> &helpers, Range range, const QDateTime &now, const QTimeZone &timeZone)
{
    return UsageStatisticsSummaryRules::summary(entries, helpers, range, now, timeZone);
}

std::optional<UsageStatisticsModel::Range> UsageStatisticsModel::rangeAtIndex(int index)
{
    // The sign is tested before the conversion to size_t, where -1 would turn into a huge index.
    if (index < 0 || index >= int(usageModelRanges.size()))
        return std::nullopt;
    return usageModelRanges[size_t(index)];
}

int UsageStatisticsModel::indexOfRange(Range range)
{
    for (size_t i = 0; i < usageModelRanges.size(); ++i) {
        if (usageModelRanges[i] == range)
            return int(i);
    }
    // A value outside the table falls back to place 1, which is last7.
    return 1;
}

void UsageStatisticsModel::setSelectedRange(Range range)
{
    // Choosing the current range again does nothing: no signal, no call to the host and no new
    // computation. This also ends the loop if a listener sets the same range back.
    if (range == m_selectedRange)
        return;
    m_selectedRange = range;
    // The signal and the host's callback come before the refresh, so whoever handles them sees the
    // new range with the old figures. Code that needs matching figures should wait for
    // summaryChanged.
    emit selectedRangeChanged();
    if (m_onSelectedRangeChange)
        m_onSelectedRangeChange(range);
    refreshSummaryImmediately(now());
}

void UsageStatisticsModel::setSelectedRangeIndex(int index)
{
    const auto range = rangeAtIndex(index);
    if (!range) {
        // Only a fault of the view can get here; the range stays as it was.
        DebugLogger::log(QStringLiteral("usage statistics: the range picker chose no range (place %1)").arg(index));
        return;
    }
    setSelectedRange(*range);
}

void UsageStatisticsModel::update(const QList<RunHistoryEntry> &entries, const QList<Helper> &helpers)
{
    m_entries = entries;
    m_helpers = helpers;
    // Recomputes without comparing old and new data, and also before the view has appeared;
    // viewAppeared then finds a summary and schedules nothing.
    refreshSummaryImmediately(now());
}

// The one place that sets the summary. The moment is passed in, so a single reading of the clock
// serves the whole computation. The lists are filled before summaryChanged is emitted, so a
// listener finds rows and texts from the same summary.
void UsageStatisticsModel::refreshSummaryImmediately(const QDateTime &now)
{
    if (m_firstRefreshTimer) {
        // Figures computed now make the deferred first computation pointless.
        m_clock->cancel(m_firstRefreshTimer);
        m_firstRefreshTimer = 0;
    }
    m_summary = summary(m_entries, m_helpers, m_selectedRange, now, m_timeZone);
    publishRows();
    emit summaryChanged();
}

void UsageStatisticsModel::publishRows()
{
    QList<UsageStatisticsBeforeAfterCard> cards;
    if (m_summary && m_summary->transform) {
        for (const UsageStatisticsBeforeAfterMetric &metric : m_summary->transform->beforeAfterMetrics)
            cards << usageModelCard(metric);
    }
    // Set even when empty: going from a range with transforms to one without must clear the
    // earlier cards.
    m_beforeAfterCards->setValues(cards);
    m_helperTypeMix->setValues(
        m_summary ? usageModelMixRows(m_summary->helperTypeMetrics) : QList<UsageStatisticsMixRow> {});
    m_sourceMix->setValues(m_summary ? usageModelMixRows(m_summary->sourceMetrics) : QList<UsageStatisticsMixRow> {});
}

void UsageStatisticsModel::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    // Nothing is recomputed, since the flag affects how a figure is counted up and not the figure
    // itself.
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
}

void UsageStatisticsModel::viewAppeared()
{
    // The flag stays set after the timer has fired, so repeated appearances schedule at most one
    // computation. The timer id could not serve for this, as it returns to 0.
    if (m_summary || m_firstRefreshScheduled)
        return;
    m_firstRefreshScheduled = true;
    m_firstRefreshTimer = m_clock->schedule(std::chrono::milliseconds(0), [this] {
        // Cleared first because this timer has already fired; otherwise the refresh would try to
        // cancel it.
        m_firstRefreshTimer = 0;
        if (!m_summary)
            refreshSummaryImmediately(now());
    });
}

// Null stands for both no summary yet and a range without dictation, so the getters need one test
// for the two cases. The pointer leads into m_summary and must not be kept across a refresh, which
// replaces that summary.
const UsageStatisticsDictationSummary *UsageStatisticsModel::dictationPart() const
{
    return m_summary && m_summary->dictation ? &*m_summary->dictation : nullptr;
}

const UsageStatisticsAssistantSummary *UsageStatisticsModel::assistantPart() const
{
    return m_summary && m_summary->assistant ? &*m_summary->assistant : nullptr;
}

QDateTime UsageStatisticsModel::now() const
{
    return m_clock->now();
}

QString UsageStatisticsModel::state() const
{
    if (!m_summary)
        return QStringLiteral("loading");
    // "empty" means a summary exists but counts no helper uses; it is distinct from "loading",
    // where nothing has been computed.
    return m_summary->helperUses == 0 ? QStringLiteral("empty") : QStringLiteral("content");
}

QStringList UsageStatisticsModel::rangeTitles() const
{
    // The picker reports a place in this list and rangeAtIndex looks it up in usageModelRanges, so
    // both must keep the same order: place 1 is "7 Days" here and last7 there.
    return { QStringLiteral("Today"), QStringLiteral("7 Days"), QStringLiteral("30 Days"), QStringLiteral("All Time") };
}

double UsageStatisticsModel::totalSavedSeconds() const
{
    return m_summary ? m_summary->savedSeconds : 0.0;
}

bool UsageStatisticsModel::showsDictationSplit() const
{
    // The split text cannot show zero, because formattedDuration(0) gives "1m". The view has to go
    // by this test, and by the one for transform, to avoid showing a minute that was not saved.
    return m_summary && m_summary->dictationSavedSeconds > 0;
}

bool UsageStatisticsModel::showsTransformSplit() const
{
    return m_summary && m_summary->transformSavedSeconds > 0;
}

QString UsageStatisticsModel::dictationSplitText() const
{
    return formattedDuration(m_summary ? m_summary->dictationSavedSeconds : 0.0);
}

QString UsageStatisticsModel::transformSplitText() const
{
    return formattedDuration(m_summary ? m_summary->transformSavedSeconds : 0.0);
}

QString UsageStatisticsModel::helperUsesText() const
{
    return QString::number(m_summary ? m_summary->helperUses : 0);
}

QString UsageStatisticsModel::activeDaysText() const
{
    // Without a summary there is no denominator either, so both sides read 0.
    if (!m_summary)
        return QStringLiteral("0/0");
    return QString::number(m_summary->activeDays) + QLatin1Char('/') + QString::number(m_summary->activeDayDenominator);
}

QStringList UsageStatisticsModel::sectionKinds() const
{
    QStringList kinds;
    if (m_summary) {
        // The order comes from the saved time, so the same sections can change places when the
        // range or the data changes.
        for (const UsageStatisticsSectionKind kind : UsageStatisticsFormatting::orderedSectionKinds(*m_summary))
            kinds << toString(kind);
    }
    return kinds;
}

QString UsageStatisticsModel::speakingTimeText() const
{
    const UsageStatisticsDictationSummary *d = dictationPart();
    return UsageStatisticsFormatting::formattedDurationDetailed(d ? d->speakingSeconds : 0.0);
}

QString UsageStatisticsModel::typingTimeText() const
{
    const UsageStatisticsDictationSummary *d = dictationPart();
    return UsageStatisticsFormatting::formattedDurationDetailed(d ? d->typingSeconds : 0.0);
}

double UsageStatisticsModel::dictationSavedSeconds() const
{
    return m_summary ? m_summary->dictationSavedSeconds : 0.0;
}

QString UsageStatisticsModel::wordsDictatedText() const
{
    const UsageStatisticsDictationSummary *d = dictationPart();
    // Words are shortened while the number of dictations is given in full: 12345 words read "12k",
    // 12345 dictations read "12345".
    return UsageStatisticsFormatting::compactCount(d ? d->wordsDictated : 0);
}

QString UsageStatisticsModel::dictationCountText() const
{
    const UsageStatisticsDictationSummary *d = dictationPart();
    return QString::number(d ? d->dictationCount : 0);
}

QString UsageStatisticsModel::averageDictationTimeText() const
{
    const UsageStatisticsDictationSummary *d = dictationPart();
    return UsageStatisticsFormatting::formattedDurationDetailed(d ? d->averageDictationSeconds : 0.0);
}

QString UsageStatisticsModel::averageWordsPerDictationText() const
{
    const UsageStatisticsDictationSummary *d = dictationPart();
    return UsageStatisticsFormatting::formattedAverage(d ? d->averageWordsPerDictation : 0.0);
}

bool UsageStatisticsModel::speakingDurationIsPartial() const
{
    // Tests the summary, then its dictation part, before reading the flag; with either absent the
    // answer is false.
    return m_summary && m_summary->dictation && m_summary->dictation->speakingDurationIsPartial;
}

double UsageStatisticsModel::transformSavedSeconds() const
{
    return m_summary ? m_summary->transformSavedSeconds : 0.0;
}

ValueListModelBase *UsageStatisticsModel::beforeAfterCards() const
{
    return m_beforeAfterCards;
}

QString UsageStatisticsModel::assistantHelperUsesText() const
{
    // The assistant's own uses, not the total over the whole range that helperUsesText gives.
    const UsageStatisticsAssistantSummary *a = assistantPart();
    return QString::number(a ? a->helperUses : 0);
}

QString UsageStatisticsModel::wordsGeneratedText() const
{
    const UsageStatisticsAssistantSummary *a = assistantPart();
    return UsageStatisticsFormatting::compactCount(a ? a->wordsGenerated : 0);
}

ValueListModelBase *UsageStatisticsModel::helperTypeMix() const
{
    return m_helperTypeMix;
}

ValueListModelBase *UsageStatisticsModel::sourceMix() const
{
    return m_sourceMix;
}

int UsageStatisticsModel::countDurationMs() const
{
    // Gives 900 from the constant 0.9. Rounding keeps a product that lands just under a whole
    // number from losing a millisecond. animatedValue uses the same constant, so both agree on
    // when a count ends.
    return static_cast<int>(std::lround(UsageStatisticsFormatting::countDurationSeconds * 1000));
}

QString UsageStatisticsModel::savedDurationText(double seconds) const
{
    return UsageStatisticsFormatting::savedDurationText(seconds);
}

double UsageStatisticsModel::animatedValue(double from, double to, double elapsedSeconds) const
{
    return UsageStatisticsFormatting::animatedValue(
        from, to, elapsedSeconds, UsageStatisticsFormatting::countDurationSeconds, m_reduceMotion);
}

// Accepts the form read by usageStatisticsRangeFromString first, then the picker's titles and two
// short forms of "All Time". The comparisons here respect case, which is why "All" and "all" are
// both listed. An unknown text gives nothing, leaving the choice of a default to the caller.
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
        // A denominator of at least 1 replaces the nominal length: with last7, 3 gives "in last 3
        // days", 1 gives "in last 1 day" and 0 falls back to 7.
        const int n = activeDayDenominator >= 1 ? activeDayDenominator : (range == Range::last7 ? 7 : 30);
        return QStringLiteral("in last ") + QString::number(n)
            + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    }
    }
    return {};
}

// Rounds to whole minutes first and picks the unit from the result: 3569 seconds give "59m", while
// 3570 round up to 60 minutes and read "1.0h". Zero, negative and very short times are lifted to
// "1m", so a caller for whom nothing must read as nothing tests for it beforehand, as
// savedDurationText does.
QString UsageStatisticsModel::formattedDuration(double seconds)
{
    const double minutes = std::round(seconds / 60.0); // halves away from zero
    if (minutes <= 59)
        return QString::number(qint64(std::max(minutes, 1.0))) + QLatin1Char('m');
    // Hours are taken from the rounded minutes: 5400 seconds are 90 minutes and read "1.5h". From
    // 10 hours on the decimal goes, so 630 minutes, or 10.5 hours, read "11h".
    const double hours = minutes / 60.0;
    if (hours < 10)
        return QString::asprintf("%.1fh", hours);
    return QString::number(qint64(std::round(hours))) + QLatin1Char('h');
}

} // namespace quillmot
