/*
 * Moves the voice workflow's current run out of recording after a stop and back into it after a
 * resume, and writes each change to the run's history entry. The class holds only references: the
 * run, the level meter, the volume ducker and the recovery store belong to the VoiceRunWorkflow
 * passed in, which must outlive it. A stop leaves the run open and marked as transcribing, or
 * updates its entry and then closes it through endRun. A resume takes two steps: beginResumedRun
 * copies the paused context, then resumedSegmentStarted attaches the live session.
 */
#include "workflows/VoiceRun/VoiceRunSegments.h"

#include "core/Clock.h"
#include "core/DebugLogger.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/InterruptedHistoryRecoveryPolicy.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include <cmath>

namespace quillmot {
namespace {

const QString waitingForTranscription = QStringLiteral("Audio recorded. Waiting for transcription.");

} // namespace

VoiceRunSegments::VoiceRunSegments(
    VoiceRunWorkflow &runs, VoiceRunHistorySink &history, VoiceRunStatusSink &status, Clock &clock)
    : m_runs(runs)
    , m_history(history)
    , m_status(status)
    , m_clock(clock)
{
}

// Begins a run when there is none, so callers can write run fields without a check.
VoiceRun &VoiceRunSegments::run()
{
    return m_runs.run() ? *m_runs.run() : m_runs.beginRun();
}

void VoiceRunSegments::recordingStopped(const QUuid &stopped)
{
    VoiceRun &voice = run();
    // Copied before the session is reset, so the ID stays valid even if `stopped` refers into that
    // session. It also keeps isActive() true once the recording is gone.
    voice.transcribingEntryID = stopped;
    voice.recording.reset();
    voice.recordingStartedAt.reset();
    // cancelRun adds this offset to the time since the session's start. Left at 12, it would make
    // a later 3 s recording in this run count as 15 s.
    voice.recordingElapsedOffset = 0;
    voice.didTriggerHardTimeout = false;
    m_runs.levelTask().cancel();
    m_runs.volumeDucker().end();
}

void VoiceRunSegments::keepStopped(const VoiceRecoveryEntry &stopped)
{
    DebugLogger::log(QStringLiteral("Voice recording kept for a retry: its capture ended early and it sounds silent; "
                                    "entry=")
        + stopped.id.toString(QUuid::WithoutBraces).toUpper());
    RunHistoryPipelineUpdate kept { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::recovery };
    kept.inputText = waitingForTranscription;
    kept.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
    kept.audioFilePath = FieldUpdate<QString>::set(stopped.audioFilePath());
    kept.recoveryEntryID = FieldUpdate<QUuid>::set(stopped.id);
    // Both values are copied while the run still exists, because the status goes up only after
    // endRun.
    const std::optional<Helper> helper = m_runs.helper();
    const std::optional<QUuid> entryID = m_runs.historyEntryID();
    m_history.update(entryID, kept);
    m_runs.endRun();
    m_status.showKeptRecording(helper, stopped.id, entryID);
}

void VoiceRunSegments::discardStopped(const VoiceRecoveryEntry &stopped, double duration)
{
    // A failed removal is only logged, so the entry is still marked cancelled and the run still
    // ends.
    try {
        m_runs.recoveryStore().completeSuccess(stopped.id);
    } catch (const std::exception &error) {
        // Whatever stays goes when it expires.
        DebugLogger::log(error, QStringLiteral("Skipped recording's files could not be removed"));
    }
    RunHistoryPipelineUpdate cancelled { RunHistoryEntry::EntryKind::cancelled,
        RunHistoryEntry::PipelineState::cancelled };
    cancelled.inputText = QStringLiteral("Recording cancelled.");
    cancelled.outputText = QStringLiteral("Recording ended before a transcript could be produced.");
    cancelled.audioFilePath = FieldUpdate<QString>::set(stopped.audioFilePath());
    cancelled.audioDurationSeconds = FieldUpdate<double>::set(duration);
    cancelled.recoveryEntryID = FieldUpdate<QUuid>::set(stopped.id);
    m_history.update(m_runs.historyEntryID(), cancelled);
    m_runs.endRun();
}

std::optional<QUuid> VoiceRunSegments::beginTranscription(
    const VoiceRecoveryEntry &stopped, const Helper &helper, double duration)
{
    VoiceRun &voice = run();
    // A resumed run already carries the paused run's entry ID and skips this block, so both
    // segments share one entry.
    if (!voice.historyEntryID) {
        RunHistoryEntry created;
        created.id = QUuid::createUuid();
        created.createdAt = m_clock.now();
        created.kind = RunHistoryEntry::EntryKind::workflow;
        created.pipelineState = RunHistoryEntry::PipelineState::transcribing;
        created.helperName = helper.name;
        created.sourceLabel = QStringLiteral("Voice");
        created.inputText = waitingForTranscription;
        created.prompt = helper.prompt;
        created.audioFilePath = stopped.audioFilePath();
        created.audioDurationSeconds = duration;
        created.recoveryEntryID = stopped.id;
        m_history.append(created);
        voice.historyEntryID = created.id;
    }
    RunHistoryPipelineUpdate transcribing { RunHistoryEntry::EntryKind::workflow,
        RunHistoryEntry::PipelineState::transcribing, waitingForTranscription, helper.prompt, QString() };
    transcribing.audioFilePath = FieldUpdate<QString>::set(stopped.audioFilePath());
    transcribing.audioDurationSeconds = FieldUpdate<double>::set(duration);
    transcribing.recoveryEntryID = FieldUpdate<QUuid>::set(stopped.id);
    m_history.update(voice.historyEntryID, transcribing);
    return voice.historyEntryID;
}

VoiceRun &VoiceRunSegments::beginResumedRun(
    const PendingVoiceResumeContext &paused, const PresentableWindow *generatePrompt)
{
    VoiceRun &voice = m_runs.beginRun();
    // Lets cancelRun put the first segment's audio in front of the new one, and keeps its ID in
    // inFlightRecordingIDs meanwhile.
    voice.resumedFirstSegment = paused;
    voice.helper = paused.helper;
    voice.promptContext
        = paused.promptContext ? paused.promptContext : VoiceRecordingRules::dictatePromptContext(paused.helper);
    voice.target = paused.target;
    // Only the window is dropped on a mismatch or a null argument; the rest of the paused target
    // still decides where the text goes.
    if (!generatePrompt || paused.target.generatePromptWindow != generatePrompt)
        voice.target.generatePromptWindow = nullptr;
    return voice;
}

void VoiceRunSegments::resumedSegmentStarted(
    const std::shared_ptr<VoiceRecordingSession> &session, const PendingVoiceResumeContext &paused)
{
    VoiceRun &voice = run();
    voice.recording = session;
    voice.historyEntryID = paused.historyEntryID;
    // Releasing a hold key does not end a resumed recording: the next press or Stop does.
    voice.stopMode = VoiceRecordingStopMode::toggle;
    // The paused length is kept in two forms for two readers. cancelRun adds this offset to the
    // session's own start, while markInterruptedAtQuit uses recordingStartedAt alone. After a 12.5
    // s first segment the offset is 12.5 and the start lies 12500 ms before now; adding the offset
    // to a time taken from recordingStartedAt would count the pause twice.
    voice.recordingElapsedOffset = paused.firstSegmentDuration;
    voice.recordingStartedAt = m_clock.now().addMSecs(-qint64(std::llround(paused.firstSegmentDuration * 1000.0)));
    m_runs.levels() = {};
    m_runs.levelLogTick() = 0;

    RunHistoryPipelineUpdate recording { RunHistoryEntry::EntryKind::workflow,
        RunHistoryEntry::PipelineState::audioRecorded };
    recording.inputText = QStringLiteral("Recording in progress.");
    recording.prompt = paused.helper.prompt;
    recording.outputText = QStringLiteral("Recording audio.");
    recording.audioFilePath = FieldUpdate<QString>::set(session->fileURL);
    recording.audioDurationSeconds = FieldUpdate<double>::set(paused.firstSegmentDuration);
    // From here the entry points at the new session's recording; the paused segment's ID stays in
    // resumedFirstSegment.
    recording.recoveryEntryID = FieldUpdate<QUuid>::set(session->recoveryEntryID);
    m_history.update(paused.historyEntryID, recording);
}

} // namespace quillmot
