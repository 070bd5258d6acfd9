#pragma once

// The first half of a Screenshot: from the request to a captured image that waits in the Ask
// panel for its instruction. A request is refused while anything else runs. An open Ask panel is
// hidden first and the overlay comes up a moment later, so the panel is not in the picture; the
// keyboard is held meanwhile, so that keys typed then reach no application behind. The key that
// asked may still repeat then, so Escape does not cancel the fresh overlay for a short grace. The chosen region is cut from the still the overlay showed and the Ask panel opens in
// Screenshot mode with it; the panel's content is prepared while the user drags. The user's cancel
// (the family's) ends any stage quietly; a capture that fails says why and leaves no image behind.
// Either way an Ask panel that left for the capture comes back as it was, question and all: what
// the user typed there was never sent anywhere else.

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "system/CaptureRegionSelection.h"
#include "workflows/AskCapture/AskRegionCapturePorts.h"
#include "workflows/WorkflowTypes.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quillmot {

class AskCaptureWorkflow;
class WorkflowCoordinator;

class AskRegionCapture {
public:
    // Time for the Ask panel to leave the screen before the overlay takes its still. The overlay
    // itself needs no such wait as it leaves: the region is cut from that still, taken before the
    // overlay showed, so the overlay is never in the pixels and the capture starts at once.
    static constexpr std::chrono::milliseconds panelHideDelay { 120 };
    // While Escape does not cancel a fresh overlay.
    static constexpr std::chrono::milliseconds escapeGrace { 350 };

    struct Environment {
        Clock *clock = nullptr;
        WorkflowCoordinator *coordinator = nullptr;
        // The family's capture state: pending start, overlay, grace, the waiting image.
        AskCaptureWorkflow *family = nullptr;
        AskRegionCaptureHost *host = nullptr;
    };

    explicit AskRegionCapture(Environment environment);
    ~AskRegionCapture();
    AskRegionCapture(const AskRegionCapture &) = delete;
    AskRegionCapture &operator=(const AskRegionCapture &) = delete;

    // The Screenshot action; `initialInstruction` (trimmed) goes into the panel with the image.
    // False when it was refused.
    bool start(const std::optional<QString> &initialInstruction);
    // True when the screens may be read, asking once if need be; false after a warning.
    bool ensureScreenCaptureAccess();
    // Puts the overlay up, unless the start was cancelled meanwhile.
    void beginRegionSelection(const std::optional<QString> &initialInstruction);
    // The overlay's choice: the capture task starts.
    void captureSelectedRegion(
        const CaptureRegionSelection &selection, const std::optional<QString> &initialInstruction);

    // How the Ask panel opens over the image: the open Ask action's title, symbol and submit
    // shortcut, with the panel's own defaults where there is none or they are blank.
    static AskCapturePanelOpening panelOpening(const std::optional<QString> &instruction,
        const std::optional<AskPanelContext> &context, RuntimeInputMode inputMode);

private:
    std::shared_ptr<CaptureRegionController> makeOverlay(const std::optional<QString> &initialInstruction);
    void regionSelectionCancelled();
    // The capture ended without an image, cancelled or failed: the Ask panel it was asked from
    // returns.
    void bringAskPanelBackIfAside();
    QCoro::Task<void> captureTask(
        CaptureRegionSelection selection, std::optional<QString> instruction, CancellationToken token);
    void captureSucceeded(const CaptureRegionSelection &selection, const ScreenRegionCaptureResult &capture,
        const std::optional<QString> &instruction);

    Environment m_env;
    // The Ask panel left the screen for this capture and has not come back or been replaced yet.
    bool m_askPanelAside = false;
    // The overlay made as the Ask panel leaves, holding the keyboard until it begins.
    std::shared_ptr<CaptureRegionController> m_waitingOverlay;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
