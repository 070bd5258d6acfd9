// The Ask panel's wiring and its opening, the dictated instruction, the image the panel takes (a
// screen capture, a chosen or dropped file), the region capture's entry points, the Ask and
// Screenshot runs with their finishing and delivery, and what the controller keeps for the open
// panel.
#include "app/AppDelegate.h"

#include "app/ControllerAskPorts.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "core/LogText.h"
#include "model/TranscriptionDictionaryNormalizer.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "panels/Ask/AskImageFileDialog.h"
#include "panels/Ask/AskPanelController.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/PanelViews.h"
#include "panels/StatusPresenter.h"
#include "storage/OutputStore.h"
#include "voice/MicrophonePermissionService.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/AnswerFiling.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskImageFileLoader.h"
#include "workflows/AskCapture/AskImageFilePolicy.h"
#include "workflows/AskCapture/AskRegionCapture.h"
#include "workflows/AskCapture/AskResultDelivery.h"
#include "workflows/AskCapture/AskRun.h"
#include "workflows/AskCapture/ScreenshotRun.h"
#include "workflows/AskCapture/SourceImageArtifact.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace quillmot {

// Null both when no instruction panel exists and when the one present is of another type, so
// callers have to test the result.
AskPanelController *AppDelegate::askPanel() const
{
    return dynamic_cast<AskPanelController *>(m_askCaptureRuns->instructionPanel().get());
}

// Connects the panel's actions to the methods of this controller. Callbacks that take arguments
// repeat the alive test themselves, because the guarded helper wraps only functions without
// arguments. The caller receives the sole reference to the new controller and has to keep it.
std::shared_ptr<AskPanelController> AppDelegate::makeAskPanelController()
{
    // Every callback holds the controller weakly: one that arrives as the process shuts down does
    // nothing.
    const std::weak_ptr<char> alive = m_alive;
    const auto guarded = [alive](std::function<void()> action) {
        return [alive, action = std::move(action)] {
            if (alive.lock())
                action();
        };
    };
    AskPanelController::Callbacks callbacks;
    callbacks.onSubmit = [this, alive](AskCaptureInstructionMode mode, const QString &instruction) {
        if (alive.lock())
            submitAskInstruction(mode, instruction);
    };
    callbacks.onAddCapture = [this, alive](const QString &instruction) {
        if (alive.lock())
            beginCaptureFromAsk(instruction);
    };
    callbacks.onLoadImage = [this, alive](const QString &instruction) {
        if (alive.lock())
            loadImageFromFileForAsk(instruction);
    };
    callbacks.onLoadImageFile = [this, alive](const QString &instruction, const QString &filePath) {
        if (alive.lock())
            loadImageFileForAsk(instruction, filePath);
    };
    callbacks.onRemoveCapture = guarded([this] { discardPendingAskImage(); });
    callbacks.onStartVoice = guarded([this] { startAskInstructionRecording(); });
    callbacks.onStopVoice = [this, alive](bool autoSubmit) {
        if (alive.lock())
            stopAskInstructionRecordingAndTranscribe(autoSubmit);
    };
    callbacks.onCancelVoice = guarded([this] { cancelAskInstructionRecordingForModeSwitch(); });
    callbacks.onInputModeChanged = [this, alive](RuntimeInputMode mode) {
        if (alive.lock())
            persistActiveAskInputMode(mode);
    };
    callbacks.onEditHelper = guarded([this] { openActiveAskHelperEditorFromAskPanel(); });
    callbacks.onClose = guarded([this] { hideAskCaptureInstructionPanel(); });
    callbacks.onCompactViewChanged = [this, alive](bool compact) {
        if (alive.lock())
            persistActiveAskCompactView(compact);
    };
    // Hiding the panel also closes an image picker still open for it. The closer is filled while
    // loadImageFromFileForAsk waits for a choice and is empty otherwise, hence the test.
    callbacks.onHidden = guarded([this] {
        if (panels.closeAskImagePicker)
            panels.closeAskImagePicker();
    });
    callbacks.beep = guarded([this] { beep(); });
    AskPanelController::Environment environment;
    environment.clock = &clock();
    environment.keyEventMonitor = m_services.keyEventMonitor;
    environment.workspace = m_services.workspace;
    environment.defaults = m_defaults;
    environment.viewSource = panelViewUrl(QStringLiteral("AskPanelView.qml"));
    environment.previewViewSource = panelViewUrl(QStringLiteral("CaptureFullscreenPreviewView.qml"));
    return std::make_shared<AskPanelController>(
        std::move(callbacks), environment, panels.makeAskPanelWindow ? panels.makeAskPanelWindow() : nullptr);
}

// Opens without a selection of its own, so the text is read from the application in front while
// the panel opens.
void AppDelegate::openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper)
{
    openAskPanel(initialInstruction, helper, std::nullopt);
}

// Works in two stages. The synchronous part refuses when busy, clears the old selection, fixes the
// context and takes a request number; the coroutine then obtains the selection and shows the panel
// if its request is still the newest. Settings are gathered before the first suspension, so a
// later opening cannot change what this one displays.
void AppDelegate::openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper,
    const std::optional<AutoPasteService::InvocationSelection> &frozenSelection)
{
    DebugLogger::log(QStringLiteral("ask panel open requested: helper=%1 instruction=%2 selection=%3")
                         .arg(helper ? helper->name : QStringLiteral("nil"),
                             initialInstruction ? QStringLiteral("given") : QStringLiteral("nil"),
                             frozenSelection ? QStringLiteral("given") : QStringLiteral("read")));
    // The refusal comes before any panel state is touched, so the context and selection of the
    // running workflow stay as they are.
    if (isWorkflowActive()) {
        DebugLogger::log(QStringLiteral("ask panel open refused: another workflow is active"));
        beep();
        stopStatusAnimation();
        cleanupCompletionEffect();
        applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
        // It stays until the user dismisses it: the running workflow is what they came back for.
        PresentedStatus busy = StatusPresenter::warning(
            QStringLiteral("Ask AI is busy"), QStringLiteral("Finish the active workflow before opening Ask AI."));
        busy.autoDismiss = false;
        presentStatus(busy);
        beep();
        return;
    }
    // The selection of the previous opening goes at once, because the new one is stored only after
    // the coroutine has read it.
    m_askCaptureRuns->setFrozenSelection(QString());
    dismissStaleStatusPanelIfNeeded();
    ensurePanels();
    AskPanelController *panel = askPanel();
    if (panel) {
        panel->model().setSelectedTextState(AskSelectedTextState::idle(), QString());
        // The first open compiles the panel's QML on the engine's loader thread while the
        // selection is read, rather than after it.
        panel->window().prepareContent();
    }

    const AskPanelContext context = askPanelContext(helper);
    // This has to precede the two reads below: activeAskInputMode and
    // activeAskCompactViewPreference look up the action through the stored context and would
    // otherwise answer for the previously opened one.
    m_askCaptureRuns->setActivePanelContext(context);
    // What the action remembers, read once the context is the open panel's.
    const RuntimeInputMode inputMode = activeAskInputMode();
    const bool compact = activeAskCompactViewPreference();
    const std::optional<QString> instruction
        = initialInstruction ? std::optional<QString>(initialInstruction->trimmed()) : std::nullopt;
    // Opens overlap when one selection read outlasts the next: only the newest request fills and
    // shows the panel.
    const quint64 request = panel ? panel->model().beginOpenRequest() : 0;
    // The panel shows that a selection is being looked up until the coroutine reports either none
    // or the number of characters found.
    if (panel)
        panel->model().setSelectedTextState(AskSelectedTextState::checking(), QString());

    // Everything is passed as a parameter instead of being captured. Parameters are copied into
    // the coroutine's frame, whereas captures live in the temporary lambda object, which is gone
    // once the first suspension returns to the caller.
    [](AppDelegate *self, std::weak_ptr<char> alive, AskPanelContext context, std::optional<QString> instruction,
        RuntimeInputMode inputMode, bool compact, std::optional<AutoPasteService::InvocationSelection> frozenSelection,
        quint64 request) -> QCoro::Task<void> {
        // The selection is read before the panel shows, while the application in front still
        // holds it; a retried Ask, or one started from the helpers panel, brings its own.
        QString selection;
        std::optional<quint64> selectionWindow;
        if (frozenSelection) {
            selection = frozenSelection->text.trimmed();
            selectionWindow = frozenSelection->ownWindow;
        } else {
            try {
                AutoPasteService::InvocationSelection read = co_await self->resolveInvocationSelectedText(
                    AutoPasteService::SelectedTextProbeTrigger::askPanelOpen, false);
                selection = std::move(read.text);
                selectionWindow = read.ownWindow;
            } catch (const std::exception &error) {
                // A failed read does not stop the opening: the selection stays empty and the panel
                // reports that there is none.
                DebugLogger::log(error, QStringLiteral("ask panel selection read failed"));
            }
            // The controller may have been destroyed during the wait, so self must not be touched
            // before this test. The other branch never suspends and needs none.
            if (!alive.lock())
                co_return;
        }
        // A workflow may have started while the selection was being read; the opening is then
        // dropped without a message.
        if (self->isWorkflowActive())
            co_return;
        AskPanelController *panel = self->askPanel();
        // A later open owns the panel: its title, context and selection are the ones to show.
        if (panel && !panel->model().isCurrentOpenRequest(request)) {
            DebugLogger::log(QStringLiteral("ask panel open superseded by a newer request"));
            co_return;
        }
        // Stored only after the request test, so a slow read from an older opening cannot replace
        // the selection of a newer one.
        self->m_askCaptureRuns->setFrozenSelection(selection, selectionWindow);
        if (panel)
            panel->model().setSelectedTextState(
                selection.isEmpty() ? AskSelectedTextState::none() : AskSelectedTextState::found(int(selection.size())),
                selection);
        DebugLogger::log(QStringLiteral("ask frozen selection captured before panel show: chars=")
            + QString::number(selection.size()));
        // The helpers panel stays until the selection has been read and this opening has proved
        // current, so a superseded request does not hide it.
        self->hideHelpersPanel(true, false);
        if (!panel)
            co_return;
        AskPanelOpening opening;
        opening.mode = AskCaptureInstructionMode::ask;
        // The text was trimmed earlier, so an instruction of blanks alone is treated like none at
        // all.
        opening.initialInstruction = instruction && !instruction->isEmpty() ? instruction : std::nullopt;
        opening.inputMode = inputMode;
        opening.submitHotkeyDisplay
            = context.submitShortcutText.isEmpty() ? std::nullopt : std::optional<QString>(context.submitShortcutText);
        opening.displayTitle = context.name;
        opening.displaySymbolName = context.symbolName;
        // A remembered compact layout applies to voice only: with typed input the panel opens in
        // full even when compact is true, and the stored preference is not changed.
        opening.isCompactView = inputMode == RuntimeInputMode::voice && compact;
        // Dictation starts by itself exactly when the action is spoken to.
        panel->show(opening, inputMode == RuntimeInputMode::voice, request);
    }(this, m_alive, context, instruction, inputMode, compact, frozenSelection, request);
}

// Hands the instruction to the run that belongs to the mode and returns whether that run started.
// The dictation path relies on the result: on false it puts the text back into the panel instead
// of losing it.
bool AppDelegate::submitAskInstruction(AskCaptureInstructionMode mode, const QString &instruction)
{
    DebugLogger::log(
        QStringLiteral("ask panel submit: mode=%1, instructionChars=%2")
            .arg(mode == AskCaptureInstructionMode::ask ? QStringLiteral("ask") : QStringLiteral("capture"))
            .arg(instruction.size()));
    if (mode == AskCaptureInstructionMode::ask)
        return m_askRun->start(instruction, m_askCaptureRuns->activePanelContext(), std::nullopt);
    return m_screenshotRun->start(instruction);
}

// ---- Dictating the instruction ----

namespace {

const QString askVoicePromptFailed = QStringLiteral("Voice prompt failed");

// "0.800"
QString askSeconds(double seconds)
{
    return QString::asprintf("%.3f", seconds);
}

} // namespace

// Starts a dictation into the Ask panel. The client, the processing slot and the microphone are
// checked before a session is created, and the shared ducking, levels and animation begin only
// once the session exists, so a refusal at any check has none of them to undo.
void AppDelegate::startAskInstructionRecording()
{
    if (!openAI.client) {
        setErrorStatus(askVoicePromptFailed, QStringLiteral("OpenAI client is not configured"),
            StatusPanelTerminalAction::dismiss(), true);
        return;
    }
    // An instruction recording still in progress is discarded first, so there is at most one at a
    // time.
    if (m_askCaptureRuns->instructionRecording())
        discardActiveAskInstructionRecording();
    // The level task, the level samples and the volume ducker are shared with the ordinary voice
    // runs, so the two kinds of recording cannot run side by side.
    if (m_workflows->processingTask().isActive() || voiceRuns().recording()) {
        beep();
        return;
    }
    m_workflows->endQuietPeriod();
    AskPanelController *panel = askPanel();
    // Nobody is asked on this desktop: recording is possible exactly when a microphone exists.
    if (!MicrophonePermissionService::requestIfNeeded(*voiceAudioServices().devices)) {
        MicrophonePermissionService::openSettings();
        setErrorStatus(askVoicePromptFailed, QStringLiteral("Microphone permission is required"),
            StatusPanelTerminalAction::dismiss(), true);
        return;
    }
    std::shared_ptr<VoiceRecordingSession> session;
    try {
        // Kept recordings of other runs stay: a dictation never costs the user a recording that
        // is still waiting for its retry.
        session = std::make_shared<VoiceRecordingSession>(voiceRuns().recoveryStore(), std::nullopt,
            shell.config.voice.selectedMicrophoneID, false, true, voiceAudioServices());
    } catch (...) {
        const QString description = errorDescription(std::current_exception());
        // The session's constructor can throw, for instance when the recording cannot be started.
        // The shared level task and ducker are put into their resting state here because no
        // session exists whose stop or discard would do it later.
        voiceRuns().levelTask().cancel();
        voiceRuns().volumeDucker().end();
        if (panel)
            panel->setRecording(false);
        setErrorStatus(askVoicePromptFailed, description, StatusPanelTerminalAction::dismiss(), true);
        return;
    }
    // From here on the stored session is what marks a dictation as running: stopping, switching
    // the input mode and closing the panel all test it.
    m_askCaptureRuns->setInstructionRecording(session);
    if (shell.config.voice.ducksOutputWhileRecording)
        voiceRuns().volumeDucker().begin(shell.config.voice.duckedOutputVolume);
    // The samples are judged for silence when the recording stops, so those of an earlier
    // recording must not be counted with the new ones.
    voiceRuns().levels() = {};
    voiceRuns().levelLogTick() = 0;
    if (panel)
        panel->setRecording(true);
    dismissStatusPanel(QStringLiteral("startAskInstructionRecording()"));
    startStatusAnimation(StatusAnimationKind::voiceRecording);
    startRecordingLevelUpdates();
    refreshPanels(true);
    DebugLogger::log((panel ? QStringLiteral("assistant") : QStringLiteral("ask ai"))
        + QStringLiteral(" instruction recording started"));
}

// Drops the recording and clears everything tied to it, and does so even when no session is
// stored. The status panel, the tray animation and the idle status are left to the caller, because
// startAskInstructionRecording goes straight on to a new recording while a mode switch returns to
// idle.
void AppDelegate::discardActiveAskInstructionRecording()
{
    if (const std::shared_ptr<VoiceRecordingSession> session = m_askCaptureRuns->instructionRecording())
        session->discard();
    m_askCaptureRuns->setInstructionRecording(nullptr);
    m_askCaptureRuns->setInstructionRecordingEntryID(std::nullopt);
    voiceRuns().levelTask().cancel();
    voiceRuns().volumeDucker().end();
    if (AskPanelController *panel = askPanel())
        panel->setRecording(false);
}

void AppDelegate::cancelAskInstructionRecordingForModeSwitch()
{
    // Without this test, switching the input mode with nothing being recorded would dismiss the
    // status and stop the animation of some other workflow.
    if (!m_askCaptureRuns->instructionRecording())
        return;
    discardActiveAskInstructionRecording();
    dismissStatusPanel(QStringLiteral("cancelAskInstructionRecordingForModeSwitch()"));
    // The recording's animation would otherwise run on in the tray until the next run.
    stopStatusAnimation();
    applyIdleStatus();
    refreshPanels(true);
    DebugLogger::log(QStringLiteral("ask/capture instruction recording canceled by input mode switch"));
}

// Ends the dictation in one of three ways: the stop itself fails, the recording is judged empty
// and removed, or it goes on to transcription. In each case the session is released and the level
// task, ducking and recording mark are ended before the outcome is reported. With autoSubmit the
// panel closes and the text is sent; otherwise it is added to the panel.
void AppDelegate::stopAskInstructionRecordingAndTranscribe(bool autoSubmit)
{
    const std::shared_ptr<VoiceRecordingSession> session = m_askCaptureRuns->instructionRecording();
    // A busy processing slot leaves the recording running, since its transcription would have no
    // slot to run in.
    if (!session || m_workflows->processingTask().isActive())
        return;
    AskPanelController *panel = askPanel();
    // Mode and typed text are read before the panel may be hidden. They travel with the
    // transcription so the text can be joined to the spoken words or given back. Without a panel
    // the mode is empty, which keeps the text from being submitted by itself.
    const std::optional<AskCaptureInstructionMode> mode = panel ? std::optional(panel->mode()) : std::nullopt;
    const QString existing = panel ? panel->model().instruction().trimmed() : QString();
    const QString label = panel ? QStringLiteral("Assistant") : QStringLiteral("Ask AI");
    const QString source = QStringLiteral("stopAskInstructionRecordingAndTranscribe(autoSubmit:)");

    VoiceRecoveryEntry entry;
    try {
        entry = session->stopForTranscription();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString description = errorDescription(error);
        DebugLogger::log(QStringLiteral("Ask instruction stop failed: ") + description);
        m_askCaptureRuns->setInstructionRecording(nullptr);
        m_askCaptureRuns->setInstructionRecordingEntryID(std::nullopt);
        voiceRuns().levelTask().cancel();
        voiceRuns().volumeDucker().end();
        if (panel)
            panel->setRecording(false);
        // A stop that failed because the user cancelled ends quietly in the idle state. Any other
        // failure is shown with only a dismiss action, because no recovery entry was returned that
        // a retry could use.
        if (m_workflows->isQuietAfterCancel() || isUserCancellationLikeError(error)) {
            dismissStatusPanel(source);
            stopStatusAnimation();
            applyIdleStatus();
        } else {
            setErrorStatus(askVoicePromptFailed, description, StatusPanelTerminalAction::dismiss(), true);
        }
        refreshPanels(true);
        return;
    }
    // Milliseconds become seconds before clamping: a start at 10:00:00.000 and an end at
    // 10:00:00.800 give 800 / 1000 = 0.8 s.
    const double duration
        = VoiceRecordingRules::clampedDuration(double(session->startedAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
    const bool silence = VoiceRecordingRules::isSilence(voiceRuns().levels());
    const bool likelyNoise = voiceRuns().isLikelyNoiseShortRecording(duration);
    // The entry's id takes over from the session as the mark of this dictation. It stays set while
    // the audio is being transcribed and is cleared on each way out.
    m_askCaptureRuns->setInstructionRecordingEntryID(entry.id);
    m_askCaptureRuns->setInstructionRecording(nullptr);
    voiceRuns().levelTask().cancel();
    voiceRuns().volumeDucker().end();
    if (panel) {
        panel->setRecording(false);
        // Hiding now lets the user go on while the speech is transcribed. The typed text was taken
        // above, and the endings that send nothing return it with appendInstruction.
        if (autoSubmit)
            panel->hide();
    }
    // Any one of the three is enough: a five-second recording is skipped too if its levels were
    // silent, and so saves a request to the service.
    if (duration < VoiceRecordingRules::minimumDurationSeconds || silence || likelyNoise) {
        DebugLogger::log(
            QStringLiteral("ask instruction transcription skipped: duration=%1s, silence=%2, likelyNoise=%3")
                .arg(askSeconds(duration), boolText(silence), boolText(likelyNoise)));
        // The files are removed through the entry as the store now holds it. A failed removal is
        // only logged, because the user has nothing to decide and the panel still has to be put
        // back.
        try {
            voiceRuns().recoveryStore().deleteEntryFiles(voiceRuns().recoveryStore().loadEntry(entry.id));
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("Instruction recording's files could not be removed"));
        }
        m_askCaptureRuns->setInstructionRecordingEntryID(std::nullopt);
        // Nothing was said: what the user had typed comes back.
        if (autoSubmit && panel)
            panel->appendInstruction(existing);
        dismissStatusPanel(source);
        stopStatusAnimation();
        applyIdleStatus();
        refreshPanels(true);
        return;
    }
    setActiveStatus(StatusPanelPhase::transcribing, QStringLiteral("Transcribing prompt"),
        QStringLiteral("Sending voice to speech-to-text"), label);
    // The client is tested again because it may have gone since the recording began. By now the
    // speech exists, so the recording is marked for a retry and kept instead of being deleted.
    if (!openAI.client) {
        try {
            VoiceRecoveryEntry pending = voiceRuns().recoveryStore().loadEntry(entry.id);
            pending.status = VoiceRecoveryStatus::pendingRetry;
            pending.lastError = QStringLiteral("OpenAI client is not configured");
            voiceRuns().recoveryStore().saveEntry(pending);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("Instruction recording's manifest could not be saved"));
        }
        m_askCaptureRuns->setInstructionRecordingEntryID(std::nullopt);
        if (autoSubmit && panel)
            panel->appendInstruction(existing);
        setErrorStatus(askVoicePromptFailed, QStringLiteral("OpenAI client is not configured"),
            StatusPanelTerminalAction::dismiss(), true);
    } else {
        transcribeAskInstructionEntry(entry, autoSubmit, mode, existing);
    }
    refreshPanels(true);
}

// Transcribes one kept recording in the processing slot. Text goes into the panel or straight into
// a run, noise is thrown away, and a failure or cancellation keeps the audio as a pending retry.
// The audio is deleted only after a usable result has been handed on or the recording was judged
// noise.
void AppDelegate::transcribeAskInstructionEntry(const VoiceRecoveryEntry &entry, bool autoSubmit,
    std::optional<AskCaptureInstructionMode> mode, const QString &existingInstruction)
{
    // A shared copy keeps this client alive for the whole request even if the controller's own
    // pointer is replaced meanwhile.
    const std::shared_ptr<OpenAIClient> client = openAI.client;
    const std::weak_ptr<char> alive = m_alive;
    const auto body = [this, alive, client, entry, autoSubmit, mode, existingInstruction](
                          CancellationToken token) -> QCoro::Task<void> {
        const QString source = QStringLiteral("transcribeAskInstructionEntry(_:autoSubmit:mode:existingInstruction:)");
        // The store belongs to the controller, so after the await this reference may be used only
        // behind an alive test. The helpers below depend on that too, including deleteRecording
        // when the timer calls it.
        VoiceRecoveryStore &store = voiceRuns().recoveryStore();
        const auto deleteRecording = [&store, id = entry.id] {
            try {
                store.deleteEntryFiles(store.loadEntry(id));
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("Instruction recording's files could not be removed"));
            }
        };
        // A dictation that ends without text gives back what a sending stop took from the panel.
        const auto restoreTypedInstruction = [this, autoSubmit, existingInstruction] {
            // Does nothing for a stop that did not submit, because the typed text never left the
            // panel; appending it would double it.
            if (AskPanelController *panel = askPanel(); panel && autoSubmit)
                panel->appendInstruction(existingInstruction);
        };
        const auto closeQuietly = [this, source] {
            dismissStatusPanel(source);
            stopStatusAnimation();
            applyIdleStatus();
        };
        // Prefers the audio file the store considers best and falls back to the path in the entry
        // itself.
        const QString audio = store.bestRecoveryAudioURL(entry).value_or(entry.audioFilePath());
        std::exception_ptr failure;
        try {
            const QString serviceText = co_await client->transcribeAudio(audio, token);
            if (!alive.lock())
                co_return;
            // A reply can arrive although the user has cancelled. Throwing here sends it down the
            // failure path, which keeps the recording and neither fills the panel nor starts a
            // run.
            token.throwIfCancelled();
            // Surrounding blanks go first, then the user's dictionary entries are applied. If
            // nothing remains, the exception thrown below keeps the recording for a retry instead
            // of deleting it.
            const QString text
                = TranscriptionDictionaryNormalizer::normalize(serviceText.trimmed(), shell.config.dictionary.entries);
            if (text.isEmpty())
                throw OpenAIClientError::emptyOutput();
            // The session has been released by now, so the length is worked out from the two times
            // stored in the entry.
            const double duration = VoiceRecordingRules::clampedDuration(
                double(entry.createdAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
            // A second noise test, this time on the words received together with the recording's
            // length; the test made at the stop had only the sound to go by.
            if (isLikelySpuriousTranscript(text, duration)) {
                DebugLogger::log(QStringLiteral(
                    "ask instruction transcription ignored as likely noise: duration=%1s, transcriptChars=%2")
                                     .arg(askSeconds(duration))
                                     .arg(text.size()));
                deleteRecording();
                restoreTypedInstruction();
                closeQuietly();
            } else if (!autoSubmit || !mode) {
                // The audio goes only once its text is in the panel.
                if (AskPanelController *panel = askPanel())
                    panel->appendInstruction(text);
                deleteRecording();
                closeQuietly();
            } else {
                // Typed and spoken text become two paragraphs: "Translate this" and "into French"
                // are joined with a blank line between them. Empty parts are skipped, so spoken
                // text alone does not begin with a blank line.
                QStringList parts;
                for (const QString &part : { existingInstruction.trimmed(), text.trimmed() }) {
                    if (!part.isEmpty())
                        parts << part;
                }
                const QString instruction = parts.join(QStringLiteral("\n\n"));
                // After this task has left the processing slot, so that the run can take it.
                QTimer::singleShot(0, this, [this, alive, mode = *mode, instruction, deleteRecording] {
                    if (!alive.lock())
                        return;
                    // A run that refuses leaves the text in the panel: the audio goes only once the
                    // text is safe in one or the other.
                    if (!submitAskInstruction(mode, instruction)) {
                        if (AskPanelController *panel = askPanel())
                            panel->appendInstruction(instruction);
                    }
                    deleteRecording();
                });
            }
            DebugLogger::log(QStringLiteral("ask instruction transcribed chars=") + QString::number(text.size()));
        } catch (...) {
            // The exception is kept and handled after the block, so that the alive test comes
            // before any member is used.
            failure = std::current_exception();
        }
        if (!alive.lock())
            co_return;
        if (failure) {
            // A cancellation can show in three ways: as the token's own exception, as the quiet
            // period after a cancel, or as an error that resembles a user's cancellation. Any of
            // them ends without an error message.
            const bool quiet
                = isCancellation(failure) || m_workflows->isQuietAfterCancel() || isUserCancellationLikeError(failure);
            const QString description = errorDescription(failure);
            if (!quiet)
                DebugLogger::log(QStringLiteral("Ask instruction transcription failed: ") + description);
            try {
                // The entry is loaded afresh, so that saving it does not write the copy captured
                // at the start over changes made to the manifest since.
                VoiceRecoveryEntry pending = store.loadEntry(entry.id);
                pending.status = VoiceRecoveryStatus::pendingRetry;
                // A cancelled attempt becomes retryable too, but keeps its former error and
                // attempt time, since it says nothing about whether transcription would work.
                if (!quiet) {
                    pending.lastError = description;
                    pending.lastAttemptAt = clock().now();
                }
                store.saveEntry(pending);
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("Instruction recording's manifest could not be saved"));
            }
            // The typed text returns on failure and cancellation alike, because a submitting stop
            // had already hidden the panel with it.
            restoreTypedInstruction();
            if (quiet)
                closeQuietly();
            else
                setErrorStatus(
                    askVoicePromptFailed, description, StatusPanelTerminalAction::retryVoiceRecovery(entry.id), true);
        }
        // Reached on success, on failure and on cancellation; the early returns above skip it only
        // when the controller is gone. A pending submission runs later from the timer and does not
        // need the id.
        m_askCaptureRuns->setInstructionRecordingEntryID(std::nullopt);
        if (AskPanelController *panel = askPanel())
            panel->setRecording(false);
        refreshPanels(true);
    };
    if (!m_workflows->startProcessing(QStringLiteral("ask instruction transcription"), body)) {
        // Another run took the slot meanwhile: the recording stays for a retry.
        m_askCaptureRuns->setInstructionRecordingEntryID(std::nullopt);
        setErrorStatus(askVoicePromptFailed, QStringLiteral("Another workflow is still running."),
            StatusPanelTerminalAction::retryVoiceRecovery(entry.id), true);
    }
}

void AppDelegate::startCaptureWorkflow(const std::optional<QString> &initialInstruction)
{
    m_regionCapture->start(initialInstruction);
}

bool AppDelegate::ensureScreenRecordingPermissionForCapture()
{
    return m_regionCapture->ensureScreenCaptureAccess();
}

void AppDelegate::beginCaptureRegionSelection(const std::optional<QString> &initialInstruction)
{
    m_regionCapture->beginRegionSelection(initialInstruction);
}

void AppDelegate::captureSelectedRegion(
    const CaptureRegionSelection &selection, const std::optional<QString> &initialInstruction)
{
    m_regionCapture->captureSelectedRegion(selection, initialInstruction);
}

// Closing during a dictation first cancels the workflow, so that no recording goes on without its
// panel. What is forgotten then depends on the panel's mode: in Ask mode the frozen selection and
// the context go, while in capture mode only the waiting image and its region do.
void AppDelegate::hideAskCaptureInstructionPanel()
{
    if (m_askCaptureRuns->instructionRecording())
        cancelCurrentWorkflow();
    const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_askCaptureRuns->instructionPanel();
    if (!panel)
        return;
    panel->hide();
    if (panel->mode() == AskCaptureInstructionMode::ask) {
        m_askCaptureRuns->setFrozenSelection(QString());
        setAskSelectedTextIdle();
        m_askCaptureRuns->setActivePanelContext(std::nullopt);
    } else {
        // The waiting image goes with the panel; the Ask it was taken for stays open.
        m_askCaptureRuns->setPendingCaptureImage(std::nullopt);
        m_askCaptureRuns->setPendingCaptureRegion(std::nullopt);
    }
}

bool AppDelegate::isCaptureRegionSelectionOnScreen() const
{
    return m_askCaptureRuns->isRegionSelectionOnScreen();
}

// ---- The Ask panel's image actions ----

void AppDelegate::beginCaptureFromAsk(const QString &instruction)
{
    DebugLogger::log(QStringLiteral("ask panel: Add Capture requested instructionChars=%1").arg(instruction.size()));
    startCaptureWorkflow(instruction);
}

void AppDelegate::loadImageFromFileForAsk(const QString &instruction)
{
    DebugLogger::log(QStringLiteral("ask panel: Load image requested instructionChars=%1").arg(instruction.size()));
    AskPanelController *panel = askPanel();
    // The open panel itself counts as a workflow: only another one, with the panel gone, refuses.
    if (isWorkflowActive() && !(panel && panel->isVisible())) {
        beep();
        stopStatusAnimation();
        cleanupCompletionEffect();
        applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
        PresentedStatus busy = StatusPresenter::warning(
            QStringLiteral("Ask AI is busy"), QStringLiteral("Finish the active workflow before loading an image."));
        busy.autoDismiss = false;
        presentStatus(busy);
        beep();
        return;
    }
    // With a tray-only presence the file picker could open behind other applications, so the
    // application becomes regular and active first.
    if (activation().policy() != ActivationPolicy::regular)
        activation().setPolicy(ActivationPolicy::regular);
    activation().activateIgnoringOtherApps();
    // The call returns only when the picker has closed. Meanwhile the closer it fills lets the
    // panel's onHidden callback close the picker from outside.
    const std::optional<QString> file = panels.chooseAskImageFile
        ? panels.chooseAskImageFile(panels.closeAskImagePicker)
        : chooseAskImageFileWithDialog(panels.closeAskImagePicker);
    // The picker is gone, so its closer must not be called by a later hiding of the panel.
    panels.closeAskImagePicker = nullptr;
    if (!file) {
        DebugLogger::log(QStringLiteral("ask panel: Add Image closed without a file"));
        // The panel is looked up again because events ran while the picker was open and the
        // earlier pointer may no longer be valid.
        if (AskPanelController *current = askPanel())
            current->returnFromImagePicker();
        return;
    }
    loadImageFileForAsk(instruction, *file);
}

// Takes an image from the picker or a dropped file and shows the panel again in capture mode with
// the image as its preview. The active context is kept, so the title, symbol and input mode still
// come from the action the panel was opened for.
void AppDelegate::loadImageFileForAsk(const QString &instruction, const QString &filePath)
{
    DebugLogger::log(QStringLiteral("ask panel: image file selected ext=%1, instructionChars=%2")
                         .arg(QFileInfo(filePath).suffix())
                         .arg(instruction.size()));
    AskImageFile loaded;
    try {
        // Loading comes before any state is changed, so a file that is refused leaves an image
        // already waiting in place.
        loaded = AskImageFileLoader::load(filePath);
    } catch (...) {
        const QString description = errorDescription(std::current_exception());
        DebugLogger::log(QStringLiteral("Ask image file load failed: ") + description);
        setErrorStatus(
            QStringLiteral("Image load failed"), description, StatusPanelTerminalAction::openActivityLog(), true);
        // The failure path does not reach show, which would otherwise start the listening again,
        // so the panel is asked to resume it here.
        if (AskPanelController *panel = askPanel())
            panel->resumeVoiceIfNeeded();
        return;
    }
    m_askCaptureRuns->setPendingCaptureImage(loaded.image);
    // A loaded file has no place on the screen. The region of an earlier capture is cleared so
    // that it is not taken for this image's.
    m_askCaptureRuns->setPendingCaptureRegion(std::nullopt);
    ensurePanels();
    AskPanelController *panel = askPanel();
    if (!panel)
        return;
    const QString trimmed = instruction.trimmed();
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    AskPanelOpening opening;
    opening.mode = AskCaptureInstructionMode::capture;
    // A blank instruction counts as none, as it does in openAskPanel.
    opening.initialInstruction = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    opening.capturePreview = AskCapturePreview { loaded.picture, loaded.image,
        AskCaptureRules::loadedImageDetail(loaded.image.data.size()) };
    opening.inputMode = activeAskInputMode();
    opening.submitHotkeyDisplay = windowHotkeyDisplay(WindowHotkeyTarget::ask);
    // Blank or none: the panel's own "Assistant" and the Screenshot symbol.
    opening.displayTitle = context ? std::optional(context->name.trimmed()) : std::nullopt;
    opening.displaySymbolName = context ? std::optional(context->symbolName.trimmed()) : std::nullopt;
    opening.isCompactView = false;
    // A spoken action goes on listening with the image in place.
    panel->show(opening, opening.inputMode == RuntimeInputMode::voice, std::nullopt);
}

void AppDelegate::discardPendingAskImage()
{
    m_askCaptureRuns->setPendingCaptureImage(std::nullopt);
    m_askCaptureRuns->setPendingCaptureRegion(std::nullopt);
}

} // namespace quillmot

// ---- The Ask run ----

namespace quillmot {
// Gathers what the panel and the run need to know about an action. Without a helper it comes from
// the Ask window's settings, always with the popup window as output, and helperID stays empty. The
// methods that remember choices use that empty id to tell the settings from a helper.
AskPanelContext AppDelegate::askPanelContext(const std::optional<Helper> &helper) const
{
    AskPanelContext context;
    if (!helper) {
        const AskWindowActionSettings &ask = shell.config.windowActions.ask;
        context.name = ask.name;
        context.symbolName = ask.symbolName;
        context.baselinePrompt = ask.baselinePrompt;
        context.outputMode = Helper::OutputMode::popupWindow;
        context.submitShortcutText = windowHotkeyDisplay(WindowHotkeyTarget::ask).value_or(QString());
        return context;
    }
    // Edits saved since the caller took its copy count; a helper gone from the list keeps its copy.
    Helper current = *helper;
    // Matching is by id, so a helper renamed since the caller copied it is still found and appears
    // under its new name.
    for (const Helper &candidate : shell.helpers) {
        if (candidate.id == helper->id) {
            current = candidate;
            break;
        }
    }
    context.helperID = current.id;
    context.name = current.name;
    context.symbolName = current.symbolName;
    context.baselinePrompt = current.prompt;
    context.outputMode = current.outputMode;
    context.submitShortcutText = current.hotkeyDisplay().value_or(QString());
    return context;
}

QString AppDelegate::askPrompt(const QString &runtimeInstruction, const QString &baselinePrompt)
{
    return AskCaptureRules::askPrompt(runtimeInstruction, baselinePrompt);
}

// Starts an Ask with a selection given by the caller, whereas submitAskInstruction passes none.
// The run's start result is dropped here, so a caller that must know of a refusal has to use the
// other route.
void AppDelegate::runAsk(const QString &instruction, const std::optional<AskPanelContext> &context,
    const std::optional<QString> &frozenSelection)
{
    m_askRun->start(instruction, context, frozenSelection);
}

void AppDelegate::setAskSelectedTextIdle()
{
    if (AskPanelController *panel = askPanel())
        panel->model().setSelectedTextState(AskSelectedTextState::idle(), QString());
}

namespace {

// The image a run sent comes first in its entry's file list.
std::optional<QStringList> askRunArtifacts(const std::optional<QString> &sourceImage, const QStringList &outputs)
{
    return AskCaptureRules::mergedArtifactPaths(
        sourceImage ? std::optional(QStringList { *sourceImage }) : std::nullopt, outputs);
}

} // namespace

// Files the answer, records it in the history and then delivers it, with one branch each for text,
// a single image and a mixture. The history entry is written before delivery, so it exists even if
// pasting or showing fails. Both arguments are taken by value because the coroutine can suspend,
// and references to the caller's objects might not outlive that.
QCoro::Task<void> AppDelegate::finishAskResult(OpenAIPromptResult result, AskFinishRequest request)
{
    const AskPanelContext &context = request.context;
    const AnswerFiling filing { history.outputStore(), OutputSource::ask, context.name, shell.config.openAI.model,
        request.runtimeInstruction, request.sourceContext, clock().now(), std::nullopt };
    // Fills the fields that are the same for each kind of answer; the branches supply only the
    // output text, its file and the artifacts. It captures by reference, so it must not outlive
    // this coroutine.
    const auto record
        = [&](const QString &outputText, const std::optional<QString> &outputFile, const QStringList &artifacts) {
              WorkflowHistoryRecord entry;
              entry.helperName = context.name;
              entry.sourceLabel = request.sourceLabel;
              entry.inputText = request.inputText;
              entry.userPromptText = request.userPromptText;
              entry.prompt = request.prompt;
              entry.outputText = outputText;
              entry.outputFilePath = outputFile;
              entry.sourceImageFilePath = request.sourceImageFilePath;
              entry.sourceImageDisplayDetail = request.sourceImageDisplayDetail;
              entry.artifactFilePaths = askRunArtifacts(request.sourceImageFilePath, artifacts);
              recordWorkflowHistoryEntry(request.historyEntryID, entry);
          };

    if (const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value)) {
        const QString trimmed = text->text.trimmed();
        // An answer of blanks alone counts as empty and is thrown out before a file or history
        // entry is made from it.
        if (trimmed.isEmpty())
            throw OpenAIClientError::emptyOutput();
        // When no file results, the text is still recorded and delivered, and the entry simply has
        // no output file and no output artifact.
        const std::optional<QString> file = filing.saveText(trimmed);
        record(trimmed, file, file ? QStringList { *file } : QStringList());
        co_await m_askDelivery->deliverText(trimmed, context.outputMode, file, context.name, request.selectionWindow);
        co_return;
    }
    if (const auto *image = std::get_if<OpenAIPromptResult::Image>(&result.value)) {
        const QString extension = AskCaptureRules::imageFileExtension(image->mimeType);
        const std::optional<SavedImageOutput> saved
            = filing.saveImages(std::nullopt, { OpenAIImageResult { image->data, image->mimeType, extension } });
        // The Markdown file that accompanies the image stands as the output and its path doubles
        // as the recorded text. If nothing was saved, a fixed label takes its place so that the
        // entry is not blank.
        const std::optional<QString> file = saved ? std::optional(saved->markdownFilePath) : std::nullopt;
        record(file.value_or(QStringLiteral("[Image output]")), file, AskCaptureRules::imageArtifactPaths(saved));
        // The image bytes are passed along with the file, so delivery does not depend on the image
        // having been saved.
        co_await m_askDelivery->deliverImage(ClipboardImage { image->data, image->mimeType, extension },
            context.outputMode, file, context.name, request.selectionWindow);
        co_return;
    }
    // Text and single images returned above, so this must be the mixed kind. If the result type
    // gains another kind, it needs a branch of its own, or std::get throws std::bad_variant_access
    // here.
    const auto &multimodal = std::get<OpenAIPromptResult::Multimodal>(result.value);
    const MixedAnswerFiles files = fileMixedAnswer(filing, multimodal);
    record(files.outputText, files.file, files.artifacts);
    // Images that could not be saved end the run through an outlet of their own, and the return
    // keeps it from being reported as completed. The history entry has been written by then.
    if (files.imagesLost) {
        endWithUnsavedImages(filing, multimodal, files,
            m_askPorts->unsavedImagesOutlet([this](const QString &file) { showResultPanel(file, OutputSource::ask); }));
        co_return;
    }
    // A mixed answer goes to the result panel whatever the output mode is; the mode is only logged
    // here.
    setSuccessStatus(context.name + QStringLiteral(" completed"), QStringLiteral("Result ready"), context.name, true);
    if (files.file) {
        DebugLogger::log(QStringLiteral("ask result: showing multimodal result panel; helper=%1, images=%2, "
                                        "textChars=%3, outputMode=%4, path=%5")
                             .arg(context.name)
                             .arg(multimodal.images.size())
                             .arg(multimodal.text.value_or(QString()).size())
                             .arg(toString(context.outputMode), *files.file));
        showResultPanel(*files.file, OutputSource::ask);
    }
    co_return;
}

// ---- The Screenshot run ----

void AppDelegate::runCaptureAction(const QString &instruction)
{
    m_screenshotRun->start(instruction);
}

std::optional<QString> AppDelegate::saveSourceImageArtifact(
    const ClipboardImage &image, OutputSource source, const std::optional<QString> &helperName)
{
    return SourceImageArtifact::save(history.outputStore(), clock().now(), image, source, helperName);
}

// Files and records a Screenshot answer in the same three branches as finishAskResult, but shows
// it from its file instead of delivering it by output mode. The fixed name stands where an Ask run
// has its helper's name, and the user's input serves as the filing's instruction.
QCoro::Task<void> AppDelegate::finishCaptureResult(OpenAIPromptResult result, CaptureFinishRequest request)
{
    const QString helperName = QStringLiteral("Screenshot");
    const AnswerFiling filing { history.outputStore(), OutputSource::capture, helperName, shell.config.openAI.model,
        request.inputText, std::nullopt, clock().now(), std::nullopt };
    // Unlike the Ask version it sets no separate user prompt text, since the instruction is
    // already the recorded input.
    const auto record
        = [&](const QString &outputText, const std::optional<QString> &outputFile, const QStringList &artifacts) {
              WorkflowHistoryRecord entry;
              entry.helperName = helperName;
              entry.sourceLabel = helperName;
              entry.inputText = request.inputText;
              entry.prompt = request.prompt;
              entry.outputText = outputText;
              entry.outputFilePath = outputFile;
              entry.sourceImageFilePath = request.sourceImageFilePath;
              entry.sourceImageDisplayDetail = request.sourceImageDisplayDetail;
              entry.artifactFilePaths = askRunArtifacts(request.sourceImageFilePath, artifacts);
              recordWorkflowHistoryEntry(request.historyEntryID, entry);
          };
    // A Screenshot answer is read in the result window, never pasted or copied.
    const auto show = [&](const std::optional<QString> &file) {
        setSuccessStatus(helperName + QStringLiteral(" completed"), QStringLiteral("Result ready"), helperName, true);
        if (file)
            showResultPanel(*file, OutputSource::capture);
    };

    if (const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value)) {
        const QString trimmed = text->text.trimmed();
        // Thrown before anything is filed or recorded, so a blank answer leaves no success behind.
        if (trimmed.isEmpty())
            throw OpenAIClientError::emptyOutput();
        const std::optional<QString> file = filing.saveText(trimmed);
        record(trimmed, file, file ? QStringList { *file } : QStringList());
        show(file);
        co_return;
    }
    if (const auto *image = std::get_if<OpenAIPromptResult::Image>(&result.value)) {
        const QString extension = AskCaptureRules::imageFileExtension(image->mimeType);
        const std::optional<SavedImageOutput> saved
            = filing.saveImages(std::nullopt, { OpenAIImageResult { image->data, image->mimeType, extension } });
        const std::optional<QString> file = saved ? std::optional(saved->markdownFilePath) : std::nullopt;
        // Recorded before the test for a failed save, so that an image which reaches only the
        // clipboard still appears in the history.
        record(file.value_or(QStringLiteral("[Image output]")), file, AskCaptureRules::imageArtifactPaths(saved));
        if (!saved) {
            // With no file to open, the image would exist nowhere: it goes to the clipboard, and
            // the user is warned rather than told the run completed.
            const bool didCopy = m_askPorts->copyImage(ClipboardImage { image->data, image->mimeType, extension });
            DebugLogger::log(QStringLiteral("capture result: image not saved; imageBytes=%1, didCopyFallback=%2")
                                 .arg(image->data.size())
                                 .arg(boolText(didCopy)));
            m_askPorts->imageNotSaved(helperName, didCopy);
            co_return;
        }
        show(file);
        co_return;
    }
    const auto &multimodal = std::get<OpenAIPromptResult::Multimodal>(result.value);
    const MixedAnswerFiles files = fileMixedAnswer(filing, multimodal);
    record(files.outputText, files.file, files.artifacts);
    // Has to be tested before show, which would announce the run as completed.
    if (files.imagesLost) {
        endWithUnsavedImages(filing, multimodal, files, m_askPorts->unsavedImagesOutlet([this](const QString &file) {
            showResultPanel(file, OutputSource::capture);
        }));
        co_return;
    }
    show(files.file);
    co_return;
}

// Takes its arguments by value, because delivery may suspend and the caller's objects may be gone
// when it resumes. The same holds for the image version below.
QCoro::Task<void> AppDelegate::deliverAskTextResult(
    QString text, Helper::OutputMode outputMode, std::optional<QString> outputFile, QString helperName)
{
    co_await m_askDelivery->deliverText(std::move(text), outputMode, std::move(outputFile), std::move(helperName));
}

QCoro::Task<void> AppDelegate::deliverAskImageResult(
    ClipboardImage image, Helper::OutputMode outputMode, std::optional<QString> outputFile, QString helperName)
{
    co_await m_askDelivery->deliverImage(std::move(image), outputMode, std::move(outputFile), std::move(helperName));
}

void AppDelegate::showResultPanel(const QString &filePath, const std::optional<OutputSource> &source)
{
    // Only Ask and Screenshot answers open the result window. Any other source, or none, is just
    // logged; an empty optional compares unequal to both values and so falls through.
    if (source == OutputSource::ask || source == OutputSource::capture) {
        DebugLogger::log(QStringLiteral("result panel: show requested path=") + filePath);
        showResultFile(filePath);
        return;
    }
    DebugLogger::log(QStringLiteral("result panel: suppressed for source=%1 path=%2")
                         .arg(source ? rawValue(*source) : QStringLiteral("nil"), filePath));
}

namespace {

// The pointer leads into the given list and holds only until that list changes, so callers use it
// at once. It is null when the helper has been deleted.
const Helper *askHelperWithID(const QList<Helper> &helpers, const QUuid &id)
{
    const auto found
        = std::find_if(helpers.cbegin(), helpers.cend(), [&id](const Helper &helper) { return helper.id == id; });
    return found == helpers.cend() ? nullptr : &*found;
}

} // namespace

// Without a helper the mode comes from the Ask window's settings. A helper that has not remembered
// a mode, or has been deleted while its panel is open, counts as voice, which also makes the panel
// start listening when it is shown.
RuntimeInputMode AppDelegate::activeAskInputMode() const
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context || !context->helperID)
        return shell.config.windowActions.ask.lastInputMode;
    const Helper *helper = askHelperWithID(shell.helpers, *context->helperID);
    return helper ? helper->askLastInputMode.value_or(RuntimeInputMode::voice) : RuntimeInputMode::voice;
}

// Looks in the same places as activeAskInputMode, but a missing choice or a deleted helper means
// the full layout here. openAskPanel applies the answer only when the input mode is voice.
bool AppDelegate::activeAskCompactViewPreference() const
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context || !context->helperID)
        return shell.config.windowActions.ask.lastCompactView;
    const Helper *helper = askHelperWithID(shell.helpers, *context->helperID);
    return helper ? helper->askLastCompactView.value_or(false) : false;
}

// Stores the chosen mode with the action the panel was opened for. The change is made on a copy of
// the configuration that is handed to saveConfiguration, so this method never leaves a half-made
// change in the live one.
void AppDelegate::persistActiveAskInputMode(RuntimeInputMode mode)
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context)
        return;
    AppConfig changed = shell.config;
    if (!context->helperID) {
        // An unchanged mode returns before saving, which spares a write and a refresh of the
        // panels.
        if (changed.windowActions.ask.lastInputMode == mode)
            return;
        changed.windowActions.ask.lastInputMode = mode;
    } else {
        auto helper = std::find_if(changed.helpers.begin(), changed.helpers.end(),
            [&context](const Helper &candidate) { return candidate.id == *context->helperID; });
        // An unset mode is not equal to any value, so a helper's first choice is saved even when
        // it is voice, the mode assumed without one. A helper deleted meanwhile has nowhere to
        // keep the choice, and nothing is saved.
        if (helper == changed.helpers.end() || helper->askLastInputMode == mode)
            return;
        helper->askLastInputMode = mode;
    }
    try {
        saveConfiguration(changed);
    } catch (const std::exception &error) {
        setErrorStatus(QStringLiteral("Could not save Ask input mode"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
        // Leaves before the refresh, as a failed save gives the panels nothing new to show.
        return;
    }
    refreshPanels(true);
}

// Works like persistActiveAskInputMode for the compact layout, with one difference: an unset
// choice is compared as false. Choosing the full layout on a helper that never chose therefore
// saves nothing, while choosing compact stores true.
void AppDelegate::persistActiveAskCompactView(bool compact)
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context)
        return;
    AppConfig changed = shell.config;
    if (!context->helperID) {
        if (changed.windowActions.ask.lastCompactView == compact)
            return;
        changed.windowActions.ask.lastCompactView = compact;
    } else {
        auto helper = std::find_if(changed.helpers.begin(), changed.helpers.end(),
            [&context](const Helper &candidate) { return candidate.id == *context->helperID; });
        // A helper that never chose counts as the full layout.
        if (helper == changed.helpers.end() || helper->askLastCompactView.value_or(false) == compact)
            return;
        helper->askLastCompactView = compact;
    }
    try {
        saveConfiguration(changed);
    } catch (const std::exception &error) {
        setErrorStatus(QStringLiteral("Could not save Assistant panel layout"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
    refreshPanels(true);
}

// Leaves the Ask panel for the editor of the action it was opened for. The panel is hidden
// directly, and the selection and context are cleared whatever its mode, whereas
// hideAskCaptureInstructionPanel keeps the context in capture mode.
void AppDelegate::openActiveAskHelperEditorFromAskPanel()
{
    // A copy and not a reference, because the stored context is cleared below before the helper's
    // id is read.
    const std::optional<AskPanelContext> context = m_askCaptureRuns->activePanelContext();
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_askCaptureRuns->instructionPanel())
        panel->hide();
    m_askCaptureRuns->setFrozenSelection(QString());
    setAskSelectedTextIdle();
    m_askCaptureRuns->setActivePanelContext(std::nullopt);
    // The id alone is not enough, since the helper may have been deleted while the panel was open.
    // In that case, as when no helper was involved, the Ask action's own editor opens.
    if (context && context->helperID && askHelperWithID(shell.helpers, *context->helperID)) {
        openCustomHelperEditor(*context->helperID, false);
        return;
    }
    openHelperEditWindow(askHelperEditTarget(), false);
}

} // namespace quillmot
