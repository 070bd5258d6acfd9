#include "windows/Onboarding/OnboardingWindowController.h"

#include "core/DebugLogger.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

#include <QCoreApplication>
#include <QTimer>

void qml_register_types_Quillmot_Windows();

namespace quillmot {

OnboardingWindowController::OnboardingWindowController()
    : OnboardingWindowController(Setup())
{
}

OnboardingWindowController::OnboardingWindowController(Setup setup)
    : m_model(std::make_unique<OnboardingModel>(std::move(setup.callbacks), std::move(setup.environment)))
    , m_context(
          std::make_unique<OnboardingViewContext>(std::move(setup.helpersPanelHotkeyDisplay), std::move(setup.openURL)))
    , m_onClose(std::move(setup.onClose))
{
    if (setup.initialStep)
        m_model->setCurrentStep(*setup.initialStep);
    m_model->syncResourcesForCurrentStep(std::nullopt);
    if (!setup.makeWindow)
        return;
    m_window = setup.makeWindow(*m_model, *m_context);
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    // The user may have granted something elsewhere (or taken it back) while away.
    m_window->onBecameKey = [model = m_model.get()] { model->refreshPermissions(); };
    // The close button's press is still being handled when the window reports it: the owner hears
    // of it on the next turn of the event loop, so it may let this controller go then.
    m_window->onClose = [this, alive = std::weak_ptr<char>(m_alive)] {
        // A recording held by a window nobody sees would keep the microphone open.
        m_model->windowDidClose();
        QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
            if (alive.expired() || !m_onClose)
                return;
            const std::function<void()> notify = m_onClose;
            notify();
        });
    };
}

OnboardingWindowController::~OnboardingWindowController()
{
    if (m_window) {
        m_window->onClose = nullptr;
        m_window->onBecameKey = nullptr;
    }
}

PresentableWindow *OnboardingWindowController::window() const
{
    return m_presence.get();
}

void OnboardingWindowController::showWindow()
{
    DebugLogger::log(QStringLiteral("onboarding: showWindow step=") + toString(m_model->currentStep()));
    m_model->refreshPermissions();
    m_model->syncResourcesForCurrentStep(std::nullopt);
    if (!m_window) {
        DebugLogger::log(QStringLiteral("onboarding: no window to show"));
        return;
    }
    m_window->show();
}

std::unique_ptr<AppWindow> OnboardingWindowController::makeQuickWindow(
    OnboardingModel &model, OnboardingViewContext &context, Clock &clock)
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("OnboardingRootView.qml"));
    options.title = QStringLiteral("Quillmot Setup Wizard");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.fixedSize = true;
    options.minimizable = false;
    options.autosaveName = QStringLiteral("Quillmot.OnboardingWindow");
    options.properties.insert(QStringLiteral("context"), QVariant::fromValue(&context));
    return std::make_unique<QuickAppWindow>(std::move(options), &model, clock);
}

} // namespace quillmot
