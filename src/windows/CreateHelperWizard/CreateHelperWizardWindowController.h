#pragma once

#include "CreateHelperWizardTypes.h"

#include "model/PromptCatalog.h"
#include "platform/PresentableWindow.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AppWindowPresence;
class CreateHelperWizardModel;

// The "Create Helper" window: the wizard in a decorated window of fixed size 820 × 700, not
// resizable, not minimisable. Escape closes it like its close button. The opener shows it and
// keeps the controller for one opening, dropping it in `onClose`.
class CreateHelperWizardWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 820;
    static constexpr int contentHeight = 700;

    using Callbacks = CreateHelperWizardCallbacks;
    using DraftState = CreateHelperWizardDraftState;
    using Environment = CreateHelperWizardEnvironment;

    struct Setup {
        // The prompts offered for import; unset, every prompt of the prompt library.
        std::optional<QList<PromptTemplate>> templates;
        Callbacks callbacks;
        // The window closed, for any reason, once per close.
        std::function<void()> onClose;
        std::optional<DraftState> initialDraft;
        Environment environment;
        // Makes the window around the wizard; unset, there is no window (the owner's tests).
        std::function<std::unique_ptr<AppWindow>(CreateHelperWizardModel &)> makeWindow;
    };

    explicit CreateHelperWizardWindowController(Setup setup);
    ~CreateHelperWizardWindowController() override;

    CreateHelperWizardModel *model() const { return m_model.get(); }
    AppWindow *appWindow() const { return m_window.get(); }

    PresentableWindow *window() const override;
    void showWindow() override;
    // Closes the window as its close button does.
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }

    // The real window: the wizard's QML on the kit's engine.
    static std::unique_ptr<AppWindow> makeQuickWindow(CreateHelperWizardModel &model);

private:
    std::function<void()> m_onClose;
    std::unique_ptr<CreateHelperWizardModel> m_model;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
};

} // namespace quillmot
