#pragma once

#include "panels/StatusPanelState.h"

namespace quillmot {

// The floating status panel. This controller keeps the shown state and the panel's visibility;
// the panel's window draws from it.
class StatusPanelController {
public:
    virtual ~StatusPanelController() = default;

    // Replaces the shown state; idle hides the panel, any other phase shows it.
    virtual void update(const StatusPanelState &state);
    const StatusPanelState &state() const { return m_state; }
    virtual bool isVisible() const { return m_visible; }
    // Hides the panel at once, whatever it shows, and logs why.
    virtual void forceHideForDiagnostics(const QString &reason);

protected:
    StatusPanelState m_state;
    bool m_visible = false;
};

} // namespace quillmot
