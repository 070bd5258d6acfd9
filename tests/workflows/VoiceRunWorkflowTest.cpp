// Voice runs without a controller: the coordinator's questions, the quit's marking and the
// user's cancel, against recording fakes of the history and status ports and a real recovery
// folder.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

class RecordingSinks final : public VoiceRunHistorySink, public VoiceRunStatusSink {
public:
    QList<RunHistoryEntry> appended;
    QList<std::pair<std::optional<QUuid>, RunHistoryPipelineUpdate>> updates;
    QList<PendingVoiceResumeContext> resumeOffers;
    QList<std::pair<std::optional<Helper>, QUuid>> keptRecordings;

    void append(const RunHistoryEntry &entry) override { appended << entry; }
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override
    {
        updates << std::pair(id, update);
    }
    void showResumeOffer(const PendingVoiceResumeContext &context) override { resumeOffers << context; }
    void showKeptRecording(
        const std::optional<Helper> &helper, const QUuid &recoveryEntryID, const std::optional<QUuid> &) override
    {
        keptRecordings << std::pair(helper, recoveryEntryID);
    }
};

class VoiceRunWorkflowTest : public ::testing::Test {
protected:
    VoiceRunWorkflowTest()
        : voice(std::make_unique<VoiceRecoveryStore>(folder.path(), clock),
            std::make_unique<OutputVolumeDucker>(std::make_shared<FakeOutputVolume>()), { &sinks, &sinks, &clock })
    {
    }

    std::shared_ptr<VoiceRecordingSession> makeRecording()
    {
        VoiceAudioServices services { std::make_shared<FakeAudioDevices>(),
            FakeAudioRecorder::factory(std::make_shared<FakeRecorderScript>()), &clock };
        return std::make_shared<VoiceRecordingSession>(
            voice.recoveryStore(), std::nullopt, std::nullopt, false, true, services);
    }
    VoiceRunWorkflow::Run &recordingRun(const std::optional<Helper> &helper)
    {
        VoiceRunWorkflow::Run &run = voice.beginRun();
        run.helper = helper;
        run.recording = makeRecording();
        run.recordingStartedAt = clock.now();
        return run;
    }

    QTemporaryDir folder;
    VirtualClock clock;
    RecordingSinks sinks;
    VoiceRunWorkflow voice;
    const Helper dictate = Helper({ .name = QStringLiteral("Dictate"), .source = Helper::Source::voice });
};

TEST_F(VoiceRunWorkflowTest, TheCoordinatorsQuestionsFollowTheRunAndItsOffer)
{
    EXPECT_EQ(voice.workflowName(), QStringLiteral("voice"));
    EXPECT_FALSE(voice.isActive());
    EXPECT_TRUE(voice.inFlightHistoryEntryIDs().isEmpty());
    EXPECT_TRUE(voice.inFlightRecordingIDs().isEmpty());

    // A run that only set its target is not yet running anything.
    voice.beginRun().stopMode = VoiceRecordingStopMode::toggle;
    EXPECT_FALSE(voice.isActive());

    VoiceRunWorkflow::Run &run = recordingRun(dictate);
    const QUuid recording = run.recording->recoveryEntryID;
    const QUuid entry = QUuid::createUuid();
    const QUuid firstSegment = QUuid::createUuid();
    run.historyEntryID = entry;
    run.resumedFirstSegment = PendingVoiceResumeContext { .firstSegmentEntryID = firstSegment };
    EXPECT_TRUE(voice.isActive());
    EXPECT_EQ(voice.inFlightHistoryEntryIDs(), QSet<QUuid> { entry });
    EXPECT_EQ(voice.inFlightRecordingIDs(), (QSet<QUuid> { recording, firstSegment }));

    // Transcribing, then a retry: the recording each holds.
    run.recording->discard();
    run.recording.reset();
    run.resumedFirstSegment.reset();
    run.transcribingEntryID = recording;
    EXPECT_TRUE(voice.isActive());
    EXPECT_EQ(voice.inFlightRecordingIDs(), QSet<QUuid> { recording });
    const QUuid kept = QUuid::createUuid();
    voice.beginRun().recoveredRetryID = kept;
    EXPECT_TRUE(voice.isActive());
    EXPECT_EQ(voice.inFlightRecordingIDs(), QSet<QUuid> { kept });

    // The end of a run leaves nothing of it; an open resume offer still holds its audio.
    const QUuid paused = QUuid::createUuid();
    voice.pendingResume() = PendingVoiceResumeContext { .firstSegmentEntryID = paused };
    voice.endRun();
    EXPECT_FALSE(voice.run());
    EXPECT_FALSE(voice.isActive());
    EXPECT_FALSE(voice.helper());
    EXPECT_EQ(voice.target().route, VoiceInsertionRoute::externalTarget);
    EXPECT_TRUE(voice.inFlightHistoryEntryIDs().isEmpty());
    EXPECT_EQ(voice.inFlightRecordingIDs(), QSet<QUuid> { paused });
}

TEST_F(VoiceRunWorkflowTest, AQuitMarksTheRunsEntryInterruptedAndGivesARecordingOneFirst)
{
    voice.markInterruptedAtQuit(); // nothing in flight: nothing recorded
    EXPECT_TRUE(sinks.appended.isEmpty());
    EXPECT_TRUE(sinks.updates.isEmpty());

    const QUuid recording = recordingRun(dictate).recording->recoveryEntryID;
    clock.advance(3s);
    voice.markInterruptedAtQuit();
    ASSERT_EQ(sinks.appended.size(), 1);
    EXPECT_EQ(sinks.appended.first().recoveryEntryID, recording);
    EXPECT_EQ(sinks.appended.first().audioDurationSeconds, 3.0);
    ASSERT_EQ(sinks.updates.size(), 1);
    EXPECT_EQ(sinks.updates.first().first, sinks.appended.first().id);
    const RunHistoryPipelineUpdate &marked = sinks.updates.first().second;
    EXPECT_EQ(marked.pipelineState, RunHistoryEntry::PipelineState::interrupted);
    EXPECT_EQ(marked.inputText, QStringLiteral("Recording interrupted."));
    EXPECT_EQ(marked.outputText, RunHistoryBookkeeping::interruptedOutputText());
    EXPECT_EQ(marked.recoveryEntryID, FieldUpdate<QUuid>::set(recording));
    EXPECT_FALSE(voice.historyEntryID());
    voice.recording()->discard();

    // Audio waiting for its transcript keeps the entry it has and says so.
    VoiceRunWorkflow::Run &transcribing = voice.beginRun();
    transcribing.historyEntryID = QUuid::createUuid();
    transcribing.transcribingEntryID = QUuid::createUuid();
    voice.markInterruptedAtQuit();
    EXPECT_EQ(sinks.appended.size(), 1);
    ASSERT_EQ(sinks.updates.size(), 2);
    EXPECT_EQ(sinks.updates.last().second.inputText, QStringLiteral("Audio recorded. Waiting for transcription."));
}

TEST_F(VoiceRunWorkflowTest, ACancelPausesAHelpersRecordingAndEndsTheRun)
{
    VoiceRunWorkflow::Run &run = recordingRun(dictate);
    run.target.route = VoiceInsertionRoute::quillmotTextField;
    const QUuid recording = run.recording->recoveryEntryID;
    clock.advance(2s);
    EXPECT_TRUE(voice.cancelRun());

    ASSERT_EQ(sinks.resumeOffers.size(), 1);
    const PendingVoiceResumeContext &offer = sinks.resumeOffers.first();
    EXPECT_EQ(offer.firstSegmentEntryID, recording);
    EXPECT_EQ(offer.firstSegmentDuration, 2.0);
    EXPECT_EQ(offer.helper.name, QStringLiteral("Dictate"));
    EXPECT_EQ(offer.target.route, VoiceInsertionRoute::quillmotTextField);
    ASSERT_EQ(sinks.appended.size(), 1);
    EXPECT_EQ(offer.historyEntryID, sinks.appended.first().id);
    EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::recovery);
    EXPECT_EQ(voice.recoveryStore().loadEntry(recording).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_FALSE(voice.run());
}

TEST_F(VoiceRunWorkflowTest, ACancelKeepsOrDropsARecordingWithoutAHelperByItsLength)
{
    struct Case {
        std::chrono::seconds length;
        bool kept;
    };
    for (const Case &c : { Case { 4s, false }, Case { 5s, true } }) {
        SCOPED_TRACE(c.length.count());
        sinks = {};
        const QUuid recording = recordingRun(std::nullopt).recording->recoveryEntryID;
        clock.advance(c.length);
        EXPECT_EQ(voice.cancelRun(), c.kept);
        EXPECT_TRUE(sinks.resumeOffers.isEmpty());
        EXPECT_EQ(sinks.keptRecordings.size(), c.kept ? 1 : 0);
        EXPECT_EQ(voice.recoveryStore().isRetryable(recording, clock.now()), c.kept);
        EXPECT_FALSE(voice.run());
    }
}

TEST_F(VoiceRunWorkflowTest, ACancelDuringTheTranscriptionKeepsTheRecordingForARetry)
{
    const std::shared_ptr<VoiceRecordingSession> session = makeRecording();
    const VoiceRecoveryEntry stopped = session->stopForTranscription();
    VoiceRunWorkflow::Run &run = voice.beginRun();
    run.helper = dictate;
    run.transcribingEntryID = stopped.id;
    run.historyEntryID = QUuid::createUuid();
    EXPECT_TRUE(voice.cancelRun());

    ASSERT_EQ(sinks.keptRecordings.size(), 1);
    EXPECT_EQ(sinks.keptRecordings.first().second, stopped.id);
    ASSERT_EQ(sinks.updates.size(), 1);
    EXPECT_EQ(sinks.updates.first().second.pipelineState, RunHistoryEntry::PipelineState::recovery);
    EXPECT_EQ(sinks.updates.first().second.recoveryEntryID, FieldUpdate<QUuid>::set(stopped.id));
    EXPECT_EQ(voice.recoveryStore().loadEntry(stopped.id).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_FALSE(voice.run());
}

} // namespace
