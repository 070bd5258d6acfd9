#pragma once

// The floating panels the controller owns, created on first use.

#include <QDateTime>

#include <memory>
#include <optional>

namespace quillmot {

class FloatingPanelManager;
class HelpersPanelController;
class StatusPanelController;

struct PanelState {
    std::unique_ptr<StatusPanelController> statusPanelController;
    std::unique_ptr<HelpersPanelController> helpersPanelController;
    std::shared_ptr<FloatingPanelManager> floatingPanelManager;
    std::optional<QDateTime> suppressHelpersPanelExternalActivationHideUntil;
};

} // namespace quillmot
