#pragma once

// Voice runs: a helper's recording, its transcription and the delivery of the text, the pause a
// cancel leaves with its resume, and the kept recordings offered for a retry. The class holds
// the run in flight as one value, the audio services that outlive a run (the recovery store and
// the volume ducker) and the offers a run leaves behind; it answers the coordinator's questions
// and carries the user's cancel and the quit's marking for its runs. The bodies are split by
// stage: VoiceRunRecording.cpp, VoiceRunTranscription.cpp, VoiceRunDelivery.cpp,
// VoiceRunResume.cpp and VoiceRunRecovery.cpp.

#include "core/CancellableTask.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRun.h"
#include "workflows/VoiceRun/VoiceRunPorts.h"
#include "workflows/Workflow.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QUuid>

#include <exception>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class Clock;
class OutputVolumeDucker;
class VoiceRecoveryHistorySource;
class VoiceRecoveryStore;
class VoiceRunOffers;
class WorkflowCoordinator;
struct RecoveredAudioItem;
struct VoiceRecoveryEntry;

class VoiceRunWorkflow final : public Workflow {
public:
    using Run = VoiceRun;

    // The first three are enough for the cancel, the quit and the segments; the runs themselves
    // need the rest. Without `status`, the class shows its offers itself through `panel`.
    struct Ports {
        VoiceRunHistorySink *history = nullptr;
        VoiceRunStatusSink *status = nullptr;
        Clock *clock = nullptr;
        VoiceRunActivityLog *log = nullptr;
        VoiceRunStatusPanel *panel = nullptr;
        VoiceRunResultSink *results = nullptr;
        VoiceRunHost *host = nullptr;
        WorkflowCoordinator *coordinator = nullptr;
    };
    VoiceRunWorkflow(
        std::unique_ptr<VoiceRecoveryStore> recoveryStore, std::unique_ptr<OutputVolumeDucker> ducker, Ports ports);
    ~VoiceRunWorkflow() override;

    // ---- Workflow ----
    QString workflowName() const override;
    // A recording, or the transcription of one, is in flight.
    bool isActive() const override;
    // The voice part of the user's cancel (see `cancelRun`).
    void cancel() override;
    QSet<QUuid> inFlightHistoryEntryIDs() const override;
    QSet<QUuid> inFlightRecordingIDs() const override;
    // The recording in flight gets its entry if it had none; the entry is marked interrupted.
    void markInterruptedAtQuit() override;
    // A task's continuation or a queued turn of a run in flight finds its run gone: nothing more
    // of it runs (the controller is going away).
    void abandonQueuedWork();

    // Ends the run in flight for the user's cancel: a helper's recording pauses with a resume
    // offer, one without a helper is kept (5 s or more) or discarded, a recording being
    // transcribed is kept for a retry, a retry goes back to waiting. The task itself is the
    // coordinator's to cancel; it records its own cancelled run. True when a status was shown.
    bool cancelRun();

    // ---- Recording ----
    // Starts the recording of a voice run: its stop mode, where the text goes, the session, the
    // Activity Log entry and the "Recording" status; the level monitor and the ducking follow one
    // turn later. Never throws: a failure shows "Voice workflow failed".
    void beginRecording(
        const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext);
    // Ends the active recording: discards one too short, silent or noisy, hands the rest to
    // transcription. Does nothing without a recording or while a run's task is in flight.
    void stopRecording();
    // One poll of the helper's running recording: its checkpoint, a capture that ended on its own,
    // the hard limit. None when no helper's recording runs.
    struct RecordingCheck {
        enum class Outcome { recording, captureFailed, limitReached };
        Outcome outcome = Outcome::recording;
        double elapsedSeconds = 0;
        QString failure; // for `captureFailed`
    };
    std::optional<RecordingCheck> checkRecording(VoiceRecordingSession &session);
    bool isLikelyNoiseShortRecording(double durationSeconds) const;
    bool isLikelySpuriousTranscript(const QString &transcript, double durationSeconds) const;

    // ---- Transcription and delivery ----
    // Starts the task that transcribes the recording, corrects and checks the transcript, applies
    // the prompt or the spoken instruction and delivers the text; a run refused or failed keeps
    // its recording for a retry.
    void transcribe(const VoiceRecoveryEntry &entry, const Helper &helper, bool isRecoveryRetry,
        const std::optional<QUuid> &historyEntryID);
    void deliverToGeneratePrompt(const QString &text, const Helper &helper, const QString &transcript,
        const QString &prompt, const std::optional<double> &audioDurationSeconds,
        const std::optional<QUuid> &historyEntryID);
    void deliverToFocusedInput(const QString &text, const Helper &helper, const QString &transcript,
        const QString &prompt, const std::optional<double> &audioDurationSeconds,
        const std::optional<QUuid> &historyEntryID);
    // The Retry of a kept recording while the Activity Log cannot retry it, else `logAction`.
    VoiceRunStatusAction retryAction(const QUuid &recoveryEntryID, const VoiceRunStatusAction &logAction) const;
    // Retry when the recording is still retryable, else Open Log.
    VoiceRunStatusAction retryOrOpenLogAction(const std::optional<QUuid> &recoveryEntryID) const;

    // ---- Paused recordings ----
    void resume(const QUuid &id);
    // Drops the offer (`id`: only that one); the paused audio stays a kept recording.
    void cancelPendingResume(const std::optional<QUuid> &id);

    // ---- Kept recordings ----
    // At launch: offers the kept recordings one after another, the newest first.
    void offerKeptRecordingsAtLaunch();
    QList<RecoveredAudioItem> launchOfferedItems(const QDateTime &now) const;
    void offerNextKeptRecording();
    void showKeptRecordingOffer(const VoiceRecoveryEntry &offered);
    void retryKeptRecording(const QUuid &id, const std::optional<QUuid> &replacingHistoryEntryID);
    // Deletes it with its entries and clears the panel; what the panel takes next is the
    // caller's to say (a notice may come before the next offer).
    void dismissKeptRecording(const QUuid &id);
    void removeRecordingEntries(const QUuid &recoveryEntryID);
    // The two statuses a cancel leaves (the ports' `showResumeOffer` and `showKeptRecording`).
    VoiceRunStatusSink &offers() const { return *m_ports.status; }
    VoiceRunHistorySink &history() const { return *m_ports.history; }

    // ---- The run in flight ----
    const std::optional<Run> &run() const { return m_run; }
    std::optional<Run> &run() { return m_run; }
    // A new run, replacing any (callers check the busy rules first).
    Run &beginRun() { return m_run.emplace(); }
    void endRun() { m_run.reset(); }
    std::shared_ptr<VoiceRecordingSession> recording() const { return m_run ? m_run->recording : nullptr; }
    std::optional<Helper> helper() const { return m_run ? m_run->helper : std::nullopt; }
    std::optional<VoicePromptContext> promptContext() const { return m_run ? m_run->promptContext : std::nullopt; }
    std::optional<PendingVoiceResumeContext> resumedFirstSegment() const
    {
        return m_run ? m_run->resumedFirstSegment : std::nullopt;
    }
    std::optional<QUuid> historyEntryID() const { return m_run ? m_run->historyEntryID : std::nullopt; }
    std::optional<QUuid> transcribingEntryID() const { return m_run ? m_run->transcribingEntryID : std::nullopt; }
    std::optional<QUuid> recoveredRetryID() const { return m_run ? m_run->recoveredRetryID : std::nullopt; }
    std::optional<VoiceRecordingStopMode> stopMode() const { return m_run ? m_run->stopMode : std::nullopt; }
    std::optional<QDateTime> recordingStartedAt() const { return m_run ? m_run->recordingStartedAt : std::nullopt; }
    // Where the text goes; the outside application when no run holds a target.
    VoiceRunTarget target() const { return m_run ? m_run->target : VoiceRunTarget {}; }
    // The run's entry of its recording, appended once when a helper and a recording are given.
    std::optional<QUuid> ensureHistoryEntry(const std::optional<Helper> &helper,
        const std::optional<QUuid> &recoveryEntryID, const std::optional<double> &recordingDuration);

    // ---- What outlives a run ----
    // The statistics of the last recording: the too-short, silence and noise rules read them.
    RecordingLevelStatistics &levels() { return m_levels; }
    const RecordingLevelStatistics &levels() const { return m_levels; }
    qint64 &levelLogTick() { return m_levelLogTick; }
    // The 45 ms poll of whichever recording runs (voice run, Ask dictation, test drive).
    TaskSlot &levelTask() { return m_levelTask; }
    // The open offer to resume a paused recording.
    std::optional<PendingVoiceResumeContext> &pendingResume() { return m_pendingResume; }
    const std::optional<PendingVoiceResumeContext> &pendingResume() const { return m_pendingResume; }
    // Kept recordings the launch offers one after another, the one on screen first; each leaves
    // the list once it is retried, dismissed or closed.
    QList<QUuid> &keptRecordingOffers() { return m_keptRecordingOffers; }
    // A dictation into Generate Prompt asked for before its recording starts.
    bool &pendingGeneratePromptRoute() { return m_pendingGeneratePromptRoute; }

    // ---- Audio services ----
    VoiceRecoveryStore &recoveryStore() const { return *m_recoveryStore; }
    OutputVolumeDucker &volumeDucker() const { return *m_volumeDucker; }
    void setVolumeDucker(std::unique_ptr<OutputVolumeDucker> ducker);
    // The recovery store as the run-history bookkeeping asks it; tests give made-up recordings.
    VoiceRecoveryHistorySource &recoveryHistory();
    void setRecoveryHistory(std::shared_ptr<VoiceRecoveryHistorySource> source);
    // Loads the manifest, lets `change` edit it and saves it whole; any failure leaves the file.
    void rewriteManifest(const QUuid &id, const std::function<void(VoiceRecoveryEntry &)> &change);

private:
    // What one transcription task holds from its start to its end.
    struct Transcription;

    void failRecordingStart(const Helper &helper, VoiceTrigger trigger, const QString &description);
    void keepInterruptedRecording(const VoiceRecoveryEntry &entry);
    void discardStoppedRecording(
        const VoiceRecoveryEntry &entry, const Helper &helper, double duration, bool tooShort, bool likelyNoise);
    void handToTranscription(VoiceRecoveryEntry entry, const Helper &helper, double duration);
    void failRecordingStop(const std::exception_ptr &failure);
    QCoro::Task<void> transcriptionTask(std::shared_ptr<Transcription> run, CancellationToken token);
    // The text by the route fixed at the start; `plain`: the transcript itself, no prompt applied.
    QCoro::Task<void> deliverText(Helper helper, std::optional<QUuid> historyEntryID, double duration, QString text,
        QString transcript, QString prompt, OutputSource source, bool plain);
    void handleTranscriptionFailure(const std::exception_ptr &failure, Transcription &run);
    void finishTranscription(Transcription &run);
    // A newer run that took the run over (after a cancel let go of this one) keeps it.
    bool ownsRunState(const Transcription &run) const;
    void showDeliveryFallback(const QString &text, const QString &targetGone);

    std::unique_ptr<VoiceRecoveryStore> m_recoveryStore;
    std::unique_ptr<OutputVolumeDucker> m_volumeDucker;
    std::shared_ptr<VoiceRecoveryHistorySource> m_recoveryHistory;
    Ports m_ports;
    std::optional<Run> m_run;
    RecordingLevelStatistics m_levels;
    qint64 m_levelLogTick = 0;
    TaskSlot m_levelTask;
    std::optional<PendingVoiceResumeContext> m_pendingResume;
    QList<QUuid> m_keptRecordingOffers;
    bool m_pendingGeneratePromptRoute = false;
    std::unique_ptr<VoiceRunOffers> m_offers;
    // Guards delayed work: a turn queued by a run finds the flag gone once the class is.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
