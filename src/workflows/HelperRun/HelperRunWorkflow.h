#pragma once

// The helper runs on selected text: a transform (the selection is required; without one the
// user is told to select text first) and a universal run (the selection is optional; without one
// the helper listens instead). One task body serves both; the selection source is the strategy.
// The run reads the text, writes its Activity Log entry, asks the model, and hands the answer to
// the result sink; a cancel, a failure or a missing selection ends it with its entry and status.

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "model/Helper.h"
#include "system/AutoPasteService.h"
#include "workflows/Workflow.h"
#include "workflows/WorkflowTypes.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class HistorySink;
class OpenAIClient;
class ResultSink;
class StatusSink;
class WorkflowCoordinator;

class HelperRunWorkflow final : public Workflow {
public:
    // Where the text of a run comes from, and what its absence means.
    enum class SelectionSource {
        required, // transform: read at the invocation; none is a warning
        optional, // universal: copied with a clipboard marker; none hands the helper to a voice run
    };

    struct Environment {
        Clock *clock = nullptr;
        WorkflowCoordinator *coordinator = nullptr;
        StatusSink *status = nullptr;
        HistorySink *history = nullptr;
        ResultSink *results = nullptr;
        // Reads the selection; absent without the desktop's keyboard and clipboard.
        std::function<AutoPasteService *()> autoPaste;
        std::function<std::shared_ptr<OpenAIClient>()> client;
        std::function<bool()> isAccessibilityTrusted;
    };
    struct Callbacks {
        // The run's task started (the result viewer may warm up, the panels show the busy state).
        std::function<void(const Helper &)> started;
        // The run ended. `ownsHoldState`: no newer run took over, so a hold shortcut's state is
        // this run's to clear.
        std::function<void(const Helper &, VoiceTrigger, bool ownsHoldState)> ended;
        // A universal run found no selection: the helper listens instead.
        std::function<void(const Helper &, VoiceTrigger)> noSelection;
    };

    HelperRunWorkflow(Environment environment, Callbacks callbacks);
    ~HelperRunWorkflow() override;

    // Checks the client, the prompt and the desktop, then starts the run as the processing task.
    // False when refused (a status says why, or another run is in flight). `panelSelection`: what
    // the helpers panel read as it opened, lent to a run started from that panel; the run works
    // on it (and may paste into its window) instead of reading the selection itself. A refused
    // start lets it go with the rest.
    bool start(const Helper &helper, VoiceTrigger trigger, SelectionSource source,
        std::optional<AutoPasteService::InvocationSelection> panelSelection = std::nullopt);

    // The helpers panel read the selection before it took the keyboard, in `ownWindow` when that
    // is a window of ours. It waits here for a run started from the panel; nothing else takes it.
    void freezeSelection(const QString &text, std::optional<quint64> ownWindow = std::nullopt)
    {
        m_frozenSelection = AutoPasteService::InvocationSelection { text, ownWindow };
    }
    bool hasFrozenSelection() const { return m_frozenSelection.has_value(); }
    void dropFrozenSelection() { m_frozenSelection.reset(); }
    // The frozen selection, its text trimmed, once; none when nothing (or only blanks) was frozen.
    std::optional<AutoPasteService::InvocationSelection> takeFrozenSelection();
    // The selection of the window in front, its text trimmed; throws AutoPasteService::Error
    // (copyTimedOut) when `required` and empty.
    QCoro::Task<AutoPasteService::InvocationSelection> readSelectionAtInvocation(
        AutoPasteService::SelectedTextProbeTrigger trigger, bool required, CancellationToken token);

    // The Activity Log entry of the run in flight (none before its selection was read).
    std::optional<QUuid> activeHistoryEntryID() const;
    std::optional<quint64> activeRunId() const;

    // Workflow
    QString workflowName() const override { return QStringLiteral("helper run"); }
    bool isActive() const override;
    void cancel() override;
    QSet<QUuid> inFlightHistoryEntryIDs() const override;
    QSet<QUuid> inFlightRecordingIDs() const override { return {}; }
    void markInterruptedAtQuit() override;

private:
    struct Run {
        Helper helper;
        VoiceTrigger trigger = VoiceTrigger::press;
        SelectionSource source = SelectionSource::required;
        quint64 runId = 0;
        std::shared_ptr<CancellableTask> task;
        std::optional<QUuid> entryID;
    };
    // What one task body knows of its run; a late finish of a cancelled run touches only this.
    struct Outcome {
        QString selectedText;
        std::optional<QUuid> entryID;
        std::exception_ptr failure;
        bool noSelection = false;
    };

    bool checkPreconditions(const Helper &helper, SelectionSource source);
    QCoro::Task<void> runTask(Helper helper, VoiceTrigger trigger, SelectionSource source,
        std::optional<AutoPasteService::InvocationSelection> panelSelection, std::shared_ptr<OpenAIClient> client,
        quint64 runId, CancellationToken token);
    QCoro::Task<AutoPasteService::InvocationSelection> readSelection(SelectionSource source, VoiceTrigger trigger,
        std::optional<AutoPasteService::InvocationSelection> panelSelection, CancellationToken token);
    void writeEntry(const Helper &helper, const QString &inputText, const QString &outputText, quint64 runId,
        std::optional<QUuid> &entryID);
    void handleFailure(const Outcome &outcome, const Helper &helper, SelectionSource source, quint64 runId,
        std::optional<QUuid> &entryID);
    void handleMissingSelection(const Helper &helper, quint64 runId, std::optional<QUuid> &entryID);
    void finish(const Helper &helper, VoiceTrigger trigger, quint64 runId);
    // Lets go of the processing task and of the run's state, when they are still this run's.
    void release(quint64 runId);
    bool isCurrentRun(quint64 runId) const { return m_run && m_run->runId == runId; }

    Environment m_env;
    Callbacks m_callbacks;
    std::optional<Run> m_run;
    std::optional<AutoPasteService::InvocationSelection> m_frozenSelection;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
