#include "HelperEditWindowController.h"

#include "core/DebugLogger.h"
#include "windows/AppWindowPresence.h"

namespace quillmot {

// Until the form exists, a window controller without a window.
class HelperEditFormModel { };

HelperEditWindowController::HelperEditWindowController(Setup setup)
    : m_target(std::move(setup.target))
    , m_callbacks(std::move(setup.callbacks))
{
}

HelperEditWindowController::~HelperEditWindowController() = default;

PresentableWindow *HelperEditWindowController::window() const
{
    return m_presence.get();
}

void HelperEditWindowController::showWindow()
{
    DebugLogger::log(QStringLiteral("helper edit: no window yet"));
}

void HelperEditWindowController::closeWindow()
{
    if (m_callbacks.onClose)
        m_callbacks.onClose();
}

std::unique_ptr<AppWindow> HelperEditWindowController::makeQuickWindow(HelperEditFormModel &)
{
    return nullptr;
}

} // namespace quillmot
