/*
 * Runs a typed Ask instruction from the panel to a delivered answer. start() checks the request,
 * records a history entry and hands a coroutine to the coordinator's processing slot; runTask()
 * sends the prompt and passes the answer to the host, and handleFailure() and cleanUp() close the
 * run. The run's inputs travel by value in Values, while m_run, the slot and the family's
 * snapshot, entry ID and frozen selection are shared with whatever run comes next. For that reason
 * the ending steps compare run IDs before they touch shared state.
 */
#include "workflows/AskCapture/AskRun.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "openai/OpenAIClient.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskCaptureRunEnding.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/AskCapture/AskRunPorts.h"
#include "workflows/HelperRunRules.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

namespace quillmot {
namespace {

const QString askCancelledOutput = QStringLiteral("Cancelled before a result was produced.");
const QString askWaitingOutput = QStringLiteral("Waiting for result.");
const QString askSelectedTextLabel = QStringLiteral("Selected Text");

} // namespace

// With the selection "abc" and the instruction "Shorten", the label is "Selected Text" and
// inputText() gives "abc". With no selection they give the context's name and "Shorten". Both test
// the same field, so label and input stay in step.
QString AskRun::Values::sourceLabel() const
{
    return selection.isEmpty() ? context.name : askSelectedTextLabel;
}

QString AskRun::Values::inputText() const
{
    return selection.isEmpty() ? instruction : selection;
}

AskRun::AskRun(Environment environment)
    : m_env(std::move(environment))
{
}

AskRun::~AskRun() = default;

// Tests and also reports: on a refusal it has already reset the panel, warned and beeped, so the
// caller just returns. A processing task is named as the reason even if a recording runs too.
bool AskRun::refusesAsBusy(const QString &helperName)
{
    const bool processing = m_env.coordinator->processingTask().isActive();
    if (!processing && !m_env.host->recordingInProgress())
        return false;
    DebugLogger::log(QStringLiteral("workflow start refused: entry=ask action reason=%1")
                         .arg(processing ? QStringLiteral("processingTask") : QStringLiteral("recording")));
    m_env.host->panelNotRunning();
    m_env.host->busyWarning(
        helperName + QStringLiteral(" is busy"), QStringLiteral("Finish the active workflow before asking again."));
    m_env.host->beep();
    return true;
}

// The checks come before any change to the family, the history or the visible panel, so a refused
// request leaves the frozen selection in place for another try. True means that the coordinator
// accepted the task, not that an answer arrived.
bool AskRun::start(const QString &instruction, const std::optional<AskPanelContext> &givenContext,
    const std::optional<QString> &frozenSelection)
{
    const AskPanelContext context = givenContext ? *givenContext : m_env.host->builtInAskContext();
    const QString trimmedInstruction = instruction.trimmed();
    if (trimmedInstruction.isEmpty()) {
        m_env.host->beep();
        m_env.host->panelNotRunning();
        return false;
    }
    // The shared pointer is captured by the task below, so this client stays alive until the run
    // ends even if the host drops its own.
    const std::shared_ptr<OpenAIClient> client = m_env.host->client();
    if (!client) {
        m_env.host->panelNotRunning();
        m_env.host->errorWithDismiss(
            context.name + QStringLiteral(" failed"), QStringLiteral("OpenAI client is not configured"));
        return false;
    }
    if (refusesAsBusy(context.name))
        return false;

    m_env.host->hidePanel();
    m_env.host->dismissStaleStatus();
    // The user's cancel lets the errors of the next moments pass as its echo; a run the user
    // starts after it reports its own failures.
    m_env.coordinator->endQuietPeriod();

    Values values;
    values.context = context;
    values.instruction = trimmedInstruction;
    values.prompt = AskCaptureRules::askPrompt(trimmedInstruction, context.baselinePrompt);
    // A given selection wins even when it is blank: "  " trims to an empty text and the run works
    // from the instruction alone, without falling back to the family's selection.
    values.selection = frozenSelection.value_or(m_env.family->frozenSelection()).trimmed();
    // A text brought along (a retry) was read in no window of this opening's.
    if (!frozenSelection)
        values.selectionWindow = m_env.family->frozenSelectionWindow();

    // Describes the run by its instruction for now; runTask() replaces it with the selection as
    // the input when there is one.
    m_env.family->setInterruptedWorkflowSnapshot(InterruptedWorkflowSnapshot {
        context.name, context.name, trimmedInstruction, trimmedInstruction, values.prompt });
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = m_env.clock->now();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::processing;
    entry.helperName = context.name;
    entry.sourceLabel = context.name;
    entry.inputText = trimmedInstruction;
    entry.userPromptText = trimmedInstruction;
    entry.prompt = values.prompt;
    entry.outputText = askWaitingOutput;
    // The entry has to exist, and its ID be in values, before startProcessing(): the body runs
    // inside that call, works on its own copy of values and updates the entry by that ID.
    m_env.history->append(entry);
    m_env.family->setActiveHistoryEntryID(entry.id);
    values.entryID = entry.id;
    DebugLogger::log(
        QStringLiteral("ask action started: instructionChars=%1, baselineChars=%2, frozenSelectionChars=%3")
            .arg(trimmedInstruction.size())
            .arg(context.baselinePrompt.size())
            .arg(values.selection.size()));
    m_env.host->asking(context.name);

    // A weak token, so that the coroutine can tell after a suspension whether this object still
    // exists before it touches a member.
    std::weak_ptr<char> alive = m_alive;
    const auto task = m_env.coordinator->startProcessing(
        QStringLiteral("ask action"), [this, alive, values, client](CancellationToken token) -> QCoro::Task<void> {
            if (!alive.lock())
                co_return;
            // The body starts at once, inside startProcessing(): the slot already holds this run.
            m_run = Run { m_env.coordinator->processingTask().currentRunId().value_or(0), values };
            co_await runTask(values, client, token);
        });
    if (!task) {
        // Cannot happen after the busy test; the entry must not stay "Waiting for result." then.
        AskCaptureRunEnding::recordNotStarted(*m_env.history, entry.id);
        m_env.family->setActiveHistoryEntryID(std::nullopt);
        m_env.family->setInterruptedWorkflowSnapshot(std::nullopt);
        return false;
    }
    m_env.host->refreshPanels();
    return true;
}

QCoro::Task<void> AskRun::runTask(Values values, std::shared_ptr<OpenAIClient> client, CancellationToken token)
{
    std::weak_ptr<char> alive = m_alive;
    // Kept locally because m_run may belong to a newer run by the time this one resumes.
    const quint64 runId = m_run ? m_run->runId : 0;
    std::exception_ptr failure;
    try {
        if (!values.selection.isEmpty()) {
            m_env.family->setInterruptedWorkflowSnapshot(InterruptedWorkflowSnapshot {
                values.context.name, askSelectedTextLabel, values.selection, values.instruction, values.prompt });
            RunHistoryPipelineUpdate attached;
            attached.kind = RunHistoryEntry::EntryKind::workflow;
            attached.pipelineState = RunHistoryEntry::PipelineState::processing;
            attached.inputText = values.selection;
            attached.prompt = values.prompt;
            m_env.history->update(values.entryID, attached);
        }
        // A run cancelled by now sends no request.
        token.throwIfCancelled();
        OpenAIPromptResult result = co_await client->transformResult(
            values.selection, values.prompt, std::nullopt, OpenAIClient::SourceTextHandling::plain, token);
        // The object may have gone during the await, so this test comes before any use of m_env.
        if (!alive.lock())
            co_return;
        // A cancel that came while the answer was on its way discards the answer: the throw leads
        // to handleFailure() and nothing is delivered.
        token.throwIfCancelled();
        AskFinishRequest request;
        request.context = values.context;
        request.historyEntryID = values.entryID;
        request.runtimeInstruction = values.instruction;
        request.sourceLabel = values.sourceLabel();
        request.inputText = values.inputText();
        request.userPromptText = values.instruction;
        if (!values.selection.isEmpty())
            request.sourceContext = values.selection;
        request.prompt = values.prompt;
        request.selectionWindow = values.selectionWindow;
        co_await m_env.host->finishAskResult(std::move(result), std::move(request));
        if (!alive.lock())
            co_return;
        DebugLogger::log(QStringLiteral("ask action completed: frozenSelectionChars=%1, outputMode=%2")
                             .arg(values.selection.size())
                             .arg(toString(values.context.outputMode)));
    } catch (...) {
        // Only stored here; an error from the host's delivery lands in the same place as one from
        // the request.
        failure = std::current_exception();
    }
    // Repeated because an exception jumps over the tests inside the try block.
    if (!alive.lock())
        co_return;
    if (failure)
        handleFailure(values, failure, runId);
    cleanUp(runId);
}

void AskRun::handleFailure(const Values &values, const std::exception_ptr &failure, quint64 runId)
{
    const bool taskCancelled = isCancellation(failure);
    // The quit lets go of the entry once it marked it interrupted.
    const std::optional<QUuid> entryID = values.entryID;
    // A run cancelled by the user may end after a newer run began: its entry is still its own to
    // record, the status panel is the newer run's.
    const bool ownsStatus = (m_run && m_run->runId == runId) || !m_env.coordinator->processingTask().isActive();
    // Holds for a real cancellation only; another error during the quit goes on to the branches
    // below.
    if (taskCancelled && m_env.host->isTerminating()) {
        // The quit has written the entry's interrupted state: leave it, say nothing.
        m_env.status->clear(QStringLiteral("runAsk(instruction:context:frozenSelection:)"));
        return;
    }
    // Besides the cancellation itself, any error within the quiet period after a cancel and any
    // error that looks like a user's cancel are recorded as cancelled, not as failed.
    if (taskCancelled || m_env.coordinator->isQuietAfterCancel() || isUserCancellationLikeError(failure)) {
        RunHistoryPipelineUpdate cancelled { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::cancelled, values.inputText(), values.prompt, askCancelledOutput };
        m_env.history->update(entryID, cancelled);
        std::optional<RunHistoryEntry> entry = entryID ? m_env.history->entry(*entryID) : std::nullopt;
        // The entry can be missing from the history by now; a new cancelled record is then built
        // from the run's values, so that the status has an entry to show.
        if (!entry) {
            CancelledRunRecord record;
            record.helperName = values.context.name;
            record.sourceLabel = values.sourceLabel();
            record.inputText = values.inputText();
            record.userPromptText = values.instruction;
            record.prompt = values.prompt;
            record.outputText = askCancelledOutput;
            entry = m_env.history->recordCancelled(record);
        }
        if (ownsStatus)
            m_env.status->cancelled(*entry);
        return;
    }
    AskCaptureRunEnding::recordFailure(
        *m_env.history, *m_env.status, entryID, failure, QStringLiteral("Ask action"), values.context.name, ownsStatus);
}

// Runs after success and failure alike, and is the one place where a started run gives its shared
// state back.
void AskRun::cleanUp(quint64 runId)
{
    // A run that finishes after the user's cancel let a newer one start clears nothing of it.
    if (!m_run || m_run->runId != runId)
        return;
    m_run.reset();
    m_env.family->setInterruptedWorkflowSnapshot(std::nullopt);
    m_env.family->setActiveHistoryEntryID(std::nullopt);
    m_env.coordinator->processingTask().clearIfCurrent(runId);
    m_env.family->setActivePanelContext(std::nullopt);
    // start() falls back to this text when it is given none, so a leftover would slip into the
    // next question.
    m_env.family->setFrozenSelection(QString());
    m_env.host->panelSelectionIdle();
    // Comes after the state is cleared, so that the panels are refreshed for an idle workflow.
    m_env.host->refreshPanels();
    m_env.host->restoreHelpersPanel();
}

} // namespace quillmot
