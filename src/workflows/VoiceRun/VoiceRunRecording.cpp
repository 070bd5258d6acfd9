// The recording of a voice run: its start (stop mode, where the text goes, the session, the
// entry, the "Recording" status), the checks of each level poll, and its stop, which throws away
// recordings too short, silent or noisy and hands the rest to transcription.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/Clock.h"
#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "platform/EditableTextView.h"
#include "platform/PresentableWindow.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceAudioMergeService.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRunSegments.h"
#include "workflows/WorkflowCoordinator.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quillmot {
namespace {

// "app=Firefox, pid=4242, window=77"
QString pasteTargetLogDescription(const VoicePasteTargetSnapshot &target)
{
    // A name that is present but empty counts as missing, so a target with an empty localized name
    // and a bundle identifier is logged by that identifier, and one with neither as "unknown".
    const QString name = target.localizedName && !target.localizedName->isEmpty() ? *target.localizedName
        : target.bundleIdentifier && !target.bundleIdentifier->isEmpty()          ? *target.bundleIdentifier
                                                                                  : QStringLiteral("unknown");
    return QStringLiteral("app=%1, pid=%2, window=%3")
        .arg(name)
        .arg(target.processIdentifier)
        .arg(target.windowNumber ? QString::number(*target.windowNumber) : QStringLiteral("unknown"));
}

} // namespace

// The verdict rests on the levels in m_levels as well as the duration. beginRecording empties
// them, so ask before the next recording starts.
bool VoiceRunWorkflow::isLikelyNoiseShortRecording(double durationSeconds) const
{
    return VoiceRecordingRules::isLikelyNoiseShortRecording(durationSeconds, m_levels);
}

// Reads the same m_levels as the noise check, so the transcript has to be judged while they still
// belong to its recording.
bool VoiceRunWorkflow::isLikelySpuriousTranscript(const QString &transcript, double durationSeconds) const
{
    return VoiceRecordingRules::isLikelySpuriousTranscript(transcript, durationSeconds, m_levels);
}

// Builds the run in dependent steps: target and helper first, then the session, then the history
// entry that needs the session's id and file. The level meter and volume ducking wait for a later
// event loop turn.
void VoiceRunWorkflow::beginRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext)
{
    VoiceRunHost &host = *m_ports.host;
    // Checked before beginRun, so a key let go this early leaves no run, session or history entry
    // to undo.
    if (trigger == VoiceTrigger::hold && host.holdReleased()) {
        DebugLogger::log(QStringLiteral("Voice recording start cancelled because hold shortcut was released"));
        return;
    }
    Run &voice = beginRun();
    // Only a hold ends with the release of its shortcut; every other trigger gets the toggle mode.
    voice.stopMode = trigger == VoiceTrigger::hold ? VoiceRecordingStopMode::release : VoiceRecordingStopMode::toggle;

    // Where the text goes is decided now and kept for the whole run.
    PresentableWindow *generatePromptWindow = host.generatePromptWindow();
    VoiceRunTarget &target = voice.target;
    // The order sets the priority: a visible Generate Prompt window wins even when a text view has
    // the focus, while a hidden one is passed over. The external application is the last resort.
    if (generatePromptWindow && generatePromptWindow->isVisible()) {
        target.route = VoiceInsertionRoute::generatePromptPopup;
        target.generatePromptWindow = generatePromptWindow;
        host.pinGeneratePrompt();
    } else if (const std::shared_ptr<EditableTextView> view = host.focusedTextView()) {
        target.route = VoiceInsertionRoute::quillmotTextField;
        target.inputTextView = view;
    } else {
        target.route = VoiceInsertionRoute::externalTarget;
        target.pasteTarget = host.captureExternalTarget();
        // A missing target does not stop the recording: the route stays externalTarget with an
        // empty pasteTarget, and only the log tells the difference.
        if (target.pasteTarget)
            DebugLogger::log(
                QStringLiteral("Voice paste target captured: ") + pasteTargetLogDescription(*target.pasteTarget));
        else
            DebugLogger::log(QStringLiteral("Voice paste target unavailable at recording start"));
    }

    // A context handed in by the caller wins; the helper's own dictation context is worked out
    // only without one.
    const std::optional<VoicePromptContext> context
        = promptContext ? promptContext : VoiceRecordingRules::dictatePromptContext(helper);
    // checkRecording, stopRecording and the delayed start below all give up when the run has no
    // helper, so it must be set before any of them can run.
    voice.helper = helper;
    voice.promptContext = context;

    std::shared_ptr<VoiceRecordingSession> session;
    try {
        // Kept recordings stay until they expire or the user dismisses them: a new one never
        // takes an older one's place.
        session = std::make_shared<VoiceRecordingSession>(
            *m_recoveryStore, context, host.voiceSettings().selectedMicrophoneID, false, true, host.audio());
    } catch (...) {
        // The history entry is appended and voice.recording set only further down, so a start that
        // fails here has not yet written a "Recording" entry.
        failRecordingStart(helper, trigger, errorDescription(std::current_exception()));
        return;
    }
    voice.recording = session;

    const RunHistoryEntry entry = RunHistoryBookkeeping::recordingEntry(
        helper, session->recoveryEntryID, std::nullopt, session->fileURL, QUuid::createUuid(), m_ports.clock->now());
    m_ports.log->appendQuietly(entry);
    // Remembered in the run so that later steps, such as a failed stop, update this same entry
    // instead of adding another.
    voice.historyEntryID = entry.id;
    // Their files went with the new session's start: only its own entry stays.
    m_ports.log->cleanupRecordingEntries(session->recoveryEntryID);

    // Without this reset, the silence and noise checks at the stop would also count frames of the
    // previous recording.
    m_levels = {};
    m_levelLogTick = 0;
    voice.recordingStartedAt = m_ports.clock->now();

    // Read before the panel is switched to recording, so the delayed start depends on recording(0)
    // leaving the generation unchanged.
    const quint64 generation = m_ports.panel->generation();
    m_ports.panel->recording(0);

    // One turn later, and only when nothing cancelled or replaced this run meanwhile: a cancel in
    // the same turn must leave no meter running and no volume lowered.
    std::weak_ptr<char> alive = m_alive;
    // The alive check must stay first: once m_alive is gone, the short circuit keeps the rest from
    // reading members through a dead this. The helper id is compared too, so a run started
    // meanwhile for another helper does not pass.
    const auto stillThisRun = [this, alive, generation, helperID = helper.id] {
        return alive.lock() && m_ports.panel->generation() == generation && recording() && this->helper()
            && this->helper()->id == helperID;
    };
    // The name and trigger are captured by value because the helper parameter is a reference that
    // may no longer be valid when the timer fires.
    QTimer::singleShot(0, [this, stillThisRun, helperName = helper.name, trigger] {
        if (!stillThisRun())
            return;
        m_ports.host->startLevelUpdates();
        const VoiceSettings settings = m_ports.host->voiceSettings();
        if (settings.ducksOutputWhileRecording)
            m_volumeDucker->begin(settings.duckedOutputVolume);
        // Checked again a turn later, so a run cancelled right after the meter started is not
        // logged as started.
        QTimer::singleShot(0, [stillThisRun, helperName, trigger] {
            if (stillThisRun())
                DebugLogger::log(QStringLiteral("Voice recording started: helper=%1, trigger=%2")
                                     .arg(helperName, toString(trigger)));
        });
    });
}

// Ends the run after a session could not be created and shows the reason in the panel, with the
// Activity Log as the offered action.
void VoiceRunWorkflow::failRecordingStart(const Helper &helper, VoiceTrigger trigger, const QString &description)
{
    DebugLogger::log(QStringLiteral("Voice recording start failed: helper=%1: %2").arg(helper.name, description));
    m_ports.host->abandonHold(trigger == VoiceTrigger::hold);
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = description;
    // Has to come before endRun, because the entry id belongs to the run being ended.
    m_ports.history->update(historyEntryID(), failed);
    endRun();
    m_pendingGeneratePromptRoute = false;
    m_volumeDucker->end();
    m_ports.panel->failed(voiceWorkflowFailedTitle(), description, VoiceRunStatusAction::openActivityLog());
}

// An empty result means there is no recording to check. Otherwise the outcome keeps its default
// unless capture failed or the time limit was reached, and a capture failure takes precedence over
// the limit.
std::optional<VoiceRunWorkflow::RecordingCheck> VoiceRunWorkflow::checkRecording(VoiceRecordingSession &session)
{
    if (!m_run || !m_run->recording || !m_run->recordingStartedAt || !m_run->helper)
        return std::nullopt;
    RecordingCheck check;
    // Milliseconds become fractional seconds, so 1500 gives 1.5. The floor of zero covers a clock
    // set back during the recording.
    check.elapsedSeconds = std::max(0.0, double(m_run->recordingStartedAt->msecsTo(m_ports.clock->now())) / 1000.0);
    try {
        session.checkpointIfNeeded(check.elapsedSeconds);
    } catch (const std::exception &error) {
        // A failed checkpoint is only logged, and the checks below still run, so the recording
        // goes on.
        DebugLogger::log(error, QStringLiteral("Voice recording checkpoint failed"));
    }
    if (const std::optional<QString> failure = session.takeCaptureFailure()) {
        check.outcome = RecordingCheck::Outcome::captureFailed;
        check.failure = *failure;
        // Copied to the run as well, so the reason outlasts this one result.
        m_run->captureFailure = *failure;
        return check;
    }
    if (!m_run->didTriggerHardTimeout && check.elapsedSeconds >= VoiceRecordingRules::hardLimitSeconds) {
        // The flag lets limitReached be reported once per run. Later polls past the limit return
        // the default outcome, so the caller has to act on the first report.
        m_run->didTriggerHardTimeout = true;
        DebugLogger::log(QStringLiteral("Voice recording hard timeout reached: helper=%1, limitSeconds=%2")
                             .arg(m_run->helper->name, QString::number(VoiceRecordingRules::hardLimitSeconds, 'f', 1)));
        check.outcome = RecordingCheck::Outcome::limitReached;
    }
    return check;
}

// Closes the session, joins an earlier segment if there is one, measures the whole and then picks
// one of three ends: keep, discard or transcribe. An exception while closing or joining goes to
// failRecordingStop instead.
void VoiceRunWorkflow::stopRecording()
{
    // A repeated stop, or one that arrives while a processing task is active, does nothing.
    if (!recording() || !helper() || m_ports.coordinator->processingTask().isActive())
        return;
    Run &voice = *m_run;
    // The helper is copied and the session shared, so both stay valid here whatever the later
    // calls do to the run.
    const Helper helper = *voice.helper;
    const std::shared_ptr<VoiceRecordingSession> session = voice.recording;
    m_ports.host->clearHold(helper);
    DebugLogger::log(QStringLiteral("Voice stop requested: helper=") + helper.name);
    m_ports.panel->processing();

    VoiceRecoveryEntry entry;
    try {
        entry = session->stopForTranscription();
        if (voice.resumedFirstSegment) {
            const QUuid firstID = voice.resumedFirstSegment->firstSegmentEntryID;
            // The earlier segment comes first and the result replaces the new segment's file, so
            // entry goes on naming the right path. The first part is removed only after the join
            // succeeded; if the join throws, that removal is never reached.
            VoiceAudioMergeService::mergeAudioFiles(
                { voice.resumedFirstSegment->firstSegmentAudioFilePath, entry.audioFilePath() }, entry.audioFilePath());
            try {
                m_recoveryStore->completeSuccess(firstID);
            } catch (const std::exception &error) {
                // Left for its expiry: the joined recording no longer needs it.
                DebugLogger::log(error, QStringLiteral("Joined recording's first part could not be removed"));
            }
            voice.resumedFirstSegment.reset();
        }
    } catch (...) {
        failRecordingStop(std::current_exception());
        return;
    }
    // The offset carries the time of earlier segments. With 12.5 seconds before and 4 in this
    // session, the duration is 16.5, and createdAt below moves to 12500 ms before the session's
    // start, which gives the same 16.5 up to the recorded end.
    const double offset = voice.recordingElapsedOffset;
    const double duration = offset + std::max(0.0, double(session->startedAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
    // The manifest keeps whole seconds; the task measures the recording with the session's own
    // start, as the stop does, moved back by the earlier segments the file now holds too.
    entry.createdAt = session->startedAt.addMSecs(-qint64(std::llround(offset * 1000.0)));
    const bool resumed = offset > 0;
    const bool tooShort = duration < VoiceRecordingRules::minimumDurationSeconds;
    // A capture that ended on its own (a microphone gone, a full disk) is judged by the audio it
    // got, and never thrown away for the silence after it: it stays for a retry.
    const bool captureFailed = session->hadCaptureFailure();
    // Silence and noise are not judged for a resumed run, so it can be discarded only for being
    // too short, and that is measured over all segments.
    const bool silenceDetected = !resumed && VoiceRecordingRules::isSilence(m_levels);
    const bool likelyNoise = !resumed && isLikelyNoiseShortRecording(duration);
    DebugLogger::log(QStringLiteral("Voice recording stopped: helper=%1, silenceDetected=%2, duration=%3s, frames=%4, "
                                    "speechFrames=%5, peakSignal=%6")
                         .arg(helper.name, boolText(silenceDetected), seconds3(duration))
                         .arg(m_levels.frameCount)
                         .arg(m_levels.speechFrames)
                         .arg(QString::number(m_levels.peakSignal, 'g', QLocale::FloatingPointShortest)));

    VoiceRunSegments(*this, *m_ports.history, *m_ports.status, *m_ports.clock).recordingStopped(entry.id);

    // An interrupted capture judged silent or noisy is kept if it reaches the minimum length, and
    // discarded if it does not. One with usable sound falls through to transcription like any
    // other recording.
    if (captureFailed && !tooShort && (likelyNoise || silenceDetected))
        keepInterruptedRecording(entry);
    else if (tooShort || likelyNoise || silenceDetected)
        discardStoppedRecording(entry, helper, duration, tooShort, likelyNoise);
    else
        handToTranscription(entry, helper, duration);
}

void VoiceRunWorkflow::keepInterruptedRecording(const VoiceRecoveryEntry &entry)
{
    VoiceRunSegments(*this, *m_ports.history, *m_ports.status, *m_ports.clock).keepStopped(entry);
    m_ports.host->refreshPanels(true);
}

// Both reasons can be logged for one recording. When neither is, silence was the cause, which
// shows in the "Voice recording stopped" line written before.
void VoiceRunWorkflow::discardStoppedRecording(
    const VoiceRecoveryEntry &entry, const Helper &helper, double duration, bool tooShort, bool likelyNoise)
{
    if (tooShort)
        DebugLogger::log(QStringLiteral("Voice transcription skipped: helper=%1, reason=recordingTooShort, "
                                        "duration=%2s, minimum=1.0s")
                             .arg(helper.name, seconds3(duration)));
    if (likelyNoise)
        DebugLogger::log(QStringLiteral("Voice transcription skipped: helper=%1, reason=likelyNoiseShortRecording, "
                                        "duration=%2s")
                             .arg(helper.name, seconds3(duration)));
    VoiceRunSegments(*this, *m_ports.history, *m_ports.status, *m_ports.clock).discardStopped(entry, duration);
    m_ports.panel->clear(QStringLiteral("stopVoiceRecordingAndTranscribe()"));
    m_ports.host->refreshPanels(true);
}

// The history entry id from beginTranscription is passed on to transcribe, so the result reaches
// the entry made for it. The false sets this apart from retryKeptRecording, which passes true.
void VoiceRunWorkflow::handToTranscription(VoiceRecoveryEntry entry, const Helper &helper, double duration)
{
    m_ports.panel->transcribing(
        QStringLiteral("Transcribing voice"), QStringLiteral("Transcribing voice"), helper.name);
    const std::optional<QUuid> historyEntryID
        = VoiceRunSegments(*this, *m_ports.history, *m_ports.status, *m_ports.clock)
              .beginTranscription(entry, helper, duration);
    transcribe(entry, helper, false, historyEntryID);
    m_ports.host->refreshPanels(true);
}

void VoiceRunWorkflow::failRecordingStop(const std::exception_ptr &failure)
{
    // Read before endRun, since the recording goes with the run, and the action offered at the end
    // still needs its id.
    const std::optional<QUuid> recoveryEntryID
        = recording() ? std::optional(recording()->recoveryEntryID) : std::nullopt;
    const QString description = errorDescription(failure);
    DebugLogger::log(QStringLiteral("Voice stop failed: ") + description);
    // Returns without ending the run or marking the entry failed, so a cancel is not reported as
    // an error.
    if (m_ports.coordinator->isQuietAfterCancel() || isUserCancellationLikeError(failure)) {
        // A cancel is under way and owns the recording's state.
        m_ports.panel->clear(QStringLiteral("stopVoiceRecordingAndTranscribe()"));
        m_ports.host->refreshPanels(true);
        return;
    }
    // Level polling stops before the run ends, and the output volume is released on this path too.
    m_levelTask.cancel();
    m_volumeDucker->end();
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = description;
    m_ports.history->update(historyEntryID(), failed);
    endRun();
    m_ports.panel->failed(voiceWorkflowFailedTitle(), description, retryOrOpenLogAction(recoveryEntryID));
    m_ports.host->refreshPanels(true);
}

} // namespace quillmot
