/*
 * Ends an Ask or Screenshot run that reached no answer by turning its history entry into a failed
 * error entry whose output text carries the reason.
 */
#include "workflows/AskCapture/AskCaptureRunEnding.h"

#include "core/DebugLogger.h"
#include "workflows/HelperRunRules.h"
#include "workflows/WorkflowPorts.h"

namespace quillmot::AskCaptureRunEnding {

void recordNotStarted(HistorySink &history, const QUuid &entryID)
{
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = QStringLiteral("Another run was still in progress.");
    history.update(entryID, failed);
}

void recordFailure(HistorySink &history, StatusSink &status, const std::optional<QUuid> &entryID,
    const std::exception_ptr &failure, const QString &logName, const QString &helperName, bool ownsStatus)
{
    // Worked out once, so the log line, the entry and the status panel all give the same reason.
    const QString description = errorDescription(failure);
    DebugLogger::log(logName + QStringLiteral(" failed: ") + description);
    RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
    failed.outputText = description;
    history.update(entryID, failed);
    // The panel may belong to something else by now, and that status must stay; the log and the
    // entry are written either way.
    if (ownsStatus)
        status.error(
            helperName + QStringLiteral(" failed"), description, StatusSink::ErrorAction::openActivityLog, true);
}

} // namespace quillmot::AskCaptureRunEnding
