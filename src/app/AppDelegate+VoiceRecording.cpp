// The recording of a voice run: its start (stop mode, where the text goes, the session, the
// entry, the "Recording" status), the level monitor that meters it every 45 ms, and its stop,
// which throws away recordings too short, silent or noisy and hands the rest to transcription.
#include "app/AppDelegate.h"
#include "core/LogText.h"
#include "workflows/WorkflowCoordinator.h"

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
#include "workflows/InterruptedHistoryRecoveryPolicy.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"
#include "workflows/VoiceRecordingRules.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quillmot {
namespace {

using namespace std::chrono_literals;

const QString voiceWorkflowFailed = QStringLiteral("Voice workflow failed");

// "app=Firefox, pid=4242, window=77"
QString pasteTargetLogDescription(const VoicePasteTargetSnapshot &target)
{
    const QString name = target.localizedName && !target.localizedName->isEmpty() ? *target.localizedName
        : target.bundleIdentifier && !target.bundleIdentifier->isEmpty()          ? *target.bundleIdentifier
                                                                                  : QStringLiteral("unknown");
    return QStringLiteral("app=%1, pid=%2, window=%3")
        .arg(name)
        .arg(target.processIdentifier)
        .arg(target.windowNumber ? QString::number(*target.windowNumber) : QStringLiteral("unknown"));
}

} // namespace

const VoiceAudioServices &AppDelegate::voiceAudioServices()
{
    if (!m_services.voiceAudio) {
        m_services.voiceAudio = VoiceAudioServices::system();
        m_services.voiceAudio->clock = &clock();
    }
    return *m_services.voiceAudio;
}

QString AppDelegate::recordingTimerText(double elapsedSeconds)
{
    return quillmot::recordingTimerText(elapsedSeconds);
}

bool AppDelegate::isLikelyNoiseShortRecording(double durationSeconds) const
{
    return VoiceRecordingRules::isLikelyNoiseShortRecording(durationSeconds, voice.levels);
}

bool AppDelegate::isLikelySpuriousTranscript(const QString &transcript, double durationSeconds) const
{
    return VoiceRecordingRules::isLikelySpuriousTranscript(transcript, durationSeconds, voice.levels);
}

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
        return view && view->isEditable() ? view : nullptr;
    }
    return nullptr;
}

void AppDelegate::beginVoiceRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext)
{
    if (trigger == VoiceTrigger::hold && !triggers.shouldStopHeldVoiceRecordingOnRelease) {
        DebugLogger::log(QStringLiteral("Voice recording start cancelled because hold shortcut was released"));
        return;
    }
    voice.recordingStopMode
        = trigger == VoiceTrigger::hold ? VoiceRecordingStopMode::release : VoiceRecordingStopMode::toggle;

    // Where the text goes is decided now and kept for the whole run.
    PresentableWindow *generatePromptWindow = windows.generatePrompt ? windows.generatePrompt->window() : nullptr;
    if (generatePromptWindow && generatePromptWindow->isVisible()) {
        voice.insertionRoute = VoiceInsertionRoute::generatePromptPopup;
        voice.pasteTarget.reset();
        voice.inputTargetTextView.reset();
        voice.generatePromptWindow = generatePromptWindow;
        ensureGeneratePromptWindowVisibleForVoice();
    } else if (const std::shared_ptr<EditableTextView> view = focusedInputTextViewForVoiceInsertion()) {
        voice.insertionRoute = VoiceInsertionRoute::quillmotTextField;
        voice.pasteTarget.reset();
        voice.inputTargetTextView = view;
        voice.generatePromptWindow = nullptr;
    } else {
        voice.insertionRoute = VoiceInsertionRoute::externalTarget;
        voice.pasteTarget = m_services.workspace
            ? VoicePasteTargetSnapshot::captureCurrentExternalTarget(*m_services.workspace)
            : std::nullopt;
        if (voice.pasteTarget)
            DebugLogger::log(
                QStringLiteral("Voice paste target captured: ") + pasteTargetLogDescription(*voice.pasteTarget));
        else
            DebugLogger::log(QStringLiteral("Voice paste target unavailable at recording start"));
        voice.inputTargetTextView.reset();
        voice.generatePromptWindow = nullptr;
    }

    const std::optional<VoicePromptContext> context
        = promptContext ? promptContext : VoiceRecordingRules::dictatePromptContext(helper);
    voice.activeHelper = helper;
    voice.activePromptContext = context;

    std::shared_ptr<VoiceRecordingSession> session;
    try {
        // Kept recordings stay until they expire or the user dismisses them: a new one never
        // takes an older one's place.
        session = std::make_shared<VoiceRecordingSession>(*voiceAudio.recoveryStore, context,
            shell.config.voice.selectedMicrophoneID, false, true, voiceAudioServices());
    } catch (...) {
        failVoiceRecordingStart(helper, trigger, errorDescription(std::current_exception()));
        return;
    }
    voice.activeRecording = session;

    const RunHistoryEntry entry = RunHistoryBookkeeping::recordingEntry(
        helper, session->recoveryEntryID, std::nullopt, session->fileURL, QUuid::createUuid(), clock().now());
    appendRunHistoryEntry(entry, false);
    voice.activeHistoryEntryID = entry.id;
    // Their files went with the new session's start: only its own entry stays.
    cleanupVoiceRecoveryHistoryEntries(session->recoveryEntryID);

    voice.levels = {};
    voice.levelLogTick = 0;
    status.menuWaveformSamples = QList<double>(VoiceRecordingRules::waveformSampleCount, 0.0);
    voice.recordingElapsedOffset = 0;
    voice.recordingStartedAt = clock().now();
    voice.didTriggerHardTimeout = false;

    const quint64 generation = status.interactionGeneration;
    setActiveStatus(StatusPanelPhase::recording, QStringLiteral("Recording"), recordingTimerText(0), std::nullopt);

    // One turn later, and only when nothing cancelled or replaced this run meanwhile: a cancel in
    // the same turn must leave no meter running and no volume lowered.
    std::weak_ptr<char> alive = m_alive;
    const auto stillThisRun = [this, alive, generation, helperID = helper.id] {
        return alive.lock() && status.interactionGeneration == generation && voice.activeRecording && voice.activeHelper
            && voice.activeHelper->id == helperID;
    };
    QTimer::singleShot(0, this, [this, stillThisRun, helperName = helper.name, trigger] {
        if (!stillThisRun())
            return;
        startRecordingLevelUpdates();
        if (shell.config.voice.ducksOutputWhileRecording)
            voiceAudio.volumeDucker->begin(shell.config.voice.duckedOutputVolume);
        QTimer::singleShot(0, this, [stillThisRun, helperName, trigger] {
            if (stillThisRun())
                DebugLogger::log(QStringLiteral("Voice recording started: helper=%1, trigger=%2")
                                     .arg(helperName, toString(trigger)));
        });
    });
}

void AppDelegate::failVoiceRecordingStart(const Helper &helper, VoiceTrigger trigger, const QString &description)
{
    DebugLogger::log(QStringLiteral("Voice recording start failed: helper=%1: %2").arg(helper.name, description));
    voice.recordingStopMode.reset();
    triggers.ignoreNextHoldReleaseAfterToggle = false;
    if (trigger == VoiceTrigger::hold) {
        triggers.shouldStopHeldVoiceRecordingOnRelease = false;
        triggers.activeHoldHelperID.reset();
    }
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = description;
    updateRunHistoryPipeline(voice.activeHistoryEntryID, failed);
    voice.activeHistoryEntryID.reset();
    clearVoiceRunTarget();
    voice.pendingGeneratePromptRoute = false;
    voice.activeHelper.reset();
    voice.activePromptContext.reset();
    voice.recordingElapsedOffset = 0;
    voice.activeResumedFirstSegment.reset();
    voiceAudio.volumeDucker->end();
    setErrorStatus(voiceWorkflowFailed, description, StatusPanelTerminalAction::openActivityLog(), true);
}

void AppDelegate::clearVoiceRunTarget()
{
    voice.insertionRoute = VoiceInsertionRoute::externalTarget;
    voice.pasteTarget.reset();
    voice.inputTargetTextView.reset();
    voice.generatePromptWindow = nullptr;
}

void AppDelegate::startRecordingLevelUpdates()
{
    voice.levelTask.cancel();
    std::weak_ptr<char> alive = m_alive;
    Clock *clockRef = &clock();
    voice.levelTask.start([this, alive, clockRef](CancellationToken token) -> QCoro::Task<void> {
        while (alive.lock() && !token.isCancelled()) {
            std::shared_ptr<VoiceRecordingSession> session = voice.activeRecording;
            if (!session)
                session = voice.activeAskInstructionRecording;
            if (!session)
                session = m_testDriveRuns->recording();
            if (!session)
                co_return;
            const bool reachedLimit = [&] {
                const std::optional<double> raw = session->sampleLevel();
                const bool before = voice.didTriggerHardTimeout;
                pollRecordingLevel(*session, raw);
                return !before && voice.didTriggerHardTimeout;
            }();
            if (token.isCancelled())
                co_return;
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

void AppDelegate::pollRecordingLevel(VoiceRecordingSession &session, std::optional<double> raw)
{
    // A poll without new audio says nothing about the room: counted as silence, the first one
    // (always before any audio) would seed the noise floor with 0 and make steady noise speech.
    const RecordingLevelStatistics::Sample sample = raw ? voice.levels.add(*raw) : voice.levels.addStale();
    ++voice.levelLogTick;
    status.menuWaveformSamples = VoiceRecordingRules::pushedWaveformSample(status.menuWaveformSamples, sample.display);

    StatusPanelController *panel = panels.statusPanelController.get();
    const bool panelRecording = panel && panel->state().phase == StatusPanelPhase::recording;
    // The panel is redrawn (and its bars animated anew) only when it would show something else:
    // new text, or a level its bars draw at least half a pixel apart. In silence it rests.
    const auto updatePanel = [&](StatusPanelState state) {
        const StatusPanelState &shown = panel->state();
        const double level = VoiceRecordingRules::smoothedLevel(sample.display, shown.recordingLevel);
        state.recordingLevel = shown.recordingLevel;
        if (state == shown && !RecordingWaveform::drawsDifferently(level, shown.recordingLevel))
            return;
        state.recordingLevel = level;
        panel->update(state);
    };
    const auto updateLevelOnly = [&] { updatePanel(panel->state()); };

    if (voice.activeAskInstructionRecording) {
        // The Ask panel draws its own meter from the dictation it runs; here only the statistics.
    } else if (voice.activeRecording && voice.recordingStartedAt && voice.activeHelper) {
        const double elapsed = std::max(0.0, double(voice.recordingStartedAt->msecsTo(clock().now())) / 1000.0);
        try {
            session.checkpointIfNeeded(elapsed);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("Voice recording checkpoint failed"));
        }
        if (const std::optional<QString> failure = session.takeCaptureFailure()) {
            showRecordingWarningOverlay(
                QStringLiteral("Recording interrupted"), *failure + QStringLiteral(" What was recorded is kept."));
            return;
        }
        if (!voice.didTriggerHardTimeout && elapsed >= VoiceRecordingRules::hardLimitSeconds) {
            voice.didTriggerHardTimeout = true;
            DebugLogger::log(
                QStringLiteral("Voice recording hard timeout reached: helper=%1, limitSeconds=%2")
                    .arg(voice.activeHelper->name, QString::number(VoiceRecordingRules::hardLimitSeconds, 'f', 1)));
            stopVoiceRecordingAndTranscribe();
            return;
        }
        if (panelRecording && !status.activeRecordingWarningOverlay) {
            if (m_testDriveRuns->recording()) {
                updateLevelOnly();
            } else {
                StatusPanelState state = panel->state();
                state.title = QStringLiteral("Recording");
                state.detail = recordingTimerText(elapsed);
                state.recordingHintLeading.reset();
                state.recordingHintHotkey.reset();
                state.recordingHintTrailing.reset();
                updatePanel(state);
            }
        }
    } else if (panelRecording && m_testDriveRuns->recording()) {
        updateLevelOnly();
    }

    if (voice.levelLogTick % VoiceRecordingRules::levelLogEveryPolls == 0) {
        DebugLogger::log(
            QString::asprintf("Voice levels: raw=%.3f floor=%.3f signal=%.3f peak=%.3f ratio=%.3f frames=%lld",
                raw.value_or(-1), voice.levels.noiseFloor, sample.signal, voice.levels.peakSignal,
                voice.levels.speechRatio(), qlonglong(voice.levels.frameCount)));
    }
}

void AppDelegate::stopVoiceRecordingAndTranscribe()
{
    status.activeRecordingWarningOverlay = false;
    if (!voice.activeRecording || !voice.activeHelper || m_workflows->processingTask().isActive())
        return;
    const Helper helper = *voice.activeHelper;
    const std::shared_ptr<VoiceRecordingSession> session = voice.activeRecording;
    clearHoldWorkflowState(helper);
    DebugLogger::log(QStringLiteral("Voice stop requested: helper=") + helper.name);
    startStatusAnimation(StatusAnimationKind::aiProcessing);

    VoiceRecoveryEntry entry;
    try {
        entry = session->stopForTranscription();
        if (voice.activeResumedFirstSegment) {
            const QUuid firstID = voice.activeResumedFirstSegment->firstSegmentEntryID;
            VoiceAudioMergeService::mergeAudioFiles(
                { voice.activeResumedFirstSegment->firstSegmentAudioFilePath, entry.audioFilePath() },
                entry.audioFilePath());
            try {
                voiceAudio.recoveryStore->completeSuccess(firstID);
            } catch (const std::exception &error) {
                // Left for its expiry: the joined recording no longer needs it.
                DebugLogger::log(error, QStringLiteral("Joined recording's first part could not be removed"));
            }
            voice.activeResumedFirstSegment.reset();
        }
    } catch (...) {
        failVoiceRecordingStop(std::current_exception());
        return;
    }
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
    const bool silenceDetected = !resumed && VoiceRecordingRules::isSilence(voice.levels);
    const bool likelyNoise = !resumed && isLikelyNoiseShortRecording(duration);
    DebugLogger::log(QStringLiteral("Voice recording stopped: helper=%1, silenceDetected=%2, duration=%3s, frames=%4, "
                                    "speechFrames=%5, peakSignal=%6")
                         .arg(helper.name, boolText(silenceDetected), seconds3(duration))
                         .arg(voice.levels.frameCount)
                         .arg(voice.levels.speechFrames)
                         .arg(QString::number(voice.levels.peakSignal, 'g', QLocale::FloatingPointShortest)));

    voice.activeEntryID = entry.id;
    voice.activeRecording.reset();
    voice.recordingStartedAt.reset();
    voice.recordingElapsedOffset = 0;
    voice.didTriggerHardTimeout = false;
    voice.levelTask.cancel();
    voiceAudio.volumeDucker->end();

    if (captureFailed && !tooShort && (likelyNoise || silenceDetected))
        keepInterruptedVoiceRecording(entry);
    else if (tooShort || likelyNoise || silenceDetected)
        discardStoppedVoiceRecording(entry, helper, duration, tooShort, likelyNoise);
    else
        handVoiceRecordingToTranscription(entry, helper, duration);
}

void AppDelegate::keepInterruptedVoiceRecording(const VoiceRecoveryEntry &entry)
{
    DebugLogger::log(QStringLiteral("Voice recording kept for a retry: its capture ended early and it sounds silent; "
                                    "entry=")
        + entry.id.toString(QUuid::WithoutBraces).toUpper());
    RunHistoryPipelineUpdate kept { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::recovery };
    kept.inputText = QStringLiteral("Audio recorded. Waiting for transcription.");
    kept.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
    kept.audioFilePath = FieldUpdate<QString>::set(entry.audioFilePath());
    kept.recoveryEntryID = FieldUpdate<QUuid>::set(entry.id);
    updateRunHistoryPipeline(voice.activeHistoryEntryID, kept);
    const std::optional<Helper> helper = voice.activeHelper;
    const std::optional<QUuid> historyEntryID = voice.activeHistoryEntryID;
    voice.activeEntryID.reset();
    voice.activeHelper.reset();
    voice.activePromptContext.reset();
    voice.activeHistoryEntryID.reset();
    voice.activeResumedFirstSegment.reset();
    clearVoiceRunTarget();
    showRecoverableVoiceCancelledStatus(helper, entry.id, historyEntryID);
    refreshPanels(true);
}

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
    try {
        voiceAudio.recoveryStore->completeSuccess(entry.id);
    } catch (const std::exception &error) {
        // Whatever stays goes when it expires.
        DebugLogger::log(error, QStringLiteral("Skipped recording's files could not be removed"));
    }
    RunHistoryPipelineUpdate cancelled { RunHistoryEntry::EntryKind::cancelled,
        RunHistoryEntry::PipelineState::cancelled };
    cancelled.inputText = QStringLiteral("Recording cancelled.");
    cancelled.outputText = QStringLiteral("Recording ended before a transcript could be produced.");
    cancelled.audioFilePath = FieldUpdate<QString>::set(entry.audioFilePath());
    cancelled.audioDurationSeconds = FieldUpdate<double>::set(duration);
    cancelled.recoveryEntryID = FieldUpdate<QUuid>::set(entry.id);
    updateRunHistoryPipeline(voice.activeHistoryEntryID, cancelled);

    voice.activeEntryID.reset();
    voice.activeHelper.reset();
    voice.activePromptContext.reset();
    voice.activeHistoryEntryID.reset();
    voice.activeResumedFirstSegment.reset();
    clearVoiceRunTarget();
    dismissStatusPanel(QStringLiteral("stopVoiceRecordingAndTranscribe()"));
    stopStatusAnimation();
    applyIdleStatus();
    refreshPanels(true);
}

void AppDelegate::handVoiceRecordingToTranscription(VoiceRecoveryEntry entry, const Helper &helper, double duration)
{
    setActiveStatus(StatusPanelPhase::transcribing, QStringLiteral("Transcribing voice"),
        QStringLiteral("Transcribing voice"), helper.name);
    const QString waiting = QStringLiteral("Audio recorded. Waiting for transcription.");
    if (!voice.activeHistoryEntryID) {
        RunHistoryEntry created;
        created.id = QUuid::createUuid();
        created.createdAt = clock().now();
        created.kind = RunHistoryEntry::EntryKind::workflow;
        created.pipelineState = RunHistoryEntry::PipelineState::transcribing;
        created.helperName = helper.name;
        created.sourceLabel = QStringLiteral("Voice");
        created.inputText = waiting;
        created.prompt = helper.prompt;
        created.audioFilePath = entry.audioFilePath();
        created.audioDurationSeconds = duration;
        created.recoveryEntryID = entry.id;
        appendRunHistoryEntry(created, true);
        voice.activeHistoryEntryID = created.id;
    }
    RunHistoryPipelineUpdate transcribing { RunHistoryEntry::EntryKind::workflow,
        RunHistoryEntry::PipelineState::transcribing, waiting, helper.prompt, QString() };
    transcribing.audioFilePath = FieldUpdate<QString>::set(entry.audioFilePath());
    transcribing.audioDurationSeconds = FieldUpdate<double>::set(duration);
    transcribing.recoveryEntryID = FieldUpdate<QUuid>::set(entry.id);
    updateRunHistoryPipeline(voice.activeHistoryEntryID, transcribing);
    transcribeVoiceEntry(entry, helper, false, voice.activeHistoryEntryID);
    refreshPanels(true);
}

void AppDelegate::failVoiceRecordingStop(const std::exception_ptr &failure)
{
    const std::optional<QUuid> recoveryEntryID
        = voice.activeRecording ? std::optional(voice.activeRecording->recoveryEntryID) : std::nullopt;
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
    voice.activeRecording.reset();
    voice.recordingStartedAt.reset();
    voice.recordingElapsedOffset = 0;
    voice.didTriggerHardTimeout = false;
    voice.levelTask.cancel();
    voiceAudio.volumeDucker->end();
    voice.activeHelper.reset();
    voice.activePromptContext.reset();
    voice.activeResumedFirstSegment.reset();
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = description;
    updateRunHistoryPipeline(voice.activeHistoryEntryID, failed);
    voice.activeHistoryEntryID.reset();
    clearVoiceRunTarget();
    setErrorStatus(voiceWorkflowFailed, description, retryOrOpenLogAction(recoveryEntryID), true);
    refreshPanels(true);
}

} // namespace quillmot
