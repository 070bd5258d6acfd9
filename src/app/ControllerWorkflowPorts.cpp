#include "app/ControllerWorkflowPorts.h"

#include "app/AppDelegate.h"

#include <algorithm>

namespace quillmot {

void ControllerWorkflowPorts::progress(const QString &title, const QString &detail, const QString &helperName)
{
    m_app.setActiveStatus(StatusPanelPhase::applying, title, detail, helperName);
}

void ControllerWorkflowPorts::warning(const QString &title, const QString &detail)
{
    PresentedStatus status = StatusPresenter::warning(title, detail);
    status.usesCompactTerminalLayout = true;
    status.beeps = true;
    m_app.presentStatus(status);
}

void ControllerWorkflowPorts::error(const QString &title, const QString &detail, ErrorAction action, bool logToHistory)
{
    m_app.setErrorStatus(title, detail,
        action == ErrorAction::openAccessibilitySettings ? StatusPanelTerminalAction::openAccessibilitySettings()
                                                         : StatusPanelTerminalAction::openActivityLog(),
        logToHistory);
}

void ControllerWorkflowPorts::cancelled(const RunHistoryEntry &entry)
{
    m_app.showCancelledRunStatus(entry);
}

void ControllerWorkflowPorts::clear(const QString &reason)
{
    m_app.dismissStatusPanel(reason);
    m_app.stopStatusAnimation();
    m_app.applyIdleStatus();
}

void ControllerWorkflowPorts::append(const RunHistoryEntry &entry)
{
    m_app.appendRunHistoryEntry(entry, true);
}

void ControllerWorkflowPorts::update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update)
{
    m_app.updateRunHistoryPipeline(id, update);
}

std::optional<RunHistoryEntry> ControllerWorkflowPorts::entry(const QUuid &id) const
{
    const QList<RunHistoryEntry> &entries = m_app.history.entries();
    const auto found = std::find_if(
        entries.cbegin(), entries.cend(), [&id](const RunHistoryEntry &candidate) { return candidate.id == id; });
    if (found == entries.cend())
        return std::nullopt;
    return *found;
}

RunHistoryEntry ControllerWorkflowPorts::recordCancelled(const CancelledRunRecord &record)
{
    return m_app.recordCancelledRun(record);
}

QCoro::Task<void> ControllerWorkflowPorts::deliver(OpenAIPromptResult result, Helper helper, OutputSource source,
    QString inputText, QString prompt, std::optional<QUuid> historyEntryID)
{
    co_await m_app.finishHelperResult(std::move(result), std::move(helper), source, std::move(inputText),
        std::move(prompt), std::nullopt, historyEntryID);
}

void ControllerWorkflowPorts::showResumeOffer(const PendingVoiceResumeContext &context)
{
    m_app.showInterruptedVoiceResumeStatus(context);
}

void ControllerWorkflowPorts::showKeptRecording(
    const std::optional<Helper> &helper, const QUuid &recoveryEntryID, const std::optional<QUuid> &historyEntryID)
{
    m_app.showRecoverableVoiceCancelledStatus(helper, recoveryEntryID, historyEntryID);
}

} // namespace quillmot
