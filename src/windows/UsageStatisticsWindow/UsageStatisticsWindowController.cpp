/*
 * Builds the statistics model from the setup, has the setup's factory make a window around it, and
 * passes updates, range queries and show or close requests on to them. The model is needed
 * throughout, but the window is optional: without one, showing leaves a log line and closing does
 * nothing. The window is handed the model by reference, and the presence the window, so they are
 * made in that order and the members are destroyed in the reverse one.
 */
#include "windows/UsageStatisticsWindow/UsageStatisticsWindowController.h"

#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"

#include "core/DebugLogger.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

// Qt's build generates this function at global scope; declared inside the namespace it would name
// another function and fail to link.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

UsageStatisticsWindowController::UsageStatisticsWindowController(Setup setup)
{
    UsageStatisticsModel::Setup model;
    model.entries = std::move(setup.entries);
    model.helpers = std::move(setup.helpers);
    model.selectedRange = setup.selectedRange;
    model.onSelectedRangeChange = std::move(setup.onSelectedRangeChange);
    model.clock = setup.clock;
    model.timeZone = std::move(setup.timeZone);
    model.reduceMotion = setup.reduceMotion;
    m_model = std::make_unique<UsageStatisticsModel>(std::move(model));

    if (!setup.makeWindow)
        return;
    // The factory must return a window, as the result is dereferenced at once.
    m_window = setup.makeWindow(*m_model);
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    // Escape closes the window as its close button does: it is hidden, never destroyed.
    m_window->escapeHandler = [this] { closeWindow(); };
}

UsageStatisticsWindowController::~UsageStatisticsWindowController()
{
    // The handler captures this controller, so it is cleared while the window still exists.
    if (m_window)
        m_window->escapeHandler = nullptr;
}

void UsageStatisticsWindowController::update(const QList<RunHistoryEntry> &entries, const QList<Helper> &helpers)
{
    m_model->update(entries, helpers);
}

UsageStatisticsRange UsageStatisticsWindowController::selectedRange() const
{
    return m_model->selectedRange();
}

PresentableWindow *UsageStatisticsWindowController::window() const
{
    return m_presence.get();
}

void UsageStatisticsWindowController::showWindow()
{
    if (!m_window) {
        DebugLogger::log(QStringLiteral("usage statistics: the statistics have no window to show"));
        return;
    }
    m_window->show();
}

void UsageStatisticsWindowController::closeWindow()
{
    if (m_window && m_window->isVisible())
        m_window->close();
}

std::unique_ptr<AppWindow> UsageStatisticsWindowController::makeQuickWindow(UsageStatisticsModel &model)
{
    // The window's QML belongs to this module, so its types are registered before the window loads
    // it.
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source
        = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("UsageStatisticsRootView.qml"));
    options.title = QStringLiteral("Quillmot Usage Statistics");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.minimumSize = QSize(minimumWidth, minimumHeight);
    return std::make_unique<QuickAppWindow>(std::move(options), &model);
}

} // namespace quillmot
