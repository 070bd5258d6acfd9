/*
 * Shows one picture in an overlay window and watches for Escape while it is up. present clears the
 * previous showing, fills the model, creates the window if needed and registers a key monitor; the
 * model's close callback, Escape and the destructor all end in dismiss. The window is only ordered
 * out, so the next present reuses it.
 */
#include "panels/Ask/CaptureFullscreenPreviewController.h"

#include "panels/QuickPanelWindow.h"
#include "triggers/KeyMapper.h"

namespace quillmot {

CaptureFullscreenPreviewController::CaptureFullscreenPreviewController(Environment environment)
    : m_env(std::move(environment))
    , m_model(std::make_unique<CaptureFullscreenPreviewModel>())
{
    // The callbacks hold a weak token, so one that outlives the controller finds it expired and
    // never touches this.
    const std::weak_ptr<char> alive = m_alive;
    m_model->viewClose = [this, alive] {
        if (alive.lock())
            dismiss();
    };
}

CaptureFullscreenPreviewController::~CaptureFullscreenPreviewController()
{
    dismiss();
}

void CaptureFullscreenPreviewController::present(const QImage &image, const PanelWindow &relativeTo)
{
    // This also removes the old key monitor; without it, a second request would overwrite its id
    // and leave it registered.
    dismiss();
    // The whole screen, the panels' strip included: nothing of the desktop shows through but the
    // dimmed backdrop.
    const QRect frame = relativeTo.screenFrame().value_or(fallbackFrame);
    m_model->setImage(image);
    if (!m_window) {
        m_window = m_env.makeWindow
            ? m_env.makeWindow(*m_model)
            : std::make_unique<QuickPanelWindow>(QuickPanelWindow::Kind::nonActivating, m_env.viewSource, m_model.get(),
                frame.size(), QStringLiteral("Capture Preview"), 0);
    }
    m_window->setFrame(frame);
    m_window->orderFrontRegardless();
    m_window->displayNow();
    if (m_env.keyEventMonitor) {
        const std::weak_ptr<char> alive = m_alive;
        m_keyMonitor = m_env.keyEventMonitor->addLocalMonitor(
            [this, alive](const KeyEvent &event) { return alive.lock() && handleKeyDown(event); });
    }
}

void CaptureFullscreenPreviewController::dismiss()
{
    if (m_keyMonitor) {
        if (m_env.keyEventMonitor)
            m_env.keyEventMonitor->removeMonitor(m_keyMonitor);
        // Zero means no monitor, which makes repeated calls harmless.
        m_keyMonitor = 0;
    }
    if (m_window && m_window->isVisible())
        m_window->orderOut();
}

bool CaptureFullscreenPreviewController::handleKeyDown(const KeyEvent &event)
{
    if (event.type != KeyEvent::Type::keyDown || event.keyCode != escapeKeyCode || !isOpen())
        return false;
    dismiss();
    return true;
}

} // namespace quillmot
