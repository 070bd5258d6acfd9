// Operations the helper runs call whose own subsystems are not here yet: the status panel's
// in-progress and outcome statuses, run bookkeeping, sounds, voice recording and the Ask panel.
// Each does the least that keeps the user informed and the record truthful.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/StatusPanelController.h"
#include "workflows/HelperRunRules.h"

#include <QUrl>

namespace quillmot {

void AppDelegate::setActiveStatus(
    StatusPanelPhase phase, const QString &title, const QString &detail, const std::optional<QString> &helperName)
{
    ensurePanels();
    ++status.presentationSequence;
    status.autoDismissTask.cancel();
    StatusPanelState state;
    state.phase = phase;
    state.title = title;
    state.detail = detail;
    state.helperName = helperName;
    panels.statusPanelController->update(state);
    startStatusAnimation(StatusAnimationKind::aiProcessing);
    DebugLogger::log(QStringLiteral("status active: phase=%1, title=%2").arg(toString(phase), title));
}

void AppDelegate::setResultAvailableStatus(const QString &helperName, const std::optional<QString> &outputFile,
    const std::optional<OutputSource> &resultPanelSource, const std::optional<QString> &title,
    const std::optional<QString> &detail, bool playsSound)
{
    Q_UNUSED(resultPanelSource)
    if (!outputFile) {
        setSuccessStatus(title.value_or(helperName + QStringLiteral(" completed")), detail.value_or(QString()),
            std::nullopt, playsSound);
        return;
    }
    stopStatusAnimation();
    applyIndicatorSymbol(QStringLiteral("checkmark.circle"));
    TerminalStatus result;
    result.phase = StatusPanelPhase::success;
    result.title = title.value_or(helperName + QStringLiteral(" completed"));
    result.detail = detail.value_or(QStringLiteral("Tap to view result"));
    result.action = StatusPanelTerminalAction::openResult();
    result.resultFileURL = QUrl::fromLocalFile(*outputFile);
    startTerminalStatus(result);
    if (playsSound)
        playCompletionSound(shell.config.completionSoundID);
}

void AppDelegate::showAutoPasteFallbackStatus(const std::exception_ptr &error, const Helper &helper, bool didCopy)
{
    stopStatusAnimation();
    applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    TerminalStatus warning;
    warning.phase = StatusPanelPhase::warning;
    warning.title = QStringLiteral("Completed with warning");
    warning.detail = didCopy
        ? QStringLiteral("Could not paste: %1 %2 done. The result is on your clipboard.")
              .arg(errorDescription(error), helper.name)
        : QStringLiteral("Could not paste: %1 %2 done. Copy from Activity Log.").arg(errorDescription(error), helper.name);
    warning.autoDismiss = false;
    startTerminalStatus(warning);
    beep();
}

void AppDelegate::showCancelledRunStatus(const RunHistoryEntry &entry)
{
    stopStatusAnimation();
    applyIndicatorSymbol(QStringLiteral("xmark.circle"));
    TerminalStatus cancelled;
    cancelled.phase = StatusPanelPhase::warning;
    cancelled.title = QStringLiteral("Cancelled");
    cancelled.detail = QStringLiteral("Open Log to retry.");
    cancelled.action = StatusPanelTerminalAction::openActivityLogEntry(entry.id);
    cancelled.usesCompactTerminalLayout = true;
    startTerminalStatus(cancelled);
}

void AppDelegate::showSmartOutputWindowStatus(const Helper &helper)
{
    setSuccessStatus(QStringLiteral("Showing result window"), helper.name + QStringLiteral(" completed"), std::nullopt,
        false);
}

void AppDelegate::showVoiceTargetChangedStatus(
    const Helper &helper, bool didCopy, const std::optional<QString> &outputFile, const QString &reason)
{
    Q_UNUSED(outputFile)
    stopStatusAnimation();
    applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    TerminalStatus warning;
    warning.phase = StatusPanelPhase::warning;
    warning.title = QStringLiteral("Completed with warning");
    warning.detail = reason + (didCopy ? QStringLiteral(" %1 done. The result is on your clipboard.").arg(helper.name)
                                       : QStringLiteral(" %1 done. Copy from Activity Log.").arg(helper.name));
    startTerminalStatus(warning);
}

void AppDelegate::showRecordingWarningOverlay(const QString &title, const QString &detail)
{
    status.activeRecordingWarningOverlay = true;
    TerminalStatus warning;
    warning.phase = StatusPanelPhase::warning;
    warning.title = title;
    warning.detail = detail;
    warning.usesCompactTerminalLayout = true;
    startTerminalStatus(warning);
}







void AppDelegate::beginVoiceRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<QString> &promptContext)
{
    DebugLogger::log(QStringLiteral("voice recording requested: helper=%1, trigger=%2, prompt=%3")
                         .arg(helper.name, toString(trigger), promptContext ? QStringLiteral("yes") : QStringLiteral("no")));
}


void AppDelegate::cancelCurrentWorkflow()
{
    if (!run.processingTask.current())
        return;
    DebugLogger::log(QStringLiteral("cancel current workflow: processing task"));
    // Errors that the cancel itself causes must read as a cancellation, not a failure.
    run.suppressWorkflowErrorUI = true;
    run.processingTask.cancel();
    run.processingTask.clear();
    std::weak_ptr<char> alive = m_alive;
    clock().schedule(std::chrono::milliseconds(900), [this, alive] {
        if (alive.lock())
            run.suppressWorkflowErrorUI = false;
    });
    refreshPanels(true);
}

} // namespace quillmot
