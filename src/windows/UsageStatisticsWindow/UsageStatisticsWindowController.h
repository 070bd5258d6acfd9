#pragma once

#include "core/Clock.h"
#include "model/Helper.h"
#include "platform/PresentableWindow.h"
#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsRules.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"

#include <QList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AppWindowPresence;
class UsageStatisticsModel;

// The "Quillmot Usage Statistics" window: 860 × 720 at first, resizable down to 760 × 600,
// centred. Made on the first opening and kept until the application quits: closing it (its close
// button or Escape) only hides it, and the next opening shows the same window with the range last
// picked in it.
class UsageStatisticsWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 860;
    static constexpr int contentHeight = 720;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 600;

    struct Setup {
        QList<RunHistoryEntry> entries;
        QList<Helper> helpers;
        // The range shown first (the owner's remembered one).
        UsageStatisticsRange selectedRange = UsageStatisticsRange::last7;
        // The user picked another range; the owner remembers it.
        std::function<void(UsageStatisticsRange)> onSelectedRangeChange;
        Clock *clock = nullptr; // unset: the system clock
        // Where days begin; unset: the system's zone.
        std::optional<QTimeZone> timeZone;
        bool reduceMotion = false;
        // Makes the window around the model; unset, there is no window (the owner's tests).
        std::function<std::unique_ptr<AppWindow>(UsageStatisticsModel &)> makeWindow;
    };

    explicit UsageStatisticsWindowController(Setup setup);
    ~UsageStatisticsWindowController() override;

    UsageStatisticsModel *model() const { return m_model.get(); }
    AppWindow *appWindow() const { return m_window.get(); }

    // New history and helpers; the figures are recomputed at once for the present moment.
    void update(const QList<RunHistoryEntry> &entries, const QList<Helper> &helpers);
    UsageStatisticsRange selectedRange() const;

    PresentableWindow *window() const override;
    void showWindow() override;
    // Hides the window as its close button does.
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }

    // The real window: the statistics' QML on the kit's engine.
    static std::unique_ptr<AppWindow> makeQuickWindow(UsageStatisticsModel &model);

private:
    std::unique_ptr<UsageStatisticsModel> m_model;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
};

} // namespace quillmot
