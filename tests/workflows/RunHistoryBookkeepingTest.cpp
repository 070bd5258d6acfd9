/*
 * Covers the pure rules that keep the run history in order: how updates and completions change an
 * entry, which interrupted voice entries are dropped or kept, and how the statistics index follows
 * the history. The functions under test take entries and settings as values, so times, ids and the
 * time zone are supplied by the tests. Expected entries are mostly made by copying the starting
 * entry and changing the fields that should differ, so a field altered by mistake fails the
 * comparison. The index is checked against one rebuilt from the same history.
 */
#include "workflows/RunHistoryBookkeeping.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "workflows/UsageStatisticsIndexSync.h"
#include "workflows/VoiceRecoveryHistoryPolicy.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

// The base time for the entries here. Other times are offsets from it, so their order never
// depends on the real clock.
const QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);

// A voice entry in the middle of its run with its optional fields filled in, so that a test can
// tell a field that was kept from one that was cleared. Each call makes new ids; a test that
// compares entries must call this once and copy.
RunHistoryEntry voiceEntryInProgress()
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = start;
    entry.kind = Kind::workflow;
    entry.pipelineState = State::transcribing;
    entry.helperName = QStringLiteral("Dictate");
    entry.sourceLabel = QStringLiteral("Voice");
    entry.inputText = QStringLiteral("Audio recorded.");
    entry.userPromptText = QStringLiteral("instruction");
    entry.prompt = QStringLiteral("Clean up.");
    entry.outputText = QStringLiteral("Waiting.");
    entry.outputFilePath = QStringLiteral("/outputs/old.md");
    entry.sourceImageFilePath = QStringLiteral("/captures/shot.png");
    entry.sourceImageDisplayDetail = QStringLiteral("1440x900 - PNG");
    entry.transcript = QStringLiteral("hello");
    entry.audioFilePath = QStringLiteral("/voicerecoiver/A.ogg");
    entry.audioDurationSeconds = 3.5;
    entry.recoveryEntryID = QUuid::createUuid();
    entry.artifactFilePaths = QStringList { QStringLiteral("/outputs/old.md") };
    return entry;
}

} // namespace

TEST(RunHistoryBookkeepingTest, KindFollowsTheState)
{
    const std::pair<State, Kind> table[] = {
        { State::interrupted, Kind::workflow },
        { State::cancelled, Kind::cancelled },
        { State::recovery, Kind::cancelled },
        { State::audioRecorded, Kind::workflow },
        { State::transcribing, Kind::workflow },
        { State::transcribed, Kind::workflow },
        { State::processing, Kind::workflow },
        { State::completed, Kind::workflow },
        { State::failed, Kind::error },
        { State::unrecoverable, Kind::cancelled },
    };
    // Fails when a pipeline state is added without a row here, which makes whoever adds one decide
    // on its kind.
    ASSERT_EQ(std::size(table), size_t(allPipelineStates().size()));
    for (const auto &[state, kind] : table) {
        SCOPED_TRACE(toString(state).toStdString());
        // Only the state is set, so the kind has to be derived from it.
        RunHistoryPipelineUpdate update;
        update.pipelineState = state;
        const RunHistoryEntry updated = RunHistoryBookkeeping::updatedEntry(voiceEntryInProgress(), update);
        EXPECT_EQ(updated.kind, kind);
        EXPECT_EQ(updated.pipelineState, state);
    }
    // A kind given in the update wins over the derived one: failed alone would give error, as in
    // the table.
    RunHistoryPipelineUpdate explicitKind;
    explicitKind.kind = Kind::workflow;
    explicitKind.pipelineState = State::failed;
    EXPECT_EQ(RunHistoryBookkeeping::updatedEntry(voiceEntryInProgress(), explicitKind).kind, Kind::workflow);
}

TEST(RunHistoryBookkeepingTest, PipelineUpdateKeepsClearsOrSetsTheOptionalFields)
{
    const RunHistoryEntry entry = voiceEntryInProgress();

    // Sets nothing but the state. The fields it leaves out must keep their values and not be reset
    // to empty ones.
    RunHistoryPipelineUpdate keep;
    keep.pipelineState = State::processing;
    RunHistoryEntry expected = entry;
    expected.pipelineState = State::processing;
    expected.kind = Kind::workflow;
    EXPECT_EQ(RunHistoryBookkeeping::updatedEntry(entry, keep), expected);

    RunHistoryPipelineUpdate change;
    change.pipelineState = State::failed;
    change.inputText = QStringLiteral("new input");
    change.outputText = QString(); // an empty text is a value, not "leave it"
    change.outputFilePath = QStringLiteral("/outputs/new.md");
    // Three fields go through the ways to change or clear a value, and the recovery id through
    // keep. A FieldUpdate can tell "leave it" from "set it to nothing", which a plain optional
    // can't; replacing with nullopt clears just as clear() does.
    change.transcript = FieldUpdate<QString>::clear();
    change.audioFilePath = FieldUpdate<QString>::set(QStringLiteral("/voicerecoiver/B.ogg"));
    change.audioDurationSeconds = FieldUpdate<double>::replaceWith(std::nullopt);
    change.recoveryEntryID = FieldUpdate<QUuid>::keep();
    const RunHistoryEntry updated = RunHistoryBookkeeping::updatedEntry(entry, change);
    // Begins again from the original entry, not from the expectation above, which already carries
    // the first update.
    expected = entry;
    expected.kind = Kind::error;
    expected.pipelineState = State::failed;
    expected.inputText = QStringLiteral("new input");
    expected.outputText = QString();
    expected.outputFilePath = QStringLiteral("/outputs/new.md");
    expected.transcript.reset();
    expected.audioFilePath = QStringLiteral("/voicerecoiver/B.ogg");
    expected.audioDurationSeconds.reset();
    EXPECT_EQ(updated, expected);
}

TEST(RunHistoryBookkeepingTest, CompletingAnEntry)
{
    const RunHistoryEntry existing = voiceEntryInProgress();
    // Leaves out the instruction, the source image, the transcript and the paths. What becomes of
    // each of them is the point of the test.
    WorkflowHistoryRecord record;
    record.helperName = QStringLiteral("Dictate");
    record.sourceLabel = QStringLiteral("Voice");
    record.inputText = QStringLiteral("hello");
    record.prompt = QStringLiteral("Clean up.");
    record.outputText = QStringLiteral("Hello.");

    const RunHistoryEntry completed = RunHistoryBookkeeping::completedEntry(existing, record);
    // Id and creation time stay those of the existing entry, so completing it updates the same row
    // of the history and doesn't move it.
    RunHistoryEntry expected = existing;
    expected.pipelineState = State::completed;
    expected.inputText = QStringLiteral("hello");
    expected.outputText = QStringLiteral("Hello.");
    // No output file, recording path or recovery id in the record: cleared. Everything else the
    // record leaves out keeps its value, the source image above all.
    expected.outputFilePath.reset();
    expected.audioFilePath.reset();
    expected.recoveryEntryID.reset();
    EXPECT_EQ(completed, expected);

    // Without an entry to complete, the fields missing from the record have nowhere to come from
    // and stay unset.
    const RunHistoryEntry fresh = RunHistoryBookkeeping::newCompletedEntry(record, QUuid::createUuid(), start);
    EXPECT_EQ(fresh.kind, Kind::workflow);
    EXPECT_EQ(fresh.pipelineState, State::completed);
    EXPECT_FALSE(fresh.sourceImageFilePath || fresh.userPromptText || fresh.transcript);
}

TEST(RunHistoryBookkeepingTest, ImageSizeText)
{
    EXPECT_EQ(
        RunHistoryBookkeeping::imageSizeText(QImage(1440, 900, QImage::Format_RGB32)), QStringLiteral("1440x900"));
    // The size is given in logical pixels. At a ratio of 2.0, 301 by 201 pixels are 150.5 by
    // 100.5, and the text must say 150x100, with no fraction and no rounding up to 151x101.
    QImage retina(301, 201, QImage::Format_RGB32);
    retina.setDevicePixelRatio(2.0);
    EXPECT_EQ(RunHistoryBookkeeping::imageSizeText(retina), QStringLiteral("150x100"));
    // A null image has no size to name, so the result is nullopt and not "0x0".
    EXPECT_EQ(RunHistoryBookkeeping::imageSizeText(QImage()), std::nullopt);
}

TEST(VoiceRecoveryHistoryPolicyTest, KeepsOnlyTheNewestEntryOfARetryableRecording)
{
    const QUuid older = QUuid::createUuid();
    const QUuid newer = QUuid::createUuid();
    // Builds an entry from just the parts the removal rule looks at: label, recovery id, state,
    // kind and age, where a higher minute means a newer entry.
    const auto voice
        = [](const QString &label, std::optional<QUuid> recovery, std::optional<State> state, Kind kind, int minute) {
              RunHistoryEntry entry;
              entry.id = QUuid::createUuid();
              entry.createdAt = start.addSecs(60 * minute);
              entry.kind = kind;
              entry.pipelineState = state;
              entry.sourceLabel = label;
              entry.recoveryEntryID = recovery;
              return entry;
          };
    // Two recordings with one cancelled entry each. Of the other four, one is cancelled without
    // any recording, two are still in progress, and one only has a label that starts like a voice
    // label.
    const RunHistoryEntry olderRecording = voice(QStringLiteral("Voice"), older, State::recovery, Kind::cancelled, 1);
    const RunHistoryEntry newerRecording
        = voice(QStringLiteral(" voice\n"), newer, State::recovery, Kind::cancelled, 2);
    const RunHistoryEntry cancelledBare = voice(QStringLiteral("VOICE"), {}, {}, Kind::cancelled, 3);
    const RunHistoryEntry inProgress = voice(QStringLiteral("Voice"), newer, State::audioRecorded, Kind::workflow, 4);
    const RunHistoryEntry noRecording = voice(QStringLiteral("Voice"), {}, State::transcribing, Kind::workflow, 5);
    const RunHistoryEntry notVoice = voice(QStringLiteral("Voice memo"), older, State::recovery, Kind::cancelled, 6);
    const QList<RunHistoryEntry> history
        = { notVoice, noRecording, inProgress, cancelledBare, newerRecording, olderRecording };

    using VoiceRecoveryHistoryPolicy::entryIDsToRemove;
    // With no preferred recording the newest one stays, so the older is removed along with the
    // entry that has no recording. The entry in progress is newer still and shares the recording,
    // but it doesn't take part: it neither pushes the other out nor is removed.
    EXPECT_EQ(entryIDsToRemove(history, { older, newer }, std::nullopt),
        (QSet<QUuid> { olderRecording.id, cancelledBare.id }));
    // Naming a recording to keep overrules age: the older entry stays and the newer one goes.
    EXPECT_EQ(
        entryIDsToRemove(history, { older, newer }, older), (QSet<QUuid> { newerRecording.id, cancelledBare.id }));
    // With no retryable recordings nothing is worth keeping, so all three cancelled voice entries
    // go. Entries in progress and those with another label stay even then.
    EXPECT_EQ(entryIDsToRemove(history, {}, std::nullopt),
        (QSet<QUuid> { olderRecording.id, newerRecording.id, cancelledBare.id }));
}

TEST(VoiceRecoveryHistoryPolicyTest, WhichVoiceEntriesCountAsInterrupted)
{
    // Which reference to the recording an entry gets: none, a recovery id or an audio path. Either
    // of the two is enough for an entry that isn't cancelled.
    enum class Ref { none, recovery, audio };
    struct Case {
        const char *label;
        Kind kind;
        std::optional<State> state;
        Ref ref;
        bool counts;
    };
    // The cancelled rows come first because the kind decides there, even over a completed state.
    // In the other rows the label is the same throughout, and state and reference decide.
    const Case cases[] = {
        // A cancelled voice entry counts whatever else it holds; the label is trimmed and any case.
        { "Voice", Kind::cancelled, std::nullopt, Ref::none, true },
        { " \n VOICE\t", Kind::cancelled, State::completed, Ref::none, true },
        { "Voice memo", Kind::cancelled, State::recovery, Ref::recovery, false },
        { "Selected Text", Kind::cancelled, State::recovery, Ref::recovery, false },
        // Otherwise only with a recording to point at, and only between recording and result.
        { "Voice", Kind::workflow, State::transcribing, Ref::none, false },
        { "Voice", Kind::workflow, State::transcribing, Ref::recovery, true },
        { "Voice", Kind::workflow, State::transcribing, Ref::audio, true },
        { "Voice", Kind::workflow, State::interrupted, Ref::audio, true },
        { "Voice", Kind::error, State::cancelled, Ref::recovery, true },
        { "Voice", Kind::workflow, State::recovery, Ref::recovery, true },
        { "Voice", Kind::workflow, State::transcribed, Ref::recovery, true },
        { "Voice", Kind::workflow, State::processing, Ref::recovery, true },
        { "Voice", Kind::error, State::unrecoverable, Ref::recovery, true },
        { "Voice", Kind::workflow, State::audioRecorded, Ref::recovery, false },
        { "Voice", Kind::workflow, State::completed, Ref::recovery, false },
        { "Voice", Kind::error, State::failed, Ref::recovery, false },
        { "Voice", Kind::workflow, std::nullopt, Ref::recovery, false },
    };
    for (const Case &c : cases) {
        // Fields that the case doesn't set keep their defaults, so a reference of none really
        // leaves both the recovery id and the audio path empty.
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.sourceLabel = QString::fromUtf8(c.label);
        entry.kind = c.kind;
        entry.pipelineState = c.state;
        if (c.ref == Ref::recovery)
            entry.recoveryEntryID = QUuid::createUuid();
        if (c.ref == Ref::audio)
            entry.audioFilePath = QStringLiteral("/tmp/a.ogg");
        EXPECT_EQ(VoiceRecoveryHistoryPolicy::isVoiceInterruptedEntry(entry), c.counts)
            << c.label << " " << int(c.kind) << " " << (c.state ? int(*c.state) : -1) << " " << int(c.ref);
    }
}

TEST(VoiceRecoveryHistoryPolicyTest, OfTwoEntriesOfOneRecordingTheLaterStaysAndOnATieTheFirstListed)
{
    const QUuid recording = QUuid::createUuid();
    // Entries from here differ only in id and time, so nothing but age and position in the list
    // can decide between them.
    const auto entryAt = [&](int minute) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = start.addSecs(60 * minute);
        entry.kind = Kind::cancelled;
        entry.pipelineState = State::recovery;
        entry.sourceLabel = QStringLiteral("Voice");
        entry.recoveryEntryID = recording;
        return entry;
    };
    const RunHistoryEntry earlier = entryAt(1);
    const RunHistoryEntry later = entryAt(2);
    // The same time as the entry before it, to the second, but with an id of its own.
    const RunHistoryEntry tie = entryAt(2);
    using VoiceRecoveryHistoryPolicy::entryIDsToRemove;
    // The later entry stays although it is listed second, so position alone doesn't decide.
    EXPECT_EQ(entryIDsToRemove({ earlier, later }, { recording }, std::nullopt), QSet<QUuid> { earlier.id });
    // Two entries share the latest time and the one listed first is kept; the other goes, together
    // with the earlier one. The choice thus depends on the order of the history, which callers
    // have to keep stable.
    EXPECT_EQ(
        entryIDsToRemove({ tie, later, earlier }, { recording }, recording), (QSet<QUuid> { later.id, earlier.id }));
    // A keep id without a retryable entry keeps nothing.
    EXPECT_EQ(entryIDsToRemove({ earlier, later }, { recording }, QUuid::createUuid()),
        (QSet<QUuid> { earlier.id, later.id }));
}

TEST(UsageStatisticsIndexSyncTest, EntriesThatLeftAreTakenOutAndOtherDriftRebuilds)
{
    // A fixed zone, because the index groups entries by day and a local zone could move an entry
    // to another date.
    const QTimeZone zone = QTimeZone::utc();
    RunHistoryEntry kept = voiceEntryInProgress();
    kept.sourceLabel = QStringLiteral("Selected Text");
    kept.pipelineState = State::completed;
    kept.inputText = QStringLiteral("three short words");
    // Forty days before the kept entry, so it has a day bucket to itself, and taking it out must
    // make that bucket disappear and not just lower a count.
    RunHistoryEntry pruned = kept;
    pruned.id = QUuid::createUuid();
    pruned.createdAt = start.addDays(-40);
    // One minute after the kept entry and on the same day, so it joins an existing bucket.
    RunHistoryEntry added = kept;
    added.id = QUuid::createUuid();
    added.createdAt = start.addSecs(60);

    // The index as it was before the change: it knows the pruned entry and not yet the added one.
    UsageStatisticsIndex index = UsageStatisticsIndexStore::rebuild({ kept, pruned }, zone);
    ASSERT_EQ(index.dayBuckets.size(), 2u);
    // The change that added an entry also pruned one.
    const QList<RunHistoryEntry> history = { added, kept };
    // Gets the history as it is after the change, and the entry that was added. The pruned one
    // isn't named; it has to be found by its absence from the list.
    UsageStatisticsIndexSync::applyChange(index, history, added, zone);
    EXPECT_TRUE(UsageStatisticsIndexSync::isConsistent(index, history));
    // Being consistent with the history isn't enough: the updated index must equal one built from
    // scratch, buckets included.
    EXPECT_EQ(index, UsageStatisticsIndexStore::rebuild(history, zone));

    // A snapshot missing for a listed entry, or another schema, rebuilds.
    index.entrySnapshots.erase(kept.id.toString(QUuid::WithoutBraces).toUpper());
    // The added entry is already in the index by now, so passing it again must not count it twice.
    // The erased key is the id in capitals without braces, the form in which the index stores its
    // snapshots.
    UsageStatisticsIndexSync::applyChange(index, history, added, zone);
    EXPECT_EQ(index, UsageStatisticsIndexStore::rebuild(history, zone));
    // The entries agree with the history at this point, so the version number is the only reason
    // left to rebuild.
    index.schemaVersion = 1;
    UsageStatisticsIndexSync::applyChange(index, history, added, zone);
    EXPECT_EQ(index, UsageStatisticsIndexStore::rebuild(history, zone));
}
