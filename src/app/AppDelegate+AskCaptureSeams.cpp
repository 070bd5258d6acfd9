// The Ask panel's wiring and its opening; the screen-capture workflow is still a stand-in that
// shortcuts reach.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "panels/Ask/AskPanelController.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/PanelViews.h"
#include "panels/StatusPresenter.h"

#include <QCoroTask>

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
    callbacks.onStartVoice = [notYet] { notYet(QStringLiteral("dictation")); };
    callbacks.onStopVoice = [notYet](bool) { notYet(QStringLiteral("dictation")); };
    callbacks.onCancelVoice = guarded([this] {
        if (m_askCaptureRuns->instructionRecording())
            cancelCurrentWorkflow();
    });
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
