/*
 * Runs one helper over the selected text: reads the selection, records a history entry, asks the
 * model and hands the text answer to delivery. start() checks and claims the processing slot,
 * runTask() is the coroutine that does the work, and release() and finish() let go of slot and
 * state. A required selection (Transform) that is missing is a failure, while an optional one
 * (Universal) ends in the noSelection callback. m_run describes the newest run only, so a
 * coroutine carries its own run id and Outcome and tests the id before clearing shared state.
 */
#include "workflows/HelperRun/HelperRunWorkflow.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "workflows/HelperRunRules.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

namespace quillmot {
namespace {

const QString cancelledBeforeResult = QStringLiteral("Cancelled before a result was produced.");
const QString selectTextFirst = QStringLiteral("Select text first");
const QString transformNeedsSelection = QStringLiteral("Transform works on selected text only");
const QString needsX11Detail
    = QStringLiteral("Quillmot needs an X11 session (XTest) to read the selection and paste results.");
const QString interruptedOutput
    = QStringLiteral("Interrupted because Quillmot was restarted before a result was produced.");

// Rethrows to learn the type, since an exception_ptr cannot be inspected otherwise; the pointer
// must not be null. Only a copy that timed out counts as a missing selection; other errors of the
// paste service stay ordinary failures.
bool isMissingSelection(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AutoPasteService::Error &error) {
        return error.kind() == AutoPasteService::Error::Kind::copyTimedOut;
    } catch (...) {
        return false;
    }
}

} // namespace

HelperRunWorkflow::HelperRunWorkflow(Environment environment, Callbacks callbacks)
    : m_env(std::move(environment))
    , m_callbacks(std::move(callbacks))
{
}

HelperRunWorkflow::~HelperRunWorkflow() = default;

// None without a run, and also early in a run: the id is set only when writeEntry() has made the
// entry.
std::optional<QUuid> HelperRunWorkflow::activeHistoryEntryID() const
{
    return m_run ? m_run->entryID : std::nullopt;
}

std::optional<quint64> HelperRunWorkflow::activeRunId() const
{
    return m_run ? std::optional(m_run->runId) : std::nullopt;
}

bool HelperRunWorkflow::isActive() const
{
    // A cancelled run that has yet to finish holds nothing a new run would trip over.
    return m_run && m_run->task && !m_run->task->isFinished() && !m_run->task->isCancelled();
}

// Only asks the task to stop. m_run stays until the coroutine reaches its own ending, which
// records the cancel and releases the slot.
void HelperRunWorkflow::cancel()
{
    if (m_run && m_run->task)
        m_run->task->cancel();
}

QSet<QUuid> HelperRunWorkflow::inFlightHistoryEntryIDs() const
{
    if (const std::optional<QUuid> id = activeHistoryEntryID())
        return { *id };
    return {};
}

// The entry is marked before the run is dropped, because its id is lost with m_run. The fresh
// m_alive makes the coroutine's weak pointer expire, so a run that resumes afterwards returns at
// its next test and does not overwrite "interrupted" with "cancelled".
void HelperRunWorkflow::markInterruptedAtQuit()
{
    if (const std::optional<QUuid> id = activeHistoryEntryID()) {
        RunHistoryPipelineUpdate update;
        update.kind = RunHistoryEntry::EntryKind::workflow;
        update.pipelineState = RunHistoryEntry::PipelineState::interrupted;
        update.outputText = interruptedOutput;
        m_env.history->update(id, update);
    }
    if (m_run && m_run->task)
        m_run->task->cancel();
    m_run.reset();
    // Nothing of a run in flight goes on while the application winds down: its continuation
    // finds its token gone.
    m_alive = std::make_shared<char>();
}

// Hands the selection out once: it is gone from the member afterwards even when it proves blank. "
// two words " comes back as "two words"; a text of spaces gives none, as if nothing had been
// frozen.
std::optional<AutoPasteService::InvocationSelection> HelperRunWorkflow::takeFrozenSelection()
{
    if (!m_frozenSelection)
        return std::nullopt;
    AutoPasteService::InvocationSelection frozen = *std::exchange(m_frozenSelection, std::nullopt);
    frozen.text = frozen.text.trimmed();
    if (frozen.text.isEmpty())
        return std::nullopt;
    return frozen;
}

// Without a paste service the text stays empty and goes through the same rule as an empty capture,
// with `required` passed along. Only the text is resolved; the window it was read in passes
// through unchanged.
QCoro::Task<AutoPasteService::InvocationSelection> HelperRunWorkflow::readSelectionAtInvocation(
    AutoPasteService::SelectedTextProbeTrigger trigger, bool required, CancellationToken token)
{
    AutoPasteService::InvocationSelection captured;
    if (AutoPasteService *autoPaste = m_env.autoPaste())
        captured = co_await autoPaste->captureSelectedTextAtInvocation(trigger, token);
    // The capture gives up quietly when cancelled; an empty text here would read as "nothing
    // selected" and warn a user who had only pressed Escape.
    token.throwIfCancelled();
    captured.text = resolveInvocationSelection(captured.text, required);
    co_return captured;
}

// Reports the first thing missing, in the order client, prompt, accessibility, and changes nothing
// of the run state. The source alters only the wording, not what is tested. readSelection() relies
// on the last check, as it uses the paste service directly.
bool HelperRunWorkflow::checkPreconditions(const Helper &helper, SelectionSource source)
{
    const bool universal = source == SelectionSource::optional;
    if (!m_env.client()) {
        m_env.status->error(QStringLiteral("OpenAI client is not configured"),
            QStringLiteral("Add an API key in settings.json"), StatusSink::ErrorAction::openActivityLog, true);
        return false;
    }
    if (helper.prompt.trimmed().isEmpty()) {
        m_env.status->error(helper.name + QStringLiteral(" needs a prompt"),
            QStringLiteral("Add stored instructions in Settings before running this %1 helper.")
                .arg(universal ? QStringLiteral("Universal") : QStringLiteral("Transform")),
            StatusSink::ErrorAction::openActivityLog, true);
        return false;
    }
    if (!m_env.isAccessibilityTrusted() || !m_env.autoPaste()) {
        m_env.status->error(universal ? QStringLiteral("Universal mode needs Accessibility")
                                      : QStringLiteral("Selection check needs Accessibility"),
            needsX11Detail, StatusSink::ErrorAction::openAccessibilitySettings, false);
        return false;
    }
    return true;
}

// A refused start must leave the quiet period of an earlier cancel as it is, so the period ends
// only after both checks have passed. The result is also false when the slot could not be taken,
// and then `started` is not called.
bool HelperRunWorkflow::start(const Helper &helper, VoiceTrigger trigger, SelectionSource source,
    std::optional<AutoPasteService::InvocationSelection> panelSelection)
{
    if (m_env.coordinator->refusesStart(QStringLiteral("helper run ") + helper.name))
        return false;
    if (!checkPreconditions(helper, source))
        return false;
    m_env.coordinator->endQuietPeriod();
    if (source == SelectionSource::required) {
        DebugLogger::log(QStringLiteral("transform helper begin: helper=%1, helperID=%2, trigger=%3, source=%4, "
                                        "emptyPrompt=%5, autoPasteDisabled=%6")
                             .arg(helper.name, helper.id.toString(QUuid::WithoutBraces), toString(trigger),
                                 toString(helper.source), boolText(helper.prompt.trimmed().isEmpty()),
                                 boolText(helper.outputMode == Helper::OutputMode::popupWindow)));
    } else {
        DebugLogger::log(
            QStringLiteral("universal helper begin: helper=%1, helperID=%2, trigger=%3, autoPasteDisabled=%4")
                .arg(helper.name, helper.id.toString(QUuid::WithoutBraces), toString(trigger),
                    boolText(helper.outputMode == Helper::OutputMode::popupWindow)));
    }
    const std::shared_ptr<OpenAIClient> client = m_env.client();
    std::weak_ptr<char> alive = m_alive;
    const auto task = m_env.coordinator->startProcessing(workflowName(),
        [this, alive, helper, trigger, source, panelSelection, client](CancellationToken token) -> QCoro::Task<void> {
            if (!alive.lock())
                co_return;
            // The body starts at once, inside start(), where the slot already holds this run: its
            // id is known here, before any of the run's own finishing code can need it.
            TaskSlot &slot = m_env.coordinator->processingTask();
            const quint64 runId = slot.currentRunId().value_or(0);
            m_run = Run { helper, trigger, source, runId, slot.current(), std::nullopt };
            co_await runTask(helper, trigger, source, panelSelection, client, runId, token);
        });
    if (!task)
        return false;
    // The body has already run up to its first wait by now, so `started` comes after the run's
    // first steps.
    if (m_callbacks.started)
        m_callbacks.started(helper);
    return true;
}

// Chooses where the text comes from. A non-blank panel selection wins and keeps its window; a
// blank one is treated as none. The selection is then read live, by the invocation probe when it
// is required and by a clipboard copy when it is optional.
QCoro::Task<AutoPasteService::InvocationSelection> HelperRunWorkflow::readSelection(SelectionSource source,
    VoiceTrigger trigger, std::optional<AutoPasteService::InvocationSelection> panelSelection, CancellationToken token)
{
    if (panelSelection)
        panelSelection->text = panelSelection->text.trimmed();
    if (panelSelection && !panelSelection->text.isEmpty()) {
        if (source == SelectionSource::required) {
            DebugLogger::log(QStringLiteral("invocation using overlay session frozen selection: trigger=%1, chars=%2")
                                 .arg(AutoPasteService::toString(probeTrigger(trigger)))
                                 .arg(panelSelection->text.size()));
        } else {
            DebugLogger::log(QStringLiteral("universal helper using overlay session frozen selection: chars=%1")
                                 .arg(panelSelection->text.size()));
        }
        co_return std::move(*panelSelection);
    }
    if (source == SelectionSource::required)
        co_return co_await readSelectionAtInvocation(probeTrigger(trigger), true, token);
    // Copied where the keyboard is: a window of ours there is the run's to paste into.
    AutoPasteService *autoPaste = m_env.autoPaste();
    // Asked before the copy is awaited, as the focus may move to another window in the meantime.
    const std::optional<quint64> ownWindow = autoPaste->ownWindowWithKeyboard();
    QString text = co_await autoPaste->copySelectedTextWithClipboardMarker(trigger == VoiceTrigger::press, token);
    co_return AutoPasteService::InvocationSelection { std::move(text), ownWindow };
}

// The id goes to the caller's own variable in any case, and to m_run only while that still belongs
// to this run, so a late run cannot put its entry under a newer one.
void HelperRunWorkflow::writeEntry(const Helper &helper, const QString &inputText, const QString &outputText,
    quint64 runId, std::optional<QUuid> &entryID)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = m_env.clock->now();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::processing;
    entry.helperName = helper.name;
    entry.sourceLabel = helper.sourceHistoryLabel();
    entry.inputText = inputText;
    entry.prompt = helper.prompt;
    entry.outputText = outputText;
    m_env.history->append(entry);
    entryID = entry.id;
    if (isCurrentRun(runId))
        m_run->entryID = entryID;
}

// Works through selection, entry, request and delivery. After the waits for the selection and the
// answer, `alive` is tested before members are used, and the token before the next costly step.
// Failures are sorted into the Outcome and dealt with below the try block, once the object is
// known to exist still.
QCoro::Task<void> HelperRunWorkflow::runTask(Helper helper, VoiceTrigger trigger, SelectionSource source,
    std::optional<AutoPasteService::InvocationSelection> panelSelection, std::shared_ptr<OpenAIClient> client,
    quint64 runId, CancellationToken token)
{
    std::weak_ptr<char> alive = m_alive;
    const bool universal = source == SelectionSource::optional;
    Outcome outcome; // this run's own text and entry, whatever a newer run holds later
    try {
        const AutoPasteService::InvocationSelection selection
            = co_await readSelection(source, trigger, std::move(panelSelection), token);
        if (!alive.lock())
            co_return;
        outcome.selectedText = resolveInvocationSelection(selection.text, true);
        const QString &selectedText = outcome.selectedText;
        // The entry is made only now that there is text, so a run that fails while reading has
        // none, and handleFailure() has to work with an empty id.
        writeEntry(helper, selectedText, QStringLiteral("Reading selected text."), runId, outcome.entryID);
        m_env.history->update(outcome.entryID,
            { RunHistoryEntry::EntryKind::workflow, RunHistoryEntry::PipelineState::processing, selectedText,
                helper.prompt, QStringLiteral("Prompt is processing.") });
        if (!universal) {
            DebugLogger::log(
                QStringLiteral("transform helper selected text accepted: helper=%1, chars=%2, trimmedChars=%3")
                    .arg(helper.name)
                    .arg(selectedText.size())
                    .arg(selectedText.trimmed().size()));
        }
        token.throwIfCancelled();
        if (!universal) {
            DebugLogger::log(QStringLiteral("transform helper action: transform selected text; helper=%1, chars=%2")
                                 .arg(helper.name)
                                 .arg(selectedText.size()));
        }
        m_env.status->progress(QStringLiteral("Applying ") + helper.name,
            universal ? QStringLiteral("Universal mode found selected text")
                      : QStringLiteral("Transforming %1 characters").arg(selectedText.size()),
            helper.name);
        const OpenAIPromptResult result = co_await client->transformResult(
            selectedText, helper.prompt, std::nullopt, OpenAIClient::SourceTextHandling::delimited, token);
        if (!alive.lock())
            co_return;
        // Helpers deliver text only, so an image answer becomes a failure and is handled with the
        // rest.
        if (!std::holds_alternative<OpenAIPromptResult::Text>(result.value))
            throw OpenAIClientError::unexpectedImageOutput();
        token.throwIfCancelled();
        co_await m_env.results->deliver(result, helper, OutputSource::selectionTransform, selectedText, helper.prompt,
            outcome.entryID, selection.ownWindow);
    } catch (const AutoPasteService::Error &error) {
        // Only an optional selection turns a timed-out copy into the voice fallback; for a
        // required one it stays a failure, which handleFailure() reports as a missing selection.
        if (universal && error.kind() == AutoPasteService::Error::Kind::copyTimedOut)
            outcome.noSelection = true;
        else
            outcome.failure = std::current_exception();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    if (!alive.lock())
        co_return;
    if (outcome.noSelection) {
        DebugLogger::log(QStringLiteral("universal helper falling back to voice: helper=") + helper.name);
        // The slot is freed before the callback, so that it can start another run. This way out
        // skips finish(), so `ended` is not called.
        release(runId);
        if (m_callbacks.noSelection)
            m_callbacks.noSelection(helper, trigger);
        co_return;
    }
    if (outcome.failure)
        handleFailure(outcome, helper, source, runId, outcome.entryID);
    finish(helper, trigger, runId);
}

// Tells apart a cancelled Universal run, a cancel before the text was read, a cancel with text, a
// missing selection and a plain error. The entry is brought up to date first, the slot released
// next and the status shown last; only the missing selection leaves the release to finish().
// `entryID` is a reference because a missing selection may create the entry here.
void HelperRunWorkflow::handleFailure(
    const Outcome &outcome, const Helper &helper, SelectionSource source, quint64 runId, std::optional<QUuid> &entryID)
{
    const bool universal = source == SelectionSource::optional;
    // Tested ahead of the cancel, so a Transform copy that times out is reported as a missing
    // selection even in the quiet period after a cancel.
    const bool missingSelection = !universal && isMissingSelection(outcome.failure);
    const bool cancelled = !missingSelection
        && (m_env.coordinator->isQuietAfterCancel() || isUserCancellationLikeError(outcome.failure));
    if (cancelled && universal) {
        m_env.history->update(entryID,
            { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::cancelled, outcome.selectedText,
                helper.prompt, cancelledBeforeResult });
        // Let go of the slot first: a dismissal is refused while a task is held.
        release(runId);
        m_env.status->clear(QStringLiteral("runUniversalHelper(_:trigger:)"));
        return;
    }
    if (cancelled && outcome.selectedText.trimmed().isEmpty()) {
        // Cancelled before the selection was read: nothing was sent, so nothing to report or retry.
        RunHistoryPipelineUpdate change { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::cancelled };
        change.outputText = QStringLiteral("Cancelled before selected text was confirmed.");
        m_env.history->update(entryID, change);
        release(runId);
        m_env.status->clear(QStringLiteral("runTransformHelper(_:trigger:)"));
        return;
    }
    if (cancelled) {
        m_env.history->update(entryID,
            { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::cancelled, outcome.selectedText,
                helper.prompt, cancelledBeforeResult });
        // The cancelled status needs an entry to show, so one is recorded when the run's own
        // cannot be found.
        std::optional<RunHistoryEntry> entry = entryID ? m_env.history->entry(*entryID) : std::nullopt;
        if (!entry) {
            CancelledRunRecord record;
            record.helperName = helper.name;
            record.sourceLabel = QStringLiteral("Selected Text");
            record.inputText = outcome.selectedText;
            record.prompt = helper.prompt;
            record.outputText = cancelledBeforeResult;
            entry = m_env.history->recordCancelled(record);
        }
        // Let go of the slot first: the status's countdown waits while a task is held.
        release(runId);
        m_env.status->cancelled(*entry);
        return;
    }
    if (missingSelection) {
        handleMissingSelection(helper, runId, entryID);
        return;
    }
    const QString description = errorDescription(outcome.failure);
    RunHistoryPipelineUpdate change { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    // Keeps what the model had already written: if the error carries the partial output "Dear
    // Sir", the entry holds that while the status shows the error's description.
    change.outputText = partialOutputOf(outcome.failure).value_or(description);
    m_env.history->update(entryID, change);
    release(runId);
    m_env.status->error(
        universal ? QStringLiteral("Could not run Universal helper") : QStringLiteral("Could not transform text"),
        description, StatusSink::ErrorAction::openActivityLog, true);
}

// The entry normally does not exist yet, as it is written after the selection is accepted.
// writeEntry() then creates it as processing, and the update turns it into a failed one.
void HelperRunWorkflow::handleMissingSelection(const Helper &helper, quint64 runId, std::optional<QUuid> &entryID)
{
    DebugLogger::log(QStringLiteral("transform helper rejected missing selection: helper=") + helper.name);
    if (!entryID)
        writeEntry(helper, selectTextFirst, transformNeedsSelection, runId, entryID);
    m_env.history->update(entryID,
        { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed, selectTextFirst, helper.prompt,
            transformNeedsSelection });
    m_env.status->warning(selectTextFirst, transformNeedsSelection);
}

// Both steps go by the run id, so this may be called twice for one run, as after a failure, and by
// a run that a newer one has replaced.
void HelperRunWorkflow::release(quint64 runId)
{
    if (isCurrentRun(runId))
        m_run.reset();
    m_env.coordinator->processingTask().clearIfCurrent(runId);
}

void HelperRunWorkflow::finish(const Helper &helper, VoiceTrigger trigger, quint64 runId)
{
    // A cancelled run finishes late: it clears only what is still its own, never a newer run's
    // task or entry.
    const TaskSlot &slot = m_env.coordinator->processingTask();
    // With run 7 ending, a slot that holds 7 or nothing gives true; one that holds 8 gives false,
    // which tells `ended` that a newer run is under way.
    const bool ownsHoldState = slot.currentRunId() == runId || !slot.current();
    release(runId);
    if (m_callbacks.ended)
        m_callbacks.ended(helper, trigger, ownsHoldState);
}

} // namespace quillmot
