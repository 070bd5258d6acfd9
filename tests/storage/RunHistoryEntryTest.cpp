/*
 * Checks how a run history entry is turned into JSON and back, which runs count as uses of a
 * helper, how kinds and states are named, and how a very long answer is shortened. The decoding
 * tests start from one small valid object, apply the change given in a table row, and expect
 * either a JsonDecodingError or an entry that passes the row's check. The encoding tests go from
 * entry to JSON and back again, so a change to one direction that the other does not follow is
 * noticed. File paths are plain text here and need not exist.
 */
#include "storage/RunHistoryEntry.h"

#include "storage/StorageError.h"
#include "storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace quillmot {
namespace {

using test::utc;
using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

// Holds the keys that are written even for an entry without optional values, except kind, which
// may be missing when read.
const char *const minimalEntry = R"({
    "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "createdAt": "2026-03-05T14:07:09Z",
    "helperName": "Rewrite",
    "sourceLabel": "Selected Text",
    "inputText": "in",
    "prompt": "p",
    "outputText": "out"
})";

QJsonObject minimalObject()
{
    // Parses the text anew for each caller, so one row's changes cannot reach the next. A syntax
    // error in the text would give an empty object and no error here; the rows that expect success
    // would then fail.
    return QJsonDocument::fromJson(minimalEntry).object();
}

RunHistoryEntry fullEntry()
{
    // Together with the state set by makeEntry, this fills each optional field, which the key
    // count in the round-trip test depends on. A new optional field belongs here too.
    RunHistoryEntry entry = test::makeEntry(utc("2026-03-05T14:07:09Z"));
    entry.id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    entry.userPromptText = QStringLiteral("make it short");
    entry.outputFilePath = QStringLiteral("/outputs/a.md");
    entry.sourceImageFilePath = QStringLiteral("/outputs/a-source.png");
    entry.sourceImageDisplayDetail = QStringLiteral("640 x 480");
    entry.transcript = QStringLiteral("spoken");
    entry.audioFilePath = QStringLiteral("/config/voicerecoiver/A.ogg");
    // A value that binary floating point holds exactly, so it can be compared for equality after
    // the round trip.
    entry.audioDurationSeconds = 12.5;
    entry.recoveryEntryID = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    entry.artifactFilePaths = QStringList { QStringLiteral("/outputs/a.md"), QStringLiteral("/outputs/a/image-1.png") };
    return entry;
}

TEST(RunHistoryEntryJson, FullEntryRoundTripsWithUpperCaseIdsAndWholeSecondDates)
{
    RunHistoryEntry entry = fullEntry();
    // With .750 the result tells cutting from rounding: rounding would give 14:07:10, while
    // 14:07:09 is expected.
    entry.createdAt = utc("2026-03-05T14:07:09.750Z");

    const QJsonObject json = entry.toJson();
    // QUuid writes lower-case digits inside braces by default, so the upper-case form without
    // braces has to be produced on purpose.
    EXPECT_EQ(json.value("id").toString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(json.value("recoveryEntryID").toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(json.value("createdAt").toString(), "2026-03-05T14:07:09Z");
    EXPECT_EQ(json.value("kind").toString(), "workflow");
    EXPECT_EQ(json.value("pipelineState").toString(), "completed");
    EXPECT_EQ(json.value("audioDurationSeconds").toDouble(), 12.5);
    // Seven required keys, kind, and ten optional ones. A field that is added or forgotten in
    // toJson() changes this number.
    EXPECT_EQ(json.size(), 18);

    // Only the fraction of a second is lost.
    const RunHistoryEntry decoded = RunHistoryEntry::fromJson(json);
    EXPECT_EQ(decoded.createdAt, utc("2026-03-05T14:07:09Z"));
    RunHistoryEntry expected = entry;
    expected.createdAt = utc("2026-03-05T14:07:09Z");
    EXPECT_EQ(decoded, expected);
}

TEST(RunHistoryEntryJson, AbsentOptionalsWriteNoKeyAndKindIsAlwaysWritten)
{
    RunHistoryEntry entry = test::makeEntry(utc("2026-03-05T14:07:09Z"));
    // makeEntry sets a state, which has to be removed to test its absence.
    entry.pipelineState.reset();
    // An empty list is a value and not an absent one: its key is written with an empty array and
    // comes back as an empty list.
    entry.artifactFilePaths = QStringList {};

    const QJsonObject json = entry.toJson();
    // keys() returns the names sorted, so the expected list is alphabetical and does not show the
    // order in which they were inserted.
    EXPECT_EQ(json.keys(),
        (QStringList { "artifactFilePaths", "createdAt", "helperName", "id", "inputText", "kind", "outputText",
            "prompt", "sourceLabel" }));
    EXPECT_TRUE(json.value("artifactFilePaths").isArray());
    EXPECT_TRUE(json.value("artifactFilePaths").toArray().isEmpty());
    EXPECT_EQ(RunHistoryEntry::fromJson(json), entry);
}

// One row of the decoding table. When decodes is false the test ends at the expected exception and
// check is not used.
struct DecodeCase {
    const char *name;
    std::function<void(QJsonObject &)> edit;
    bool decodes;
    // May be left out; an empty function converts to false, which the test asks before calling it.
    std::function<void(const RunHistoryEntry &)> check = {};
};

class RunHistoryEntryDecoding : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(RunHistoryEntryDecoding, FollowsTheStrictRules)
{
    QJsonObject object = minimalObject();
    GetParam().edit(object);
    if (!GetParam().decodes) {
        // The exception has to be of this type; an unrelated one fails the test as well.
        EXPECT_THROW(RunHistoryEntry::fromJson(object), JsonDecodingError);
        return;
    }
    const RunHistoryEntry entry = RunHistoryEntry::fromJson(object);
    if (GetParam().check)
        GetParam().check(entry);
}

// The names become part of the test names, so they must be unique and may hold only letters,
// digits and underscores.
const DecodeCase decodeCases[] = {
    { "MissingKindIsWorkflow", [](QJsonObject &) {}, true,
        [](const RunHistoryEntry &e) {
            // An entry with neither kind nor state is read as a finished workflow run, so it still
            // counts as a use of the helper.
            EXPECT_EQ(e.kind, Kind::workflow);
            EXPECT_FALSE(e.pipelineState.has_value());
            EXPECT_TRUE(e.countsAsCompletedHelperActivity());
        } },
    { "NullKindIsWorkflow", [](QJsonObject &o) { o.insert("kind", QJsonValue::Null); }, true,
        [](const RunHistoryEntry &e) { EXPECT_EQ(e.kind, Kind::workflow); } },
    { "KnownKindAndState",
        [](QJsonObject &o) {
            // Kind and state are read independently of each other: a cancelled entry keeps the
            // state it had reached.
            o.insert("kind", "cancelled");
            o.insert("pipelineState", "audioRecorded");
        },
        true,
        [](const RunHistoryEntry &e) {
            EXPECT_EQ(e.kind, Kind::cancelled);
            EXPECT_EQ(e.pipelineState, State::audioRecorded);
        } },
    { "UnknownKindFails", [](QJsonObject &o) { o.insert("kind", "system"); }, false },
    { "WronglyCasedKindFails", [](QJsonObject &o) { o.insert("kind", "Workflow"); }, false },
    { "WronglyCasedStateFails", [](QJsonObject &o) { o.insert("pipelineState", "Completed"); }, false },
    { "NullOptionalsAreAbsent",
        [](QJsonObject &o) {
            // For these keys null means the same as a missing key, while null for a required key
            // such as helperName is an error.
            for (const char *key : { "pipelineState", "userPromptText", "outputFilePath", "sourceImageFilePath",
                     "sourceImageDisplayDetail", "transcript", "audioFilePath", "audioDurationSeconds",
                     "recoveryEntryID", "artifactFilePaths" })
                o.insert(QLatin1String(key), QJsonValue::Null);
        },
        true,
        [](const RunHistoryEntry &e) {
            // Each operand asks whether a value is present, not what it is: a duration of 0 would
            // count as present.
            EXPECT_FALSE(e.pipelineState || e.userPromptText || e.outputFilePath || e.sourceImageFilePath
                || e.sourceImageDisplayDetail || e.transcript || e.audioFilePath || e.audioDurationSeconds
                || e.recoveryEntryID || e.artifactFilePaths);
        } },
    { "NullRequiredFails", [](QJsonObject &o) { o.insert("helperName", QJsonValue::Null); }, false },
    { "MissingRequiredFails", [](QJsonObject &o) { o.remove("outputText"); }, false },
    { "WrongTypeOfOptionalFails", [](QJsonObject &o) { o.insert("audioDurationSeconds", "12"); }, false },
    { "WrongTypeInArrayFails",
        [](QJsonObject &o) {
            // One element of the wrong type makes the whole entry fail; it is not skipped.
            o.insert("artifactFilePaths", QJsonArray { "a", 3 });
        },
        false },
    { "LowerCaseUuidIsRead", [](QJsonObject &o) { o.insert("id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"); }, true,
        [](const RunHistoryEntry &e) {
            // Reading accepts either case, although writing uses upper case. The comparison is
            // between values, so the case of the text plays no part in it.
            EXPECT_EQ(e.id, QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
        } },
    { "BracedUuidFails", [](QJsonObject &o) { o.insert("id", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"); }, false },
    { "BadRecoveryIdFails", [](QJsonObject &o) { o.insert("recoveryEntryID", "not-a-uuid"); }, false },
    { "OffsetDateIsReadAsUtc", [](QJsonObject &o) { o.insert("createdAt", "2026-03-05T16:07:09+02:00"); }, true,
        [](const RunHistoryEntry &e) { EXPECT_EQ(e.createdAt, utc("2026-03-05T14:07:09Z")); } },
    { "FractionalSecondsFail", [](QJsonObject &o) { o.insert("createdAt", "2026-03-05T14:07:09.5Z"); }, false },
    { "DateWithoutZoneFails", [](QJsonObject &o) { o.insert("createdAt", "2026-03-05T14:07:09"); }, false },
    { "ImpossibleDateFails", [](QJsonObject &o) { o.insert("createdAt", "2026-02-30T14:07:09Z"); }, false },
    { "UnknownKeysAreIgnored", [](QJsonObject &o) { o.insert("futureField", 42); }, true },
};

INSTANTIATE_TEST_SUITE_P(Cases, RunHistoryEntryDecoding, ::testing::ValuesIn(decodeCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RunHistoryEntry, OnlyCompletedOrStatelessWorkflowRunsCountAsHelperUses)
{
    RunHistoryEntry entry = test::makeEntry(utc("2026-03-05T14:07:09Z"));
    // Tries each of the three kinds without a state and then with all ten states, 33 combinations
    // in all. Just two of them count: a workflow without a state and a completed workflow.
    for (const Kind kind : { Kind::workflow, Kind::error, Kind::cancelled }) {
        entry.kind = kind;
        entry.pipelineState.reset();
        EXPECT_EQ(entry.countsAsCompletedHelperActivity(), kind == Kind::workflow) << toString(kind).toStdString();
        for (const State state : allPipelineStates()) {
            entry.pipelineState = state;
            EXPECT_EQ(entry.countsAsCompletedHelperActivity(), kind == Kind::workflow && state == State::completed)
                << toString(kind).toStdString() << " " << toString(state).toStdString();
        }
    }
}

TEST(RunHistoryEntry, PipelineStatesListInOrderWithTheirNamesAndSentences)
{
    const QStringList names { "interrupted", "cancelled", "recovery", "audioRecorded", "transcribing", "transcribed",
        "processing", "completed", "failed", "unrecoverable" };
    // Has to be an ASSERT: with fewer states than names, at(i) in the loop would read past the
    // end.
    ASSERT_EQ(allPipelineStates().size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const State state = allPipelineStates().at(i);
        EXPECT_EQ(toString(state), names.at(i));
        // Reading each name back shows that the two conversions agree, so a state written to the
        // log returns as the same state.
        EXPECT_EQ(pipelineStateFromString(names.at(i)), state);
        EXPECT_FALSE(detailText(state).isEmpty());
    }
    EXPECT_EQ(detailText(State::interrupted), "Quillmot was restarted or stopped before the run finished.");
    EXPECT_EQ(detailText(State::unrecoverable),
        "This run cannot be retried because required recovery data is missing or unusable.");
    EXPECT_FALSE(pipelineStateFromString(u"AudioRecorded").has_value());
    EXPECT_EQ(entryKindFromString(u"error"), Kind::error);
    // An empty name is not a kind. The default to workflow applies to a missing or null key and
    // not to an unreadable value.
    EXPECT_FALSE(entryKindFromString(u"").has_value());
}

// The Activity Log keeps at most a fixed number of characters of an answer, saying it was cut;
// a short answer is kept whole, and a cut never splits a character or happens twice.
TEST(RunHistoryEntry, AHugeAnswerIsCutForTheActivityLogWithANote)
{
    const qsizetype limit = RunHistoryEntry::keptOutputCharacters;
    struct Case {
        const char *name;
        QString output;
        bool withFile;
    };
    // This character takes two UTF-16 code units, so repeating it limit times gives a string twice
    // the limit long, made of nothing but pairs.
    const QString emoji = QStringLiteral("\U0001F600");
    const Case cases[] = {
        { "short", QStringLiteral("Short answer."), true },
        { "exactly the limit", QString(limit, u'a'), false },
        { "ten megabytes with its file", QString(10 * 1024 * 1024, u'b'), true },
        { "pairs across the cut", emoji.repeated(limit), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunHistoryEntry entry;
        entry.outputText = c.output;
        if (c.withFile)
            entry.outputFilePath = QStringLiteral("/home/u/Documents/Quillmot/outputs/a.md");
        const RunHistoryEntry capped = entry.withOutputCapped();
        // A text of exactly the limit is still kept whole; shortening begins one character above
        // it.
        if (c.output.size() <= limit) {
            EXPECT_EQ(capped, entry);
            continue;
        }
        // The note counts towards the limit, so less than the limit is left for the answer itself.
        EXPECT_LE(capped.outputText.size(), limit);
        // The long answers contain no newline, so the first one in the result marks where the note
        // begins. What stands before it must be the unchanged start of the answer.
        EXPECT_TRUE(c.output.startsWith(capped.outputText.left(capped.outputText.indexOf(u'\n'))));
        // The length in the note is that of the full answer, counted by size(): for the emoji
        // case, twice the limit.
        EXPECT_TRUE(capped.outputText.contains(
            QStringLiteral("[Cut for the Activity Log: the answer is %1 characters long").arg(c.output.size())));
        EXPECT_EQ(capped.outputText.contains(QStringLiteral("output file has all of it")), c.withFile);
        // Half of a surrogate pair has no UTF-8 form, which is why the check looks at the encoded
        // text.
        EXPECT_FALSE(capped.outputText.toUtf8().contains("\xef\xbf\xbd")) << "a character was split";
        // The shortened text is within the limit, so a second call leaves it alone and adds no
        // second note.
        EXPECT_EQ(capped.withOutputCapped(), capped);
    }
}

} // namespace
} // namespace quillmot
