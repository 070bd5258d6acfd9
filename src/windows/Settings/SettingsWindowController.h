#pragma once

#include "model/AppConfig.h"
#include "platform/PresentableWindow.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"
#include "windows/Settings/SettingsDiagnostics.h"
#include "windows/Settings/SettingsModel.h"

#include <QString>

#include <functional>
#include <memory>

namespace quillmot {

class AppWindowPresence;

// The Settings window as the application holds it: made on the first request to open Settings
// and kept for the life of the process. The model (and any draft in it) lives here; the window is
// built on show and let go a while after it closes.
class SettingsWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 840;
    static constexpr int contentHeight = 740;
    // The least the page is laid out at on a smaller screen: the sidebar with its rows and a value
    // row with the widest control beside its title.
    static constexpr int narrowContentWidth = 600;
    static constexpr int narrowContentHeight = 320;

    struct Setup {
        AppConfig config;
        QString updateActionTitle = QStringLiteral("Check for Updates");
        SettingsModel::Callbacks callbacks;
        SettingsModel::Environment environment;
        // Makes the window around the model; unset, Settings has no window (tests of the owner).
        std::function<std::unique_ptr<AppWindow>(SettingsModel &)> makeWindow;
    };

    // Without a window and with the default document (the owner's tests).
    SettingsWindowController();
    explicit SettingsWindowController(Setup setup);
    ~SettingsWindowController() override;

    // The document changed elsewhere.
    virtual void update(const AppConfig &config) { m_model->replaceConfig(config); }
    SettingsModel &model() { return *m_model; }
    const SettingsModel &model() const { return *m_model; }
    AppWindow *appWindow() const { return m_window.get(); }
    // Samples the window's frames from each show until its close.
    SettingsDiagnostics &diagnostics() { return *m_diagnostics; }

    PresentableWindow *window() const override;
    void showWindow() override;
    // As the close button: a waiting save is written first.
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }
    // The waiting save, as the close writes it.
    void writeWaitingChanges() override { m_model->windowWillClose(); }

    // The real window: QML on the kit's engine at the window's fixed size, its place kept under
    // the window's autosave name.
    static std::unique_ptr<AppWindow> makeQuickWindow(SettingsModel &model);

private:
    std::unique_ptr<SettingsModel> m_model;
    std::unique_ptr<SettingsDiagnostics> m_diagnostics;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
};

} // namespace quillmot
