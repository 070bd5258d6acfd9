// Helper runs: routing a triggered helper, the transform and universal runs on the selected
// text, the dictation start, and the housekeeping before a run.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "panels/StatusPanelController.h"
#include "system/AutoPasteService.h"
#include "voice/MicrophonePermissionService.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"

#include <QTimer>

namespace quillmot {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QString cancelledBeforeResult = QStringLiteral("Cancelled before a result was produced.");
const QString selectTextFirst = QStringLiteral("Select text first");
const QString transformNeedsSelection = QStringLiteral("Transform works on selected text only");
const QString needsX11Detail
    = QStringLiteral("Quillmot needs an X11 session (XTest) to read the selection and paste results.");

} // namespace

void AppDelegate::runHelper(const Helper &helper, VoiceTrigger trigger)
{
    runSelectionFirstHelper(helper, trigger);
}

void AppDelegate::runSelectionFirstHelper(const Helper &helper, VoiceTrigger trigger)
{
    DebugLogger::log(QStringLiteral("helper run: helper=%1 trigger=%2").arg(helper.name, toString(trigger)));
    if (helper.isUniversal) {
        runUniversalHelper(helper, trigger);
        return;
    }
    switch (helper.source) {
    case Helper::Source::selectedText:
        runTransformHelper(helper, trigger);
        return;
    case Helper::Source::voice:
        runDictateHelper(helper, trigger);
        return;
    case Helper::Source::assistant:
        openAskPanel(std::nullopt, std::optional<Helper>(helper));
        return;
    case Helper::Source::screenshot:
        setErrorStatus(QStringLiteral("Screenshot helpers are not supported"),
            QStringLiteral("Use the Screenshot action instead."), StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
}

std::optional<QString> AppDelegate::consumeHelpersPanelFrozenSelectionIfAvailable()
{
    if (!run.helpersPanelFrozenSelectionCaptured)
        return std::nullopt;
    const QString text = run.helpersPanelFrozenSelection.value_or(QString()).trimmed();
    run.helpersPanelFrozenSelection.reset();
    run.helpersPanelFrozenSelectionCaptured = false;
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<QString> AppDelegate::resolveInvocationSelectedText(
    AutoPasteService::SelectedTextProbeTrigger trigger, bool required, CancellationToken token)
{
    if (const auto frozen = consumeHelpersPanelFrozenSelectionIfAvailable()) {
        DebugLogger::log(QStringLiteral("invocation using overlay session frozen selection: trigger=%1, chars=%2")
                             .arg(AutoPasteService::toString(trigger))
                             .arg(frozen->size()));
        co_return *frozen;
    }
    QString captured;
    if (run.autoPaste)
        captured = co_await run.autoPaste->captureSelectedTextAtInvocation(trigger, token);
    // The capture gives up quietly when cancelled; an empty text here would read as "nothing
    // selected" and warn a user who had only pressed Escape.
    token.throwIfCancelled();
    co_return resolveInvocationSelection(captured, required);
}

bool AppDelegate::checkHelperRunPreconditions(const Helper &helper, const QString &kindName, const QString &trustTitle)
{
    if (!openAI.client) {
        setErrorStatus(QStringLiteral("OpenAI client is not configured"),
            QStringLiteral("Add an API key in settings.json"), StatusPanelTerminalAction::openActivityLog(), true);
        return false;
    }
    if (helper.prompt.trimmed().isEmpty()) {
        setErrorStatus(helper.name + QStringLiteral(" needs a prompt"),
            QStringLiteral("Add stored instructions in Settings before running this %1 helper.").arg(kindName),
            StatusPanelTerminalAction::openActivityLog(), true);
        return false;
    }
    if (!isAccessibilityTrusted() || !run.autoPaste) {
        setErrorStatus(trustTitle, needsX11Detail, StatusPanelTerminalAction::openAccessibilitySettings(), false);
        return false;
    }
    return true;
}

void AppDelegate::runTransformHelper(const Helper &helper, VoiceTrigger trigger)
{
    if (!checkHelperRunPreconditions(
            helper, QStringLiteral("Transform"), QStringLiteral("Selection check needs Accessibility")))
        return;
    run.suppressWorkflowErrorUI = false;
    DebugLogger::log(QStringLiteral("transform helper begin: helper=%1, helperID=%2, trigger=%3, source=%4, "
                                    "emptyPrompt=%5, autoPasteDisabled=%6")
                         .arg(helper.name, helper.id.toString(QUuid::WithoutBraces), toString(trigger),
                             toString(helper.source), boolText(helper.prompt.trimmed().isEmpty()),
                             boolText(helper.outputMode == Helper::OutputMode::popupWindow)));
    const std::shared_ptr<OpenAIClient> client = openAI.client;
    std::weak_ptr<char> alive = m_alive;
    run.processingTask.start([this, alive, helper, trigger, client](CancellationToken token) -> QCoro::Task<void> {
        if (!alive.lock())
            co_return;
        // The body starts at once, inside start(), where the slot already holds this run: its id
        // is known here, before any of the run's own finishing code can need it.
        const quint64 runId = run.processingTask.currentRunId().value_or(0);
        co_await transformHelperTask(helper, trigger, client, runId, token);
    });
    prepareResultViewer(helper);
    refreshPanels(true);
}

QCoro::Task<void> AppDelegate::transformHelperTask(
    Helper helper, VoiceTrigger trigger, std::shared_ptr<OpenAIClient> client, quint64 runId, CancellationToken token)
{
    std::weak_ptr<char> alive = m_alive;
    QString selectedText;
    std::optional<QUuid> entryID; // this run's own entry, whatever the controller's field holds later
    std::exception_ptr failure;
    try {
        selectedText = co_await resolveInvocationSelectedText(probeTrigger(trigger), true, token);
        if (!alive.lock())
            co_return;
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock().now();
        entry.kind = RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = RunHistoryEntry::PipelineState::processing;
        entry.helperName = helper.name;
        entry.sourceLabel = helper.sourceHistoryLabel();
        entry.inputText = selectedText;
        entry.prompt = helper.prompt;
        entry.outputText = QStringLiteral("Reading selected text.");
        appendRunHistoryEntry(entry, true);
        entryID = entry.id;
        run.activeTransformHistoryEntryID = entryID;
        updateRunHistoryPipeline(entryID,
            { RunHistoryEntry::EntryKind::workflow, RunHistoryEntry::PipelineState::processing, selectedText,
                helper.prompt, QStringLiteral("Prompt is processing.") });
        DebugLogger::log(QStringLiteral("transform helper selected text accepted: helper=%1, chars=%2, trimmedChars=%3")
                             .arg(helper.name)
                             .arg(selectedText.size())
                             .arg(selectedText.trimmed().size()));
        token.throwIfCancelled();
        DebugLogger::log(QStringLiteral("transform helper action: transform selected text; helper=%1, chars=%2")
                             .arg(helper.name)
                             .arg(selectedText.size()));
        setActiveStatus(StatusPanelPhase::applying, QStringLiteral("Applying ") + helper.name,
            QStringLiteral("Transforming %1 characters").arg(selectedText.size()), helper.name);
        const OpenAIPromptResult result = co_await client->transformResult(
            selectedText, helper.prompt, std::nullopt, OpenAIClient::SourceTextHandling::delimited, token);
        if (!alive.lock())
            co_return;
        const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value);
        if (!text)
            throw OpenAIClientError::unexpectedImageOutput();
        token.throwIfCancelled();
        co_await finishHelperResult(
            result, helper, OutputSource::selectionTransform, selectedText, helper.prompt, std::nullopt, entryID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock())
        co_return;
    if (failure)
        handleTransformFailure(failure, helper, selectedText, entryID, runId, token);
    finishHelperRunCleanup(helper, trigger, runId, entryID);
}

void AppDelegate::handleTransformFailure(const std::exception_ptr &failure, const Helper &helper,
    const QString &selectedText, std::optional<QUuid> &entryID, quint64 runId, const CancellationToken &token)
{
    bool missingSelection = false;
    try {
        std::rethrow_exception(failure);
    } catch (const AutoPasteService::Error &error) {
        missingSelection = error.kind() == AutoPasteService::Error::Kind::copyTimedOut;
    } catch (...) {
    }
    Q_UNUSED(token)
    if (!missingSelection && (run.suppressWorkflowErrorUI || isUserCancellationLikeError(failure))
        && selectedText.trimmed().isEmpty()) {
        // Cancelled before the selection was read: nothing was sent, so nothing to report or retry.
        RunHistoryPipelineUpdate change { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::cancelled };
        change.outputText = QStringLiteral("Cancelled before selected text was confirmed.");
        updateRunHistoryPipeline(entryID, change);
        run.processingTask.clearIfCurrent(runId);
        dismissStatusPanel(QStringLiteral("runTransformHelper(_:trigger:)"));
        stopStatusAnimation();
        applyIdleStatus();
        return;
    }
    if (!missingSelection && (run.suppressWorkflowErrorUI || isUserCancellationLikeError(failure))) {
        updateRunHistoryPipeline(entryID,
            { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::cancelled, selectedText,
                helper.prompt, cancelledBeforeResult });
        const auto found = std::find_if(history.entries.cbegin(), history.entries.cend(),
            [&](const RunHistoryEntry &entry) { return entryID && entry.id == *entryID; });
        RunHistoryEntry entry;
        if (found != history.entries.cend()) {
            entry = *found;
        } else {
            CancelledRunRecord record;
            record.helperName = helper.name;
            record.sourceLabel = QStringLiteral("Selected Text");
            record.inputText = selectedText;
            record.prompt = helper.prompt;
            record.outputText = cancelledBeforeResult;
            entry = recordCancelledRun(record);
        }
        // Let go of the slot first: the status's countdown waits while a task is held.
        run.processingTask.clearIfCurrent(runId);
        showCancelledRunStatus(entry);
        return;
    }
    if (missingSelection) {
        DebugLogger::log(QStringLiteral("transform helper rejected missing selection: helper=") + helper.name);
        if (!entryID) {
            RunHistoryEntry entry;
            entry.id = QUuid::createUuid();
            entry.createdAt = clock().now();
            entry.kind = RunHistoryEntry::EntryKind::workflow;
            entry.pipelineState = RunHistoryEntry::PipelineState::processing;
            entry.helperName = helper.name;
            entry.sourceLabel = helper.sourceHistoryLabel();
            entry.inputText = selectTextFirst;
            entry.prompt = helper.prompt;
            entry.outputText = transformNeedsSelection;
            appendRunHistoryEntry(entry, true);
            entryID = entry.id;
            run.activeTransformHistoryEntryID = entryID;
        }
        updateRunHistoryPipeline(entryID,
            { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed, selectTextFirst, helper.prompt,
                transformNeedsSelection });
        stopStatusAnimation();
        cleanupCompletionEffect();
        applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
        TerminalStatus warning;
        warning.phase = StatusPanelPhase::warning;
        warning.title = selectTextFirst;
        warning.detail = transformNeedsSelection;
        warning.usesCompactTerminalLayout = true;
        startTerminalStatus(warning);
        beep();
        return;
    }
    const QString description = errorDescription(failure);
    RunHistoryPipelineUpdate change { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    change.outputText = partialOutputOf(failure).value_or(description);
    updateRunHistoryPipeline(entryID, change);
    run.processingTask.clearIfCurrent(runId);
    setErrorStatus(
        QStringLiteral("Could not transform text"), description, StatusPanelTerminalAction::openActivityLog(), true);
}

void AppDelegate::finishHelperRunCleanup(
    const Helper &helper, VoiceTrigger trigger, quint64 runId, const std::optional<QUuid> &entryID)
{
    // A cancelled run finishes late: it clears only what is still its own, never a newer run's
    // task or entry.
    if (entryID && run.activeTransformHistoryEntryID == entryID)
        run.activeTransformHistoryEntryID.reset();
    const bool stillCurrent = run.processingTask.currentRunId() == runId;
    if (trigger == VoiceTrigger::hold && (stillCurrent || !run.processingTask.current()))
        clearHoldWorkflowState(helper);
    run.processingTask.clearIfCurrent(runId);
    refreshPanels(true);
    restoreHelpersPanelAfterWorkflowIfNeeded();
}

void AppDelegate::runUniversalHelper(const Helper &helper, VoiceTrigger trigger)
{
    if (!checkHelperRunPreconditions(
            helper, QStringLiteral("Universal"), QStringLiteral("Universal mode needs Accessibility")))
        return;
    run.suppressWorkflowErrorUI = false;
    DebugLogger::log(QStringLiteral("universal helper begin: helper=%1, helperID=%2, trigger=%3, autoPasteDisabled=%4")
                         .arg(helper.name, helper.id.toString(QUuid::WithoutBraces), toString(trigger),
                             boolText(helper.outputMode == Helper::OutputMode::popupWindow)));
    const std::shared_ptr<OpenAIClient> client = openAI.client;
    std::weak_ptr<char> alive = m_alive;
    run.processingTask.start([this, alive, helper, trigger, client](CancellationToken token) -> QCoro::Task<void> {
        if (!alive.lock())
            co_return;
        // The body starts at once, inside start(), where the slot already holds this run: its id
        // is known here, before any of the run's own finishing code can need it.
        const quint64 runId = run.processingTask.currentRunId().value_or(0);
        co_await universalHelperTask(helper, trigger, client, runId, token);
    });
    prepareResultViewer(helper);
    refreshPanels(true);
}

QCoro::Task<void> AppDelegate::universalHelperTask(
    Helper helper, VoiceTrigger trigger, std::shared_ptr<OpenAIClient> client, quint64 runId, CancellationToken token)
{
    std::weak_ptr<char> alive = m_alive;
    QString selectedText;
    std::optional<QUuid> entryID;
    std::exception_ptr failure;
    bool toVoice = false;
    try {
        QString text;
        if (const auto frozen = consumeHelpersPanelFrozenSelectionIfAvailable()) {
            DebugLogger::log(QStringLiteral("universal helper using overlay session frozen selection: chars=%1")
                                 .arg(frozen->size()));
            text = *frozen;
        } else {
            text = co_await run.autoPaste->copySelectedTextWithClipboardMarker(trigger == VoiceTrigger::press, token);
        }
        if (!alive.lock())
            co_return;
        selectedText = resolveInvocationSelection(text, true);
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock().now();
        entry.kind = RunHistoryEntry::EntryKind::workflow;
        entry.pipelineState = RunHistoryEntry::PipelineState::processing;
        entry.helperName = helper.name;
        entry.sourceLabel = helper.sourceHistoryLabel();
        entry.inputText = selectedText;
        entry.prompt = helper.prompt;
        entry.outputText = QStringLiteral("Reading selected text.");
        appendRunHistoryEntry(entry, true);
        entryID = entry.id;
        run.activeTransformHistoryEntryID = entryID;
        updateRunHistoryPipeline(entryID,
            { RunHistoryEntry::EntryKind::workflow, RunHistoryEntry::PipelineState::processing, selectedText,
                helper.prompt, QStringLiteral("Prompt is processing.") });
        token.throwIfCancelled();
        setActiveStatus(StatusPanelPhase::applying, QStringLiteral("Applying ") + helper.name,
            QStringLiteral("Universal mode found selected text"), helper.name);
        const OpenAIPromptResult result = co_await client->transformResult(
            selectedText, helper.prompt, std::nullopt, OpenAIClient::SourceTextHandling::delimited, token);
        if (!alive.lock())
            co_return;
        if (!std::holds_alternative<OpenAIPromptResult::Text>(result.value))
            throw OpenAIClientError::unexpectedImageOutput();
        token.throwIfCancelled();
        co_await finishHelperResult(
            result, helper, OutputSource::selectionTransform, selectedText, helper.prompt, std::nullopt, entryID);
    } catch (const AutoPasteService::Error &error) {
        if (error.kind() == AutoPasteService::Error::Kind::copyTimedOut)
            toVoice = true;
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock())
        co_return;
    if (toVoice) {
        DebugLogger::log(QStringLiteral("universal helper falling back to voice: helper=") + helper.name);
        run.processingTask.clearIfCurrent(runId);
        if (entryID && run.activeTransformHistoryEntryID == entryID)
            run.activeTransformHistoryEntryID.reset();
        startVoiceRecording(helper, trigger, VoiceRecordingRules::dictatePromptContext(helper));
        scheduleDeferredPanelRefresh();
        co_return;
    }
    if (failure) {
        if (run.suppressWorkflowErrorUI || isUserCancellationLikeError(failure)) {
            updateRunHistoryPipeline(entryID,
                { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::cancelled, selectedText,
                    helper.prompt, cancelledBeforeResult });
            // Let go of the slot first: a dismissal is refused while a task is held.
            run.processingTask.clearIfCurrent(runId);
            dismissStatusPanel(QStringLiteral("runUniversalHelper(_:trigger:)"));
            stopStatusAnimation();
            applyIdleStatus();
        } else {
            const QString description = errorDescription(failure);
            RunHistoryPipelineUpdate change { RunHistoryEntry::EntryKind::error,
                RunHistoryEntry::PipelineState::failed };
            change.outputText = partialOutputOf(failure).value_or(description);
            updateRunHistoryPipeline(entryID, change);
            run.processingTask.clearIfCurrent(runId);
            setErrorStatus(QStringLiteral("Could not run Universal helper"), description,
                StatusPanelTerminalAction::openActivityLog(), true);
        }
    }
    finishHelperRunCleanup(helper, trigger, runId, entryID);
}

void AppDelegate::runDictateHelper(const Helper &helper, VoiceTrigger trigger)
{
    DebugLogger::log(QStringLiteral("dictate helper begin voice-only: helper=%1, helperID=%2, trigger=%3")
                         .arg(helper.name, helper.id.toString(QUuid::WithoutBraces), toString(trigger)));
    startVoiceRecording(helper, trigger, VoiceRecordingRules::dictatePromptContext(helper));
    scheduleDeferredPanelRefresh();
}

void AppDelegate::startVoiceRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext)
{
    if (isWorkflowActive()) {
        if (trigger == VoiceTrigger::press)
            beep();
        return;
    }
    run.suppressWorkflowErrorUI = false;
    // Nobody is asked on this desktop: recording is possible exactly when a microphone exists, and
    // the answer is known at once.
    if (MicrophonePermissionService::requestIfNeeded(*voiceAudioServices().devices)) {
        beginVoiceRecording(helper, trigger, promptContext);
        prepareResultViewer(helper);
        return;
    }
    if (trigger == VoiceTrigger::hold) {
        triggers.shouldStopHeldVoiceRecordingOnRelease = false;
        triggers.activeHoldHelperID.reset();
    }
    MicrophonePermissionService::openSettings();
    setErrorStatus(QStringLiteral("Voice workflow failed"), QStringLiteral("No microphone input is available"),
        StatusPanelTerminalAction::openActivityLog(), true);
}

void AppDelegate::scheduleDeferredPanelRefresh()
{
    std::weak_ptr<char> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock())
            return;
        refreshPanels(false);
        scheduleDeferredStatusMenuRebuild();
    });
}

void AppDelegate::setRecordingBlockedNotice(const QString &requestedHelperName)
{
    const QString running = voiceRuns().helper() ? voiceRuns().helper()->name : QStringLiteral("A helper");
    showRecordingWarningOverlay(QStringLiteral("Helper already running"),
        QStringLiteral("%1 is already running, so %2 cannot start.").arg(running, requestedHelperName));
}

bool AppDelegate::shouldDismissStaleTerminalStatus(const StatusPanelState &state)
{
    const QString title = state.title.trimmed().toLower();
    switch (state.phase) {
    case StatusPanelPhase::warning:
        return title == QStringLiteral("complete with warning") || title == QStringLiteral("completed with warning");
    case StatusPanelPhase::success:
        return title == QStringLiteral("paste complete") || title == QStringLiteral("pasted result");
    default:
        return false;
    }
}

void AppDelegate::dismissStaleStatusPanelIfNeeded()
{
    if (isWorkflowActive() || !panels.statusPanelController)
        return;
    if (!shouldDismissStaleTerminalStatus(panels.statusPanelController->state()))
        return;
    dismissStatusPanel(QStringLiteral("dismissStaleStatusPanelIfNeeded()"));
    stopStatusAnimation();
    applyIdleStatus();
}

void AppDelegate::restoreHelpersPanelAfterWorkflowIfNeeded()
{
    // Nothing sets the restore flag: a run started from the helpers panel leaves it closed.
    if (!run.shouldRestoreHelpersPanelAfterWorkflow || isWorkflowActive())
        return;
    run.shouldRestoreHelpersPanelAfterWorkflow = false;
    rebuildStatusItemMenu();
}

} // namespace quillmot
