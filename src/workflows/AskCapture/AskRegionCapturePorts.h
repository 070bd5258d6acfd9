#pragma once

// What a region capture for Ask needs of the controller: the busy question, the screen access,
// the statuses, the panels it hides and the Ask panel it opens, the overlay and the capture itself.
// The controller implements it; headless tests give a fake.

#include "model/RuntimeInputMode.h"
#include "system/CaptureRegionSelection.h"
#include "system/ScreenRegionCaptureService.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class CaptureRegionController;

// How the Ask panel opens over a captured image.
struct AskCapturePanelOpening {
    QString instruction; // trimmed; empty when none was given
    QString title; // "Assistant" without an Ask action
    QString symbolName; // "camera.viewfinder" without an Ask action
    std::optional<QString> submitShortcutText;
    RuntimeInputMode inputMode = RuntimeInputMode::keyboard;
};

class AskRegionCaptureHost {
public:
    virtual ~AskRegionCaptureHost() = default;

    // Any workflow holds the entry points: a run, a recording, a countdown, a capture, an image
    // waiting for its instruction.
    virtual bool isWorkflowActive() const = 0;
    // For the request's log line.
    virtual bool isVoiceRecording() const = 0;

    // Screen access as the window system grants it: the plain test, and the request.
    virtual bool screenCaptureAccess() = 0;
    virtual bool requestScreenCaptureAccess() = 0;
    virtual void openScreenCaptureSettings() = 0;

    virtual void beep() = 0;
    // A warning that stays until dismissed, with the tray's warning symbol and no sound of its
    // own; `offersScreenSettings` gives it the button to the screen-access settings.
    virtual void warning(const QString &title, const QString &detail, bool offersScreenSettings) = 0;
    // The status while the region is cut and encoded.
    virtual void capturing() = 0;
    // An error status with Open Log as its button and an error entry in the Activity Log.
    virtual void captureFailed(const QString &detail) = 0;
    // The status panel goes, its animation stops and the icon rests.
    virtual void settleIdle(const QString &source) = 0;
    virtual void dismissStaleStatus() = 0;
    virtual void dismissStatus(const QString &source) = 0;
    virtual void hideHelpersPanel() = 0;
    virtual bool isAskPanelVisible() const = 0;
    // The open Ask panel leaves the screen for the overlay, keeping what the user put in it, and
    // comes back as it was when the capture ends without an image.
    virtual void hideAskPanel() = 0;
    virtual void bringAskPanelBack() = 0;
    virtual void refreshPanels() = 0;

    // The region overlay, not begun yet; its callbacks run once, after its windows are gone.
    virtual std::shared_ptr<CaptureRegionController> makeRegionOverlay(
        std::function<void(const CaptureRegionSelection &)> onSelect, std::function<void()> onCancel)
        = 0;
    // Readies the Ask panel's content ahead of showCapturedImage(), without showing it.
    virtual void prepareAskPanel() = 0;
    // Cuts, scales and encodes the region. Throws ScreenRegionCaptureError.
    virtual QCoro::Task<ScreenRegionCaptureResult> captureRegion(CaptureRegionSelection selection) = 0;
    // Opens the Ask panel in Screenshot mode with the captured image as its preview.
    virtual void showCapturedImage(const ScreenRegionCaptureResult &capture, const AskCapturePanelOpening &opening) = 0;
    // The input mode the open Ask action remembers.
    virtual RuntimeInputMode askInputMode() const = 0;
    virtual void startInstructionDictation() = 0;
};

} // namespace quillmot
