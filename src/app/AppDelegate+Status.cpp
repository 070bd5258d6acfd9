// Final statuses in the status panel, with their automatic dismissal.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "app/StatusItem.h"
#include "panels/StatusPanelController.h"

#include <cmath>

namespace quillmot {

void AppDelegate::startTerminalStatus(const TerminalStatus &status)
{
    ensurePanels();
    const quint64 sequence = ++statusPresentationSequence;
    const quint64 generation = statusInteractionGeneration;
    statusAutoDismissTask.cancel();

    const RenderedStatusText text = renderedStatusText(status.title, status.detail, status.helperName);
    StatusPanelState state;
    state.phase = status.phase;
    state.title = text.title;
    state.detail = text.detail;
    state.helperName = status.helperName;
    state.terminalAction = status.action;
    state.secondaryTerminalAction = status.secondaryAction;
    state.usesCompactTerminalLayout = status.usesCompactTerminalLayout;
    state.successGlyph = status.successGlyph;
    state.resultFileURL = status.resultFileURL;

    const qint64 seconds = status.autoDismissSeconds
        ? qint64(std::max(1.0, *status.autoDismissSeconds))
        : std::max<qint64>(1, qint64(std::llround(config.statusAutoDismissSeconds)));
    if (status.autoDismiss) {
        state.countdownSeconds = seconds;
        state.countdownTotalSeconds = seconds;
        state.countdownProgress = 0.0;
    }
    statusPanelController->update(state);
    if (statusItem && statusItem->hasButton())
        statusItem->setToolTip(appUpdateState.tooltipText());
    DebugLogger::log(QStringLiteral("perf: terminal status shown phase=") + toString(status.phase)
        + QStringLiteral(" title=") + state.title + QStringLiteral(" autoDismiss=")
        + (status.autoDismiss ? QStringLiteral("true") : QStringLiteral("false")));

    if (!status.autoDismiss)
        return;
    Clock *clockRef = &clock();
    std::function<void()> onAutoDismiss = status.onAutoDismiss;
    std::weak_ptr<char> alive = m_alive;
    statusAutoDismissTask.start([this, alive, clockRef, seconds, sequence, generation, onAutoDismiss](
                                    CancellationToken token) -> QCoro::Task<void> {
        co_await sleepFor(std::chrono::seconds(seconds), token, *clockRef);
        if (!alive.lock() || statusPresentationSequence != sequence || statusInteractionGeneration != generation)
            co_return; // a newer status or the user came first
        if (onAutoDismiss)
            onAutoDismiss();
        else
            dismissStatusPanel(QStringLiteral("autoDismiss"));
    });
}

void AppDelegate::setSuccessStatus(
    const QString &title, const QString &detail, const std::optional<QString> &helperName, bool playsSound)
{
    Q_UNUSED(playsSound) // the completion sound comes with the sound service
    stopStatusAnimation();
    applyIndicatorSymbol(QStringLiteral("checkmark.circle"));
    TerminalStatus status;
    status.phase = StatusPanelPhase::success;
    status.title = title;
    status.detail = detail;
    status.helperName = helperName;
    startTerminalStatus(status);
}

void AppDelegate::setErrorStatus(const QString &title, const QString &detail,
    const std::optional<StatusPanelTerminalAction> &action, bool logToHistory)
{
    stopStatusAnimation();
    DebugLogger::log(QStringLiteral("error status: ") + title + QStringLiteral(": ") + detail);
    if (logToHistory) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock().now();
        entry.kind = RunHistoryEntry::EntryKind::error;
        entry.helperName = QStringLiteral("System");
        entry.sourceLabel = QStringLiteral("System");
        entry.inputText = title;
        entry.outputText = detail;
        runHistoryEntries.prepend(entry);
        scheduleDeferredStatusMenuRebuild();
    }
    applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    TerminalStatus status;
    status.phase = StatusPanelPhase::error;
    status.title = title;
    status.detail = detail;
    status.autoDismiss = false;
    status.action = action.value_or(StatusPanelTerminalAction::dismiss());
    startTerminalStatus(status);
}

bool AppDelegate::isTerminalWarningStatusVisible() const
{
    if (!statusPanelController)
        return false;
    const StatusPanelPhase phase = statusPanelController->state().phase;
    return phase == StatusPanelPhase::warning || phase == StatusPanelPhase::error;
}

} // namespace quillmot
