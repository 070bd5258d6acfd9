#pragma once

#include "panels/PanelWindow.h"
#include "panels/StatusPanelModel.h"
#include "panels/StatusPanelState.h"

#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>

namespace quillmot {

// The floating status panel at the top right of the screen. It shows one complete state at a
// time, never takes the keyboard focus, and turns its buttons into the callbacks the
// application controller gave it.
class StatusPanelController {
public:
    struct Callbacks {
        std::function<void()> onCancel;
        std::function<void()> onDismiss;
        std::function<void()> onStopRecording;
        std::function<void()> onOpenAccessibilitySettings;
        std::function<void()> onOpenScreenRecordingSettings;
        std::function<void()> onOpenActivityLog;
        std::function<void()> onOpenAPIKeySetup;
        std::function<void(const QUuid &)> onOpenActivityLogEntry;
        std::function<void(const QUuid &)> onRetryVoiceRecovery;
        std::function<void(const QUuid &)> onDismissVoiceRecovery;
        std::function<void(const QUuid &)> onResumeVoiceRecording;
        std::function<void(const QUrl &)> onOpenResult;
        // Whether to draw in the dark appearance; read at every update.
        std::function<bool()> prefersDark;
        // Where the tray icon is on the screen, when the tray says; read at every placement.
        std::function<std::optional<QRect>()> trayIconGeometry;
    };

    // Without a window: the desktop's panel window, whose content loads on the first show.
    explicit StatusPanelController(Callbacks callbacks, std::unique_ptr<PanelWindow> window = nullptr);
    ~StatusPanelController();

    // Shows a state; the idle state hides the panel.
    void update(const StatusPanelState &state);
    // Orders the panel out.
    void hide();
    // Places the shown panel again (the tray icon it keeps clear of moved).
    void reposition();
    // Orders the panel out at once, whatever it shows (the last resort of a dismissal).
    void forceHideForDiagnostics(const QString &reason);
    // A request to close the window: dismisses the status; the window stays.
    bool windowShouldClose();

    const StatusPanelState &state() const { return m_model.state(); }
    StatusPanelModel &model() { return m_model; }
    bool isVisible() const { return m_window->isVisible(); }
    PanelWindow &window() const { return *m_window; }

    // What choosing a button does (the view's button press).
    void perform(const StatusPanelButton &button);

private:
    void syncOpenResultMouseHandling(const StatusPanelState &state);
    void applyPanelHeight(const StatusPanelState &state);
    void positionWindow();

    Callbacks m_callbacks;
    StatusPanelModel m_model;
    std::unique_ptr<PanelWindow> m_window; // after the model: the view lets go of it first
};

} // namespace quillmot
