// The Activity Log's rules on small fixtures: the kind, helper and source tests, the search
// through every field and the state label, the picker lists, day titles and group order, the
// list width, and the texts of a card (summary, meta line, duration, count line, symbol).
#include "windows/ActivityLog/ActivityLogRules.h"
#include "windows/ActivityLog/ActivityLogFormatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillmot;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

// A fixed local noon stands in for the clock, so expected titles can be plain strings. Noon also
// leaves room on both sides: five minutes earlier or a second later is still 5 March.
const QDateTime activityLogRulesNow(QDate(2026, 3, 5), QTime(12, 0));

// Entries share one createdAt unless a test changes it, so tests that don't set times compare
// entries of equal age. Leaving out the state gives an entry without a pipeline state, for which
// the rules must fall back on the kind.
RunHistoryEntry rulesEntry(Kind kind, std::optional<State> state = std::nullopt, const QString &helper = "Fix",
    const QString &source = "Clipboard")
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = activityLogRulesNow;
    entry.kind = kind;
    entry.pipelineState = state;
    entry.helperName = helper;
    entry.sourceLabel = source;
    return entry;
}

// Helper names serve as labels for whole entries: comparing these lists checks both which entries
// came back and in what order, without comparing the random ids.
QStringList helperNamesOf(const QList<RunHistoryEntry> &entries)
{
    QStringList names;
    for (const RunHistoryEntry &entry : entries)
        names << entry.helperName;
    return names;
}

// An interrupted state counts as cancelled beside the entry's own kind, so one entry can show
// under two filters. It never moves an entry out of the filter of its kind.
TEST(ActivityLogRulesTest, KindFilterKeepsInterruptedRunsUnderCancelledAndWorkflow)
{
    const RunHistoryEntry done = rulesEntry(Kind::workflow);
    const RunHistoryEntry interrupted = rulesEntry(Kind::workflow, State::interrupted);
    const RunHistoryEntry cancelled = rulesEntry(Kind::cancelled);
    const RunHistoryEntry error = rulesEntry(Kind::error, State::interrupted);
    // Each bool is the expected match for the entry of the same name above. The error entry
    // carries the interrupted state, so it shows under Cancelled as well as Errors, but not under
    // Workflow; the cancelled entry has no state and matches by kind alone.
    const struct {
        ActivityLogEntryFilter filter;
        bool done, interrupted, cancelled, error;
    } rows[] = {
        { ActivityLogEntryFilter::all, true, true, true, true },
        { ActivityLogEntryFilter::workflow, true, true, false, false },
        { ActivityLogEntryFilter::cancelled, false, true, true, true },
        { ActivityLogEntryFilter::errors, false, false, false, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(ActivityLogRules::title(row.filter).toStdString());
        EXPECT_EQ(ActivityLogRules::matchesKind(done, row.filter), row.done);
        EXPECT_EQ(ActivityLogRules::matchesKind(interrupted, row.filter), row.interrupted);
        EXPECT_EQ(ActivityLogRules::matchesKind(cancelled, row.filter), row.cancelled);
        EXPECT_EQ(ActivityLogRules::matchesKind(error, row.filter), row.error);
        // The title is also the way back to the filter, so a changed title must still be unique
        // and be read by entryFilterFromTitle.
        EXPECT_EQ(ActivityLogRules::entryFilterFromTitle(ActivityLogRules::title(row.filter)), row.filter);
    }
    // The order counts here too: these are the picker's items from top to bottom.
    EXPECT_EQ(
        ActivityLogRules::entryFilterTitles(), QStringList({ "All Activity", "Workflow", "Cancelled", "Errors" }));
    // Titles are read back exactly. Wrong case, a trailing space, an empty text or a mere
    // beginning gives no filter rather than a fall back to All Activity.
    for (const char *text : { "errors", "Errors ", "", "All" })
        EXPECT_EQ(ActivityLogRules::entryFilterFromTitle(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(ActivityLogRulesTest, SourcePickerOffersClipboardForSelectedTextAndHelperMatchIsExact)
{
    // The names are chosen to show the sort: case is kept apart and capitals come before small
    // letters, so "Zed" precedes "alpha". The empty helper name of the error entry is an item of
    // its own, placed right after "All Helpers".
    const QList<RunHistoryEntry> entries {
        rulesEntry(Kind::workflow, std::nullopt, "beta", "Selected Text"),
        rulesEntry(Kind::workflow, std::nullopt, "Alpha", "Clipboard"),
        rulesEntry(Kind::workflow, std::nullopt, "alpha", "Universal"),
        rulesEntry(Kind::workflow, std::nullopt, "Zed", "Voice"),
        rulesEntry(Kind::error, std::nullopt, "", "Selected Text"),
    };
    // "Selected Text" is stored on two entries but isn't offered; both are counted under the
    // single "Clipboard" item.
    EXPECT_EQ(
        ActivityLogRules::availableSources(entries), QStringList({ "All Sources", "Clipboard", "Universal", "Voice" }));
    EXPECT_EQ(ActivityLogRules::availableHelpers(entries),
        QStringList({ "All Helpers", "", "Alpha", "Zed", "alpha", "beta" }));

    // Clipboard takes in the entries stored as "Selected Text", so beta and the nameless error
    // entry come back together with Alpha, in the order they were given.
    ActivityLogFilterCriteria criteria { ActivityLogEntryFilter::all, "All Helpers", "Clipboard", {} };
    EXPECT_EQ(
        helperNamesOf(ActivityLogRules::filteredEntries(entries, criteria)), QStringList({ "beta", "Alpha", "" }));
    // The stored label isn't a value of the picker. Filtering by it finds nothing, although two
    // entries carry it.
    criteria.source = "Selected Text";
    EXPECT_TRUE(ActivityLogRules::filteredEntries(entries, criteria).isEmpty());
    // "alpha" must not bring "Alpha" along, as the two are separate picker items.
    criteria = { ActivityLogEntryFilter::all, "alpha", "All Sources", {} };
    EXPECT_EQ(helperNamesOf(ActivityLogRules::filteredEntries(entries, criteria)), QStringList({ "alpha" }));
    // A helper that no entry has gives an empty list; it isn't treated as "All Helpers".
    criteria.helper = "Nobody";
    EXPECT_TRUE(ActivityLogRules::filteredEntries(entries, criteria).isEmpty());

    // Composed and decomposed spellings of one name are one picker item.
    const QList<RunHistoryEntry> spelled { rulesEntry(Kind::workflow, std::nullopt, QString::fromUtf8("Caf\u00e9")),
        rulesEntry(Kind::workflow, std::nullopt, QString::fromUtf8("Cafe\u0301")) };
    const QStringList spelledHelpers = ActivityLogRules::availableHelpers(spelled);
    // Two items are "All Helpers" and the one merged name. This has to be an ASSERT, since the
    // next line reads index 1.
    ASSERT_EQ(spelledHelpers.size(), 2);
    // Whichever spelling the picker kept must find both entries, so the exact match compares names
    // by canonical equivalence and not by their raw characters.
    criteria = { ActivityLogEntryFilter::all, spelledHelpers[1], "All Sources", {} };
    EXPECT_EQ(ActivityLogRules::filteredEntries(spelled, criteria).size(), 2);
}

TEST(ActivityLogRulesTest, SearchLooksThroughEveryFieldAndTheStateLabel)
{
    // The output ends with "foo" and the input begins with "bar", so the query "foo bar" finds
    // this entry only if the search reaches across the two fields.
    RunHistoryEntry joined = rulesEntry(Kind::workflow, State::completed, "Summarise", "Clipboard");
    joined.outputText = "ends with foo";
    joined.inputText = "bar begins here";
    RunHistoryEntry transcribed = rulesEntry(Kind::workflow, State::transcribed, "Dictate", "Voice");
    transcribed.transcript = "only the transcript says pelican";
    // None of this entry's texts are filled in, so "failed" can find it only through its state
    // label. The error entry below has no state at all and is found by the same word through the
    // label of its kind.
    RunHistoryEntry failed = rulesEntry(Kind::workflow, State::failed, "Translate");
    RunHistoryEntry error = rulesEntry(Kind::error, std::nullopt, "Polish");
    error.inputText = "An ERROR happened";
    // Without a state this one is labelled Completed, which is why "completed" finds it next to
    // the Summarise entry.
    RunHistoryEntry old = rulesEntry(Kind::workflow, std::nullopt, "Older");
    old.outputText = QString::fromUtf8("un caf\u00e9 noir");
    // The user's prompt, the helper's prompt and the source label each get a query of their own:
    // "zebras", "be brief" and "ask ai".
    RunHistoryEntry prompted = rulesEntry(Kind::workflow, State::processing, "Ask", "Ask AI");
    prompted.userPromptText = "what about zebras";
    prompted.prompt = "Be brief";
    const QList<RunHistoryEntry> entries { joined, transcribed, failed, error, old, prompted };

    // Case is ignored but accents aren't: "cafe" finds nothing, while the composed, decomposed and
    // capital spellings of the accented word all find Older. The decomposed spelling starts with
    // the plain letters c, a, f, e, so both sides have to be brought to one form before they are
    // compared. A query of nothing but white space filters nothing out, and white space around a
    // word is dropped.
    const struct {
        const char *query;
        QStringList helpers;
    } rows[] = {
        { "foo bar", { "Summarise" } },
        { "pelican", { "Dictate" } },
        { "failed", { "Translate", "Polish" } },
        { "completed", { "Summarise", "Older" } },
        { "error", { "Polish" } },
        { "ERROR", { "Polish" } },
        { "cafe", {} },
        { "caf\u00e9", { "Older" } },
        { "cafe\u0301", { "Older" } },
        { "CAF\u00c9", { "Older" } },
        { "zebras", { "Ask" } },
        { "be brief", { "Ask" } },
        { "ask ai", { "Ask" } },
        { "voice", { "Dictate" } },
        { " \n\t ", { "Summarise", "Dictate", "Translate", "Polish", "Older", "Ask" } },
        { "  pelican\n", { "Dictate" } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.query);
        // Helper and source are left wide open, so a missing entry can only be the work of the
        // search text.
        const ActivityLogFilterCriteria criteria { ActivityLogEntryFilter::all, "All Helpers", "All Sources",
            QString::fromUtf8(row.query) };
        EXPECT_EQ(helperNamesOf(ActivityLogRules::filteredEntries(entries, criteria)), row.helpers);
    }
}

// The pipeline state decides the label when there is one; the kind is asked only without it. That
// is why a cancelled entry with recorded audio reads "Audio recorded" and not "Cancelled".
TEST(ActivityLogRulesTest, StateLabelFallsBackByKind)
{
    EXPECT_EQ(ActivityLogRules::stateLabel(rulesEntry(Kind::workflow)), "Completed");
    EXPECT_EQ(ActivityLogRules::stateLabel(rulesEntry(Kind::error)), "Failed");
    EXPECT_EQ(ActivityLogRules::stateLabel(rulesEntry(Kind::cancelled)), "Cancelled");
    EXPECT_EQ(ActivityLogRules::stateLabel(rulesEntry(Kind::cancelled, State::audioRecorded)), "Audio recorded");
    // Running over allPipelineStates pins the order of that list as well as the wording, so a
    // state that is added or moved has to be entered here too.
    QStringList labels;
    for (const State state : allPipelineStates())
        labels << ActivityLogRules::stateLabel(state);
    EXPECT_EQ(labels,
        QStringList({ "Interrupted", "Cancelled", "Recovery", "Audio recorded", "Transcribing", "Transcribed",
            "Processing", "Completed", "Failed", "Unrecoverable" }));
}

// The two entries with the same time must stay in the order they came in, which calls for a stable
// sort. An unstable one could swap "first" and "second" from one run to the next.
TEST(ActivityLogRulesTest, SortIsNewestFirstAndKeepsTheGivenOrderOfEqualTimes)
{
    RunHistoryEntry older = rulesEntry(Kind::workflow, std::nullopt, "older");
    older.createdAt = activityLogRulesNow.addSecs(-60);
    const RunHistoryEntry first = rulesEntry(Kind::workflow, std::nullopt, "first");
    const RunHistoryEntry second = rulesEntry(Kind::workflow, std::nullopt, "second");
    RunHistoryEntry newer = rulesEntry(Kind::workflow, std::nullopt, "newer");
    // One second is enough to go ahead of the entries at the fixed time.
    newer.createdAt = activityLogRulesNow.addSecs(1);
    EXPECT_EQ(helperNamesOf(ActivityLogRules::sortedNewestFirst({ older, first, newer, second })),
        QStringList({ "newer", "first", "second", "older" }));
}

TEST(ActivityLogRulesTest, DayTitlesAndGroupOrder)
{
    // The locale is passed in, so the month names below don't depend on the settings of the
    // machine that runs the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Both sides of each boundary are covered: 6 days is the last of the week group, 7 the first
    // of the month group, 29 its last day. From 30 on the title is the calendar month: 30 days
    // before 5 March 2026 is 3 February, and 400 days before is 29 January 2025. A negative count
    // lies in the future, and three days ahead is still titled "Last 7 Days".
    const struct {
        int daysAgo;
        const char *title;
    } rows[] = {
        { 0, "Today" },
        { 1, "Yesterday" },
        { 2, "Last 7 Days" },
        { 6, "Last 7 Days" },
        { -3, "Last 7 Days" },
        { 7, "Last 30 Days" },
        { 29, "Last 30 Days" },
        { 30, "February 2026" },
        { 400, "January 2025" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.daysAgo);
        EXPECT_EQ(ActivityLogRules::dayTitle(activityLogRulesNow.addDays(-row.daysAgo), activityLogRulesNow, english),
            QString::fromUtf8(row.title));
    }
    // Just after midnight, a run of a minute before is yesterday's.
    const QDateTime pastMidnight(QDate(2026, 3, 5), QTime(0, 0, 30));
    EXPECT_EQ(ActivityLogRules::dayTitle(pastMidnight.addSecs(-60), pastMidnight, english), "Yesterday");

    // Visible entries newest first, one in the future; months come after the fixed groups, newest first.
    auto at = [](int daysAgo, int minutes, const QString &name) {
        RunHistoryEntry entry = rulesEntry(Kind::workflow, std::nullopt, name);
        entry.createdAt = activityLogRulesNow.addDays(-daysAgo).addSecs(minutes * 60);
        return entry;
    };
    // The entries are handed over out of order and sorted first, as the groups keep the order they
    // are given. The months follow from the fixed date: 35 and 45 days back are 29 and 19 January,
    // 90 days back is 5 December.
    const QList<RunHistoryEntry> visible = ActivityLogRules::sortedNewestFirst({
        at(-2, 0, "tomorrow-ish"),
        at(0, -5, "today-early"),
        at(0, 0, "today"),
        at(3, 0, "three"),
        at(10, 0, "ten"),
        at(45, 0, "january"),
        at(90, 0, "december"),
        at(35, 0, "january-later"),
    });
    // The future entry is the very first of the sorted list, but its group isn't the first group.
    // Groups are therefore placed by their rank and not by where their first entry turns up, while
    // entries inside a group stay newest first.
    const QList<ActivityLogDayGroup> groups = ActivityLogRules::groupedByDay(visible, activityLogRulesNow, english);
    QStringList titles;
    QList<QStringList> names;
    for (const ActivityLogDayGroup &group : groups) {
        titles << group.title;
        names << helperNamesOf(group.entries);
    }
    EXPECT_EQ(titles, QStringList({ "Today", "Last 7 Days", "Last 30 Days", "January 2026", "December 2025" }));
    EXPECT_EQ(names,
        QList<QStringList>({ { "today", "today-early" }, { "tomorrow-ish", "three" }, { "ten" },
            { "january-later", "january" }, { "december" } }));
    // A month title has no place of its own among the fixed groups; this number puts it behind
    // them.
    EXPECT_EQ(ActivityLogRules::dayGroupRank("March 2026"), 100);
}

// A step past either end stays on the last or first id and doesn't wrap round.
TEST(ActivityLogRulesTest, SelectionMovesStopAtBothEnds)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const QList<QUuid> ordered { a, b, c };
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, b, 1), c);
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, c, 1), c);
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, a, -1), a);
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, b, -1), a);
    // With no selection, or with an id that isn't in the list any more, the first entry is chosen
    // whatever the direction; the next line steps backwards and still gets a.
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, std::nullopt, 1), a);
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, QUuid::createUuid(), -1), a);
    // An empty list has nothing to select, so even a current id gives no selection.
    EXPECT_EQ(ActivityLogRules::movedSelection({}, a, 1), std::nullopt);
    // The largest possible steps must be held to the ends like small ones.
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, a, std::numeric_limits<int>::max()), c);
    EXPECT_EQ(ActivityLogRules::movedSelection(ordered, c, std::numeric_limits<int>::min()), a);
}

// Two limits work together here: a stored width that is unusable is replaced by 360, and a usable
// one is then held to the space the window has.
TEST(ActivityLogRulesTest, ListWidthLeavesRoomForTheDetailPaneAndRepairsUnusableValues)
{
    // The detail pane is left 420: with 1000 available, a stored 900 shows as 1000 - 420 = 580,
    // while 1400 would allow 980 and leaves 900 alone. The list's own least width wins over that
    // room: 600 - 420 is 180, so 220 is shown. A stored 100, a NaN and an infinity are repaired to
    // 360 first.
    const struct {
        double stored, available, shown;
    } rows[] = {
        { 360, 1240, 360 },
        { 900, 1000, 580 },
        { 900, 1400, 900 },
        { 500, 600, 220 },
        { 100, 1240, 360 },
        { std::nan(""), 1240, 360 },
        { std::numeric_limits<double>::infinity(), 1240, 360 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(ActivityLogRules::shownLeftPaneWidth(row.stored, row.available), row.shown);
    }
    // The repair knows nothing of the window, so it sets no upper limit and 5000 stays. The lower
    // limit of 220 is itself allowed; anything below it goes to 360 and isn't raised to 220.
    EXPECT_EQ(ActivityLogRules::repairedLeftPaneWidth(219.5), 360);
    EXPECT_EQ(ActivityLogRules::repairedLeftPaneWidth(220), 220);
    EXPECT_EQ(ActivityLogRules::repairedLeftPaneWidth(5000), 5000);
}

TEST(ActivityLogFormattingTest, DurationsRoundAndNeverMisbehave)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Rounding comes before the choice of format, so 59.5 becomes 60 and reads "1:00", never
    // "60s". Minutes don't roll over into hours: 3725 is 62 * 60 + 5. Negative values and NaN read
    // as zero. The top is held at 999999:59, and this has to happen before any conversion to an
    // integer: 9.3e18 is just above what a signed 64-bit number can hold, and such a conversion is
    // undefined in C++.
    const struct {
        double seconds;
        const char *text;
    } rows[] = {
        { 0, "0s" },
        { 0.4, "0s" },
        { 0.5, "1s" },
        { 42, "42s" },
        { 59.4, "59s" },
        { 59.5, "1:00" },
        { 65, "1:05" },
        { 3725, "62:05" },
        { -3, "0s" },
        { -0.4, "0s" },
        { std::nan(""), "0s" },
        { -infinity, "0s" },
        { infinity, "999999:59" },
        { 1e300, "999999:59" },
        { 9.3e18, "999999:59" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(ActivityLogFormatting::formattedAudioDuration(row.seconds), QString::fromUtf8(row.text));
    }
}

TEST(ActivityLogFormattingTest, MetaLineNamesTheSourceForFinishedRunsAndTheStateOtherwise)
{
    // "Universal" doesn't say where the text came from, so signs of a recording decide. An audio
    // path, or the id of a recovery entry as in the next fixture, makes it Dictation.
    RunHistoryEntry recorded = rulesEntry(Kind::workflow, std::nullopt, "Fix", "Universal");
    recorded.audioFilePath = "/tmp/a.ogg";
    RunHistoryEntry recovered = rulesEntry(Kind::workflow, State::completed, "Fix", "Universal");
    recovered.recoveryEntryID = QUuid::createUuid();
    // White space alone is no sign of a recording: this transcript and path count as empty, and
    // the source stays "Selected Text".
    RunHistoryEntry blankTranscript = rulesEntry(Kind::workflow, std::nullopt, "Fix", "Universal");
    blankTranscript.transcript = "  \n";
    blankTranscript.audioFilePath = " ";
    // The helper name is printed as stored, which leaves two spaces before the bar in the expected
    // text.
    RunHistoryEntry untrimmed = rulesEntry(Kind::workflow, std::nullopt, " Fix ", "Voice");
    // A workflow entry without a state counts as finished, just like a completed one. A stored
    // "Selected Text" reads "Clipboard", whereas "Universal" without a recording reads "Selected
    // Text". For an error neither helper, state nor source matters.
    const struct {
        RunHistoryEntry entry;
        const char *meta;
    } rows[] = {
        { rulesEntry(Kind::workflow, std::nullopt, "Fix", "Selected Text"), "Fix | Clipboard" },
        { rulesEntry(Kind::workflow, State::completed, "Fix", "Selected Text"), "Fix | Clipboard" },
        { recorded, "Fix | Dictation" },
        { recovered, "Fix | Dictation" },
        { blankTranscript, "Fix | Selected Text" },
        { rulesEntry(Kind::workflow, std::nullopt, "Fix", "Universal"), "Fix | Selected Text" },
        { untrimmed, " Fix  | Voice" },
        { rulesEntry(Kind::workflow, State::interrupted, "Fix", "Voice"), "Fix | Interrupted" },
        { rulesEntry(Kind::workflow, State::transcribing, "Fix", "Voice"), "Fix | Transcribing" },
        { rulesEntry(Kind::cancelled, std::nullopt, "Fix", "Voice"), "Fix | Cancelled" },
        { rulesEntry(Kind::cancelled, State::recovery, "Fix", "Voice"), "Fix | Recovery" },
        { rulesEntry(Kind::error, State::failed, "Fix", "Clipboard"), "System Error" },
        { rulesEntry(Kind::error, std::nullopt, "Other", "Voice"), "System Error" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.meta);
        EXPECT_EQ(ActivityLogFormatting::entryMetaText(row.entry), QString::fromUtf8(row.meta));
    }
}

TEST(ActivityLogFormattingTest, SnippetPicksTheTextThatSaysWhatHappened)
{
    // For an error the message is in the input text, which wins over the output and is trimmed.
    RunHistoryEntry error = rulesEntry(Kind::error);
    error.inputText = "  The API key was rejected.\n";
    error.outputText = "not this";
    // The word is found inside a longer output and in any case. The entry named marker is
    // recognised by its input text instead, and both then say that the recording is gone.
    RunHistoryEntry unusable = rulesEntry(Kind::cancelled);
    unusable.outputText = "Recovered audio is UNUSABLE now";
    RunHistoryEntry silent = rulesEntry(Kind::cancelled);
    RunHistoryEntry marker = rulesEntry(Kind::cancelled);
    marker.inputText = "recoverable voice recording: 1234";
    RunHistoryEntry retry = rulesEntry(Kind::cancelled, State::cancelled);
    retry.outputText = "Open the Activity Log to Retry the recovered voice recording.";
    // Before the output is final the transcript is the better text, so "not yet" must not show.
    // The next fixture has no transcript and falls back to its input.
    RunHistoryEntry transcribed = rulesEntry(Kind::workflow, State::transcribed);
    transcribed.transcript = "  heard words ";
    transcribed.outputText = "not yet";
    RunHistoryEntry processingNoTranscript = rulesEntry(Kind::workflow, State::processing);
    processingNoTranscript.inputText = " the input ";
    // Once completed, the output takes over from the transcript, and its line break turns into a
    // space to fit one line.
    RunHistoryEntry finished = rulesEntry(Kind::workflow, State::completed);
    finished.transcript = "spoken";
    finished.outputText = "line one\nline two";
    RunHistoryEntry recovery = rulesEntry(Kind::workflow, State::recovery);
    // The caller says whether the recording is usable. The same recovery entry appears with both
    // answers: false gives the state's general detail text, true the sentence about the cancelled
    // transcription. Comparing with detailText ties the row to the shared wording and not to a
    // copy of it.
    const struct {
        RunHistoryEntry entry;
        bool usable;
        QString snippet;
    } rows[] = {
        { error, false, "The API key was rejected." },
        { unusable, false, "Recording no longer available." },
        { silent, false, detailText(State::cancelled) },
        { marker, false, "Recording no longer available." },
        { retry, true, "Cancelled before transcription completed." },
        { transcribed, false, "heard words" },
        { processingNoTranscript, false, "the input" },
        { finished, false, "line one line two" },
        { recovery, false, detailText(State::recovery) },
        { recovery, true, "Cancelled before transcription completed." },
        { rulesEntry(Kind::cancelled, State::transcribing), true, "Transcription interrupted." },
        { rulesEntry(Kind::cancelled, State::processing), true, "Processing interrupted." },
        { rulesEntry(Kind::cancelled, State::processing), false, detailText(State::processing) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.snippet.toStdString());
        EXPECT_EQ(ActivityLogFormatting::listSnippet(row.entry, row.usable), row.snippet);
    }
}

TEST(ActivityLogFormattingTest, CountLineUsesTheRetentionHeldToItsRange)
{
    // The days are held to 1 to 365, so 0 and -4 read as 1 and 9000 as 365. The count is printed
    // as it is, and the wording has no singular form.
    const struct {
        qsizetype count;
        int days;
        const char *text;
    } rows[] = {
        { 3, 30, "3 entries from last 30 days" },
        { 0, 7, "0 entries from last 7 days" },
        { 2000, 365, "2000 entries from last 365 days" },
        { 1, 1, "1 entries from last 1 days" },
        { 5, 0, "5 entries from last 1 days" },
        { 5, -4, "5 entries from last 1 days" },
        { 5, 9000, "5 entries from last 365 days" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(ActivityLogFormatting::entriesCountText(row.count, row.days), QString::fromUtf8(row.text));
}

TEST(ActivityLogFormattingTest, SymbolFollowsKindThenState)
{
    using Tone = ActivityLogSymbolTone;
    // Error and cancelled entries ignore their state: a completed error still gets the triangle,
    // and a cancelled run that was processing gets the cross. Only for workflow entries does the
    // state choose. The tone is checked separately, since the symbol name alone doesn't give the
    // colour role.
    const struct {
        RunHistoryEntry entry;
        const char *name;
        Tone tone;
    } rows[] = {
        { rulesEntry(Kind::error, State::completed), "exclamationmark.triangle.fill", Tone::error },
        { rulesEntry(Kind::cancelled, State::processing), "xmark.circle.fill", Tone::secondary },
        { rulesEntry(Kind::workflow, State::interrupted), "exclamationmark.arrow.trianglehead.2.clockwise.rotate.90",
            Tone::error },
        { rulesEntry(Kind::workflow, State::recovery), "arrow.clockwise.circle.fill", Tone::progress },
        { rulesEntry(Kind::workflow, State::processing), "gearshape.fill", Tone::progress },
        { rulesEntry(Kind::workflow, std::nullopt, "Fix", "Voice"), "mic.fill", Tone::success },
        { rulesEntry(Kind::workflow, State::completed, "Fix", "voice"), "waveform", Tone::success },
        { rulesEntry(Kind::workflow, State::unrecoverable), "exclamationmark.triangle.fill", Tone::error },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const ActivityLogEntrySymbol symbol = ActivityLogFormatting::entryListSymbol(row.entry);
        EXPECT_EQ(symbol.name, QString::fromUtf8(row.name));
        EXPECT_EQ(symbol.tone, row.tone);
    }
}

} // namespace
