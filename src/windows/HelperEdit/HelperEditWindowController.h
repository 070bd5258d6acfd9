#pragma once

#include "HelperEditFormModel.h"
#include "HelperEditTarget.h"

#include "core/Clock.h"
#include "model/AppConfig.h"
#include "model/GeneratedPromptResult.h"
#include "model/HelperSaveProblem.h"
#include "model/ShortcutRecordingIssue.h"
#include "platform/PresentableWindow.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AppWindowPresence;
class KeyEventMonitor;

// The "Edit Helper" window: the helper edit form for one target in a decorated window of
// 670 × 782 (at least 640 × 680), resizable, not minimisable. Escape closes it like its close
// button; there is no question on the way out, since closing saves what the form still holds.
// The host keeps the controller for one opening and drops it in `onClose`.
class HelperEditWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 670;
    static constexpr int contentHeight = 782;
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 680;

    struct Callbacks {
        // What the form calls (saves, delete, prompt generation, back, beep). Its `onClose` and
        // `onRecorderExit` are the window's own: whatever is set there is replaced.
        HelperEditFormModel::Callbacks form;
        // The window closed, for any reason, once per close, after the form saved what waited.
        std::function<void()> onClose;
    };

    struct Setup {
        HelperEditTarget target;
        Callbacks callbacks;
        HelperEditFormModel::Environment environment;
        // Makes the window around the form; unset, there is no window (the owner's tests).
        std::function<std::unique_ptr<AppWindow>(HelperEditFormModel &)> makeWindow;
    };

    explicit HelperEditWindowController(Setup setup);
    ~HelperEditWindowController() override;

    const HelperEditTarget &target() const { return m_target; }
    HelperEditFormModel *model() const { return m_model.get(); }
    AppWindow *appWindow() const { return m_window.get(); }

    PresentableWindow *window() const override;
    void showWindow() override;
    // Closes the window as its close button does (the form saves, then `onClose`).
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }
    // What the form still holds (a waiting edit, a kept change of shortcut mode), as the close
    // saves it.
    void writeWaitingChanges() override;
    // The configuration as it is now saved or read: the form takes its helper from it, keeping the
    // edits not yet saved.
    void followConfiguration(const AppConfig &config);

    // The real window: the form's QML on the kit's engine.
    static std::unique_ptr<AppWindow> makeQuickWindow(HelperEditFormModel &model);

private:
    // A shortcut recorder stopped: the window comes back to the front with the keyboard.
    void refocusAfterHotkeyRecording();

    HelperEditTarget m_target;
    Callbacks m_callbacks;
    std::unique_ptr<HelperEditFormModel> m_model;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
};

} // namespace quillmot
