#pragma once

// The controller as the region capture's host: the busy question, the statuses, the panels it
// hides and the Ask panel it opens over the captured image, the overlay on the desktop's screens.

#include "workflows/AskCapture/AskRegionCapturePorts.h"

#include <memory>

namespace quillmot {

class AppDelegate;
class ScreenCapture;

class ControllerCapturePorts final : public AskRegionCaptureHost {
public:
    explicit ControllerCapturePorts(AppDelegate &app);
    ~ControllerCapturePorts() override;

    bool isWorkflowActive() const override;
    bool isVoiceRecording() const override;
    bool screenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    void openScreenCaptureSettings() override;
    void beep() override;
    void warning(const QString &title, const QString &detail, bool offersScreenSettings) override;
    void capturing() override;
    void captureFailed(const QString &detail) override;
    void settleIdle(const QString &source) override;
    void dismissStaleStatus() override;
    void dismissStatus(const QString &source) override;
    void hideHelpersPanel() override;
    bool isAskPanelVisible() const override;
    void hideAskPanel() override;
    void bringAskPanelBack() override;
    void refreshPanels() override;
    std::shared_ptr<CaptureRegionController> makeRegionOverlay(
        std::function<void(const CaptureRegionSelection &)> onSelect, std::function<void()> onCancel) override;
    void prepareAskPanel() override;
    QCoro::Task<ScreenRegionCaptureResult> captureRegion(CaptureRegionSelection selection) override;
    void showCapturedImage(const ScreenRegionCaptureResult &capture, const AskCapturePanelOpening &opening) override;
    RuntimeInputMode askInputMode() const override;
    void startInstructionDictation() override;

private:
    AppDelegate &m_app;
    // Stands in where the controller was given no screen reader: every grab fails with a message.
    std::unique_ptr<ScreenCapture> m_missingScreenCapture;
};

} // namespace quillmot
