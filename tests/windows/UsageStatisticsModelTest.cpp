// The usage statistics: the figures of a range computed from the history (what counts, where the
// range begins, the days averaged over, the dictation total, helper types, the before/after
// rows), the window's model (loading first, the range picked, updates, what the view is shown)
// and its controller (Escape hides, the same window comes back).
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsWindowController.h"

#include "core/DebugLogger.h"
#include "support/FakeAppWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

using UsageRange = UsageStatisticsRange;
using UsageState = RunHistoryEntry::PipelineState;
using UsageRules = UsageStatisticsSummaryRules;

// Handed to the rules and the model explicitly, so an entry falls on the same day whatever time
// zone the machine running the tests is set to.
const QTimeZone usageZone = QTimeZone::utc();
// 10:00 on a Thursday.
const QDateTime usageNow(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc());

// Joins count copies of one word with single spaces, so counting the words of the text gives count
// back. A count of 0 gives an empty text, which is how a dictation has no input.
QString usageWords(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word");
    return list.join(u' ');
}

// One run described by word counts instead of texts. The defaults make a run that counts:
// completed, on selected text, ten words in and ten out, dated now, so a test names just what it
// varies. Designated initializers must follow the order of declaration, so moving a member breaks
// the calls that name it together with others.
struct UsageRun {
    QDateTime at = usageNow;
    QString source = QStringLiteral("Selected Text");
    QString helper = QStringLiteral("Fix");
    int inputWords = 10;
    int outputWords = 10;
    // Left empty for a run without a recording, which is not the same as a recording of 0 s: an
    // empty one makes the dictation figures estimate the speaking time.
    std::optional<double> duration;
    RunHistoryEntry::EntryKind kind = RunHistoryEntry::EntryKind::workflow;
    std::optional<UsageState> state = UsageState::completed;
};

// Turns the counts into real texts, so the figures under test have to count the words themselves.
// Each entry gets a fresh id, which lets the range test tell apart runs that differ in nothing but
// their time.
RunHistoryEntry usageEntry(const UsageRun &run)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = run.at;
    entry.kind = run.kind;
    entry.pipelineState = run.state;
    entry.helperName = run.helper;
    entry.sourceLabel = run.source;
    entry.inputText = usageWords(run.inputWords);
    entry.outputText = usageWords(run.outputWords);
    entry.audioDurationSeconds = run.duration;
    return entry;
}

// A dictation has its words in the output and an empty input. The tests using it pass no helper
// called "Dictate", so its type comes from the "Voice" label.
RunHistoryEntry usageVoice(int words, std::optional<double> duration, QDateTime at = usageNow)
{
    return usageEntry({ .at = at,
        .source = QStringLiteral("Voice"),
        .helper = QStringLiteral("Dictate"),
        .inputWords = 0,
        .outputWords = words,
        .duration = duration });
}

Helper usageHelper(const QString &name, Helper::Source source)
{
    return Helper({ .name = name, .source = source });
}

// Fixes now and the zone for the caller. By default the range is all time, so no entry drops out
// because of its date, and the helper list is empty, so runs are typed by their source label.
UsageStatisticsSummary usageSummary(
    const QList<RunHistoryEntry> &entries, UsageRange range = UsageRange::allTime, const QList<Helper> &helpers = {})
{
    return UsageRules::summary(entries, helpers, range, usageNow, usageZone);
}

// Puts name and count into one string per metric, so a single comparison checks the names, the
// counts and their order, and a failure prints them readably.
QStringList usageMetricNames(const QList<UsageStatisticsCountMetric> &metrics)
{
    QStringList names;
    for (const UsageStatisticsCountMetric &metric : metrics)
        names << QStringLiteral("%1 %2").arg(metric.name).arg(metric.count);
    return names;
}

// --- the figures ---

TEST(UsageStatisticsSummary, AnEmptyHistoryGivesTheRangesOwnDenominatorAndFourZeroTypes)
{
    // With no first use to count from, a fixed range divides by its full length. All time has no
    // length of its own, hence 0, which anything dividing by it has to expect.
    const std::pair<UsageRange, int> cases[] = { { UsageRange::today, 1 }, { UsageRange::last7, 7 },
        { UsageRange::last30, 30 }, { UsageRange::allTime, 0 } };
    for (const auto &[range, denominator] : cases) {
        const UsageStatisticsSummary summary = usageSummary({}, range);
        EXPECT_EQ(summary.helperUses, 0);
        EXPECT_EQ(summary.activeDays, 0);
        EXPECT_EQ(summary.activeDayDenominator, denominator) << toString(range).toStdString();
        EXPECT_EQ(summary.savedSeconds, 0.0);
        EXPECT_FALSE(summary.dictation || summary.transform || summary.assistant);
        EXPECT_TRUE(summary.sourceMetrics.isEmpty());
        // The types are listed even when nobody used them, and equal counts fall back to the order
        // of the names. The sources above are different: they exist only once a run has brought
        // them.
        EXPECT_EQ(usageMetricNames(summary.helperTypeMetrics),
            (QStringList { "Assistant 0", "Dictate 0", "Screenshot / Image 0", "Transform 0" }));
    }
}

TEST(UsageStatisticsSummary, OnlyCompletedWorkflowRunsCount)
{
    using Kind = RunHistoryEntry::EntryKind;
    // A workflow entry with no state counts like a completed one. The error and cancelled rows
    // have no state either, so it must be their kind that keeps them out.
    const std::tuple<Kind, std::optional<UsageState>, bool> cases[] = {
        { Kind::workflow, UsageState::completed, true },
        { Kind::workflow, std::nullopt, true },
        { Kind::workflow, UsageState::failed, false },
        { Kind::workflow, UsageState::processing, false },
        { Kind::workflow, UsageState::interrupted, false },
        { Kind::error, std::nullopt, false },
        { Kind::cancelled, std::nullopt, false },
    };
    for (const auto &[kind, state, counts] : cases) {
        const UsageStatisticsSummary summary = usageSummary({ usageEntry({ .kind = kind, .state = state }) });
        EXPECT_EQ(summary.helperUses, counts ? 1 : 0);
        EXPECT_EQ(summary.transform.has_value(), counts);
        // Ten input words at 1.71 s each, 17.1 s. The comparison is exact, so the expected value
        // is written as the same product rather than as a rounded literal.
        EXPECT_EQ(summary.savedSeconds, counts ? 10 * 1.71 : 0.0);
    }
}

// Checks both ends of a range to the second: the midnight that opens the first day is inside, the
// second before it is outside, now itself is inside and one second later is not.
TEST(UsageStatisticsSummary, RangesRunFromTheStartOfTheirFirstDayThroughNow)
{
    const QDate today = usageNow.date();
    const auto at = [](QDate day, QTime time) { return QDateTime(day, time, QTimeZone::utc()); };
    // The last 7 days include today, so from 5 March they begin on 27 February at 0:00, six days
    // back. The entry after this one, dated 26 February 23:59:59, just misses them.
    const RunHistoryEntry sixDaysAgoAtMidnight = usageEntry({ .at = at(today.addDays(-6), QTime(0, 0)) });
    const RunHistoryEntry justBeforeTheWeek = usageEntry({ .at = at(today.addDays(-7), QTime(23, 59, 59)) });
    const RunHistoryEntry exactlyNow = usageEntry({ .at = usageNow });
    const RunHistoryEntry oneSecondAhead = usageEntry({ .at = usageNow.addSecs(1) });
    const RunHistoryEntry thisMorning = usageEntry({ .at = at(today, QTime(0, 0)) });
    // Deliberately out of date order, so the newest-first results below can come only from sorting
    // and not from the order of the input.
    const QList<RunHistoryEntry> all { justBeforeTheWeek, oneSecondAhead, sixDaysAgoAtMidnight, exactlyNow,
        thisMorning };

    const auto ids = [](const QList<RunHistoryEntry> &entries) {
        QList<QUuid> list;
        for (const RunHistoryEntry &entry : entries)
            list << entry.id;
        return list;
    };
    EXPECT_EQ(ids(UsageRules::entriesForRange(all, UsageRange::today, usageNow, usageZone)),
        (QList<QUuid> { exactlyNow.id, thisMorning.id }));
    EXPECT_EQ(ids(UsageRules::entriesForRange(all, UsageRange::last7, usageNow, usageZone)),
        (QList<QUuid> { exactlyNow.id, thisMorning.id, sixDaysAgoAtMidnight.id }));
    // All time takes every entry, those dated ahead of now too, newest first.
    EXPECT_EQ(ids(UsageRules::entriesForRange(all, UsageRange::allTime, usageNow, usageZone)),
        (QList<QUuid> {
            oneSecondAhead.id, exactlyNow.id, thisMorning.id, sixDaysAgoAtMidnight.id, justBeforeTheWeek.id }));
}

TEST(UsageStatisticsSummary, DaysAreAveragedFromTheFirstUseThroughToday)
{
    const auto daysAgo = [](int days) { return usageEntry({ .at = usageNow.addDays(-days) }); };
    // The denominator counts both end days. Uses two days ago and today span 3 days, and one 100
    // days ago gives 101. Two runs on the same day make one active day, so the third row has 2 and
    // not 3. In the last row both uses lie outside the week, which leaves 0 active days over the
    // full 7.
    const std::tuple<QList<RunHistoryEntry>, UsageRange, int, int> cases[] = {
        // entries, range, active days, denominator
        { { daysAgo(2), daysAgo(0) }, UsageRange::last7, 2, 3 },
        { { daysAgo(0), daysAgo(0) }, UsageRange::today, 1, 1 },
        { { daysAgo(100), daysAgo(3), daysAgo(3) }, UsageRange::allTime, 2, 101 },
        { { daysAgo(29) }, UsageRange::last30, 1, 30 },
        { { daysAgo(29), daysAgo(100) }, UsageRange::last7, 0, 7 },
    };
    for (const auto &[entries, range, activeDays, denominator] : cases) {
        const UsageStatisticsSummary summary = usageSummary(entries, range);
        EXPECT_EQ(summary.activeDays, activeDays) << toString(range).toStdString();
        EXPECT_EQ(summary.activeDayDenominator, denominator) << toString(range).toStdString();
    }
}

TEST(UsageStatisticsSummary, DictationSavesTypingMinusSpeakingClampedOnTheTotal)
{
    // 70 words without a recording: 120 s to type, 34.29 s to speak at the default rate.
    const UsageStatisticsSummary estimated = usageSummary({ usageVoice(70, std::nullopt) });
    ASSERT_TRUE(estimated.dictation);
    EXPECT_NEAR(estimated.dictation->savedSeconds, 120 - 70 / 122.5 * 60, 1e-9);
    // Set as soon as one dictation lacks a recording, because part of the speaking time is then an
    // estimate.
    EXPECT_TRUE(estimated.dictation->speakingDurationIsPartial);
    EXPECT_EQ(estimated.dictation->averageWordsPerDictation, 70.0);

    // One recording took 150 s for 120 s of typing: its 30 lost seconds come off the other one,
    // where the usage index (entry by entry) would count it as 0.
    const QList<RunHistoryEntry> entries { usageVoice(70, 150), usageVoice(70, 20) };
    const UsageStatisticsSummary summary = usageSummary(entries);
    ASSERT_TRUE(summary.dictation);
    EXPECT_DOUBLE_EQ(summary.dictation->typingSeconds, 240);
    EXPECT_DOUBLE_EQ(summary.dictation->speakingSeconds, 170);
    // The totals are subtracted first and clamped afterwards: 240 − 170 = 70.
    EXPECT_DOUBLE_EQ(summary.dictationSavedSeconds, 70);
    EXPECT_DOUBLE_EQ(summary.dictation->averageDictationSeconds, 85);
    EXPECT_FALSE(summary.dictation->speakingDurationIsPartial);
    // Entry by entry the first gives 120 − 150, held at 0, and the second 120 − 20 = 100. The 100
    // here against the 70 above pins the difference between the two rules, so neither can be
    // replaced by the other.
    EXPECT_DOUBLE_EQ(UsageStatisticsRules::dictationSavedSeconds(entries[0], std::nullopt)
            + UsageStatisticsRules::dictationSavedSeconds(entries[1], std::nullopt),
        100);

    // A dictation without a recording is estimated at the rate the recorded ones show: here 30 s
    // for 75 words, 150 words per minute.
    const UsageStatisticsSummary observed = usageSummary({ usageVoice(75, 30), usageVoice(75, std::nullopt) });
    EXPECT_DOUBLE_EQ(observed.dictation->speakingSeconds, 60);

    // More speaking than typing overall saves nothing rather than a negative figure.
    EXPECT_EQ(usageSummary({ usageVoice(10, 300) }).savedSeconds, 0.0);
}

TEST(UsageStatisticsSummary, HelperTypesFollowTheHelperWhileItExists)
{
    const QList<Helper> helpers { usageHelper(QStringLiteral("Notes"), Helper::Source::voice),
        usageHelper(QStringLiteral("Answer"), Helper::Source::assistant),
        usageHelper(QStringLiteral("Shot"), Helper::Source::screenshot) };
    // A helper that still exists decides the type over the label, so "Shot" stays an image type
    // although its label says "Voice". Names match without regard to case or surrounding spaces,
    // as "  notes " shows. The "Gone" rows match no helper and fall back to the label, with
    // Transform for a label that has no type of its own, the empty one included.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        // helper name, source label, type
        { "  notes ", "Selected Text", "Dictate" },
        { "Answer", "Selected Text", "Assistant" },
        { "Shot", "Voice", "Screenshot / Image" },
        { "Gone", "Ask", "Assistant" },
        { "Gone", "Image", "Screenshot / Image" },
        { "Gone", "Screenshot / Image", "Screenshot / Image" },
        { "Gone", "Voice", "Dictate" },
        { "Gone", "Selected Text", "Transform" },
        { "Gone", "", "Transform" },
    };
    for (const auto &[name, label, type] : cases) {
        const RunHistoryEntry entry
            = usageEntry({ .source = QString::fromUtf8(label), .helper = QString::fromUtf8(name) });
        EXPECT_EQ(UsageRules::helperType(entry, helpers), QLatin1String(type)) << name << " / " << label;
    }
    // Once the helper is deleted its runs are typed by their source.
    EXPECT_EQ(
        UsageRules::helperType(usageEntry({ .helper = QStringLiteral("Notes") }), {}), QLatin1String("Transform"));
}

// The transform section goes by the source label and the assistant section by the helper type, so
// the first entry below lands in both and the sections may overlap.
TEST(UsageStatisticsSummary, ARunCanBeATransformAndAnAssistantUseAtOnce)
{
    const QList<Helper> helpers { usageHelper(QStringLiteral("Answer"), Helper::Source::assistant) };
    const QList<RunHistoryEntry> entries {
        usageEntry(
            { .source = QStringLiteral("Selected Text"), .helper = QStringLiteral("Answer"), .outputWords = 40 }),
        usageEntry({ .source = QStringLiteral("  Clipboard "), .helper = QStringLiteral("Fix") }),
        usageEntry({ .source = QStringLiteral("Ask"), .helper = QStringLiteral("Gone"), .outputWords = 7 }),
        usageEntry({ .source = QStringLiteral("clipboard"), .helper = QStringLiteral("Fix") }),
        usageEntry({ .source = QStringLiteral(" "), .helper = QStringLiteral("Fix") }),
    };
    const UsageStatisticsSummary summary = usageSummary(entries, UsageRange::allTime, helpers);
    ASSERT_TRUE(summary.transform && summary.assistant);
    EXPECT_EQ(summary.assistant->helperUses, 2);
    // 40 words from the helper that exists plus 7 from the run known as an assistant use by its
    // "Ask" label alone.
    EXPECT_EQ(summary.assistant->wordsGenerated, 47);
    // The two selected-text runs save time; "clipboard" in lower case is a label of its own.
    EXPECT_DOUBLE_EQ(summary.transformSavedSeconds, 2 * 10 * 1.71);
    // "  Clipboard " is trimmed and joins "Selected Text", "Ask" is shown as "Assistant", and a
    // blank label becomes "Unknown". The three sources with one run each are ordered without
    // regard to case; by character code "Unknown" would come before "clipboard".
    EXPECT_EQ(usageMetricNames(summary.sourceMetrics),
        (QStringList { "Selected Text 2", "Assistant 1", "clipboard 1", "Unknown 1" }));
    EXPECT_EQ(usageMetricNames(summary.helperTypeMetrics),
        (QStringList { "Transform 3", "Assistant 2", "Dictate 0", "Screenshot / Image 0" }));
}

TEST(UsageStatisticsSummary, BeforeAfterComparesTheTwoMostUsedTransformHelpers)
{
    // Both main helpers reach five uses, so the name breaks the tie, and "beta" goes in first to
    // show that the order of entry does not. "gamma" has two uses and gets no row.
    QList<RunHistoryEntry> entries;
    for (int i = 0; i < 5; ++i) {
        entries << usageEntry({ .helper = QStringLiteral("beta"), .inputWords = 40, .outputWords = 30 });
        entries << usageEntry({ .helper = QStringLiteral("Alpha"), .inputWords = 3 + i % 2, .outputWords = 4 });
    }
    entries << usageEntry({ .helper = QStringLiteral("gamma") }) << usageEntry({ .helper = QStringLiteral("gamma") });
    const UsageStatisticsSummary summary = usageSummary(entries);
    ASSERT_TRUE(summary.transform);
    const auto &rows = summary.transform->beforeAfterMetrics;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].helper.name, QLatin1String("Alpha"));
    // 17 input words over 5 uses: 3.4 rounds to 3.
    EXPECT_EQ(rows[0].helper.averageInputWords, 3);
    // Worked out from the rounded averages: 3 to 4 is 33%. From the unrounded 3.4 it would be 18%.
    EXPECT_EQ(rows[0].deltaPercent(), 33);
    EXPECT_EQ(rows[1].helper.name, QLatin1String("beta"));
    EXPECT_EQ(rows[1].deltaPercent(), -25);
    // Five uses of 40 input words make 200 words. The output words have no part in the time saved.
    EXPECT_DOUBLE_EQ(rows[1].helper.savedSeconds, 200 * 1.71);

    // 8 to 9 is 12.5% and rounds up to 13. An input average of 0 gives 0% instead of a division by
    // zero.
    const std::tuple<int, int, int> deltas[]
        = { { 40, 30, -25 }, { 3, 4, 33 }, { 8, 9, 13 }, { 0, 12, 0 }, { 2, 3, 50 } };
    for (const auto &[input, output, percent] : deltas) {
        UsageStatisticsBeforeAfterMetric metric;
        metric.helper.averageInputWords = input;
        metric.helper.averageOutputWords = output;
        EXPECT_EQ(metric.deltaPercent(), percent) << input << "→" << output;
    }
}

// --- the window's model ---

class UsageStatisticsModelTest : public TempHomeTest {
protected:
    // Must run before a model is made, so that what the model logs ends up in the file log()
    // reads. The window tests inherit it.
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }

    // The model keeps a pointer to the fixture's clock and a callback into the fixture, so it must
    // not outlive the test; the tests hold it in a local. Each range the model reports is appended
    // to reported.
    std::unique_ptr<UsageStatisticsModel> make(QList<RunHistoryEntry> entries, UsageRange range = UsageRange::last7)
    {
        UsageStatisticsModel::Setup setup;
        setup.entries = std::move(entries);
        setup.selectedRange = range;
        setup.onSelectedRangeChange = [this](UsageRange picked) { reported << picked; };
        setup.clock = &clock;
        setup.timeZone = usageZone;
        return std::make_unique<UsageStatisticsModel>(std::move(setup));
    }

    // Flushes first, so that lines still waiting in the logger are in the file. A file that cannot
    // be opened reads as empty, which makes a search for a message fail rather than pass.
    QString log() const
    {
        DebugLogger::flush();
        QFile file(DebugLogger::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts at usageNow, so figures the model computes by its clock fall on the same day as the
    // default entries.
    VirtualClock clock { usageNow };
    QList<UsageRange> reported;
};

TEST_F(UsageStatisticsModelTest, ShowsLoadingUntilTheTurnAfterTheViewHasDrawn)
{
    const auto model = make({ usageEntry({}) });
    EXPECT_EQ(model->state(), QLatin1String("loading"));
    EXPECT_FALSE(model->currentSummary());

    model->viewAppeared();
    EXPECT_EQ(model->state(), QLatin1String("loading"));
    // The first computation waits on a timer of zero length; advancing by nothing is enough to run
    // it, and until then the state stays "loading".
    clock.advance(0ms);
    EXPECT_EQ(model->state(), QLatin1String("content"));

    // Later appearances leave the figures alone.
    QSignalSpy changes(model.get(), &UsageStatisticsModel::summaryChanged);
    model->viewAppeared();
    clock.advance(0ms);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(UsageStatisticsModelTest, AModelGoneBeforeItsFirstComputationLeavesNoTimerBehind)
{
    // The model is a temporary and is destroyed at the end of this statement with its computation
    // still waiting. A timer left on the clock would later call into a model that no longer
    // exists.
    make({})->viewAppeared();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(UsageStatisticsModelTest, PickingAnotherRangeReportsItOnceAndRecomputes)
{
    // Two days old, so it lies within the last 7 days but not within today: the change of range
    // below has to turn the figures to "empty".
    const auto model = make({ usageEntry({ .at = usageNow.addDays(-2) }) });
    model->refreshSummaryImmediately(usageNow);
    // The spies are made after the first computation, so they count just what the picks cause.
    QSignalSpy changes(model.get(), &UsageStatisticsModel::summaryChanged);
    QSignalSpy ranges(model.get(), &UsageStatisticsModel::selectedRangeChanged);

    // Picking the range already in force is no change: no report, no signal and no new
    // computation.
    model->setSelectedRangeIndex(UsageStatisticsModel::indexOfRange(UsageRange::last7));
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(ranges.count(), 0);

    model->setSelectedRangeIndex(0);
    EXPECT_EQ(reported, QList<UsageRange> { UsageRange::today });
    EXPECT_EQ(ranges.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model->selectedRange(), UsageRange::today);
    EXPECT_EQ(model->state(), QLatin1String("empty"));
    EXPECT_EQ(model->activeDaysText(), QLatin1String("0/1"));

    // A place the picker does not have changes nothing, and says so in the log.
    model->setSelectedRangeIndex(4);
    EXPECT_EQ(model->selectedRange(), UsageRange::today);
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(log().contains(QLatin1String("chose no range (place 4)")));
}

// Neither viewAppeared() nor the clock is used here: an update computes within the call, even on a
// model that has not shown anything yet.
TEST_F(UsageStatisticsModelTest, UpdatesRecomputeAtOnce)
{
    const auto model = make({});
    model->update({ usageEntry({}) }, {});
    EXPECT_EQ(model->state(), QLatin1String("content"));
    EXPECT_EQ(model->helperUsesText(), QLatin1String("1"));
    // Over 1 and not 7, because the days are counted from the first use, which is today.
    EXPECT_EQ(model->activeDaysText(), QLatin1String("1/1"));
    // An update replaces the history rather than adding to it, so an empty list takes the window
    // back to "empty".
    model->update({}, {});
    EXPECT_EQ(model->state(), QLatin1String("empty"));
}

TEST_F(UsageStatisticsModelTest, AnAssistantOnlyRangeShowsZeroMinutesSaved)
{
    // An assistant run saves no time but is still a use, so the state is "content" with a total of
    // 0, which must read "0m".
    const auto model = make({ usageEntry({ .source = QStringLiteral("Ask"), .helper = QStringLiteral("Ask") }) });
    model->refreshSummaryImmediately(usageNow);
    EXPECT_EQ(model->state(), QLatin1String("content"));
    EXPECT_EQ(model->sectionKinds(), QStringList { QStringLiteral("assistant") });
    EXPECT_EQ(model->savedDurationText(model->totalSavedSeconds()), QLatin1String("0m"));
    EXPECT_FALSE(model->showsDictationSplit());
    EXPECT_FALSE(model->showsTransformSplit());
}

TEST_F(UsageStatisticsModelTest, TheViewIsGivenFinishedTexts)
{
    // 70 + 12275 = 12345 words, shown as "12k". The second dictation has no recording, which makes
    // the speaking time partial. The six transforms add 1200 input words, 2052 s at 1.71 s each,
    // or 34.2 minutes, shown as "34m".
    QList<RunHistoryEntry> entries { usageVoice(70, 20), usageVoice(12275, std::nullopt) };
    for (int i = 0; i < 6; ++i)
        entries << usageEntry({ .helper = QStringLiteral("Fix"), .inputWords = 200, .outputWords = 100 });
    const auto model = make(entries);
    model->refreshSummaryImmediately(usageNow);

    EXPECT_EQ(model->sectionKinds(), (QStringList { QStringLiteral("dictation"), QStringLiteral("transform") }));
    EXPECT_EQ(model->wordsDictatedText(), QLatin1String("12k"));
    EXPECT_EQ(model->dictationCountText(), QLatin1String("2"));
    EXPECT_TRUE(model->speakingDurationIsPartial());
    EXPECT_TRUE(model->showsDictationSplit() && model->showsTransformSplit());
    EXPECT_EQ(model->transformSplitText(), QLatin1String("34m"));

    // The cast is not checked at run time, so the row type named here must be the one the model
    // really builds its list with.
    auto *cards = static_cast<ValueListModel<UsageStatisticsBeforeAfterCard> *>(model->beforeAfterCards());
    ASSERT_EQ(cards->values().size(), 1);
    const UsageStatisticsBeforeAfterCard &card = cards->values().first();
    EXPECT_EQ(card.deltaText, QLatin1String("-50%"));
    EXPECT_TRUE(card.deltaNegative);
    EXPECT_EQ(card.beforeWordsText, QLatin1String("200 words"));
    EXPECT_DOUBLE_EQ(card.afterRatio, 0.5);
    EXPECT_EQ(card.afterAnimationKey, QLatin1String("After-100-200"));

    // Kinds nobody used are left out of the mix; the shares are rounded one by one.
    auto *types = static_cast<ValueListModel<UsageStatisticsMixRow> *>(model->helperTypeMix());
    EXPECT_EQ(types->values(),
        (QList<UsageStatisticsMixRow> { { QStringLiteral("Transform"), QStringLiteral("75%") },
            { QStringLiteral("Dictate"), QStringLiteral("25%") } }));
}

TEST_F(UsageStatisticsModelTest, MixOfOneAndSevenShowsThirteenAndEightyEightPercent)
{
    // One dictation and seven transforms: 12.5% and 87.5% both round up, so the shares add up to
    // 101 and are not evened out. The dictation goes in first but is listed last, because the
    // larger count leads.
    QList<RunHistoryEntry> entries { usageVoice(10, 2) };
    for (int i = 0; i < 7; ++i)
        entries << usageEntry({});
    const auto model = make(entries);
    model->refreshSummaryImmediately(usageNow);
    auto *sources = static_cast<ValueListModel<UsageStatisticsMixRow> *>(model->sourceMix());
    EXPECT_EQ(sources->values(),
        (QList<UsageStatisticsMixRow> { { QStringLiteral("Selected Text"), QStringLiteral("88%") },
            { QStringLiteral("Voice"), QStringLiteral("13%") } }));
}

// --- the window ---

class UsageStatisticsWindowControllerTest : public UsageStatisticsModelTest {
protected:
    std::unique_ptr<UsageStatisticsWindowController> makeController()
    {
        UsageStatisticsWindowController::Setup setup;
        setup.selectedRange = UsageRange::last30;
        setup.onSelectedRangeChange = [this](UsageRange picked) { reported << picked; };
        setup.clock = &clock;
        setup.timeZone = usageZone;
        // The controller takes ownership of the window; shown keeps a plain pointer to it for
        // pressing keys, good only while the controller keeps the window.
        setup.makeWindow = [this](UsageStatisticsModel &) {
            auto window = std::make_unique<FakeAppWindow>(clock, record);
            shown = window.get();
            return window;
        };
        return std::make_unique<UsageStatisticsWindowController>(std::move(setup));
    }

    // Shared with the fake window, so the number of closes can be read without going through the
    // window.
    std::shared_ptr<FakeAppWindow::Record> record = std::make_shared<FakeAppWindow::Record>();
    FakeAppWindow *shown = nullptr;
};

TEST_F(UsageStatisticsWindowControllerTest, EscapeHidesTheWindowAndTheNextOpeningShowsItAgain)
{
    const auto controller = makeController();
    controller->showWindow();
    EXPECT_TRUE(controller->isWindowVisible());

    // Picked on the model rather than the controller, and still reported through the controller's
    // callback, as the last check of this test confirms.
    controller->model()->setSelectedRange(UsageRange::today);
    ASSERT_TRUE(shown->pressEscape());
    EXPECT_FALSE(controller->isWindowVisible());
    EXPECT_EQ(record->closes, 1);

    // While hidden the window still takes new figures; it is the same window when it comes back,
    // with the range last picked.
    controller->update({ usageEntry({}) }, {});
    controller->showWindow();
    EXPECT_TRUE(controller->isWindowVisible());
    EXPECT_EQ(controller->selectedRange(), UsageRange::today);
    // Reached without advancing the clock: the update taken while hidden had already computed the
    // figures.
    EXPECT_EQ(controller->model()->state(), QLatin1String("content"));
    // Hiding, updating and showing again add no further report of the range.
    EXPECT_EQ(reported, QList<UsageRange> { UsageRange::today });
}

// With no makeWindow set, showing has to return normally and leave the window not visible, with
// the log as the one trace of it.
TEST_F(UsageStatisticsWindowControllerTest, WithoutAWindowShowingSaysSoInTheLog)
{
    UsageStatisticsWindowController::Setup setup;
    setup.clock = &clock;
    UsageStatisticsWindowController controller(std::move(setup));
    controller.showWindow();
    EXPECT_FALSE(controller.isWindowVisible());
    // Setup names no range here, so this also pins the default.
    EXPECT_EQ(controller.selectedRange(), UsageRange::last7);
    EXPECT_TRUE(log().contains(QLatin1String("no window to show")));
}

} // namespace
