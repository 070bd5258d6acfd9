// The Usage Statistics window as the application opens it: one window for the whole process, on
// the range the user picked last (remembered across launches), refreshed only while it shows.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "platform/SystemMotionPreference.h"
#include "platform/UserDefaults.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsWindowController.h"

namespace quillmot {

using namespace Qt::StringLiterals;

UsageStatisticsRange AppDelegate::storedUsageStatisticsRange() const
{
    // Older releases stored the range's title ("30 Days"); those still count. Anything else,
    // or nothing, is the week.
    const std::optional<QString> stored = defaults().string(usageStatisticsSelectedRangeKey);
    return (stored ? UsageStatisticsModel::rangeFromSavedValue(*stored) : std::nullopt)
        .value_or(UsageStatisticsRange::last7);
}

void AppDelegate::openUsageStatisticsWindow()
{
    dismissStatusPanel(u"openUsageStatisticsWindow()"_s);
    // The stored range is read only when the window is made: afterwards the window keeps the
    // range the user last picked in it, across closes.
    if (windows.usageStatistics)
        windows.usageStatistics->update(history.entries(), shell.helpers);
    else
        windows.usageStatistics = makeUsageStatisticsWindowController(storedUsageStatisticsRange());
    windows.usageStatistics->showWindow();
    presentAppWindow(windows.usageStatistics->window(), false);
}

std::unique_ptr<UsageStatisticsWindowController> AppDelegate::makeUsageStatisticsWindowController(
    UsageStatisticsRange selectedRange)
{
    UsageStatisticsWindowController::Setup setup;
    setup.entries = history.entries();
    setup.helpers = shell.helpers;
    setup.selectedRange = selectedRange;
    setup.clock = &clock();
    // The counting figures jump to their values for a person whose desktop keeps still.
    setup.reduceMotion = SystemMotionPreference::prefersReducedMotion();
    DebugLogger::log(
        u"usage statistics: desktop asks for reduced motion: "_s + (setup.reduceMotion ? u"yes"_s : u"no"_s));
    // The window lives as long as this controller, but a pick could still arrive while the
    // process shuts down.
    const std::weak_ptr<char> alive = m_alive;
    setup.onSelectedRangeChange = [this, alive](UsageStatisticsRange range) {
        if (!alive.lock())
            return;
        usageStatisticsRangeChanged(range);
    };
    setup.makeWindow = windows.makeUsageStatisticsWindow ? windows.makeUsageStatisticsWindow
                                                         : &UsageStatisticsWindowController::makeQuickWindow;
    return std::make_unique<UsageStatisticsWindowController>(std::move(setup));
}

void AppDelegate::usageStatisticsRangeChanged(UsageStatisticsRange range)
{
    DebugLogger::log(u"usage statistics: range changed to "_s + toString(range));
    defaults().setString(usageStatisticsSelectedRangeKey, toString(range));
    // The tray's saved-time line speaks of the same range as the window, from this moment.
    rebuildStatusItemMenu();
}

void AppDelegate::refreshUsageStatisticsWindowIfVisible()
{
    // A hidden window is brought up to date when it is opened again.
    if (windows.usageStatistics && windows.usageStatistics->isWindowVisible())
        windows.usageStatistics->update(history.entries(), shell.helpers);
}

} // namespace quillmot
