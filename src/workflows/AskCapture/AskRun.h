#pragma once

// The Ask run: one instruction from the Ask panel (typed or dictated, or replayed from the
// Activity Log) sent with the selection frozen when the panel opened. Acceptance is synchronous,
// so the entry "Waiting for result." and the status are there before any network work; the task
// then asks the model and hands the answer to the finishing step. A cancel is told from a
// failure by its type (or by arriving in the quiet period after the user's cancel); a cancel met
// while the application quits leaves the entry the quit marked. Every way out ends in one
// clean-up that frees the processing slot and forgets the panel's context and selection, and a
// run that finishes late clears only what is still its own.

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "openai/OpenAIPromptResult.h"
#include "workflows/WorkflowTypes.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

namespace quillmot {

class AskCaptureWorkflow;
class AskRunHost;
class HistorySink;
class OpenAIClient;
class StatusSink;
class WorkflowCoordinator;

class AskRun {
public:
    struct Environment {
        Clock *clock = nullptr;
        WorkflowCoordinator *coordinator = nullptr;
        // The family's shared state: the panel's context and frozen selection, the entry and the
        // snapshot the quit reads.
        AskCaptureWorkflow *family = nullptr;
        StatusSink *status = nullptr;
        HistorySink *history = nullptr;
        AskRunHost *host = nullptr;
    };

    explicit AskRun(Environment environment);
    ~AskRun();
    AskRun(const AskRun &) = delete;
    AskRun &operator=(const AskRun &) = delete;

    // `context` none: the built-in Ask action. `frozenSelection` none: the selection frozen when
    // the panel opened; a given text (even empty) replaces it. True when the run was accepted;
    // a refusal beeps or says why.
    bool start(const QString &instruction, const std::optional<AskPanelContext> &context,
        const std::optional<QString> &frozenSelection);

    // A run of this class holds the processing slot.
    bool isRunning() const { return m_run.has_value(); }

    // What the run sends and records; fixed at acceptance.
    struct Values {
        AskPanelContext context;
        QString instruction; // trimmed
        QString selection; // trimmed; empty: no selection
        std::optional<quint64> selectionWindow; // the window of ours it was read in
        QString prompt;
        QUuid entryID; // the run's own entry, whatever a newer run holds later
        QString sourceLabel() const;
        QString inputText() const;
    };

private:
    struct Run {
        quint64 runId = 0;
        Values values;
    };

    bool refusesAsBusy(const QString &helperName);
    QCoro::Task<void> runTask(Values values, std::shared_ptr<OpenAIClient> client, CancellationToken token);
    void handleFailure(const Values &values, const std::exception_ptr &failure, quint64 runId);
    void cleanUp(quint64 runId);

    Environment m_env;
    std::optional<Run> m_run;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
