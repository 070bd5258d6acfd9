#pragma once

// The sandbox run: one model request on a source text with a prompt, recorded in the Activity Log
// as a "Prompt Sandbox" entry. The Activity Log's re-run with another prompt and the replay of an
// interrupted run go through it, and so will the prompt sandbox window's run button. It holds the
// processing task while it waits for the model, so it is refused while another run is in flight,
// other runs are refused while it is, and the user's cancel ends it as a cancelled run.

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "storage/RunHistoryEntry.h"
#include "workflows/Workflow.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class HistorySink;
class OpenAIClient;
class WorkflowCoordinator;

// The status panel as the sandbox run uses it.
class PromptSandboxStatus {
public:
    virtual ~PromptSandboxStatus() = default;
    // The model is at work (the applying phase).
    virtual void running(const QString &title, const QString &detail, const QString &helperName) = 0;
    // A text answer came: a success status with the completion sound.
    virtual void completed(const QString &title, const QString &detail) = 0;
    // The request failed: an error status leading to the Activity Log that records its own error
    // entry there.
    virtual void failed(const QString &title, const QString &detail) = 0;
    // The user cancelled: the status leads to the cancelled run's entry.
    virtual void cancelled(const RunHistoryEntry &entry) = 0;
    // Another run is in flight: the alert sound, the running run's status stays.
    virtual void refused() = 0;
};

class PromptSandboxWorkflow final : public Workflow {
public:
    struct Environment {
        Clock *clock = nullptr;
        WorkflowCoordinator *coordinator = nullptr;
        PromptSandboxStatus *status = nullptr;
        HistorySink *history = nullptr;
        // None without an API key.
        std::function<std::shared_ptr<OpenAIClient>()> client;
    };

    // Registers with the coordinator for as long as it lives.
    explicit PromptSandboxWorkflow(Environment environment);
    ~PromptSandboxWorkflow() override;

    // Sends the trimmed source with the trimmed prompt and returns the answer's text as given.
    // Throws at once, with no status and nothing recorded: OpenAIClientError (missingAPIKey)
    // without a client, PromptSandboxError (emptyInput) for a blank source or prompt,
    // PromptSandboxError (busy) while another run is in flight. Once sent, a failure shows
    // "Could not transform text" and is rethrown; a cancel records a cancelled run and throws
    // CancellationError; an answer records a "Prompt Sandbox" entry and shows its success.
    QCoro::Task<QString> run(QString sourceText, QString prompt);

    // Workflow
    QString workflowName() const override { return QStringLiteral("prompt sandbox"); }
    bool isActive() const override;
    void cancel() override;
    // The entry is written only when the answer is there: nothing is in flight in the log.
    QSet<QUuid> inFlightHistoryEntryIDs() const override { return {}; }
    QSet<QUuid> inFlightRecordingIDs() const override { return {}; }
    void markInterruptedAtQuit() override;

private:
    struct Run {
        quint64 runId = 0;
        std::shared_ptr<CancellableTask> task;
    };

    Environment m_env;
    std::optional<Run> m_run;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
