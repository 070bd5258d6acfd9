/*
 * Follows usage statistics from history entries to the figures in the menu. The rules turn an
 * entry's label, text and recording length into saved seconds; apply and rebuild turn entries into
 * one snapshot per id and one bucket per day, and menuMetrics sums the buckets over a range. The
 * snapshot remembers what an entry added, so applying the entry again first takes that out. The
 * store tests cover when a saved index is used, caught up, rebuilt or refused, and whether the
 * file is written. Expected seconds rest on 1.71 per transformed word and, for dictation, typing
 * at 35 words per minute.
 */
#include "storage/UsageStatisticsIndexStore.h"

#include "storage/StorageError.h"
#include "storage/StorageTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>

#include <limits>

namespace quillmot {
namespace {

using Rules = UsageStatisticsRules;
using Range = UsageStatisticsRange;
using Store = UsageStatisticsIndexStore;
using test::makeEntry;
using test::readFile;
using test::utc;
using test::writeFile;

// A fixed zone keeps the expected day keys independent of the machine the tests run on.
const QTimeZone zone = QTimeZone::utc();

// The label makes the entry a dictation. Without a duration its speaking time has to be estimated
// from a rate. All these entries share one moment, and so one day.
RunHistoryEntry voiceEntry(const QString &output, std::optional<double> duration)
{
    RunHistoryEntry entry = makeEntry(utc("2026-03-05T10:00:00Z"));
    entry.sourceLabel = QStringLiteral("Voice");
    entry.outputText = output;
    entry.audioDurationSeconds = duration;
    return entry;
}

// Single spaces join the words, so wordCount gives exactly count; 0 gives an empty string.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("word"));
    return list.join(u' ');
}

TEST(UsageStatisticsRules, CountsRunsOfNonSpaceCharacters)
{
    // The fifth text has eight words, tab, vt, ff, cr, nel, ls, ps and end: each separator splits,
    // and the \r\n pair adds no empty word. The no-break space splits too.
    const std::pair<const char16_t *, int> cases[] = {
        { u"", 0 },
        { u"one", 1 },
        { u"one  two\nthree", 3 },
        { u"  lead and trail  ", 3 },
        { u"tab\tvt\vff\fcr\r\nnel\u0085ls\u2028ps\u2029end", 8 },
        { u"no\u00a0break\u3000ideographic", 3 },
        { u"\n\n\n", 0 },
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(Rules::wordCount(QStringView(text)), count) << QString::fromUtf16(text).toStdString();
}

TEST(UsageStatisticsRules, SourceLabelsDecideDictationAndTransform)
{
    // Each row holds the raw label, its normalised form, then whether it is a dictation and
    // whether it is a transform. Matching is case-sensitive after trimming: Clipboard with spaces
    // around it becomes Selected Text, while clipboard stays as it is and counts as neither.
    const std::tuple<const char *, const char *, bool, bool> cases[] = {
        { "Voice", "Voice", true, false },
        { "  Clipboard \n", "Selected Text", false, true },
        { "clipboard", "clipboard", false, false },
        { "Selected Text", "Selected Text", false, true },
        { "Screenshot", "Screenshot", false, true },
        { "Image", "Image", false, true },
        { "Ask", "Assistant", false, false },
        { "Universal", "Universal", false, false },
        { "   ", "Unknown", false, false },
    };
    for (const auto &[label, normalised, dictation, transform] : cases) {
        RunHistoryEntry entry = makeEntry(utc("2026-03-05T10:00:00Z"));
        // The entry keeps the raw label, so the two checks below must normalise it themselves: the
        // padded Clipboard still has to count as a transform.
        entry.sourceLabel = QString::fromUtf8(label);
        EXPECT_EQ(Rules::normalizedSourceLabel(entry.sourceLabel), QLatin1String(normalised)) << label;
        EXPECT_EQ(Rules::isDictationEntry(entry), dictation) << label;
        EXPECT_EQ(Rules::isTransformEntry(entry), transform) << label;
    }
}

TEST(UsageStatisticsRules, TransformSavesAFixedTimePerInputWord)
{
    const RunHistoryEntry entry = makeEntry(utc("2026-03-05T10:00:00Z"), QStringLiteral("one  two\nthree"));
    // Three words at 1.71 seconds each make 5.13. The double space and the line break add no
    // words.
    EXPECT_DOUBLE_EQ(Rules::savedSeconds(entry, std::nullopt), 5.13);
    EXPECT_DOUBLE_EQ(Rules::savedSeconds(makeEntry(entry.createdAt, words(100)), std::nullopt), 171.0);
}

TEST(UsageStatisticsRules, DictationSavesTypingMinusSpeakingPerEntry)
{
    // 70 words: typing 120 s; speaking estimated at 122.5 words per minute.
    EXPECT_NEAR(
        Rules::dictationSavedSeconds(voiceEntry(words(70), std::nullopt), std::nullopt), 120 - 34.2857142857, 1e-9);
    // A long recording saves nothing rather than a negative figure.
    EXPECT_EQ(Rules::dictationSavedSeconds(voiceEntry(words(70), 150.0), std::nullopt), 0.0);
    // A recorded length takes the place of the estimate: 120 seconds of typing less 20 of
    // speaking.
    EXPECT_DOUBLE_EQ(Rules::dictationSavedSeconds(voiceEntry(words(70), 20.0), std::nullopt), 100.0);
    // A given rate replaces the default; a rate of 0 leaves the whole typing time.
    EXPECT_DOUBLE_EQ(Rules::dictationSavedSeconds(voiceEntry(words(70), std::nullopt), 140.0), 90.0);
    EXPECT_DOUBLE_EQ(Rules::dictationSavedSeconds(voiceEntry(words(70), std::nullopt), 0.0), 120.0);
    // With no words there is no typing time, so even a rate of 0 leaves nothing saved.
    EXPECT_EQ(Rules::dictationSavedSeconds(voiceEntry(QString(), std::nullopt), 0.0), 0.0);
}

TEST(UsageStatisticsRules, ObservedSpeakingRateComesFromRecordedVoiceEntries)
{
    // 150 words in 60 recorded seconds make 150 words per minute.
    EXPECT_DOUBLE_EQ(
        Rules::observedSpeakingWordsPerMinute({ voiceEntry(words(100), 30), voiceEntry(words(50), 30) }), 150.0);
    // An entry without words, one without a recording and an empty history give no rate to
    // observe, so each falls back to the default of 122.5.
    EXPECT_DOUBLE_EQ(Rules::observedSpeakingWordsPerMinute({ voiceEntry(QString(), 30) }), 122.5);
    EXPECT_DOUBLE_EQ(Rules::observedSpeakingWordsPerMinute({ voiceEntry(words(10), std::nullopt) }), 122.5);
    EXPECT_DOUBLE_EQ(Rules::observedSpeakingWordsPerMinute({}), 122.5);
}

TEST(UsageStatisticsIndexApply, CountsCompletedRunsOncePerEntryAndTakesThemOutAgain)
{
    UsageStatisticsIndex index;
    RunHistoryEntry entry = makeEntry(utc("2026-03-05T10:00:00Z"), QStringLiteral("one two three"));

    Store::apply(entry, index, zone, std::nullopt);
    // The second call finds the first one's snapshot and takes its use out before adding it again,
    // so the count below stays at 1.
    Store::apply(entry, index, zone, std::nullopt);
    ASSERT_EQ(index.dayBuckets.size(), 1u);
    EXPECT_EQ(index.dayBuckets.at("2026-03-05").completedHelperUses, 1);
    EXPECT_DOUBLE_EQ(index.dayBuckets.at("2026-03-05").savedSeconds, 5.13);
    // Snapshots are keyed by the id in upper case without braces; a lookup in any other spelling
    // would not find the entry.
    const UsageStatisticsIndex::EntrySnapshot snapshot
        = index.entrySnapshots.at(entry.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(snapshot.dayKey, "2026-03-05");
    EXPECT_TRUE(snapshot.countsAsCompleted);

    // Failed: the snapshot keeps its seconds but counts no more, and the day's bucket goes.
    entry.pipelineState = RunHistoryEntry::PipelineState::failed;
    // The entry keeps its id, so the next apply replaces the completed snapshot instead of adding
    // a second one.
    entry.kind = RunHistoryEntry::EntryKind::error;
    Store::apply(entry, index, zone, std::nullopt);
    EXPECT_TRUE(index.dayBuckets.empty());
    EXPECT_FALSE(index.entrySnapshots.begin()->second.countsAsCompleted);
    EXPECT_DOUBLE_EQ(index.entrySnapshots.begin()->second.savedSeconds, 5.13);
}

TEST(UsageStatisticsIndexApply, RunsInProgressGetASnapshotButNoUse)
{
    UsageStatisticsIndex index;
    RunHistoryEntry entry = makeEntry(utc("2026-03-05T10:00:00Z"));
    entry.pipelineState = RunHistoryEntry::PipelineState::processing;
    Store::apply(entry, index, zone, std::nullopt);
    // The snapshot is there although nothing is counted, so the index still has a record for every
    // entry it was given.
    EXPECT_EQ(index.entrySnapshots.size(), 1u);
    EXPECT_TRUE(index.dayBuckets.empty());
}

TEST(UsageStatisticsIndexApply, SubtractingOneOfTwoUsesKeepsTheOther)
{
    UsageStatisticsIndex index;
    RunHistoryEntry first = makeEntry(utc("2026-03-05T09:00:00Z"), words(10));
    const RunHistoryEntry second = makeEntry(utc("2026-03-05T11:00:00Z"), words(20));
    Store::apply(first, index, zone, std::nullopt);
    Store::apply(second, index, zone, std::nullopt);
    // The first entry brought 10 × 1.71 = 17.1 seconds and the second 20 × 1.71 = 34.2. Once the
    // first no longer counts, the bucket must fall from 51.3 to 34.2.
    first.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    Store::apply(first, index, zone, std::nullopt);
    EXPECT_EQ(index.dayBuckets.at("2026-03-05").completedHelperUses, 1);
    // Adding and then subtracting doubles can leave a rounding error, so the sum is compared with
    // a tolerance.
    EXPECT_NEAR(index.dayBuckets.at("2026-03-05").savedSeconds, 34.2, 1e-9);
}

TEST(UsageStatisticsIndexApply, DaysFollowTheGivenTimeZone)
{
    // The offset is in seconds east of UTC, one hour here, so local midnight falls at 23:00 UTC:
    // the two times below are one second apart and belong to different days.
    const QTimeZone plusOne(3600);
    EXPECT_EQ(Store::dayKey(utc("2026-03-05T22:59:59Z"), plusOne), "2026-03-05");
    EXPECT_EQ(Store::dayKey(utc("2026-03-05T23:00:00Z"), plusOne), "2026-03-06");
    // The year keeps its leading zero, so a key has four digits for the year.
    EXPECT_EQ(Store::dayKey(utc("0987-01-02T00:00:00Z"), zone), "0987-01-02");
}

TEST(UsageStatisticsIndexRebuild, UsesTheRateObservedOverCountedEntriesAndTheLastDuplicate)
{
    EXPECT_EQ(Store::rebuild({}, zone), UsageStatisticsIndex {});

    // The recorded voice run sets a rate of 150 words per minute for the unrecorded one.
    const RunHistoryEntry recorded = voiceEntry(words(150), 60);
    const RunHistoryEntry unrecorded = voiceEntry(words(70), std::nullopt);
    // This run failed, so its 10 words in 60 seconds must stay out of the observed rate; counting
    // them would pull it from 150 down to 80.
    RunHistoryEntry failedVoice = voiceEntry(words(10), 60);
    failedVoice.pipelineState = RunHistoryEntry::PipelineState::failed;
    const UsageStatisticsIndex index = Store::rebuild({ recorded, unrecorded, failedVoice }, zone);
    const QString key = unrecorded.id.toString(QUuid::WithoutBraces).toUpper();
    // 70 words take 120 seconds to type and, at 150 words per minute, 28 to speak.
    EXPECT_DOUBLE_EQ(index.entrySnapshots.at(key).savedSeconds, 120.0 - 28.0);

    RunHistoryEntry duplicate = makeEntry(utc("2026-03-04T10:00:00Z"), words(2));
    // The copy keeps the id, so the list holds one entry twice, on two days. The last one in the
    // list wins, and the first one's day keeps no bucket.
    RunHistoryEntry later = duplicate;
    later.createdAt = utc("2026-03-05T10:00:00Z");
    const UsageStatisticsIndex twice = Store::rebuild({ duplicate, later }, zone);
    EXPECT_EQ(twice.entrySnapshots.size(), 1u);
    EXPECT_EQ(twice.dayBuckets.size(), 1u);
    EXPECT_EQ(twice.dayBuckets.count("2026-03-05"), 1u);
}

class UsageStatisticsIndexStoreTest : public test::TempHomeTest {
protected:
    QString configDir() const { return home.documents() + QStringLiteral("/Quillmot"); }
    // Each call makes a new Store, so no test relies on state held in one object between saving
    // and loading.
    Store store() const { return Store(configDir()); }
    QString indexFile() const { return configDir() + QStringLiteral("/usage-statistics-index.json"); }
};

TEST_F(UsageStatisticsIndexStoreTest, MissingOrEmptyFileLoadsNothingAndRebuildWritesIt)
{
    EXPECT_FALSE(store().load().has_value());
    // An empty file counts as no index and is not an error, unlike the truncated JSON in
    // DamagedFilesThrowAndStayAsTheyAre.
    writeFile(indexFile(), QByteArray());
    EXPECT_FALSE(store().load().has_value());

    const QList<RunHistoryEntry> entries { makeEntry(utc("2026-03-05T10:00:00Z")) };
    const UsageStatisticsIndex index = store().loadOrRebuild(entries, zone);
    EXPECT_EQ(index, Store::rebuild(entries, zone));
    // load() does not rebuild, so finding the index here shows that loadOrRebuild wrote it to the
    // file.
    EXPECT_EQ(store().load(), index);

    const QByteArray text = readFile(indexFile());
    // The members are expected in alphabetical order, and the file carries schema version 2.
    EXPECT_LT(text.indexOf("\"dayBuckets\""), text.indexOf("\"entrySnapshots\""));
    EXPECT_LT(text.indexOf("\"entrySnapshots\""), text.indexOf("\"schemaVersion\": 2"));
    EXPECT_TRUE(text.contains(entries.first().id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
}

TEST_F(UsageStatisticsIndexStoreTest, MismatchedIndexesAreRebuiltAndMatchingOnesUsedAsTheyAre)
{
    const RunHistoryEntry a = makeEntry(utc("2026-03-05T10:00:00Z"));
    const RunHistoryEntry b = makeEntry(utc("2026-03-04T10:00:00Z"));
    const UsageStatisticsIndex fresh = Store::rebuild({ a, b }, zone);

    // Stale contents under the right keys are used unchanged, without writing.
    UsageStatisticsIndex stale = fresh;
    // Only values inside a snapshot change; the ids and the schema version still match the
    // history. Getting these odd values back shows that the file was used and not rebuilt.
    stale.entrySnapshots.begin()->second.dayKey = QStringLiteral("1999-01-01");
    stale.entrySnapshots.begin()->second.savedSeconds = 99;
    store().save(stale);
    const QDateTime written = QFileInfo(indexFile()).lastModified();
    EXPECT_EQ(store().loadOrRebuild({ a, b }, zone), stale);
    EXPECT_EQ(QFileInfo(indexFile()).lastModified(), written);

    // Three ways not to match: an older schema, an id too few, and the right number of ids with
    // one that is not in the history. The last shows that comparing the counts alone is not
    // enough.
    UsageStatisticsIndex oldSchema = fresh;
    oldSchema.schemaVersion = 1;
    UsageStatisticsIndex missingOne = Store::rebuild({ a }, zone);
    UsageStatisticsIndex foreignKey = Store::rebuild({ a, makeEntry(b.createdAt) }, zone);
    for (const UsageStatisticsIndex &stored : { oldSchema, missingOne, foreignKey }) {
        store().save(stored);
        EXPECT_EQ(store().loadOrRebuild({ a, b }, zone), fresh);
        // The rebuilt index also replaces the stored one, so the next launch finds a match.
        EXPECT_EQ(store().load(), fresh);
    }

    // A history with a repeated id never matches, so it is rebuilt every time.
    store().save(Store::rebuild({ a, a }, zone));
    // Rebuilding from the repeated entry gives one snapshot for two entries.
    EXPECT_EQ(store().loadOrRebuild({ a, a }, zone), Store::rebuild({ a, a }, zone));
}

// An index saved before the journal's last changes is caught up for the ids they touched: a
// snapshot made again from its entry, one of an entry gone taken out; the file stays as it was.
TEST_F(UsageStatisticsIndexStoreTest, ChangedEntriesAreCaughtUpWithoutWriting)
{
    RunHistoryEntry completing = makeEntry(utc("2026-03-05T10:00:00Z"));
    completing.pipelineState = RunHistoryEntry::PipelineState::processing;
    const RunHistoryEntry kept = makeEntry(utc("2026-03-04T10:00:00Z"));
    const RunHistoryEntry removed = makeEntry(utc("2026-03-03T10:00:00Z"));
    // The saved index has a snapshot without a use for the first entry and a counted one for each
    // of the others.
    store().save(Store::rebuild({ completing, kept, removed }, zone));
    const QByteArray stored = readFile(indexFile());

    completing.pipelineState = RunHistoryEntry::PipelineState::completed;
    const QList<RunHistoryEntry> now { completing, kept };
    // The first id still has an entry, so its snapshot is made again and now counts; the second
    // has none, so its snapshot and its use go. The kept entry is not listed and stays as stored.
    const UsageStatisticsIndex caughtUp = store().loadOrRebuild(now, zone, { completing.id, removed.id });
    EXPECT_EQ(caughtUp, Store::rebuild(now, zone));
    EXPECT_EQ(Store::menuMetrics(caughtUp, Range::allTime, utc("2026-03-05T12:00:00Z"), zone).helperUses, 2);
    // The result above differs from the stored index, yet the bytes on disk must be the same as
    // before.
    EXPECT_EQ(readFile(indexFile()), stored);
    // Without the ids the stale index is taken as it is, as before.
    EXPECT_EQ(
        store().loadOrRebuild({ completing, kept, removed }, zone), Store::decode(stored, QStringLiteral("stored")));
}

TEST_F(UsageStatisticsIndexStoreTest, DamagedFilesThrowAndStayAsTheyAre)
{
    // Two files that are valid JSON but incomplete: one lacks a whole top-level member, the other
    // a single field inside a snapshot.
    QJsonObject withoutSnapshots = UsageStatisticsIndex {}.toJson();
    withoutSnapshots.remove("entrySnapshots");
    QJsonObject badSnapshot = Store::rebuild({ makeEntry(utc("2026-03-05T10:00:00Z")) }, zone).toJson();
    QJsonObject snapshots = badSnapshot.value("entrySnapshots").toObject();
    QJsonObject first = snapshots.begin()->toObject();
    first.remove("countsAsCompleted");
    // Qt's JSON objects are values, so the changed copy has to be put back at each level, or
    // badSnapshot would stay intact.
    snapshots.insert(snapshots.begin().key(), first);
    badSnapshot.insert("entrySnapshots", snapshots);

    for (const QByteArray content : { QJsonDocument(withoutSnapshots).toJson(), QJsonDocument(badSnapshot).toJson(),
             QByteArray("[]"), QByteArray("{") }) {
        writeFile(indexFile(), content);
        EXPECT_THROW(store().load(), StorageError) << content.constData();
        // Unlike a mismatched index, a damaged one is not replaced: loadOrRebuild throws as well,
        // and the file keeps its bytes.
        EXPECT_THROW(store().loadOrRebuild({}, zone), StorageError);
        EXPECT_EQ(readFile(indexFile()), content);
    }
}

// A damaged or hand-edited index with absurd counts is refused when read, so the index is
// rebuilt from the history, and counts at the limits never wrap round.
TEST_F(UsageStatisticsIndexStoreTest, AbsurdCountsAreRefusedAndCountsNeverWrap)
{
    for (const char *fixture : { "usage-index-overflow.json", "usage-index-negative.json" }) {
        SCOPED_TRACE(fixture);
        const QByteArray content = test::storageFixture(fixture);
        writeFile(indexFile(), content);
        EXPECT_THROW(store().load(), StorageError);
        EXPECT_EQ(readFile(indexFile()), content);
    }

    UsageStatisticsIndex index;
    const RunHistoryEntry entry = makeEntry(utc("2026-03-05T10:00:00Z"), QStringLiteral("one"));
    const RunHistoryEntry other = makeEntry(utc("2026-03-04T10:00:00Z"), QStringLiteral("one"));
    Store::apply(entry, index, zone, std::nullopt);
    Store::apply(other, index, zone, std::nullopt);
    // One day now holds the largest int and the other day one use, so the sum over all time would
    // overflow by one. It has to stop at the limit.
    index.dayBuckets.at("2026-03-04").completedHelperUses = std::numeric_limits<int>::max();
    const auto metrics = Store::menuMetrics(index, Range::allTime, utc("2026-03-05T12:00:00Z"), zone);
    EXPECT_EQ(metrics.helperUses, std::numeric_limits<int>::max());

    // A new id on the full day adds a use to a bucket already at the limit, which must stay there.
    Store::apply(makeEntry(other.createdAt), index, zone, std::nullopt);
    EXPECT_EQ(index.dayBuckets.at("2026-03-04").completedHelperUses, std::numeric_limits<int>::max());

    // Taking one use out of the smallest int would wrap round to the largest. The expected count
    // of 1 shows that the negative count is dropped before the entry is counted again.
    index.dayBuckets.at("2026-03-05").completedHelperUses = std::numeric_limits<int>::min();
    Store::apply(entry, index, zone, std::nullopt); // takes the entry out, then counts it again
    EXPECT_EQ(index.dayBuckets.at("2026-03-05").completedHelperUses, 1);
}

struct MenuCase {
    const char *name;
    QList<int> daysAgo; // one completed use per value
    Range range;
    int helperUses;
    // The number of days the average is spread over, counting both the first day and today.
    int denominator;
};

class UsageStatisticsMenuMetrics : public ::testing::TestWithParam<MenuCase> { };

TEST_P(UsageStatisticsMenuMetrics, AverageOverTheDaysSinceTheFirstUseInTheRange)
{
    const QDateTime now = utc("2026-03-05T10:00:00Z");
    QList<RunHistoryEntry> entries;
    // Each use falls at 09:00 UTC, an hour before now, so it lies in the past and still on the day
    // that daysAgo names.
    for (const int days : GetParam().daysAgo)
        entries.append(makeEntry(now.addDays(-days).addSecs(-3600), words(10)));
    const UsageStatisticsIndex index = Store::rebuild(entries, zone);

    const Store::MenuMetrics metrics = Store::menuMetrics(index, GetParam().range, now, zone);
    EXPECT_EQ(metrics.helperUses, GetParam().helperUses);
    EXPECT_EQ(metrics.activeDayDenominator, GetParam().denominator);
    // Ten words at 1.71 seconds make 17.1 for each use in the range.
    EXPECT_NEAR(metrics.savedSeconds, GetParam().helperUses * 17.1, 1e-9);
}

// The days run from the first use inside the range to today: a use three days ago gives 2, 3, 4
// and 5 March, so 4. A use outside the range does not count, so the one 100 days ago leaves 1 for
// the last 30 days but gives 101 for all time. With no use in the range the whole length is taken,
// and 0 for all time. Last7 means today and the six days before it.
const MenuCase menuCases[] = {
    { "NoUsesToday", {}, Range::today, 0, 1 },
    { "NoUsesLast7", {}, Range::last7, 0, 7 },
    { "NoUsesLast30", {}, Range::last30, 0, 30 },
    { "NoUsesAllTime", {}, Range::allTime, 0, 0 },
    { "TodayOnlyToday", { 0, 0 }, Range::today, 2, 1 },
    { "TodayOnlyLast7", { 0 }, Range::last7, 1, 1 },
    { "TodayOnlyLast30", { 0 }, Range::last30, 1, 1 },
    { "TodayOnlyAllTime", { 0 }, Range::allTime, 1, 1 },
    { "ThreeDaysAgoLast7", { 3, 0 }, Range::last7, 2, 4 },
    { "ThreeDaysAgoLast30", { 3, 0 }, Range::last30, 2, 4 },
    { "ThreeDaysAgoAllTime", { 3, 0 }, Range::allTime, 2, 4 },
    { "ThreeDaysAgoToday", { 3, 0 }, Range::today, 1, 1 },
    { "HundredDaysAgoLast30", { 100, 0 }, Range::last30, 1, 1 },
    { "HundredDaysAgoAllTime", { 100, 0 }, Range::allTime, 2, 101 },
    { "SixDaysAgoIsInLast7", { 6 }, Range::last7, 1, 7 },
    { "SevenDaysAgoIsNot", { 7 }, Range::last7, 0, 7 },
};

INSTANTIATE_TEST_SUITE_P(Ranges, UsageStatisticsMenuMetrics, ::testing::ValuesIn(menuCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UsageStatisticsMenuMetricsEdge, HandEditedBucketsWithoutADateAverageOverOneDay)
{
    UsageStatisticsIndex index;
    // The key is not a date, so it cannot mark a first day, but its 2 uses and 30 seconds still
    // count. The dated bucket below has no uses and must not start the period either, or the
    // average would run over two days.
    index.dayBuckets["someday"] = { 30.0, 2 };
    index.dayBuckets["2026-03-04"] = { 0.0, 0 };
    const Store::MenuMetrics metrics = Store::menuMetrics(index, Range::allTime, utc("2026-03-05T10:00:00Z"), zone);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(metrics, (Store::MenuMetrics { 30.0, 2, 1 }));
}

TEST(UsageStatisticsDayKeys, RangesListTheirDaysOldestFirstAndKeysParseBack)
{
    // Early March puts the end of February inside the seven days; 2026 is not a leap year, so 28
    // February is followed by 1 March.
    const QDateTime now = utc("2026-03-02T10:00:00Z");
    EXPECT_EQ(Store::dayKeysInRange(Range::today, now, zone), QStringList { "2026-03-02" });
    EXPECT_EQ(Store::dayKeysInRange(Range::last7, now, zone),
        (QStringList {
            "2026-02-24", "2026-02-25", "2026-02-26", "2026-02-27", "2026-02-28", "2026-03-01", "2026-03-02" }));
    EXPECT_EQ(Store::dayKeysInRange(Range::last30, now, zone)->size(), 30);
    // All time has no fixed first day, so it gives no list at all instead of an empty one.
    EXPECT_FALSE(Store::dayKeysInRange(Range::allTime, now, zone).has_value());

    EXPECT_EQ(Store::date("2026-03-05", zone), utc("2026-03-05T00:00:00Z"));
    // Parsing is looser than writing: the doubled dash and the numbers without leading zeros still
    // give 5 March.
    EXPECT_EQ(Store::date("2026--3-5", zone), utc("2026-03-05T00:00:00Z"));
    // Refused are too few and too many parts, a day the calendar does not have, a part that is not
    // a plain decimal number, and text with no date in it.
    for (const char *bad : { "2026-03", "2026-03-05-01", "2026-02-30", "2026-0x-05", "", "x" })
        EXPECT_FALSE(Store::date(QLatin1String(bad), zone).has_value()) << bad;
}

TEST(UsageStatisticsRangeNames, RawValuesAreTheCaseNames)
{
    // Each range must come back from its own name, so toString and the parser have to change
    // together.
    for (const Range range : { Range::today, Range::last7, Range::last30, Range::allTime })
        EXPECT_EQ(usageStatisticsRangeFromString(toString(range)), range);
    EXPECT_EQ(toString(Range::allTime), "allTime");
    // Unknown text gives no value instead of falling back to a default range.
    EXPECT_FALSE(usageStatisticsRangeFromString(u"7 Days").has_value());
}

} // namespace
} // namespace quillmot
