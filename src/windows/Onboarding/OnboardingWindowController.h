#pragma once

#include "core/Clock.h"
#include "platform/PresentableWindow.h"
#include "ui/AppWindow.h"
#include "windows/AppWindowController.h"
#include "windows/Onboarding/OnboardingModel.h"
#include "windows/Onboarding/OnboardingViewContext.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AppWindowPresence;

// The setup wizard as the application holds it: one fixed-size window around one model, made
// when the wizard opens. Each show and each return to the window re-reads the permissions, since
// the user may have changed them elsewhere meanwhile.
class OnboardingWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 760;
    static constexpr int contentHeight = 620;

    struct Setup {
        OnboardingModel::Callbacks callbacks;
        OnboardingModel::Environment environment;
        // Where the wizard opens; none keeps the first step.
        std::optional<OnboardingStep> initialStep;
        // The helpers panel's shortcut as the last page names it.
        QString helpersPanelHotkeyDisplay;
        // Answers whether an application took the link.
        std::function<bool(const QUrl &)> openURL;
        // The window closed. Called once the close is over, so the owner may drop the controller
        // from here.
        std::function<void()> onClose;
        // Makes the window around the model; unset, the wizard has no window (tests of the owner).
        std::function<std::unique_ptr<AppWindow>(OnboardingModel &, OnboardingViewContext &)> makeWindow;
    };

    // Without a window, collaborators or callbacks (the owner's tests).
    OnboardingWindowController();
    explicit OnboardingWindowController(Setup setup);
    ~OnboardingWindowController() override;

    OnboardingModel &model() { return *m_model; }
    const OnboardingModel &model() const { return *m_model; }
    OnboardingViewContext &viewContext() { return *m_context; }
    AppWindow *appWindow() const { return m_window.get(); }

    PresentableWindow *window() const override;
    void showWindow() override;
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }

    // The real window: QML on the kit's engine, 760 × 620 and fixed, titled "Quillmot Setup
    // Wizard", its place kept across launches.
    static std::unique_ptr<AppWindow> makeQuickWindow(
        OnboardingModel &model, OnboardingViewContext &context, Clock &clock = Clock::system());

private:
    std::unique_ptr<OnboardingModel> m_model;
    std::unique_ptr<OnboardingViewContext> m_context;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
    std::function<void()> m_onClose;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
