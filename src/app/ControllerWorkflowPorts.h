#pragma once

// The controller as the runs' ports: statuses go to the status panel and the tray icon, entries
// to the live Activity Log, answers to the delivery by output mode; the voice runs' two offers go
// to the status panel too.

#include "workflows/VoiceRun/VoiceRunPorts.h"
#include "workflows/WorkflowPorts.h"

namespace quillmot {

class AppDelegate;

class ControllerWorkflowPorts final : public StatusSink,
                                      public HistorySink,
                                      public ResultSink,
                                      public VoiceRunHistorySink,
                                      public VoiceRunStatusSink {
public:
    explicit ControllerWorkflowPorts(AppDelegate &app)
        : m_app(app)
    {
    }

    // StatusSink
    void progress(const QString &title, const QString &detail, const QString &helperName) override;
    void warning(const QString &title, const QString &detail) override;
    void error(const QString &title, const QString &detail, ErrorAction action, bool logToHistory) override;
    void cancelled(const RunHistoryEntry &entry) override;
    void clear(const QString &reason) override;

    // HistorySink and VoiceRunHistorySink
    void append(const RunHistoryEntry &entry) override;
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override;
    std::optional<RunHistoryEntry> entry(const QUuid &id) const override;
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record) override;

    // ResultSink
    QCoro::Task<void> deliver(OpenAIPromptResult result, Helper helper, OutputSource source, QString inputText,
        QString prompt, std::optional<QUuid> historyEntryID) override;

    // VoiceRunStatusSink
    void showResumeOffer(const PendingVoiceResumeContext &context) override;
    void showKeptRecording(const std::optional<Helper> &helper, const QUuid &recoveryEntryID,
        const std::optional<QUuid> &historyEntryID) override;

private:
    AppDelegate &m_app;
};

} // namespace quillmot
