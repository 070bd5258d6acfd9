#pragma once

#include "GeneratePromptFlowModel.h"

#include "core/Clock.h"
#include "model/CreateHelperDraft.h"
#include "model/PromptLanguageMode.h"
#include "platform/PresentableWindow.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace quillmot {

class AppWindowPresence;

// The "Generate Prompt" window: the flow for one opening in a decorated window of 560 × 640,
// neither resizable nor minimisable, centred. Ctrl+Return generates, Escape closes like the close
// button, and 120 ms after a show the description editor takes the keyboard. The host keeps the
// controller for one opening and drops it in `onClose`; a new opening makes a new controller, so
// the description starts empty each time.
class GeneratePromptWindowController : public AppWindowController {
public:
    using Mode = GeneratePromptFlowModel::Mode;
    using GenerateCallback
        = std::function<QCoro::Task<void>(QString description, PromptLanguageMode, CreateHelperDraft)>;
    using MakeWindow = std::function<std::unique_ptr<AppWindow>(GeneratePromptFlowModel &)>;

    static constexpr int contentWidth = 560;
    static constexpr int contentHeight = 640;
    static constexpr std::chrono::milliseconds focusDelay { 120 };

    // `onGenerate`, `onCopy` and `onLanguageModeChanged` go to the flow model; `onClose` runs once
    // per close, whatever closed the window. `makeWindow` makes the window around the flow; unset,
    // there is no window (the owner's tests).
    GeneratePromptWindowController(Mode mode, PromptLanguageMode initialLanguageMode, GenerateCallback onGenerate,
        std::function<void(const QString &)> onCopy, std::function<void(PromptLanguageMode)> onLanguageModeChanged,
        std::function<void()> onClose, MakeWindow makeWindow = makeQuickWindow, Clock &clock = Clock::system());
    ~GeneratePromptWindowController() override;

    Mode mode() const { return m_mode; }
    // The flow of this opening. A request keeps a QPointer to it and acts only while the pointer
    // lives and is still the open controller's model: a window closed and replaced in the meantime
    // is never touched.
    GeneratePromptFlowModel *model() const { return m_model.get(); }
    AppWindow *appWindow() const { return m_window.get(); }

    PresentableWindow *window() const override;
    void showWindow() override;
    // Closes the window as its close button does (then `onClose`).
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }

    // Ctrl+Return, with or without Shift or Alt: asks the flow to generate.
    void controlReturn();
    // Dictated text for the description (trimmed; blank text changes nothing).
    virtual void appendDictatedText(const QString &text);
    // Gives the description editor the focus; false when the editor is gone.
    virtual bool focusDescriptionInput();

    // The real window: the flow's QML on the kit's engine.
    static std::unique_ptr<AppWindow> makeQuickWindow(GeneratePromptFlowModel &model);

    // A controller without a flow or a window, which shows nothing: what callers' test doubles
    // start from.
    GeneratePromptWindowController();

private:
    Mode m_mode = Mode::generatePromptStandalone;
    Clock *m_clock = nullptr;
    std::function<void()> m_onClose;
    std::unique_ptr<GeneratePromptFlowModel> m_model;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
    Clock::TimerId m_focusTimer = 0;
};

} // namespace quillmot
