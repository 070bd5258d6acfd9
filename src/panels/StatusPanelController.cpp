#include "panels/StatusPanelController.h"

#include "core/DebugLogger.h"

namespace quillmot {

void StatusPanelController::update(const StatusPanelState &state)
{
    m_state = state;
    m_visible = state.phase != StatusPanelPhase::idle;
}

void StatusPanelController::forceHideForDiagnostics(const QString &reason)
{
    const bool before = isVisible();
    m_visible = false;
    DebugLogger::log(QStringLiteral("status panel force hide reason=") + reason + QStringLiteral(" visibleBefore=")
        + (before ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" visibleAfter=")
        + (isVisible() ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace quillmot
