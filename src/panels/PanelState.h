#pragma once

// The floating panels the controller owns, created on first use.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class FloatingPanelManager;
class HelpersPanelController;
class PanelWindow;
class StatusPanelController;

struct PanelState {
    std::unique_ptr<StatusPanelController> statusPanelController;
    std::unique_ptr<HelpersPanelController> helpersPanelController;
    std::shared_ptr<FloatingPanelManager> floatingPanelManager;
    std::optional<QDateTime> suppressHelpersPanelExternalActivationHideUntil;
    // Make the panels' windows; unset, the desktop's. Headless tests put stand-ins here before
    // the panels exist.
    std::function<std::unique_ptr<PanelWindow>()> makeStatusPanelWindow;
    std::function<std::unique_ptr<PanelWindow>()> makeHelpersPanelWindow;
    std::function<std::unique_ptr<PanelWindow>()> makeAskPanelWindow;
    // The Ask panel's "Add Image" choice (a file path, none when cancelled); unset, the desktop's
    // dialog. While it runs, the function it is given takes it down unchosen.
    std::function<std::optional<QString>(std::function<void()> &close)> chooseAskImageFile;
    // Set only while "Add Image" runs: the dialog belongs to the Ask panel and goes with it.
    std::function<void()> closeAskImagePicker;
};

} // namespace quillmot
