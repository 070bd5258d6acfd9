// Voice runs without a controller: the coordinator's questions, the quit's marking, the user's
// cancel, what a stopped recording leaves and the resume of a paused one, against recording fakes
// of the history and status ports and a real recovery folder; and whole runs (record, transcribe
// against a real HTTP model server, deliver; cancel and resume) against fakes of every port.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/VoiceRun/VoiceRunSegments.h"

#include "openai/OpenAIClient.h"
#include "platform/PresentableWindow.h"
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceAudioServices.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/WorkflowCoordinator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// Stands in for the history and the status port together and keeps each call's arguments in order.
// Nothing is applied: an update does not change the entry in the appended list, so tests read both
// lists and compare their ids.
class RecordingSinks final : public VoiceRunHistorySink, public VoiceRunStatusSink {
public:
    QList<RunHistoryEntry> appended;
    // The id is kept as the optional it came as, so a test can also tell an update that named no
    // entry.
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

// Drives the workflow by setting the fields of a run directly, with no host, panel or model client
// behind it. The workflow and the segments write to the same sinks and read the same virtual
// clock, so lengths are exact and their calls land in one sequence.
class VoiceRunWorkflowTest : public ::testing::Test {
protected:
    VoiceRunWorkflowTest()
        : voice(std::make_unique<VoiceRecoveryStore>(folder.path(), clock),
            std::make_unique<OutputVolumeDucker>(std::make_shared<FakeOutputVolume>()), { &sinks, &sinks, &clock })
    {
    }

    // Makes a session with fake devices that writes into the workflow's own recovery store, so the
    // entry it leaves can be looked up there. The session belongs to no run until a test assigns
    // it to one.
    std::shared_ptr<VoiceRecordingSession> makeRecording()
    {
        VoiceAudioServices services { std::make_shared<FakeAudioDevices>(),
            FakeAudioRecorder::factory(std::make_shared<FakeRecorderScript>()), &clock };
        return std::make_shared<VoiceRecordingSession>(
            voice.recoveryStore(), std::nullopt, std::nullopt, false, true, services);
    }
    // Puts the workflow in the state of a recording under way, but without a history entry, so
    // tests can see who creates it. The reference points at the run the workflow holds: don't use
    // it after the run ended or another began.
    VoiceRunWorkflow::Run &recordingRun(const std::optional<Helper> &helper)
    {
        VoiceRunWorkflow::Run &run = voice.beginRun();
        run.helper = helper;
        run.recording = makeRecording();
        // The start is the clock's present time, so a later clock.advance(3s) makes the recording
        // exactly 3 seconds long.
        run.recordingStartedAt = clock.now();
        return run;
    }

    // The order of these members matters. They are constructed from top to bottom, and the
    // workflow is given the folder's path, the clock and the sinks, so those three must stand
    // above it; the segments need the workflow and come after it. Destruction runs the other way
    // round, so the sinks and the clock outlive their users.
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
    // The run exists, but it holds no recording, no transcription and no retry, and only those
    // make the workflow active.
    EXPECT_FALSE(voice.isActive());

    VoiceRunWorkflow::Run &run = recordingRun(dictate);
    const QUuid recording = run.recording->recoveryEntryID;
    const QUuid entry = QUuid::createUuid();
    const QUuid firstSegment = QUuid::createUuid();
    run.historyEntryID = entry;
    // A resumed run holds two recordings: the segment being recorded and the paused one before it.
    // Both must be reported, since the first is still needed for the joined audio.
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
    // Beginning a run replaces the one before, so the id that was being transcribed is gone from
    // the set below and only the retried recording is left.
    voice.beginRun().recoveredRetryID = kept;
    EXPECT_TRUE(voice.isActive());
    EXPECT_EQ(voice.inFlightRecordingIDs(), QSet<QUuid> { kept });

    // The end of a run leaves nothing of it; an open resume offer still holds its audio.
    const QUuid paused = QUuid::createUuid();
    // The offer is kept beside the run and not in it, which is why endRun leaves it in place and
    // its audio is still reported.
    voice.pendingResume() = PendingVoiceResumeContext { .firstSegmentEntryID = paused };
    voice.endRun();
    EXPECT_FALSE(voice.run());
    EXPECT_FALSE(voice.isActive());
    EXPECT_FALSE(voice.helper());
    // With no run there is still a target to ask for, the default one.
    EXPECT_EQ(voice.target().route, VoiceInsertionRoute::externalTarget);
    EXPECT_TRUE(voice.inFlightHistoryEntryIDs().isEmpty());
    EXPECT_EQ(voice.inFlightRecordingIDs(), QSet<QUuid> { paused });
}

TEST_F(VoiceRunWorkflowTest, AQuitMarksTheRunsEntryInterruptedAndGivesARecordingOneFirst)
{
    voice.markInterruptedAtQuit(); // nothing in flight: nothing recorded
    EXPECT_TRUE(sinks.appended.isEmpty());
    EXPECT_TRUE(sinks.updates.isEmpty());

    // This run has no history entry yet. The marking must therefore append one first, or the
    // interrupted recording would have no entry to update.
    const QUuid recording = recordingRun(dictate).recording->recoveryEntryID;
    clock.advance(3s);
    voice.markInterruptedAtQuit();
    ASSERT_EQ(sinks.appended.size(), 1);
    EXPECT_EQ(sinks.appended.first().recoveryEntryID, recording);
    EXPECT_EQ(sinks.appended.first().audioDurationSeconds, 3.0);
    ASSERT_EQ(sinks.updates.size(), 1);
    // The update has to name the entry just appended, otherwise the new entry would never be
    // marked as interrupted.
    EXPECT_EQ(sinks.updates.first().first, sinks.appended.first().id);
    const RunHistoryPipelineUpdate &marked = sinks.updates.first().second;
    EXPECT_EQ(marked.pipelineState, RunHistoryEntry::PipelineState::interrupted);
    EXPECT_EQ(marked.inputText, QStringLiteral("Recording interrupted."));
    EXPECT_EQ(marked.outputText, RunHistoryBookkeeping::interruptedOutputText());
    EXPECT_EQ(marked.recoveryEntryID, FieldUpdate<QUuid>::set(recording));
    // The run lets go of its entry once it is marked, so nothing later in the run writes over the
    // interrupted state.
    EXPECT_FALSE(voice.historyEntryID());
    // The marking leaves the session in the run, so the test ends it before the next beginRun
    // replaces that run.
    voice.recording()->discard();

    // Audio waiting for its transcript keeps the entry it has and says so.
    VoiceRunWorkflow::Run &transcribing = voice.beginRun();
    // This time the entry exists already, so the marking may only update it: the count of appended
    // entries stays at 1 while the updates grow to 2.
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
    // A route other than the default, so the check on the offer shows that the target was really
    // copied from the run.
    run.target.route = VoiceInsertionRoute::quillmotTextField;
    const QUuid recording = run.recording->recoveryEntryID;
    clock.advance(2s);
    EXPECT_TRUE(voice.cancelRun());

    ASSERT_EQ(sinks.resumeOffers.size(), 1);
    const PendingVoiceResumeContext &offer = sinks.resumeOffers.first();
    // The paused recording becomes the first segment of a possible resume, with the 2 seconds the
    // clock moved as its length.
    EXPECT_EQ(offer.firstSegmentEntryID, recording);
    EXPECT_EQ(offer.firstSegmentDuration, 2.0);
    EXPECT_EQ(offer.helper.name, QStringLiteral("Dictate"));
    EXPECT_EQ(offer.target.route, VoiceInsertionRoute::quillmotTextField);
    ASSERT_EQ(sinks.appended.size(), 1);
    // The run had no entry, so the cancel made one and put its id in the offer. That id lets a
    // resume go on in the same entry.
    EXPECT_EQ(offer.historyEntryID, sinks.appended.first().id);
    EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::recovery);
    // Reads the status back from the store, since an offer is of no use if the stored recording is
    // not marked as waiting for a retry.
    EXPECT_EQ(voice.recoveryStore().loadEntry(recording).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_FALSE(voice.run());
}

TEST_F(VoiceRunWorkflowTest, ACancelKeepsOrDropsARecordingWithoutAHelperByItsLength)
{
    struct Case {
        std::chrono::seconds length;
        bool kept;
    };
    // Four seconds are too short to keep and five are enough, so the limit lies above 4 and at
    // most at 5 seconds.
    for (const Case &c : { Case { 4s, false }, Case { 5s, true } }) {
        SCOPED_TRACE(c.length.count());
        // Assigning empties the lists in place. The workflow holds the address of this object, so
        // it has to stay the same one for both rounds.
        sinks = {};
        const QUuid recording = recordingRun(std::nullopt).recording->recoveryEntryID;
        clock.advance(c.length);
        // The result tells whether something was kept, and not whether there was a run to cancel.
        EXPECT_EQ(voice.cancelRun(), c.kept);
        // Without a helper there is nothing to resume with, so a long enough recording is offered
        // as a kept one instead.
        EXPECT_TRUE(sinks.resumeOffers.isEmpty());
        EXPECT_EQ(sinks.keptRecordings.size(), c.kept ? 1 : 0);
        EXPECT_EQ(voice.recoveryStore().isRetryable(recording, clock.now()), c.kept);
        EXPECT_FALSE(voice.run());
    }
}

TEST_F(VoiceRunWorkflowTest, ACancelDuringTheTranscriptionKeepsTheRecordingForARetry)
{
    const std::shared_ptr<VoiceRecordingSession> session = makeRecording();
    // The session is stopped outside the run, which gives a finished entry in the store. The run
    // below knows it by its id only, as it would during a transcription.
    const VoiceRecoveryEntry stopped = session->stopForTranscription();
    VoiceRunWorkflow::Run &run = voice.beginRun();
    run.helper = dictate;
    run.transcribingEntryID = stopped.id;
    // An id that was never appended is enough here, because the sink notes updates without looking
    // the entry up.
    run.historyEntryID = QUuid::createUuid();
    EXPECT_TRUE(voice.cancelRun());

    ASSERT_EQ(sinks.keptRecordings.size(), 1);
    EXPECT_EQ(sinks.keptRecordings.first().second, stopped.id);
    // The entry the run already had is moved to recovery by a single update that also points it at
    // the kept audio.
    ASSERT_EQ(sinks.updates.size(), 1);
    EXPECT_EQ(sinks.updates.first().second.pipelineState, RunHistoryEntry::PipelineState::recovery);
    EXPECT_EQ(sinks.updates.first().second.recoveryEntryID, FieldUpdate<QUuid>::set(stopped.id));
    EXPECT_EQ(voice.recoveryStore().loadEntry(stopped.id).status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_FALSE(voice.run());
}

TEST_F(VoiceRunWorkflowTest, AStoppedRecordingWaitsForItsTranscriptionOrIsKeptOrDropped)
{
    // The three ways a stopped recording can go on: beginTranscription, keepStopped and
    // discardStopped.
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
        // Empties the sinks for each case, so the counts and the last update below belong to this
        // case alone.
        sinks = {};
        VoiceRunWorkflow::Run &run = recordingRun(dictate);
        // A pointer of its own keeps the session at hand after recordingStopped has cleared the
        // one in the run.
        const std::shared_ptr<VoiceRecordingSession> session = run.recording;
        if (c.hadEntry)
            voice.ensureHistoryEntry(dictate, session->recoveryEntryID, std::nullopt);
        // Empty in the case without an entry, and compared later only where the run had one.
        const std::optional<QUuid> entryID = voice.historyEntryID();
        clock.advance(3s);
        const VoiceRecoveryEntry stopped = session->stopForTranscription();
        // Turns a recording run into a transcribing one. The session and its start time go and the
        // stopped id takes their place in the same call, so the audio is reported as in flight
        // throughout and the run stays active.
        segments.recordingStopped(stopped.id);
        EXPECT_FALSE(voice.recording());
        EXPECT_FALSE(voice.recordingStartedAt());
        EXPECT_EQ(voice.transcribingEntryID(), stopped.id);
        EXPECT_TRUE(voice.isActive());
        EXPECT_EQ(voice.inFlightRecordingIDs(), QSet<QUuid> { stopped.id });
        // The manifest must exist at this point, or its absence after a drop would prove nothing.
        ASSERT_TRUE(QFile::exists(voice.recoveryStore().manifestPath(stopped.id)));

        switch (c.outcome) {
        case Outcome::transcribed: {
            // Returns the id of the entry that waits for the transcript: the run's own if it has
            // one, otherwise a new one. The run goes on afterwards, unlike in the other two
            // outcomes.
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
            // Takes the helper from the run, marks the entry as recovery, offers the recording and
            // ends the run.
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
            // Removes both files of the recording, the manifest and the audio, while the history
            // entry stays and is marked as cancelled.
            segments.discardStopped(stopped, 3.0);
            EXPECT_TRUE(sinks.keptRecordings.isEmpty());
            EXPECT_EQ(sinks.updates.last().first, entryID);
            EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::cancelled);
            EXPECT_FALSE(QFile::exists(voice.recoveryStore().manifestPath(stopped.id)));
            EXPECT_FALSE(QFile::exists(stopped.audioFilePath()));
            EXPECT_FALSE(voice.run());
            break;
        }
        // A transcribed recording still has its run here, which must end before the next case; the
        // other two outcomes have ended theirs already.
        voice.endRun();
    }
}

TEST_F(VoiceRunWorkflowTest, AResumeGoesOnFromThePausedSegmentWithItsEntryClockAndTarget)
{
    // Two windows that differ only by address, which is all the comparison looks at. They live
    // outside the loop, so the addresses stay valid for each case.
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
        // A copy and not a reference: the second cancel below adds to the same list, which may
        // move its elements while the paused context is still needed.
        const PendingVoiceResumeContext paused = sinks.resumeOffers.first();

        // First half of a resume. It restores the helper and the target, but no recording exists
        // yet, so the workflow is still inactive. The window now shown decides whether the
        // remembered one may be used again.
        const VoiceRunWorkflow::Run &resumed = segments.beginResumedRun(paused, c.shownNow);
        ASSERT_TRUE(resumed.helper);
        EXPECT_EQ(resumed.helper->name, QStringLiteral("Dictate"));
        EXPECT_EQ(resumed.target.route, VoiceInsertionRoute::generatePromptPopup);
        // A window that is no longer the one shown is dropped, while the route to the Generate
        // Prompt popup stays.
        EXPECT_EQ(resumed.target.generatePromptWindow, c.keepsWindow ? &generatePrompt : nullptr);
        EXPECT_FALSE(voice.isActive()); // nothing records yet

        const std::shared_ptr<VoiceRecordingSession> segment = makeRecording();
        // Second half, called when the new segment is recording. It puts the session, the old
        // entry and the first segment into the run, and the stop mode becomes toggle.
        segments.resumedSegmentStarted(segment, paused);
        EXPECT_EQ(voice.recording(), segment);
        EXPECT_EQ(voice.stopMode(), VoiceRecordingStopMode::toggle);
        // The start is set back by the 2 seconds already recorded, so everything that measures
        // from it, the elapsed time and the next offer, counts both segments.
        EXPECT_EQ(voice.recordingStartedAt(), clock.now().addSecs(-2));
        EXPECT_EQ(voice.historyEntryID(), paused.historyEntryID);
        EXPECT_EQ(voice.inFlightRecordingIDs(), (QSet<QUuid> { paused.firstSegmentEntryID, segment->recoveryEntryID }));
        EXPECT_EQ(sinks.updates.last().first, paused.historyEntryID);
        EXPECT_EQ(sinks.updates.last().second.pipelineState, RunHistoryEntry::PipelineState::audioRecorded);
        // The entry starts again with the length of the paused part and now points at the new
        // segment's recording.
        EXPECT_EQ(sinks.updates.last().second.audioDurationSeconds, FieldUpdate<double>::set(2.0));
        EXPECT_EQ(sinks.updates.last().second.recoveryEntryID, FieldUpdate<QUuid>::set(segment->recoveryEntryID));

        // The next cancel offers the whole length again, in the same entry.
        clock.advance(1s);
        ASSERT_TRUE(voice.cancelRun());
        ASSERT_EQ(sinks.resumeOffers.size(), 2);
        // Two seconds before the pause plus one after it. Without the start set back, the offer
        // would show 1 second and lose the first part's length.
        EXPECT_EQ(sinks.resumeOffers.last().firstSegmentDuration, 3.0);
        EXPECT_EQ(sinks.resumeOffers.last().historyEntryID, paused.historyEntryID);
    }
}

// Every port of a whole run, telling what it was asked in one list of lines.
class FakeVoicePorts final : public VoiceRunHistorySink,
                             public VoiceRunActivityLog,
                             public VoiceRunStatusPanel,
                             public VoiceRunResultSink,
                             public VoiceRunHost {
public:
    // One list for all the ports, so a test can check the order of calls that went to different
    // ports, such as a panel text after a host call.
    QStringList said;
    QList<RunHistoryEntry> log;
    QList<VoiceRunWarning> warnings;
    QStringList delivered;
    VoiceAudioServices audioServices;
    std::shared_ptr<OpenAIClient> openAI;
    // Raised by each takeOver and read through generation(), so a caller can compare two readings
    // to see whether the panel was taken over in between.
    quint64 panelGeneration = 0;

    // An empty id finds nothing. The pointer leads into the log list, so it must not be kept
    // across an append, which can move the entries.
    RunHistoryEntry *find(const std::optional<QUuid> &id)
    {
        for (RunHistoryEntry &entry : log) {
            if (id && entry.id == *id)
                return &entry;
        }
        return nullptr;
    }

    // VoiceRunHistorySink and VoiceRunActivityLog
    void append(const RunHistoryEntry &entry) override { log << entry; }
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override
    {
        // Only the state is carried over; texts, durations and recovery ids of an update are
        // ignored, so tests on this fake can't check them in the log. An unknown id changes
        // nothing.
        if (RunHistoryEntry *entry = find(id))
            entry->pipelineState = update.pipelineState;
    }
    void appendQuietly(const RunHistoryEntry &entry) override { log << entry; }
    std::optional<RunHistoryEntry> entry(const QUuid &id) const override
    {
        // The cast lets the const query share the lookup; the entry is only read and handed out as
        // a copy.
        RunHistoryEntry *found = const_cast<FakeVoicePorts *>(this)->find(id);
        return found ? std::optional(*found) : std::nullopt;
    }
    QList<RunHistoryEntry> entries() const override { return log; }
    RunHistoryEntry recordCompleted(const std::optional<QUuid> &id, const WorkflowHistoryRecord &record) override
    {
        RunHistoryEntry *entry = find(id);
        // A failed EXPECT lets the function go on, so the missing entry is handled right after it
        // by giving the record back, and the pointer is not followed.
        EXPECT_TRUE(entry);
        if (!entry)
            return record;
        entry->pipelineState = RunHistoryEntry::PipelineState::completed;
        // State and text are set in the existing entry, so a completed run adds no second line to
        // the log.
        entry->outputText = record.outputText;
        return *entry;
    }
    // Gives the record back without adding it to the log.
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record) override { return record; }
    void remove(const QSet<QUuid> &) override { }
    void cleanupRecordingEntries(const std::optional<QUuid> &) override { }
    RunHistoryEntry ensureRecordingEntry(const RecoverableRecording &) override { return {}; }
    void select(const QUuid &) override { }
    bool retriesRecordings() const override { return false; }

    // VoiceRunStatusPanel
    void recording(double elapsedSeconds) override { said << QStringLiteral("recording %1s").arg(elapsedSeconds); }
    void transcribing(const QString &title, const QString &, const QString &) override { said << title; }
    void applyingPrompt(const QString &) override { said << QStringLiteral("applying prompt"); }
    void processing() override { said << QStringLiteral("processing"); }
    void failed(const QString &title, const QString &detail, const VoiceRunStatusAction &) override
    {
        said << title + QStringLiteral(": ") + detail;
    }
    void blocked(const QString &detail) override { said << QStringLiteral("blocked: ") + detail; }
    void inserted(const QString &detail) override { said << detail; }
    void deliveredWithWarning(const QString &detail) override { said << detail; }
    void cancelled(const RunHistoryEntry &) override { said << QStringLiteral("cancelled"); }
    void warning(const VoiceRunWarning &warning) override
    {
        said << warning.title;
        // The title goes into the common list for the order of calls; the whole warning is kept as
        // well, since tests read its action and its time limit.
        warnings << warning;
    }
    void keptRecordingOffer(const QUuid &, const QUuid &) override { said << QStringLiteral("kept recording offer"); }
    void clear(const QString &) override { said << QStringLiteral("clear"); }
    void cancelCountdown() override { }
    void takeOver(const QString &) override { ++panelGeneration; }
    quint64 generation() const override { return panelGeneration; }
    bool isIdle() const override { return true; }
    void beep() override { said << QStringLiteral("beep"); }

    // VoiceRunResultSink
    QCoro::Task<void> deliverResult(OpenAIPromptResult result, Helper, OutputSource, QString, QString,
        std::optional<double>, std::optional<QUuid>) override
    {
        // Expects a text result; std::get throws for another kind, so a test that gets one fails
        // here and doesn't pass with an empty text.
        delivered << std::get<OpenAIPromptResult::Text>(result.value).text;
        co_return;
    }
    QCoro::Task<void> deliverText(QString text, Helper, std::function<std::optional<QString>()> writeRecords) override
    {
        delivered << text;
        // The records are written after the text was taken, and the returned message is not used.
        // A fake that left out this call would skip whatever history the caller writes through it.
        writeRecords();
        co_return;
    }
    std::optional<QString> saveOutput(
        const QString &, OutputSource, const Helper &, const std::optional<double> &) override
    {
        return std::nullopt;
    }
    bool copy(const QString &) override { return true; }
    bool insertIntoGeneratePrompt(const QString &) override { return false; }

    // VoiceRunHost
    VoiceSettings voiceSettings() const override { return {}; }
    QList<DictionaryEntry> dictionary() const override { return {}; }
    QList<Helper> helpers() const override { return {}; }
    std::shared_ptr<OpenAIClient> client() const override { return openAI; }
    const VoiceAudioServices &audio() override { return audioServices; }
    // Together with the missing window and text view below, a run started here finds no particular
    // place for its text.
    std::optional<VoicePasteTargetSnapshot> captureExternalTarget() override { return std::nullopt; }
    PresentableWindow *generatePromptWindow() const override { return nullptr; }
    std::shared_ptr<EditableTextView> focusedTextView() const override { return nullptr; }
    void pinGeneratePrompt() override { }
    bool otherRecordingActive() const override { return false; }
    bool holdReleased() const override { return false; }
    void abandonHold(bool) override { }
    void clearHold(const Helper &) override { said << QStringLiteral("hold cleared"); }
    void forgetToggleRelease() override { }
    void refreshPanels(bool) override { }
    void runEnded() override { said << QStringLiteral("run ended"); }
    void startLevelUpdates() override { said << QStringLiteral("meter"); }
};

// Runs the whole workflow: fake microphone and recorder, a local model server, and one object
// behind the other ports. A test begins a recording, moves the clock, sets speech levels with
// spoke(), queues the server's reply, stops, and then waits with finish() until the processing
// task is gone.
class VoiceRunPortsTest : public ::testing::Test {
protected:
    VoiceRunPortsTest()
    {
        auto microphones = std::make_shared<FakeAudioDevices>();
        microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
        // The workflow already exists and holds the address of ports, but audio() and client()
        // hand these members out only when asked. Setting them here is in time as long as it
        // happens before a recording begins.
        ports.audioServices = { microphones, FakeAudioRecorder::factory(recorder), &clock };
        OpenAIClientOptions options;
        options.baseURL = model.url();
        ports.openAI = std::make_shared<OpenAIClient>(
            QStringLiteral("sk-test"), QStringLiteral("gpt-test"), QStringLiteral("whisper-test"), nullptr, options);
        // Registration is what lets coordinator.cancelAll() reach the workflow.
        coordinator.registerWorkflow(voice);
    }

    // The recording so far carried speech.
    void spoke()
    {
        // No real polls feed the gate, and statistics without frames count as silence. These give
        // a ratio of 60 / 100 = 0.6 and a peak of 0.6, which is neither silence nor noise, so the
        // stop goes on to the transcription.
        voice.levels() = {};
        voice.levels().frameCount = 100;
        voice.levels().speechFrames = 60;
        voice.levels().peakSignal = 0.6;
    }
    // Waits until the coordinator has no current processing task and returns false if that doesn't
    // happen within the limit. It asks about the task only, so the outcome still has to be
    // checked.
    bool finish()
    {
        return waitUntil(
            [&] {
                // Each check moves the virtual clock on a little, since anything that waits on
                // this clock would otherwise never come due while the server answers in real time.
                clock.advance(10ms);
                return !coordinator.processingTask().current();
            },
            8000);
    }

    QTemporaryDir folder;
    VirtualClock clock;
    FakeOpenAIServer model;
    std::shared_ptr<FakeRecorderScript> recorder = std::make_shared<FakeRecorderScript>();
    std::shared_ptr<FakeOutputVolume> volume = std::make_shared<FakeOutputVolume>();
    FakeVoicePorts ports;
    WorkflowCoordinator coordinator { clock };
    // Stands last among the objects it uses, as it is given the addresses of the clock, the ports
    // and the coordinator. The status sink, second in the list, is null here, so a paused
    // recording is shown through the panel as a warning.
    VoiceRunWorkflow voice { std::make_unique<VoiceRecoveryStore>(folder.path(), clock),
        std::make_unique<OutputVolumeDucker>(volume),
        { &ports, nullptr, &clock, &ports, &ports, &ports, &ports, &coordinator } };
    const Helper dictate = Helper({ .name = QStringLiteral("Dictate"), .source = Helper::Source::voice });
};

TEST_F(VoiceRunPortsTest, ARecordingIsTranscribedAndItsTextGoesToTheApplicationInFront)
{
    voice.beginRecording(dictate, VoiceTrigger::press, std::nullopt);
    ASSERT_TRUE(voice.recording());
    const QUuid recording = voice.recording()->recoveryEntryID;
    // The entry is written when the recording begins, not at the stop, so an interrupted recording
    // already has its line in the history.
    ASSERT_EQ(ports.log.size(), 1);
    EXPECT_EQ(voice.historyEntryID(), ports.log.first().id);
    // The meter and the ducking start one turn later.
    EXPECT_EQ(ports.said, QStringList { QStringLiteral("recording 0s") });
    // Runs the turn of the event loop in which the deferred start work is done.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ports.said.contains(QStringLiteral("meter")));
    EXPECT_FALSE(volume->setCalls.isEmpty());

    clock.advance(3s);
    spoke();
    // The reply is queued before the stop, because stopping sets off the request that will ask for
    // it.
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Hello there.")));
    voice.stopRecording();
    // The hand-over happens inside stopRecording itself: before any event is processed the session
    // is gone and the same recording id is held as transcribing.
    EXPECT_FALSE(voice.recording());
    EXPECT_EQ(voice.transcribingEntryID(), recording);
    ASSERT_TRUE(finish());

    EXPECT_EQ(ports.delivered, QStringList { QStringLiteral("Hello there.") });
    ASSERT_EQ(ports.log.size(), 1); // the recording's entry, completed
    EXPECT_EQ(ports.log.first().pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(ports.log.first().outputText, QStringLiteral("Hello there."));
    // The first two lines, the elapsed time and the meter, belong to the start. The rest is the
    // whole order from the stop on, so an extra message or a swapped one would fail here.
    EXPECT_EQ(ports.said.mid(2),
        (QStringList { QStringLiteral("hold cleared"), QStringLiteral("processing"),
            QStringLiteral("Transcribing voice"), QStringLiteral("run ended") }));
    EXPECT_FALSE(voice.run());
    EXPECT_FALSE(voice.isActive());
    // Once the text is delivered the recording is no longer needed for a retry, and its manifest
    // is gone from the store.
    EXPECT_FALSE(QFile::exists(voice.recoveryStore().manifestPath(recording)));
}

TEST_F(VoiceRunPortsTest, ACancelPausesTheRecordingAndTheResumeGoesOnInTheSameEntry)
{
    voice.beginRecording(dictate, VoiceTrigger::press, std::nullopt);
    QCoreApplication::processEvents();
    const std::optional<QUuid> entryID = voice.historyEntryID();
    const QUuid firstSegment = voice.recording()->recoveryEntryID;
    clock.advance(2s);
    // Goes through the coordinator and not through voice.cancelRun(), so the path of a general
    // cancel is covered too.
    coordinator.cancelAll();

    // The class shows its own offer, and keeps it open for the Resume button.
    EXPECT_FALSE(voice.run());
    ASSERT_EQ(ports.warnings.size(), 1);
    const VoiceRunWarning &offer = ports.warnings.first();
    EXPECT_EQ(offer.title, QStringLiteral("Recording paused"));
    EXPECT_EQ(offer.autoDismissSeconds, 5);
    ASSERT_TRUE(voice.pendingResume());
    EXPECT_EQ(offer.action.kind, VoiceRunStatusAction::Kind::resumeRecording);
    // The button carries the id of the pending offer, which lets resume() tell this offer from one
    // that has been replaced.
    EXPECT_EQ(offer.action.id, voice.pendingResume()->resumeID);

    // A stale Resume is refused with the alert sound; the offer's own goes on from 2 s.
    voice.resume(QUuid::createUuid());
    EXPECT_EQ(ports.said.last(), QStringLiteral("beep"));
    voice.resume(offer.action.id);
    // A resume uses the offer up, so pressing the same button again finds nothing to go on with.
    EXPECT_FALSE(voice.pendingResume());
    ASSERT_TRUE(voice.recording());
    EXPECT_EQ(voice.historyEntryID(), entryID);
    EXPECT_EQ(voice.recordingStartedAt(), clock.now().addSecs(-2));
    EXPECT_TRUE(ports.said.contains(QStringLiteral("recording 2s")));

    // The stop joins both segments into one recording and one transcription.
    clock.advance(2s);
    // The levels are set after the resume, just before the stop that judges them.
    spoke();
    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("All of it.")));
    voice.stopRecording();
    ASSERT_TRUE(finish());
    EXPECT_EQ(ports.delivered, QStringList { QStringLiteral("All of it.") });
    // Counts the requests as well as the texts: one request for two segments shows that they were
    // joined before anything was sent.
    EXPECT_EQ(model.requestCount(), 1);
    ASSERT_EQ(ports.log.size(), 1);
    // The entry made at the first start has lasted through the pause, the resume and the stop, and
    // is the one completed.
    EXPECT_EQ(ports.log.first().id, entryID);
    EXPECT_EQ(ports.log.first().pipelineState, RunHistoryEntry::PipelineState::completed);
    // The paused segment's manifest must go as well, or the audio already transcribed could be
    // taken for a recording still waiting for a retry.
    EXPECT_FALSE(QFile::exists(voice.recoveryStore().manifestPath(firstSegment)));
}

} // namespace
