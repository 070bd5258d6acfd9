// The Ask panel's wiring and its opening; the screen-capture workflow is still a stand-in that
// shortcuts reach.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "core/LogText.h"
#include "model/TranscriptionDictionaryNormalizer.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "panels/Ask/AskPanelController.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/PanelViews.h"
#include "panels/StatusPresenter.h"
#include "voice/MicrophonePermissionService.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include <QCoroTask>
#include <QTimer>

namespace quillmot {

AskPanelController *AppDelegate::askPanel() const
{
    return dynamic_cast<AskPanelController *>(m_askCaptureRuns->instructionPanel().get());
}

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
    // What has no run behind it yet is refused audibly and said in the log, never dropped.
    const auto notYet = [this, alive](const QString &what) {
        if (!alive.lock())
            return;
        DebugLogger::log(QStringLiteral("ask panel: ") + what + QStringLiteral(" is not available yet"));
        if (AskPanelController *panel = askPanel())
            panel->setRunning(false);
        beep();
    };
    AskPanelController::Callbacks callbacks;
    callbacks.onSubmit
        = [notYet](AskCaptureInstructionMode, const QString &) { notYet(QStringLiteral("the Ask run")); };
    callbacks.onAddCapture = [this, alive](const QString &instruction) {
        if (alive.lock())
            startCaptureWorkflow(instruction.isEmpty() ? std::nullopt : std::optional<QString>(instruction));
    };
    callbacks.onLoadImage = [notYet](const QString &) { notYet(QStringLiteral("loading an image")); };
    callbacks.onLoadImageFile
        = [notYet](const QString &, const QString &) { notYet(QStringLiteral("a dropped image")); };
    callbacks.onRemoveCapture = [] {};
    callbacks.onStartVoice = guarded([this] { startAskInstructionRecording(); });
    callbacks.onStopVoice = [this, alive](bool autoSubmit) {
        if (alive.lock())
            stopAskInstructionRecordingAndTranscribe(autoSubmit);
    };
    callbacks.onCancelVoice = guarded([this] { discardActiveAskInstructionRecording(); });
    callbacks.onInputModeChanged = [](RuntimeInputMode mode) {
        DebugLogger::log(QStringLiteral("ask panel input mode changed: ") + toString(mode));
    };
    callbacks.onEditHelper = guarded([this] {
        hideAskCaptureInstructionPanel();
        const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
        if (context && context->helperID)
            DebugLogger::log(QStringLiteral("ask panel: edit helper ") + idText(*context->helperID));
        openHelperEditWindow(QStringLiteral("ask"), false);
    });
    callbacks.onClose = guarded([this] { hideAskCaptureInstructionPanel(); });
    callbacks.onCompactViewChanged = [](bool compact) {
        DebugLogger::log(QStringLiteral("ask panel compact view changed: ") + boolText(compact));
    };
    callbacks.beep = guarded([this] { beep(); });
    AskPanelController::Environment environment;
    environment.clock = &clock();
    environment.keyEventMonitor = m_services.keyEventMonitor;
    environment.workspace = m_services.workspace;
    environment.defaults = m_defaults;
    environment.viewSource = panelViewUrl(QStringLiteral("AskPanelView.qml"));
    return std::make_shared<AskPanelController>(
        std::move(callbacks), environment, panels.makeAskPanelWindow ? panels.makeAskPanelWindow() : nullptr);
}

void AppDelegate::openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper)
{
    openAskPanel(initialInstruction, helper, std::nullopt);
}

void AppDelegate::openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper,
    const std::optional<QString> &frozenSelection)
{
    DebugLogger::log(QStringLiteral("ask panel open requested: helper=%1 instruction=%2 selection=%3")
                         .arg(helper ? helper->name : QStringLiteral("nil"),
                             initialInstruction ? QStringLiteral("given") : QStringLiteral("nil"),
                             frozenSelection ? QStringLiteral("given") : QStringLiteral("read")));
    if (isWorkflowActive()) {
        DebugLogger::log(QStringLiteral("ask panel open refused: another workflow is active"));
        beep();
        stopStatusAnimation();
        cleanupCompletionEffect();
        applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
        presentStatus(StatusPresenter::warning(
            QStringLiteral("Ask AI is busy"), QStringLiteral("Finish the active workflow before opening Ask AI.")));
        beep();
        return;
    }
    m_askCaptureRuns->setFrozenSelection(QString());
    dismissStaleStatusPanelIfNeeded();
    ensurePanels();
    AskPanelController *panel = askPanel();
    if (panel)
        panel->model().setSelectedTextState(AskSelectedTextState::idle(), QString());

    // The helper as the list holds it now: edits saved since the caller took its copy count.
    const std::optional<Helper> current = helper ? helperWithID(helper->id).value_or(*helper) : helper;
    AskPanelContext context;
    RuntimeInputMode inputMode;
    bool compact;
    if (current) {
        context = { current->id, current->name, current->symbolName, current->prompt, current->outputMode,
            current->hotkeyDisplay().value_or(QString()) };
        inputMode = current->askLastInputMode.value_or(RuntimeInputMode::voice);
        compact = current->askLastCompactView.value_or(false);
    } else {
        const AskWindowActionSettings &ask = shell.config.windowActions.ask;
        context = { std::nullopt, ask.name, ask.symbolName, ask.baselinePrompt, Helper::OutputMode::popupWindow,
            windowHotkeyDisplay(WindowHotkeyTarget::ask).value_or(QString()) };
        inputMode = ask.lastInputMode;
        compact = ask.lastCompactView;
    }
    m_askCaptureRuns->setActivePanelContext(context);
    const std::optional<QString> instruction
        = initialInstruction ? std::optional<QString>(initialInstruction->trimmed()) : std::nullopt;
    // Opens overlap when one selection read outlasts the next: only the newest request fills and
    // shows the panel.
    const quint64 request = panel ? panel->model().beginOpenRequest() : 0;
    if (panel)
        panel->model().setSelectedTextState(AskSelectedTextState::checking(), QString());

    [](AppDelegate *self, std::weak_ptr<char> alive, AskPanelContext context, std::optional<QString> instruction,
        RuntimeInputMode inputMode, bool compact, std::optional<QString> frozenSelection,
        quint64 request) -> QCoro::Task<void> {
        // The selection is read before the panel shows, while the application in front still
        // holds it; a retried Ask brings its own.
        QString selection;
        if (frozenSelection) {
            selection = frozenSelection->trimmed();
        } else {
            try {
                selection = co_await self->resolveInvocationSelectedText(
                    AutoPasteService::SelectedTextProbeTrigger::askPanelOpen, false);
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("ask panel selection read failed"));
            }
            if (!alive.lock())
                co_return;
        }
        if (self->isWorkflowActive())
            co_return;
        AskPanelController *panel = self->askPanel();
        // A later open owns the panel: its title, context and selection are the ones to show.
        if (panel && !panel->model().isCurrentOpenRequest(request)) {
            DebugLogger::log(QStringLiteral("ask panel open superseded by a newer request"));
            co_return;
        }
        self->m_askCaptureRuns->setFrozenSelection(selection);
        if (panel)
            panel->model().setSelectedTextState(
                selection.isEmpty() ? AskSelectedTextState::none() : AskSelectedTextState::found(int(selection.size())),
                selection);
        DebugLogger::log(QStringLiteral("ask frozen selection captured before panel show: chars=")
            + QString::number(selection.size()));
        self->hideHelpersPanel(true, false);
        if (!panel)
            co_return;
        AskPanelOpening opening;
        opening.mode = AskCaptureInstructionMode::ask;
        opening.initialInstruction = instruction && !instruction->isEmpty() ? instruction : std::nullopt;
        opening.inputMode = inputMode;
        opening.submitHotkeyDisplay
            = context.submitShortcutText.isEmpty() ? std::nullopt : std::optional<QString>(context.submitShortcutText);
        opening.displayTitle = context.name;
        opening.displaySymbolName = context.symbolName;
        opening.isCompactView = inputMode == RuntimeInputMode::voice && compact;
        panel->show(opening, true, request);
    }(this, m_alive, std::move(context), instruction, inputMode, compact, frozenSelection, request);
}

void AppDelegate::submitAskInstruction(AskCaptureInstructionMode mode, const QString &instruction)
{
    DebugLogger::log(
        QStringLiteral("ask panel submit: mode=%1, instructionChars=%2")
            .arg(mode == AskCaptureInstructionMode::ask ? QStringLiteral("ask") : QStringLiteral("capture"))
            .arg(instruction.size()));
    // Until the Ask run exists the instruction stays in the panel and the request is refused
    // audibly.
    if (AskPanelController *panel = askPanel())
        panel->setRunning(false);
    DebugLogger::log(QStringLiteral("ask panel: the Ask run is not available yet"));
    beep();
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

void AppDelegate::startAskInstructionRecording()
{
    if (!openAI.client) {
        setErrorStatus(askVoicePromptFailed, QStringLiteral("OpenAI client is not configured"),
            StatusPanelTerminalAction::dismiss(), true);
        return;
    }
    if (m_askCaptureRuns->instructionRecording())
        discardActiveAskInstructionRecording();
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
        voiceRuns().levelTask().cancel();
        voiceRuns().volumeDucker().end();
        if (panel)
            panel->setRecording(false);
        setErrorStatus(askVoicePromptFailed, description, StatusPanelTerminalAction::dismiss(), true);
        return;
    }
    m_askCaptureRuns->setInstructionRecording(session);
    if (shell.config.voice.ducksOutputWhileRecording)
        voiceRuns().volumeDucker().begin(shell.config.voice.duckedOutputVolume);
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

void AppDelegate::stopAskInstructionRecordingAndTranscribe(bool autoSubmit)
{
    const std::shared_ptr<VoiceRecordingSession> session = m_askCaptureRuns->instructionRecording();
    if (!session || m_workflows->processingTask().isActive())
        return;
    AskPanelController *panel = askPanel();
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
    const double duration
        = VoiceRecordingRules::clampedDuration(double(session->startedAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
    const bool silence = VoiceRecordingRules::isSilence(voiceRuns().levels());
    const bool likelyNoise = voiceRuns().isLikelyNoiseShortRecording(duration);
    m_askCaptureRuns->setInstructionRecordingEntryID(entry.id);
    m_askCaptureRuns->setInstructionRecording(nullptr);
    voiceRuns().levelTask().cancel();
    voiceRuns().volumeDucker().end();
    if (panel) {
        panel->setRecording(false);
        if (autoSubmit)
            panel->hide();
    }
    if (duration < VoiceRecordingRules::minimumDurationSeconds || silence || likelyNoise) {
        DebugLogger::log(
            QStringLiteral("ask instruction transcription skipped: duration=%1s, silence=%2, likelyNoise=%3")
                .arg(askSeconds(duration), boolText(silence), boolText(likelyNoise)));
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

void AppDelegate::transcribeAskInstructionEntry(const VoiceRecoveryEntry &entry, bool autoSubmit,
    std::optional<AskCaptureInstructionMode> mode, const QString &existingInstruction)
{
    const std::shared_ptr<OpenAIClient> client = openAI.client;
    const std::weak_ptr<char> alive = m_alive;
    const auto body = [this, alive, client, entry, autoSubmit, mode, existingInstruction](
                          CancellationToken token) -> QCoro::Task<void> {
        const QString source = QStringLiteral("transcribeAskInstructionEntry(_:autoSubmit:mode:existingInstruction:)");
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
            if (AskPanelController *panel = askPanel(); panel && autoSubmit)
                panel->appendInstruction(existingInstruction);
        };
        const auto closeQuietly = [this, source] {
            dismissStatusPanel(source);
            stopStatusAnimation();
            applyIdleStatus();
        };
        const QString audio = store.bestRecoveryAudioURL(entry).value_or(entry.audioFilePath());
        std::exception_ptr failure;
        try {
            const QString serviceText = co_await client->transcribeAudio(audio, token);
            if (!alive.lock())
                co_return;
            token.throwIfCancelled();
            const QString text
                = TranscriptionDictionaryNormalizer::normalize(serviceText.trimmed(), shell.config.dictionary.entries);
            if (text.isEmpty())
                throw OpenAIClientError::emptyOutput();
            const double duration = VoiceRecordingRules::clampedDuration(
                double(entry.createdAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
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
                    if (AskPanelController *panel = askPanel())
                        panel->appendInstruction(instruction);
                    deleteRecording();
                    submitAskInstruction(mode, instruction);
                });
            }
            DebugLogger::log(QStringLiteral("ask instruction transcribed chars=") + QString::number(text.size()));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive.lock())
            co_return;
        if (failure) {
            const bool quiet
                = isCancellation(failure) || m_workflows->isQuietAfterCancel() || isUserCancellationLikeError(failure);
            const QString description = errorDescription(failure);
            if (!quiet)
                DebugLogger::log(QStringLiteral("Ask instruction transcription failed: ") + description);
            try {
                VoiceRecoveryEntry pending = store.loadEntry(entry.id);
                pending.status = VoiceRecoveryStatus::pendingRetry;
                if (!quiet) {
                    pending.lastError = description;
                    pending.lastAttemptAt = clock().now();
                }
                store.saveEntry(pending);
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("Instruction recording's manifest could not be saved"));
            }
            restoreTypedInstruction();
            if (quiet)
                closeQuietly();
            else
                setErrorStatus(
                    askVoicePromptFailed, description, StatusPanelTerminalAction::retryVoiceRecovery(entry.id), true);
        }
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
    DebugLogger::log(QStringLiteral("capture workflow start seam: instruction=")
        + (initialInstruction ? QStringLiteral("given") : QStringLiteral("nil")));
}

void AppDelegate::hideAskCaptureInstructionPanel()
{
    if (m_askCaptureRuns->instructionRecording())
        cancelCurrentWorkflow();
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_askCaptureRuns->instructionPanel())
        panel->hide();
}

bool AppDelegate::isCaptureRegionSelectionOnScreen() const
{
    return m_askCaptureRuns->isRegionSelectionOnScreen();
}

} // namespace quillmot
