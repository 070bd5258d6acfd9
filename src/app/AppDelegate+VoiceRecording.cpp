// The recording of a voice run: its start (stop mode, where the text goes, the session, the
// entry, the "Recording" status), the level monitor that meters it every 45 ms, and its stop,
// which throws away recordings too short, silent or noisy and hands the rest to transcription.
#include "app/AppDelegate.h"
#include "core/LogText.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "app/ControllerWorkflowPorts.h"
#include "app/StatusItemImages.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "panels/StatusPanelController.h"
#include "panels/StatusPanelPresentation.h"
#include "platform/Workspace.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceAudioMergeService.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/HelperRunRules.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRunSegments.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quillmot {
namespace {

using namespace std::chrono_literals;

// "app=Firefox, pid=4242, window=77"
QString pasteTargetLogDescription(const VoicePasteTargetSnapshot &target)
{
    // An empty name counts as a missing one, so the log falls through to the bundle identifier and
    // then to "unknown".
    const QString name = target.localizedName && !target.localizedName->isEmpty() ? *target.localizedName
        : target.bundleIdentifier && !target.bundleIdentifier->isEmpty()          ? *target.bundleIdentifier
                                                                                  : QStringLiteral("unknown");
    return QStringLiteral("app=%1, pid=%2, window=%3")
        .arg(name)
        .arg(target.processIdentifier)
        .arg(target.windowNumber ? QString::number(*target.windowNumber) : QStringLiteral("unknown"));
}

} // namespace

// Services already set are used as they are, with their own clock. Just the system set made here
// on first use is given the application's clock.
const VoiceAudioServices &AppDelegate::voiceAudioServices()
{
    if (!m_services.voiceAudio) {
        m_services.voiceAudio = VoiceAudioServices::system();
        m_services.voiceAudio->clock = &clock();
    }
    return *m_services.voiceAudio;
}

// The namespace qualifier matters: without it the name would find this member first and call
// itself.
QString AppDelegate::recordingTimerText(double elapsedSeconds)
{
    return quillmot::recordingTimerText(elapsedSeconds);
}

// Judges by the level statistics gathered so far. They are reset when the next recording begins,
// so ask before that.
bool AppDelegate::isLikelyNoiseShortRecording(double durationSeconds) const
{
    return VoiceRecordingRules::isLikelyNoiseShortRecording(durationSeconds, voiceRuns().levels());
}

bool AppDelegate::isLikelySpuriousTranscript(const QString &transcript, double durationSeconds) const
{
    return VoiceRecordingRules::isLikelySpuriousTranscript(transcript, durationSeconds, voiceRuns().levels());
}

// Compares window pointers, so a null window is refused first: otherwise it would match a
// controller that has no window.
bool AppDelegate::isQuillmotOwnedWindow(const PresentableWindow *window) const
{
    if (!window)
        return false;
    const AppWindowController *owned[]
        = { windows.settings.get(), windows.runHistory.get(), windows.usageStatistics.get(),
              windows.promptSandbox.get(), windows.generatePrompt.get(), windows.createHelperWizard.get(),
              windows.helperEdit.get(), windows.dictionary.get(), windows.onboarding.get() };
    return std::any_of(std::begin(owned), std::end(owned),
        [window](const AppWindowController *controller) { return controller && controller->window() == window; });
}

// Looks for the key window among the application's own and returns its focused text view. Null
// sends the dictation to another application instead.
std::shared_ptr<EditableTextView> AppDelegate::focusedInputTextViewForVoiceInsertion() const
{
    // Panels and result viewers are not among these: a text view there never takes dictation.
    const AppWindowController *owned[]
        = { windows.settings.get(), windows.runHistory.get(), windows.usageStatistics.get(),
              windows.promptSandbox.get(), windows.generatePrompt.get(), windows.createHelperWizard.get(),
              windows.helperEdit.get(), windows.dictionary.get(), windows.onboarding.get() };
    for (const AppWindowController *controller : owned) {
        if (!controller || !controller->isKeyWindow() || !isQuillmotOwnedWindow(controller->window()))
            continue;
        std::shared_ptr<EditableTextView> view = controller->focusedTextView();
        // The first key window settles the answer: when its focused view is missing or read-only,
        // the other windows are not searched.
        return view && view->isEditable() ? view : nullptr;
    }
    return nullptr;
}

// Opens the run, fixes the target, starts the session, adds the history entry, resets the meters
// and shows the status, in that order. If the session cannot start, failVoiceRecordingStart closes
// the run again.
void AppDelegate::beginVoiceRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext)
{
    // The key may have been let go before this point. Checked before beginRun, so there is no run,
    // session or status to undo.
    if (trigger == VoiceTrigger::hold && !triggers.shouldStopHeldVoiceRecordingOnRelease) {
        DebugLogger::log(QStringLiteral("Voice recording start cancelled because hold shortcut was released"));
        return;
    }
    VoiceRunWorkflow::Run &voice = voiceRuns().beginRun();
    voice.stopMode = trigger == VoiceTrigger::hold ? VoiceRecordingStopMode::release : VoiceRecordingStopMode::toggle;

    // Where the text goes is decided now and kept for the whole run.
    PresentableWindow *generatePromptWindow = windows.generatePrompt ? windows.generatePrompt->window() : nullptr;
    VoiceRunTarget &target = voice.target;
    // A visible Generate Prompt window wins even when a text field in another of our windows has
    // the focus. A focused field comes next, and another application last.
    if (generatePromptWindow && generatePromptWindow->isVisible()) {
        target.route = VoiceInsertionRoute::generatePromptPopup;
        target.generatePromptWindow = generatePromptWindow;
        ensureGeneratePromptWindowVisibleForVoice();
    } else if (const std::shared_ptr<EditableTextView> view = focusedInputTextViewForVoiceInsertion()) {
        target.route = VoiceInsertionRoute::quillmotTextField;
        target.inputTextView = view;
    } else {
        target.route = VoiceInsertionRoute::externalTarget;
        target.pasteTarget = m_services.workspace
            ? VoicePasteTargetSnapshot::captureCurrentExternalTarget(*m_services.workspace)
            : std::nullopt;
        // A missing paste target does not stop the recording; it is just logged.
        if (target.pasteTarget)
            DebugLogger::log(
                QStringLiteral("Voice paste target captured: ") + pasteTargetLogDescription(*target.pasteTarget));
        else
            DebugLogger::log(QStringLiteral("Voice paste target unavailable at recording start"));
    }

    // A context given by the caller takes precedence over the one derived from the helper.
    const std::optional<VoicePromptContext> context
        = promptContext ? promptContext : VoiceRecordingRules::dictatePromptContext(helper);
    voice.helper = helper;
    voice.promptContext = context;

    std::shared_ptr<VoiceRecordingSession> session;
    try {
        // Kept recordings stay until they expire or the user dismisses them: a new one never
        // takes an older one's place.
        session = std::make_shared<VoiceRecordingSession>(voiceRuns().recoveryStore(), context,
            shell.config.voice.selectedMicrophoneID, false, true, voiceAudioServices());
    } catch (...) {
        // The session's constructor can throw, and this turns whatever it throws into a readable
        // error status.
        failVoiceRecordingStart(helper, trigger, errorDescription(std::current_exception()));
        return;
    }
    // Assigned once the session exists, so a failed start does not leave a half-made recording in
    // the run.
    voice.recording = session;

    // Ties the history entry to the session's recovery entry and audio file. Its id is kept in the
    // run, so later updates reach the same line of the log.
    const RunHistoryEntry entry = RunHistoryBookkeeping::recordingEntry(
        helper, session->recoveryEntryID, std::nullopt, session->fileURL, QUuid::createUuid(), clock().now());
    appendRunHistoryEntry(entry, false);
    voice.historyEntryID = entry.id;
    // Their files went with the new session's start: only its own entry stays.
    cleanupVoiceRecoveryHistoryEntries(session->recoveryEntryID);

    // The statistics live beside the run, not in it, and the stop judges silence and noise by
    // them. Left over from an earlier recording, they would decide the fate of this one.
    voiceRuns().levels() = {};
    voiceRuns().levelLogTick() = 0;
    // Starts as a full row of zeros, so the waveform has its whole width before the first sample
    // arrives.
    status.menuWaveformSamples = QList<double>(VoiceRecordingRules::waveformSampleCount, 0.0);
    voice.recordingStartedAt = clock().now();

    // Cancelling the workflow bumps this number, so the deferred steps below can tell that the run
    // they were queued for has ended.
    const quint64 generation = status.interactionGeneration;
    setActiveStatus(StatusPanelPhase::recording, QStringLiteral("Recording"), recordingTimerText(0), std::nullopt);

    // One turn later, and only when nothing cancelled or replaced this run meanwhile: a cancel in
    // the same turn must leave no meter running and no volume lowered.
    std::weak_ptr<char> alive = m_alive;
    // The generation alone is not enough: the controller must be alive, a session must be
    // recording, and the run must still belong to the same helper.
    const auto stillThisRun = [this, alive, generation, helperID = helper.id] {
        return alive.lock() && status.interactionGeneration == generation && voiceRuns().recording()
            && voiceRuns().helper() && voiceRuns().helper()->id == helperID;
    };
    QTimer::singleShot(0, this, [this, stillThisRun, helperName = helper.name, trigger] {
        if (!stillThisRun())
            return;
        startRecordingLevelUpdates();
        if (shell.config.voice.ducksOutputWhileRecording)
            voiceRuns().volumeDucker().begin(shell.config.voice.duckedOutputVolume);
        // Logged another turn later and checked again, so a run cancelled in between is not
        // reported as started.
        QTimer::singleShot(0, this, [stillThisRun, helperName, trigger] {
            if (stillThisRun())
                DebugLogger::log(QStringLiteral("Voice recording started: helper=%1, trigger=%2")
                                     .arg(helperName, toString(trigger)));
        });
    });
}

// Undoes a start that failed after the run was opened: the hold state, the history entry, the run
// itself and any lowered volume, ending in an error status.
void AppDelegate::failVoiceRecordingStart(const Helper &helper, VoiceTrigger trigger, const QString &description)
{
    DebugLogger::log(QStringLiteral("Voice recording start failed: helper=%1: %2").arg(helper.name, description));
    triggers.ignoreNextHoldReleaseAfterToggle = false;
    // Just a hold start owns these two; a toggle start leaves them as they are.
    if (trigger == VoiceTrigger::hold) {
        triggers.shouldStopHeldVoiceRecordingOnRelease = false;
        triggers.activeHoldHelperID.reset();
    }
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = description;
    // Comes before endRun, while the failed run's entry id can still be read.
    updateRunHistoryPipeline(voiceRuns().historyEntryID(), failed);
    voiceRuns().endRun();
    voiceRuns().pendingGeneratePromptRoute() = false;
    voiceRuns().volumeDucker().end();
    setErrorStatus(voiceWorkflowFailedTitle(), description, StatusPanelTerminalAction::openActivityLog(), true);
}

// Runs one metering loop for voice runs, Ask instructions and test drives alike. The previous loop
// is cancelled first, since two at once would count each level twice.
void AppDelegate::startRecordingLevelUpdates()
{
    voiceRuns().levelTask().cancel();
    std::weak_ptr<char> alive = m_alive;
    Clock *clockRef = &clock();
    voiceRuns().levelTask().start([this, alive, clockRef](CancellationToken token) -> QCoro::Task<void> {
        while (alive.lock() && !token.isCancelled()) {
            // Looked up anew in every round, so the loop follows a replaced session and ends by
            // itself when nothing records. The shared pointer keeps the session alive during the
            // poll even if that poll stops it.
            std::shared_ptr<VoiceRecordingSession> session = voiceRuns().recording();
            if (!session)
                session = m_askCaptureRuns->instructionRecording();
            if (!session)
                session = m_testDriveRuns->recording();
            if (!session)
                co_return;
            // True when this very poll hit the time limit. The flag is compared before and after
            // because polling can stop the recording, and the run is checked for existence each
            // time because the stop may have ended it.
            const bool reachedLimit = [&] {
                const std::optional<double> raw = session->sampleLevel();
                const auto hardTimeout
                    = [this] { return voiceRuns().run() && voiceRuns().run()->didTriggerHardTimeout; };
                const bool before = hardTimeout();
                pollRecordingLevel(*session, raw);
                return !before && hardTimeout();
            }();
            // The poll itself may have led to this task being cancelled, so that is checked before
            // waiting.
            if (token.isCancelled())
                co_return;
            // Goes back to the loop's head without sleeping, where the token and the session are
            // looked at again at once.
            if (reachedLimit)
                continue;
            try {
                co_await sleepFor(std::chrono::milliseconds(VoiceRecordingRules::pollIntervalMs), token, *clockRef);
            } catch (const CancellationError &) {
                co_return;
            }
        }
    });
}

// Takes one meter reading: statistics and waveform first, then for a voice run the checkpoint, a
// capture failure, the time limit and the panel. A missing raw level means no new audio since the
// last poll. It can stop the recording, so callers must not assume the run is still there
// afterwards.
void AppDelegate::pollRecordingLevel(VoiceRecordingSession &session, std::optional<double> raw)
{
    // A poll without new audio says nothing about the room: counted as silence, the first one
    // (always before any audio) would seed the noise floor with 0 and make steady noise speech.
    const RecordingLevelStatistics::Sample sample
        = raw ? voiceRuns().levels().add(*raw) : voiceRuns().levels().addStale();
    ++voiceRuns().levelLogTick();
    status.menuWaveformSamples = VoiceRecordingRules::pushedWaveformSample(status.menuWaveformSamples, sample.display);

    // May be null. The two lambdas below use it unchecked, so call them just where panelRecording
    // is true.
    StatusPanelController *panel = panels.statusPanelController.get();
    const bool panelRecording = panel && panel->state().phase == StatusPanelPhase::recording;
    // The panel is redrawn (and its bars animated anew) only when it would show something else:
    // new text, or a level its bars draw at least half a pixel apart. In silence it rests.
    const auto updatePanel = [&](StatusPanelState state) {
        const StatusPanelState &shown = panel->state();
        // Smoothed from the level now on show, so the bars move towards the new sample instead of
        // jumping to it.
        const double level = VoiceRecordingRules::smoothedLevel(sample.display, shown.recordingLevel);
        // Copying the shown level makes the comparison below test the remaining fields; the level
        // is judged apart, by whether the bars would look different.
        state.recordingLevel = shown.recordingLevel;
        if (state == shown && !RecordingWaveform::drawsDifferently(level, shown.recordingLevel))
            return;
        state.recordingLevel = level;
        panel->update(state);
    };
    const auto updateLevelOnly = [&] { updatePanel(panel->state()); };

    if (m_askCaptureRuns->instructionRecording()) {
        // The Ask panel draws its own meter from the dictation it runs; here only the statistics.
    } else if (std::optional<VoiceRunWorkflow::Run> &voice = voiceRuns().run();
               voice && voice->recording && voice->recordingStartedAt && voice->helper) {
        // A clock set back during the recording would give a negative time; it counts as 0.
        const double elapsed = std::max(0.0, double(voice->recordingStartedAt->msecsTo(clock().now())) / 1000.0);
        try {
            // A failed checkpoint is logged and the recording goes on.
            session.checkpointIfNeeded(elapsed);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("Voice recording checkpoint failed"));
        }
        // Returns at once, so the time limit and the panel text wait for the next poll and the
        // warning is not drawn over in this one.
        if (const std::optional<QString> failure = session.takeCaptureFailure()) {
            showRecordingWarningOverlay(
                QStringLiteral("Recording interrupted"), *failure + QStringLiteral(" What was recorded is kept."));
            return;
        }
        // The flag is set before the stop, so the limit fires once per run, and the metering loop
        // reads it to see what happened.
        if (!voice->didTriggerHardTimeout && elapsed >= VoiceRecordingRules::hardLimitSeconds) {
            voice->didTriggerHardTimeout = true;
            DebugLogger::log(
                QStringLiteral("Voice recording hard timeout reached: helper=%1, limitSeconds=%2")
                    .arg(voice->helper->name, QString::number(VoiceRecordingRules::hardLimitSeconds, 'f', 1)));
            // The stop may end the run that "voice" refers to, so nothing after it may use that
            // reference; hence the return.
            stopVoiceRecordingAndTranscribe();
            return;
        }
        // While a warning covers the panel, neither the timer nor the level may replace it.
        if (panelRecording && !status.activeRecordingWarningOverlay) {
            // A test drive writes its own text in the panel, so just the level changes.
            if (m_testDriveRuns->recording()) {
                updateLevelOnly();
            } else {
                StatusPanelState state = panel->state();
                state.title = QStringLiteral("Recording");
                state.detail = recordingTimerText(elapsed);
                // Hints left from an earlier panel state would otherwise stay beside the timer.
                state.recordingHintLeading.reset();
                state.recordingHintHotkey.reset();
                state.recordingHintTrailing.reset();
                updatePanel(state);
            }
        }
    } else if (panelRecording && m_testDriveRuns->recording()) {
        updateLevelOnly();
    }

    // One poll in every levelLogEveryPolls is logged, to keep the log short. A raw value of -1
    // marks a poll without new audio.
    if (voiceRuns().levelLogTick() % VoiceRecordingRules::levelLogEveryPolls == 0) {
        DebugLogger::log(
            QString::asprintf("Voice levels: raw=%.3f floor=%.3f signal=%.3f peak=%.3f ratio=%.3f frames=%lld",
                raw.value_or(-1), voiceRuns().levels().noiseFloor, sample.signal, voiceRuns().levels().peakSignal,
                voiceRuns().levels().speechRatio(), qlonglong(voiceRuns().levels().frameCount)));
    }
}

// Closes the file, joins it to an earlier segment if there is one, measures the result and then
// keeps, discards or transcribes it. The metering loop calls it too, at the time limit.
void AppDelegate::stopVoiceRecordingAndTranscribe()
{
    status.activeRecordingWarningOverlay = false;
    // A repeated stop, or one that arrives while a task is being processed, ends here; just the
    // warning flag has been cleared by then.
    if (!voiceRuns().recording() || !voiceRuns().helper() || m_workflows->processingTask().isActive())
        return;
    VoiceRunWorkflow::Run &voice = *voiceRuns().run();
    // Helper and session are copied because the steps below can end the run they belong to.
    const Helper helper = *voice.helper;
    const std::shared_ptr<VoiceRecordingSession> session = voice.recording;
    clearHoldWorkflowState(helper);
    DebugLogger::log(QStringLiteral("Voice stop requested: helper=") + helper.name);
    startStatusAnimation(StatusAnimationKind::aiProcessing);

    VoiceRecoveryEntry entry;
    try {
        entry = session->stopForTranscription();
        if (voice.resumedFirstSegment) {
            const QUuid firstID = voice.resumedFirstSegment->firstSegmentEntryID;
            // The earlier part goes first, and the joined audio takes the newer recording's path,
            // so the entry stays valid without changes.
            VoiceAudioMergeService::mergeAudioFiles(
                { voice.resumedFirstSegment->firstSegmentAudioFilePath, entry.audioFilePath() }, entry.audioFilePath());
            try {
                // Removed after the join has succeeded. If the join throws, the outer handler runs
                // and the first part is still stored.
                voiceRuns().recoveryStore().completeSuccess(firstID);
            } catch (const std::exception &error) {
                // Left for its expiry: the joined recording no longer needs it.
                DebugLogger::log(error, QStringLiteral("Joined recording's first part could not be removed"));
            }
            voice.resumedFirstSegment.reset();
        }
    } catch (...) {
        failVoiceRecordingStop(std::current_exception());
        return;
    }
    const double offset = voice.recordingElapsedOffset;
    // Counts the earlier segments as well: an offset of 12.5 s and a last segment of 4.25 s make
    // 16.75 s.
    const double duration = offset + std::max(0.0, double(session->startedAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
    // The manifest keeps whole seconds; the task measures the recording with the session's own
    // start, as the stop does, moved back by the earlier segments the file now holds too.
    entry.createdAt = session->startedAt.addMSecs(-qint64(std::llround(offset * 1000.0)));
    // A joined recording skips the silence and noise checks, so a quiet last part cannot throw
    // away the speech before it. The minimum length still applies, to the total.
    const bool resumed = offset > 0;
    const bool tooShort = duration < VoiceRecordingRules::minimumDurationSeconds;
    // A capture that ended on its own (a microphone gone, a full disk) is judged by the audio it
    // got, and never thrown away for the silence after it: it stays for a retry.
    const bool captureFailed = session->hadCaptureFailure();
    const bool silenceDetected = !resumed && VoiceRecordingRules::isSilence(voiceRuns().levels());
    const bool likelyNoise = !resumed && isLikelyNoiseShortRecording(duration);
    DebugLogger::log(QStringLiteral("Voice recording stopped: helper=%1, silenceDetected=%2, duration=%3s, frames=%4, "
                                    "speechFrames=%5, peakSignal=%6")
                         .arg(helper.name, boolText(silenceDetected), seconds3(duration))
                         .arg(voiceRuns().levels().frameCount)
                         .arg(voiceRuns().levels().speechFrames)
                         .arg(QString::number(voiceRuns().levels().peakSignal, 'g', QLocale::FloatingPointShortest)));

    VoiceRunSegments(voiceRuns(), *m_ports, *m_ports, clock()).recordingStopped(entry.id);

    // The order decides. After a capture failure, 8 s of silence is kept, 8 s with speech goes on
    // to transcription, and a recording below the minimum length is discarded like any other.
    if (captureFailed && !tooShort && (likelyNoise || silenceDetected))
        keepInterruptedVoiceRecording(entry);
    else if (tooShort || likelyNoise || silenceDetected)
        discardStoppedVoiceRecording(entry, helper, duration, tooShort, likelyNoise);
    else
        handVoiceRecordingToTranscription(entry, helper, duration);
}

// Leaves the status panel alone, unlike the discard path, which dismisses it.
void AppDelegate::keepInterruptedVoiceRecording(const VoiceRecoveryEntry &entry)
{
    VoiceRunSegments(voiceRuns(), *m_ports, *m_ports, clock()).keepStopped(entry);
    refreshPanels(true);
}

// Both reasons are logged when both hold. Silence alone adds no line here; the stop has already
// logged it as silenceDetected.
void AppDelegate::discardStoppedVoiceRecording(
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
    // The recording is dealt with before the panel goes and the idle status returns.
    VoiceRunSegments(voiceRuns(), *m_ports, *m_ports, clock()).discardStopped(entry, duration);
    dismissStatusPanel(QStringLiteral("stopVoiceRecordingAndTranscribe()"));
    stopStatusAnimation();
    applyIdleStatus();
    refreshPanels(true);
}

// Shows the transcribing status before the work is handed over. The history id that
// beginTranscription returns goes along with the entry, so the outcome can be written to the same
// run.
void AppDelegate::handVoiceRecordingToTranscription(VoiceRecoveryEntry entry, const Helper &helper, double duration)
{
    setActiveStatus(StatusPanelPhase::transcribing, QStringLiteral("Transcribing voice"),
        QStringLiteral("Transcribing voice"), helper.name);
    const std::optional<QUuid> historyEntryID
        = VoiceRunSegments(voiceRuns(), *m_ports, *m_ports, clock()).beginTranscription(entry, helper, duration);
    transcribeVoiceEntry(entry, helper, false, historyEntryID);
    refreshPanels(true);
}

// Handles an error from closing or joining the recording in one of two ways: a cancel just clears
// the status, while a real failure ends the run and is shown.
void AppDelegate::failVoiceRecordingStop(const std::exception_ptr &failure)
{
    // Read first, because after endRun the session can no longer be reached through the run.
    const std::optional<QUuid> recoveryEntryID
        = voiceRuns().recording() ? std::optional(voiceRuns().recording()->recoveryEntryID) : std::nullopt;
    const QString description = errorDescription(failure);
    DebugLogger::log(QStringLiteral("Voice stop failed: ") + description);
    if (m_workflows->isQuietAfterCancel() || isUserCancellationLikeError(failure)) {
        // A cancel is under way and owns the recording's state.
        dismissStatusPanel(QStringLiteral("stopVoiceRecordingAndTranscribe()"));
        stopStatusAnimation();
        applyIdleStatus();
        refreshPanels(true);
        return;
    }
    // Metering stops and the volume comes back before the run is closed. The cancel branch above
    // leaves both to the cancel.
    voiceRuns().levelTask().cancel();
    voiceRuns().volumeDucker().end();
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = description;
    updateRunHistoryPipeline(voiceRuns().historyEntryID(), failed);
    voiceRuns().endRun();
    // The recovery id lets the error status offer a retry of the stored audio; it is empty when no
    // session was left.
    setErrorStatus(voiceWorkflowFailedTitle(), description, retryOrOpenLogAction(recoveryEntryID), true);
    refreshPanels(true);
}

} // namespace quillmot
