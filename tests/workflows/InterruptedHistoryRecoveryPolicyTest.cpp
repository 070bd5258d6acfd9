/*
 * Runs one table of pipeline states through reconciledEntry, the rule that rewrites history
 * entries caught in an unfinished state. Each row builds an entry, passes it in with a set of
 * retryable recording ids, and expects either no result or a copy in which kind, state, input text
 * and output text may differ and nothing else does. A rewritten entry then goes through the rule
 * again, to show that its new state is one the rule leaves alone.
 */
#include "workflows/InterruptedHistoryRecoveryPolicy.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;
namespace Policy = InterruptedHistoryRecoveryPolicy;

// Shared by entryIn and the retryable set in the loop, because the rule matches the two by id. A
// fresh id in either place would never match, and the recovery rows would turn into unrecoverable
// ones.
const QUuid recording = QUuid::createUuid();

// Gives texts, paths and the duration values of their own, so that a field lost in copying shows
// up when whole entries are compared. Without withRecording the recovery id stays unset, which
// gives the case of a filled set and an entry with nothing to look up in it.
RunHistoryEntry entryIn(std::optional<State> state, bool withRecording)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);
    entry.kind = Kind::error; // never consulted
    entry.pipelineState = state;
    entry.helperName = QStringLiteral("Dictate");
    entry.sourceLabel = QStringLiteral("Voice");
    entry.inputText = QStringLiteral("the input");
    entry.userPromptText = QStringLiteral("instruction");
    entry.prompt = QStringLiteral("prompt");
    entry.outputText = QStringLiteral("Working.");
    entry.outputFilePath = QStringLiteral("/out.md");
    entry.sourceImageFilePath = QStringLiteral("/image.png");
    entry.sourceImageDisplayDetail = QStringLiteral("10x10");
    entry.transcript = QStringLiteral("said");
    entry.audioFilePath = QStringLiteral("/audio.ogg");
    entry.audioDurationSeconds = 4.5;
    if (withRecording)
        entry.recoveryEntryID = recording;
    entry.artifactFilePaths = QStringList { QStringLiteral("/a") };
    return entry;
}

} // namespace

// One row per row of the rule's table; "retryable" means the entry's recording is in the set.
TEST(InterruptedHistoryRecoveryPolicyTest, RewritesByPipelineStateOnly)
{
    struct Row {
        std::optional<State> state;
        bool hasRecording;
        bool retryableSet;
        std::optional<Kind> kind; // none: no change
        State newState;
        QString input;
        QString output;
    };
    const QString unchanged = QStringLiteral("the input");
    const Row rows[] = {
        { State::transcribed, true, true, Kind::workflow, State::interrupted, unchanged,
            Policy::restartedBeforeFinishText() },
        { State::processing, true, false, Kind::workflow, State::interrupted, unchanged,
            Policy::restartedBeforeFinishText() },
        { State::audioRecorded, true, true, Kind::cancelled, State::recovery, Policy::recordingInterruptedText(),
            Policy::retryRecoveredRecordingText() },
        { State::audioRecorded, true, false, Kind::cancelled, State::unrecoverable, Policy::recordingInterruptedText(),
            Policy::recoveryUnavailableText() },
        // Retryable needs the entry's own recovery id, not just a non-empty set.
        { State::audioRecorded, false, true, Kind::cancelled, State::unrecoverable, Policy::recordingInterruptedText(),
            Policy::recoveryUnavailableText() },
        { State::transcribing, true, true, Kind::cancelled, State::recovery, Policy::waitingForTranscriptionText(),
            Policy::retryRecoveredRecordingText() },
        { State::transcribing, true, false, Kind::cancelled, State::unrecoverable,
            Policy::waitingForTranscriptionText(), Policy::recoveryUnavailableText() },
        { State::interrupted, true, true, {}, {}, {}, {} },
        { State::cancelled, true, true, {}, {}, {}, {} },
        { State::recovery, true, true, {}, {}, {}, {} },
        { State::completed, true, true, {}, {}, {}, {} },
        { State::failed, true, true, {}, {}, {}, {} },
        { State::unrecoverable, true, true, {}, {}, {}, {} },
        { std::nullopt, true, true, {}, {}, {}, {} },
    };
    for (const Row &row : rows) {
        const RunHistoryEntry entry = entryIn(row.state, row.hasRecording);
        const QSet<QUuid> retryable = row.retryableSet ? QSet<QUuid> { recording } : QSet<QUuid> {};
        const std::optional<RunHistoryEntry> result = Policy::reconciledEntry(entry, retryable);
        const QString state = row.state ? toString(*row.state) : QStringLiteral("none");
        SCOPED_TRACE(state.toStdString() + (row.retryableSet ? " retryable" : " not retryable"));
        // Finished states and an entry without a state must give no result at all, not an
        // unchanged copy, so there is nothing to compare and no second pass.
        if (!row.kind) {
            EXPECT_FALSE(result);
            continue;
        }
        // An ASSERT, because the optional is dereferenced below.
        ASSERT_TRUE(result);
        RunHistoryEntry expected = entry;
        // With audioRecorded and a matching recording, for example, the kind becomes cancelled,
        // the state recovery, and both texts are replaced; with transcribed the input text stays
        // as it was.
        expected.kind = *row.kind;
        expected.pipelineState = row.newState;
        expected.inputText = row.input;
        expected.outputText = row.output;
        EXPECT_EQ(*result, expected); // every other field copied
        // A second reconciliation finds nothing left to do.
        EXPECT_FALSE(Policy::reconciledEntry(*result, retryable));
    }
}
