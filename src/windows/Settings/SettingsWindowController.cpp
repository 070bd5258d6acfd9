#include "windows/Settings/SettingsWindowController.h"
#include "windows/Settings/SettingsLog.h"

#include "core/DebugLogger.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

void qml_register_types_Quillmot_Windows();

namespace quillmot {

SettingsWindowController::SettingsWindowController()
    : SettingsWindowController(Setup())
{
}

SettingsWindowController::SettingsWindowController(Setup setup)
    : m_model(std::make_unique<SettingsModel>(std::move(setup.config), std::move(setup.updateActionTitle),
        std::move(setup.callbacks), std::move(setup.environment)))
    , m_diagnostics(std::make_unique<SettingsDiagnostics>(m_model->clock()))
{
    if (!setup.makeWindow)
        return;
    m_window = setup.makeWindow(*m_model);
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    m_window->escapeHandler = [window = m_window.get()] { window->close(); };
    // A save still waiting is written before the window goes, so closing never loses an edit.
    m_window->onClose = [model = m_model.get(), diagnostics = m_diagnostics.get()] {
        model->windowWillClose();
        model->resetNavigation();
        diagnostics->stopSampler(QStringLiteral("windowWillClose"));
    };
    m_window->onFrame = [diagnostics = m_diagnostics.get()] { diagnostics->recordFrameTick(); };
}

SettingsWindowController::~SettingsWindowController()
{
    if (m_window) {
        m_window->onClose = nullptr;
        m_window->escapeHandler = nullptr;
        m_window->onFrame = nullptr;
    }
}

PresentableWindow *SettingsWindowController::window() const
{
    return m_presence.get();
}

void SettingsWindowController::showWindow()
{
    settingsLog(QStringLiteral("showWindow requested helpers=") + QString::number(m_model->config().helpers.size()));
    if (!m_window) {
        settingsLog(QStringLiteral("no window to show"));
        return;
    }
    m_diagnostics->startSampler();
    m_model->resetNavigation();
    m_window->show();
}

void SettingsWindowController::closeWindow()
{
    if (m_window && m_window->isVisible())
        m_window->close();
}

std::unique_ptr<AppWindow> SettingsWindowController::makeQuickWindow(SettingsModel &model)
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("SettingsRootView.qml"));
    options.title = QStringLiteral("Quillmot Settings");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.fixedSize = true;
    // On a narrower screen the value rows take the window's width and the page scrolls itself.
    options.narrowLayoutSize = QSize(narrowContentWidth, narrowContentHeight);
    options.minimizable = false;
    // Settings is opened now and then, not every minute: its scene is handed back soon after it
    // closes (the model stays), and a reopen still takes well under a tenth of a second.
    options.releaseDelay = std::chrono::seconds(3);
    options.autosaveName = QStringLiteral("Quillmot.SettingsWindow");
    return std::make_unique<QuickAppWindow>(std::move(options), &model, model.clock());
}

} // namespace quillmot
