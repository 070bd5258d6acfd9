/*
 * Runs one model request as a coroutine for its caller. The run checks the client, the texts and
 * the coordinator, starts the request as the coordinator's processing task and suspends until that
 * task's end callback fills a shared reply. It then settles the outcome as cancelled, failed or
 * completed, and reports it to the status and, unless it failed, to the history. m_run names the
 * task that a cancel reaches, and m_alive tells a resumed run whether it may still touch the
 * workflow.
 */
#include "workflows/PromptSandbox/PromptSandboxWorkflow.h"

#include "core/DebugLogger.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "workflows/PromptSandbox/PromptSandboxError.h"
#include "workflows/PromptSandbox/PromptSandboxRules.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

#include <QTimer>

#include <coroutine>

namespace quillmot {
namespace {

const QString sandboxRunningTitle = QStringLiteral("Running Prompt Sandbox");
const QString sandboxCompletedTitle = QStringLiteral("Prompt Sandbox completed");
const QString sandboxCompletedDetail = QStringLiteral("Result ready");
const QString sandboxFailedTitle = QStringLiteral("Could not transform text");
const QString sandboxCancelledOutput = QStringLiteral("Cancelled before a result was produced.");

// What the processing task hands back to the run that waits for it.
struct SandboxReply {
    std::optional<OpenAIPromptResult> result;
    std::exception_ptr failure;
    bool finished = false;
    std::coroutine_handle<> waiter;
};

// Resumes the waiting run once the task has finished, on a later turn of the event loop, so that
// the run's statuses never unwind inside the task's own ending.
class SandboxReplyAwaiter {
public:
    explicit SandboxReplyAwaiter(std::shared_ptr<SandboxReply> reply)
        : m_reply(std::move(reply))
    {
    }
    // A task that ended before the run got here set finished with no waiter to resume, so the run
    // must go on without suspending.
    bool await_ready() const noexcept { return m_reply->finished; }
    void await_suspend(std::coroutine_handle<> handle) { m_reply->waiter = handle; }
    void await_resume() const noexcept { }

    static void finish(const std::shared_ptr<SandboxReply> &reply, std::exception_ptr failure)
    {
        reply->failure = std::move(failure);
        reply->finished = true;
        // Taking the handle out of the reply means it can be resumed once at most.
        if (std::coroutine_handle<> waiter = std::exchange(reply->waiter, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }

private:
    std::shared_ptr<SandboxReply> m_reply;
};

} // namespace

PromptSandboxWorkflow::PromptSandboxWorkflow(Environment environment)
    : m_env(std::move(environment))
{
    m_env.coordinator->registerWorkflow(*this);
}

PromptSandboxWorkflow::~PromptSandboxWorkflow()
{
    // A run still waiting ends: its request is aborted and its continuation finds this gone.
    m_alive.reset();
    if (m_run && m_run->task)
        m_run->task->cancel();
    m_env.coordinator->unregisterWorkflow(*this);
}

bool PromptSandboxWorkflow::isActive() const
{
    // A cancelled task counts as inactive at once, even if its run has not resumed yet.
    return m_run && m_run->task && !m_run->task->isFinished() && !m_run->task->isCancelled();
}

void PromptSandboxWorkflow::cancel()
{
    if (m_run && m_run->task)
        m_run->task->cancel();
}

void PromptSandboxWorkflow::markInterruptedAtQuit()
{
    // No entry is written before the answer, so there is nothing to mark; the run just ends.
    cancel();
    m_run.reset();
    // Replacing the token expires the waiting run's weak copy, so that run ends with
    // CancellationError and writes neither status nor history.
    m_alive = std::make_shared<char>();
}

QCoro::Task<QString> PromptSandboxWorkflow::run(QString sourceText, QString prompt)
{
    // Looked up before the texts are checked, so a missing key is reported even for blank input.
    const std::shared_ptr<OpenAIClient> client = m_env.client ? m_env.client() : nullptr;
    if (!client)
        throw OpenAIClientError::missingAPIKey();
    const QString source = sourceText.trimmed();
    const QString instructions = prompt.trimmed();
    if (source.isEmpty() || instructions.isEmpty())
        throw PromptSandboxError::emptyInput();
    if (m_env.coordinator->refusesStart(workflowName())) {
        m_env.status->refused();
        throw PromptSandboxError::busy();
    }
    m_env.coordinator->endQuietPeriod();
    DebugLogger::log(QStringLiteral("prompt sandbox run begin: inputChars=%1 promptChars=%2")
                         .arg(source.size())
                         .arg(instructions.size()));
    m_env.status->running(
        sandboxRunningTitle, PromptSandboxRules::runningDetail(source), PromptSandboxRules::helperName());

    // Shared by the request, the end callback and this coroutine, so it outlives whichever of them
    // ends first.
    const auto reply = std::make_shared<SandboxReply>();
    const std::shared_ptr<CancellableTask> task = m_env.coordinator->startProcessing(
        workflowName(),
        [client, source, instructions, reply](CancellationToken token) -> QCoro::Task<void> {
            reply->result = co_await client->transformResult(
                source, instructions, std::nullopt, OpenAIClient::SourceTextHandling::plain, token);
        },
        [reply](std::exception_ptr failure) { SandboxReplyAwaiter::finish(reply, std::move(failure)); });
    if (!task) {
        // The busy check above makes this unlikely; the slot has the last word.
        m_env.status->refused();
        throw PromptSandboxError::busy();
    }
    const quint64 runId = task->runId();
    m_run = Run { runId, task };

    const std::weak_ptr<char> alive = m_alive;
    co_await SandboxReplyAwaiter(reply);
    // Must come before any use of a member: the workflow may have been destroyed while the run was
    // suspended.
    if (!alive.lock())
        throw CancellationError();
    // The resume comes late, so m_run could already belong to a newer run; the id keeps that one
    // in place.
    if (m_run && m_run->runId == runId)
        m_run.reset();

    std::exception_ptr failure = reply->failure;
    // An end without failure still needs a text: no result becomes invalidResponse, and an image
    // becomes unexpectedImageOutput.
    if (!failure && !reply->result)
        failure = std::make_exception_ptr(OpenAIClientError::invalidResponse());
    else if (!failure && !std::holds_alternative<OpenAIPromptResult::Text>(reply->result->value))
        failure = std::make_exception_ptr(OpenAIClientError::unexpectedImageOutput());
    // A different error during the quiet time after a cancel also counts as the cancel. Without a
    // failure that time is not looked at, so a text answer is still recorded.
    if (failure && (isCancellation(failure) || m_env.coordinator->isQuietAfterCancel())) {
        DebugLogger::log(QStringLiteral("prompt sandbox run cancelled"));
        CancelledRunRecord record;
        record.helperName = PromptSandboxRules::helperName();
        record.sourceLabel = PromptSandboxRules::sourceLabel();
        record.inputText = source;
        record.prompt = instructions;
        record.outputText = sandboxCancelledOutput;
        // The history entry is made first because the status needs it.
        m_env.status->cancelled(m_env.history->recordCancelled(record));
        throw CancellationError();
    }
    if (failure) {
        const QString description = describeError(failure);
        DebugLogger::log(QStringLiteral("prompt sandbox run failed: ") + description);
        m_env.status->failed(sandboxFailedTitle, description);
        std::rethrow_exception(failure);
    }
    const QString output = std::get<OpenAIPromptResult::Text>(reply->result->value).text;
    m_env.history->append(
        PromptSandboxRules::completedEntry(source, instructions, output, QUuid::createUuid(), m_env.clock->now()));
    DebugLogger::log(QStringLiteral("prompt sandbox run completed: outputChars=%1").arg(output.size()));
    m_env.status->completed(sandboxCompletedTitle, sandboxCompletedDetail);
    co_return output;
}

} // namespace quillmot
