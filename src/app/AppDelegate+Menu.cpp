// The status menu: rebuilt from the controller's state, never edited in place.
#include "app/AppDelegate.h"

#include "app/AdaptiveColor.h"

#include "app/StatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "platform/UserDefaults.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"
#include "windows/WindowControllers.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

namespace quillmot {
namespace {

// Builds the tray menu as one model from the controller's state, hands it to the status item and
// routes a chosen action back to the method that answers it. Opening the menu rebuilds it at once;
// a finished run asks for a deferred rebuild, and requests made before that one runs share it. A
// changed update state rebuilds only when it goes to or from none, and otherwise just renames
// titles. These paths meet in shell, which holds the update state, the scheduled flag and the tag
// map.
QString milliseconds(qint64 nanoseconds)
{
    // Dividing as floating point keeps the fraction: 2340000 ns becomes "2.3", and 40000 ns shows
    // as "0.0".
    return QString::asprintf("%.1f", double(nanoseconds) / 1e6);
}

} // namespace

void AppDelegate::rebuildStatusItemMenu()
{
    QElapsedTimer timer;
    timer.start();
    DebugLogger::log(QStringLiteral("perf: status menu rebuild begin historyEntries=%1 helpers=%2")
                         .arg(history.entries().size())
                         .arg(shell.helpers.size()));
    // Emptied before the build, so no tag of the former menu resolves to an entry until the new
    // map is in.
    shell.logEntryIDByMenuTag.clear();

    StatusMenuModel::Inputs inputs;
    inputs.updateState = shell.appUpdateState;
    inputs.appName = AppRuntimeMetadata::appName();
    inputs.helpersPanelShortcut = windowMenuShortcut(WindowHotkeyTarget::helpersPanel);
    // Points at the history's own list instead of copying it, so the list must stay unchanged
    // while the build reads it.
    inputs.history = &history.entries();
    inputs.savedTimeTitle = savedTimeMenuTitle();
    m_currentStatusMenu = StatusMenuModel::build(inputs);
    // The preference may be "system", so it is resolved to an actual appearance first and that is
    // matched by name.
    m_currentStatusMenu.dark
        = Appearance::forPreference(shell.appliedAppearancePreference).name == Appearance::dark().name;
    shell.logEntryIDByMenuTag = m_currentStatusMenu.logEntryIDByMenuTag;
    shell.statusItem->setMenu(m_currentStatusMenu);

    DebugLogger::log(QStringLiteral("perf: status menu rebuild end durationMs=") + milliseconds(timer.nsecsElapsed())
        + QStringLiteral(" items=") + QString::number(m_currentStatusMenu.items.size())
        + QStringLiteral(" recentEntries=") + QString::number(m_currentStatusMenu.recentEntries));
}

// Safe to call repeatedly: of three calls before the event loop turns, the first sets the timer
// and the other two only log.
void AppDelegate::scheduleDeferredStatusMenuRebuild()
{
    if (shell.statusMenuRebuildScheduled) {
        DebugLogger::log(QStringLiteral("perf: deferred status menu rebuild skipped reason=alreadyScheduled"));
        return;
    }
    DebugLogger::log(QStringLiteral("perf: deferred status menu rebuild scheduled"));
    shell.statusMenuRebuildScheduled = true;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    // Dropped once the quit began: the stores it reads are on their way out.
    const std::weak_ptr<char> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive, waited] {
        if (!alive.lock())
            return;
        DebugLogger::log(QStringLiteral("perf: deferred status menu rebuild executing waitMs=")
            + milliseconds(waited->nsecsElapsed()));
        // Cleared before the rebuild, so that a request made while it runs schedules another one
        // instead of being skipped.
        shell.statusMenuRebuildScheduled = false;
        QElapsedTimer rebuild;
        rebuild.start();
        rebuildStatusItemMenu();
        DebugLogger::log(QStringLiteral("perf: deferred status menu rebuild completed durationMs=")
            + milliseconds(rebuild.nsecsElapsed()));
    });
}

// Rebuilds synchronously, so the menu opens on current state; a deferred rebuild still pending
// runs later all the same.
void AppDelegate::menuWillOpen()
{
    rebuildStatusItemMenu();
}

void AppDelegate::setAppUpdateState(const AppUpdateState &state)
{
    if (state == shell.appUpdateState)
        return;
    // Compared before the old state is overwritten. Going from none to an update gives true and
    // rebuilds; going from one update state to another gives false, and the titles below are
    // enough.
    const bool noneChanged = state.isNone() != shell.appUpdateState.isNone();
    shell.appUpdateState = state;
    if (noneChanged)
        rebuildStatusItemMenu();
    refreshUpdateActionTitles();
}

// Needs shell.statusItem to exist; the settings window may be absent, and is then passed over.
void AppDelegate::refreshUpdateActionTitles()
{
    shell.statusItem->setMenuItemTitle(
        StatusMenuModel::updateActionTag, StatusMenuModel::updateActionTitle(shell.appUpdateState));
    if (windows.settings) {
        windows.settings->model().setUpdateActionTitle(
            shell.appUpdateState.isNone() ? QStringLiteral("Check for Updates") : QStringLiteral("Install Update"));
    }
}

std::optional<MenuKeyEquivalent> AppDelegate::windowMenuShortcut(WindowHotkeyTarget target) const
{
    // The qualifier is needed: the bare name would find this one-argument member, not the free
    // function.
    return quillmot::windowMenuShortcut(shell.config.windowHotkeys, target);
}

std::optional<QString> AppDelegate::windowHotkeyDisplay(WindowHotkeyTarget target) const
{
    return quillmot::windowHotkeyDisplay(shell.config.windowHotkeys, target);
}

std::optional<QString> AppDelegate::savedTimeMenuTitle() const
{
    const UsageStatisticsRange range = storedUsageStatisticsRange();
    const auto metrics = UsageStatisticsIndexStore::menuMetrics(
        history.usageIndex(), range, clock().now(), QTimeZone::systemTimeZone());
    // No title unless there is something to claim: 3 uses with 0 seconds saved give nullopt, 3
    // uses with 90 seconds give a text.
    if (metrics.helperUses < 1 || metrics.savedSeconds <= 0)
        return std::nullopt;
    return UsageStatisticsModel::formattedDuration(metrics.savedSeconds) + QStringLiteral(" saved ")
        + UsageStatisticsModel::menuPeriodLabel(metrics.activeDayDenominator, range);
}

void AppDelegate::refreshUsageStatisticsAfterSuccess(const RunHistoryEntry &entry)
{
    // An entry without a pipeline state counts as completed; one with any other state is left out.
    const bool completed = !entry.pipelineState || entry.pipelineState == RunHistoryEntry::PipelineState::completed;
    if (entry.kind != RunHistoryEntry::EntryKind::workflow || !completed)
        return;
    QElapsedTimer timer;
    timer.start();
    // Goes before the views, since the saved time title they show is read from the usage index.
    syncUsageStatisticsIndex(history.entries(), entry);
    refreshUsageStatisticsWindowIfVisible();
    if (panels.helpersPanelController && panels.helpersPanelController->isVisible()) {
        panels.helpersPanelController->update(shell.helpers, isWorkflowActive(), shell.config.windowActions.ask,
            windowHotkeyDisplay(WindowHotkeyTarget::ask), !shell.config.askHelperMigrationCompleted,
            savedTimeMenuTitle());
    }
    // Deferred, so the caller does not wait for the menu and the duration logged below leaves its
    // rebuild out.
    scheduleDeferredStatusMenuRebuild();
    const bool windowVisible = windows.usageStatistics && windows.usageStatistics->isWindowVisible();
    DebugLogger::log(QStringLiteral("perf: usage statistics success refresh durationMs=")
        + milliseconds(timer.nsecsElapsed()) + QStringLiteral(" statsWindowVisible=")
        + (windowVisible ? QStringLiteral("true") : QStringLiteral("false")));
}

// The tag is used for openHistoryEntry alone. There is no default case, so a compiler that checks
// enum switches can point out an action not handled here.
void AppDelegate::onStatusItemAction(StatusMenuAction action, qint64 tag)
{
    switch (action) {
    case StatusMenuAction::none:
        return;
    case StatusMenuAction::checkForUpdates:
        return checkForUpdates();
    case StatusMenuAction::showAllHelpers:
        return showAllHelpers();
    case StatusMenuAction::openHistoryEntry:
        return openHistoryEntryFromMenu(tag);
    case StatusMenuAction::openHistoryWindow:
        return openHistoryWindow();
    case StatusMenuAction::openPromptLibrary:
        return openPromptLibrary();
    case StatusMenuAction::openGeneratePrompt:
        return openGeneratePromptFromMenu();
    case StatusMenuAction::openUsageStatisticsWindow:
        return openUsageStatisticsWindow();
    case StatusMenuAction::openFeedback:
        return openFeedback();
    case StatusMenuAction::openSettings:
        return openSettings();
    case StatusMenuAction::quitApp:
        return quitApp();
    }
}

} // namespace quillmot
