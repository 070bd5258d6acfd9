// Voice runs without a controller: the coordinator's questions, the quit's marking, the user's
// cancel, what a stopped recording leaves and the resume of a paused one, against recording fakes
// of the history and status ports and a real recovery folder.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/VoiceRun/VoiceRunSegments.h"

#include "platform/PresentableWindow.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"

#include <QFile>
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

// Only compared, as the Generate Prompt window a target remembers.
class Window final : public PresentableWindow {
public:
    bool isVisible() const override { return true; }
    WindowLevel level() const override { return WindowLevel::normal; }
    void setLevel(WindowLevel) override { }
    void orderFrontRegardless() override { }
    void makeKeyAndOrderFront() override { }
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
    VoiceRunSegments segments { voice, sinks, sinks, clock };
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

TEST_F(VoiceRunWorkflowTest, AStoppedRecordingWaitsForItsTranscriptionOrIsKeptOrDropped)
{
    enum class Outcome { transcribed, kept, dropped };
    struct Case {
        const char *name;
        Outcome outcome;
        bool hadEntry; // the run's entry was written while it recorded
    };
    const Case cases[] = {
        { "transcribed, its entry made at the stop", Outcome::transcribed, false },
        { "transcribed, its entry from the recording", Outcome::transcribed, true },
        { "kept for a retry", Outcome::kept, true },
        { "dropped", Outcome::dropped, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sinks = {};
        VoiceRunWorkflow::Run &run = recordingRun(dictate);
        const std::shared_ptr<VoiceRecordingSession> session = run.recording;
        if (c.hadEntry)
            voice.ensureHistoryEntry(dictate, session->recoveryEntryID, std::nullopt);
        const std::optional<QUuid> entryID = voice.historyEntryID();
        clock.advance(3s);
        const VoiceRecoveryEntry stopped = session->stopForTranscription();
        segments.recordingStopped(stopped.id);
        EXPECT_FALSE(voice.recording());
        EXPECT_FALSE(voice.recordingStartedAt());
        EXPECT_EQ(voice.transcribingEntryID(), stopped.id);
        EXPECT_TRUE(voice.isActive());
        EXPECT_EQ(voice.inFlightRecordingIDs(), QSet<QUuid> { stopped.id });
        ASSERT_TRUE(QFile::exists(voice.recoveryStore().manifestPath(stopped.id)));

        switch (c.outcome) {
        case Outcome::transcribed: {
            const std::optional<QUuid> waiting = segments.beginTranscription(stopped, dictate, 3.0);
            ASSERT_TRUE(waiting);
            ASSERT_EQ(sinks.appended.size(), 1); // one entry, whenever it was made
            EXPECT_EQ(sinks.appended.first().id, *waiting);
            if (c.hadEntry)
                EXPECT_EQ(waiting, entryID);
            EXPECT_EQ(voice.historyEntryID(), waiting);
            EXPECT_EQ(sinks.updates.last().first, waiting);
            EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::transcribing);
            EXPECT_EQ(sinks.updates.last().second.recoveryEntryID, FieldUpdate<QUuid>::set(stopped.id));
            EXPECT_EQ(sinks.updates.last().second.audioDurationSeconds, FieldUpdate<double>::set(3.0));
            EXPECT_TRUE(voice.isActive());
            break;
        }
        case Outcome::kept:
            segments.keepStopped(stopped);
            ASSERT_EQ(sinks.keptRecordings.size(), 1);
            ASSERT_TRUE(sinks.keptRecordings.first().first);
            EXPECT_EQ(sinks.keptRecordings.first().first->name, QStringLiteral("Dictate"));
            EXPECT_EQ(sinks.keptRecordings.first().second, stopped.id);
            EXPECT_EQ(sinks.updates.last().first, entryID);
            EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::recovery);
            EXPECT_TRUE(voice.recoveryStore().isRetryable(stopped.id, clock.now()));
            EXPECT_FALSE(voice.run());
            break;
        case Outcome::dropped:
            segments.discardStopped(stopped, 3.0);
            EXPECT_TRUE(sinks.keptRecordings.isEmpty());
            EXPECT_EQ(sinks.updates.last().first, entryID);
            EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::cancelled);
            EXPECT_FALSE(QFile::exists(voice.recoveryStore().manifestPath(stopped.id)));
            EXPECT_FALSE(QFile::exists(stopped.audioFilePath()));
            EXPECT_FALSE(voice.run());
            break;
        }
        voice.endRun();
    }
}

TEST_F(VoiceRunWorkflowTest, AResumeGoesOnFromThePausedSegmentWithItsEntryClockAndTarget)
{
    Window generatePrompt;
    Window another;
    struct Case {
        const char *name;
        const PresentableWindow *shownNow;
        bool keepsWindow;
    };
    for (const Case &c : { Case { "the same window", &generatePrompt, true },
             Case { "another window", &another, false }, Case { "no window", nullptr, false } }) {
        SCOPED_TRACE(c.name);
        sinks = {};
        VoiceRunWorkflow::Run &run = recordingRun(dictate);
        run.target.route = VoiceInsertionRoute::generatePromptPopup;
        run.target.generatePromptWindow = &generatePrompt;
        clock.advance(2s);
        ASSERT_TRUE(voice.cancelRun());
        ASSERT_EQ(sinks.resumeOffers.size(), 1);
        const PendingVoiceResumeContext paused = sinks.resumeOffers.first();

        const VoiceRunWorkflow::Run &resumed = segments.beginResumedRun(paused, c.shownNow);
        ASSERT_TRUE(resumed.helper);
        EXPECT_EQ(resumed.helper->name, QStringLiteral("Dictate"));
        EXPECT_EQ(resumed.target.route, VoiceInsertionRoute::generatePromptPopup);
        EXPECT_EQ(resumed.target.generatePromptWindow, c.keepsWindow ? &generatePrompt : nullptr);
        EXPECT_FALSE(voice.isActive()); // nothing records yet

        const std::shared_ptr<VoiceRecordingSession> segment = makeRecording();
        segments.resumedSegmentStarted(segment, paused);
        EXPECT_EQ(voice.recording(), segment);
        EXPECT_EQ(voice.stopMode(), VoiceRecordingStopMode::toggle);
        EXPECT_EQ(voice.recordingStartedAt(), clock.now().addSecs(-2));
        EXPECT_EQ(voice.historyEntryID(), paused.historyEntryID);
        EXPECT_EQ(voice.inFlightRecordingIDs(), (QSet<QUuid> { paused.firstSegmentEntryID, segment->recoveryEntryID }));
        EXPECT_EQ(sinks.updates.last().first, paused.historyEntryID);
        EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::audioRecorded);
        EXPECT_EQ(sinks.updates.last().second.audioDurationSeconds, FieldUpdate<double>::set(2.0));
        EXPECT_EQ(sinks.updates.last().second.recoveryEntryID, FieldUpdate<QUuid>::set(segment->recoveryEntryID));

        // The next cancel offers the whole length again, in the same entry.
        clock.advance(1s);
        ASSERT_TRUE(voice.cancelRun());
        ASSERT_EQ(sinks.resumeOffers.size(), 2);
        EXPECT_EQ(sinks.resumeOffers.last().firstSegmentDuration, 3.0);
        EXPECT_EQ(sinks.resumeOffers.last().historyEntryID, paused.historyEntryID);
    }
}

} // namespace
