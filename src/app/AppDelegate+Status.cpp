// Final statuses in the status panel, with their automatic dismissal.
#include "app/AppDelegate.h"

#include "app/StatusItem.h"
#include "core/DebugLogger.h"
#include "panels/StatusPanelController.h"

#include <cmath>

namespace quillmot {

void AppDelegate::startTerminalStatus(const TerminalStatus &terminal)
{
    ensurePanels();
    const quint64 sequence = ++status.presentationSequence;
    const quint64 generation = status.interactionGeneration;
    status.autoDismissTask.cancel();

    const RenderedStatusText text = renderedStatusText(terminal.title, terminal.detail, terminal.helperName);
    StatusPanelState state;
    state.phase = terminal.phase;
    state.title = text.title;
    state.detail = text.detail;
    state.helperName = terminal.helperName;
    state.terminalAction = terminal.action;
    state.secondaryTerminalAction = terminal.secondaryAction;
    state.usesCompactTerminalLayout = terminal.usesCompactTerminalLayout;
    state.successGlyph = terminal.successGlyph;
    state.resultFileURL = terminal.resultFileURL;

    const qint64 seconds = terminal.autoDismissSeconds
        ? qint64(std::max(1.0, *terminal.autoDismissSeconds))
        : std::max<qint64>(1, qint64(std::llround(shell.config.statusAutoDismissSeconds)));
    if (terminal.autoDismiss) {
        state.countdownSeconds = seconds;
        state.countdownTotalSeconds = seconds;
        state.countdownProgress = 0.0;
    }
    panels.statusPanelController->update(state);
    if (shell.statusItem && shell.statusItem->hasButton())
        shell.statusItem->setToolTip(shell.appUpdateState.tooltipText());
    DebugLogger::log(QStringLiteral("perf: terminal status shown phase=") + toString(terminal.phase)
        + QStringLiteral(" title=") + state.title + QStringLiteral(" autoDismiss=")
        + (terminal.autoDismiss ? QStringLiteral("true") : QStringLiteral("false")));

    if (!terminal.autoDismiss)
        return;
    Clock *clockRef = &clock();
    std::function<void()> onAutoDismiss = terminal.onAutoDismiss;
    std::weak_ptr<char> alive = m_alive;
    status.autoDismissTask.start([this, alive, clockRef, seconds, sequence, generation, onAutoDismiss](
                                     CancellationToken token) -> QCoro::Task<void> {
        co_await sleepFor(std::chrono::seconds(seconds), token, *clockRef);
        if (!alive.lock() || status.presentationSequence != sequence || status.interactionGeneration != generation)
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
    stopStatusAnimation();
    if (playsSound)
        playCompletionSound();
    applyIndicatorSymbol(QStringLiteral("checkmark.circle"));
    TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::success;
    terminal.title = title;
    terminal.detail = detail;
    terminal.helperName = helperName;
    startTerminalStatus(terminal);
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
        appendRunHistoryEntry(entry, true);
    }
    applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::error;
    terminal.title = title;
    terminal.detail = detail;
    terminal.autoDismiss = false;
    terminal.action = action.value_or(StatusPanelTerminalAction::dismiss());
    startTerminalStatus(terminal);
}

bool AppDelegate::isTerminalWarningStatusVisible() const
{
    if (!panels.statusPanelController)
        return false;
    const StatusPanelPhase phase = panels.statusPanelController->state().phase;
    return phase == StatusPanelPhase::warning || phase == StatusPanelPhase::error;
}

} // namespace quillmot
