#pragma once

// The ends of one recorded segment of a voice run: what its stop leaves (a wait for the
// transcription, a recording kept for a retry, or one thrown away) and the resume that starts the
// next segment of a paused recording on the same clock and in the same Activity Log entry. It
// works on the voice runs' run in flight and tells the history and status ports.

#include "workflows/VoiceRun/VoiceRun.h"

#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class Clock;
class PresentableWindow;
class VoiceRecordingSession;
class VoiceRunHistorySink;
class VoiceRunStatusSink;
class VoiceRunWorkflow;
struct VoiceRecoveryEntry;

class VoiceRunSegments {
public:
    VoiceRunSegments(VoiceRunWorkflow &runs, VoiceRunHistorySink &history, VoiceRunStatusSink &status, Clock &clock);

    // ---- The stop ----
    // The recording `stopped` is saved: the run waits for its transcription, the meter and the
    // ducking end.
    void recordingStopped(const QUuid &stopped);
    // A recording whose capture ended early and sounds silent stays for a retry; the run ends.
    void keepStopped(const VoiceRecoveryEntry &stopped);
    // A recording too short, silent or noisy goes with its files; the run ends.
    void discardStopped(const VoiceRecoveryEntry &stopped, double duration);
    // The run's entry waits for the transcription of `stopped` (made now if the run had none).
    std::optional<QUuid> beginTranscription(const VoiceRecoveryEntry &stopped, const Helper &helper, double duration);

    // ---- The resume ----
    // A new run goes on from the paused one: its helper, prompt and target, the Generate Prompt
    // window kept only while `generatePrompt` still is that window.
    VoiceRun &beginResumedRun(const PendingVoiceResumeContext &paused, const PresentableWindow *generatePrompt);
    // The new segment records: the clock goes on from the paused segments' length and the run's
    // entry shows the recording again.
    void resumedSegmentStarted(
        const std::shared_ptr<VoiceRecordingSession> &session, const PendingVoiceResumeContext &paused);

private:
    VoiceRun &run();

    VoiceRunWorkflow &m_runs;
    VoiceRunHistorySink &m_history;
    VoiceRunStatusSink &m_status;
    Clock &m_clock;
};

} // namespace quillmot
