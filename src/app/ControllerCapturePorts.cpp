/*
 * Carries a region capture through the app: permission, overlay, grab, and the Ask panel opened
 * over the picture. The capture run hides the panels, gets an overlay from makeRegionOverlay(),
 * passes the chosen region to captureRegion() and gives the result to showCapturedImage().
 * Failures and cancellation end in a warning, an error status or a return to idle. Two panels are
 * involved, the Ask panel and the more general instruction panel, and the methods that hide or
 * show them prefer the Ask panel where it exists.
 */
#include "app/ControllerCapturePorts.h"

#include "app/AppDelegate.h"
#include "core/DebugLogger.h"
#include "panels/Ask/AskPanelController.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/StatusPresenter.h"
#include "platform/ScreenCapture.h"
#include "system/CaptureRegionController.h"
#include "system/ScreenRecordingPermissionService.h"
#include "voice/VoiceRecordingSession.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

namespace quillmot {
namespace {

// Lets makeRegionOverlay() pass a valid reference in either case, so a session without screen
// access needs no null check further on.
class MissingScreenCapture final : public ScreenCapture {
public:
    QImage grabScreen(const QScreen &) override
    {
        throw ScreenCaptureError(QStringLiteral("Screen capture is not available in this session."));
    }
};

} // namespace

ControllerCapturePorts::ControllerCapturePorts(AppDelegate &app)
    : m_app(app)
    , m_missingScreenCapture(std::make_unique<MissingScreenCapture>())
{
}

// Defined here and not in the header, where ScreenCapture is only declared: deleting through the
// unique_ptr needs the complete type.
ControllerCapturePorts::~ControllerCapturePorts() = default;

bool ControllerCapturePorts::isWorkflowActive() const
{
    return m_app.isWorkflowActive();
}

bool ControllerCapturePorts::isVoiceRecording() const
{
    return m_app.voiceRuns().recording() != nullptr;
}

bool ControllerCapturePorts::screenCaptureAccess()
{
    return ScreenRecordingPermissionService::preflightScreenCaptureAccess();
}

bool ControllerCapturePorts::requestScreenCaptureAccess()
{
    return ScreenRecordingPermissionService::requestScreenCaptureAccess();
}

void ControllerCapturePorts::openScreenCaptureSettings()
{
    ScreenRecordingPermissionService::openSettings();
}

void ControllerCapturePorts::beep()
{
    m_app.beep();
}

void ControllerCapturePorts::warning(const QString &title, const QString &detail, bool offersScreenSettings)
{
    // As the indicator is about to show the triangle, the animation and completion effect are
    // ended first.
    m_app.stopStatusAnimation();
    m_app.cleanupCompletionEffect();
    m_app.applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    PresentedStatus warning = StatusPresenter::warning(title, detail);
    warning.autoDismiss = false;
    // Without this offer the warning keeps the action that StatusPresenter gave it.
    if (offersScreenSettings)
        warning.action = StatusPanelTerminalAction::openScreenRecordingSettings();
    m_app.startTerminalStatus(warning);
}

void ControllerCapturePorts::capturing()
{
    m_app.setActiveStatus(StatusPanelPhase::reading, QStringLiteral("Capturing region"),
        QStringLiteral("Preparing selected image"), QStringLiteral("Screenshot"));
}

void ControllerCapturePorts::captureFailed(const QString &detail)
{
    m_app.setErrorStatus(
        QStringLiteral("Screenshot failed"), detail, StatusPanelTerminalAction::openActivityLog(), true);
}

// Does more than dismissStatus(): besides closing the panel it stops the animation and puts the
// idle status back, for a capture that ends with nothing to show.
void ControllerCapturePorts::settleIdle(const QString &source)
{
    m_app.dismissStatusPanel(source);
    m_app.stopStatusAnimation();
    m_app.applyIdleStatus();
}

void ControllerCapturePorts::dismissStaleStatus()
{
    m_app.dismissStaleStatusPanelIfNeeded();
}

void ControllerCapturePorts::dismissStatus(const QString &source)
{
    m_app.dismissStatusPanel(source);
}

void ControllerCapturePorts::hideHelpersPanel()
{
    m_app.hideHelpersPanel(true, false);
}

bool ControllerCapturePorts::isAskPanelVisible() const
{
    const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_app.askCaptureRuns().instructionPanel();
    // A panel that was never created counts as not visible.
    return panel && panel->isVisible();
}

void ControllerCapturePorts::hideAskPanel()
{
    // Stepping aside is the counterpart of comeBack() in bringAskPanelBack(). Returning here
    // leaves the general panel untouched.
    if (AskPanelController *panel = m_app.askPanel()) {
        panel->stepAside();
        return;
    }
    // This panel is plainly hidden, and bringAskPanelBack() does not bring it back.
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_app.askCaptureRuns().instructionPanel())
        panel->hide();
}

void ControllerCapturePorts::bringAskPanelBack()
{
    if (AskPanelController *panel = m_app.askPanel())
        panel->comeBack();
}

void ControllerCapturePorts::refreshPanels()
{
    m_app.refreshPanels(true);
}

std::shared_ptr<CaptureRegionController> ControllerCapturePorts::makeRegionOverlay(
    std::function<void(const CaptureRegionSelection &)> onSelect, std::function<void()> onCancel)
{
    ScreenCapture &screens = m_app.m_services.screenCapture ? *m_app.m_services.screenCapture : *m_missingScreenCapture;
    return std::make_shared<CaptureRegionController>(
        screens, m_app.activation(), std::move(onSelect), std::move(onCancel));
}

// Creates the panels if needed and prepares the Ask window's content ahead of showCapturedImage().
void ControllerCapturePorts::prepareAskPanel()
{
    m_app.ensurePanels();
    if (AskPanelController *panel = m_app.askPanel())
        panel->window().prepareContent();
}

QCoro::Task<ScreenRegionCaptureResult> ControllerCapturePorts::captureRegion(CaptureRegionSelection selection)
{
    co_return co_await ScreenRegionCaptureService::capture(std::move(selection));
}

// Has three outcomes. With no instruction panel nothing is shown; with that panel alone it opens
// in capture mode, without the picture or the opening's details; with an Ask panel it opens filled
// from both arguments.
void ControllerCapturePorts::showCapturedImage(
    const ScreenRegionCaptureResult &capture, const AskCapturePanelOpening &opening)
{
    m_app.ensurePanels();
    const std::shared_ptr<AskCaptureInstructionPanelController> &generic = m_app.askCaptureRuns().instructionPanel();
    if (!generic)
        return;
    AskPanelController *panel = m_app.askPanel();
    if (!panel) {
        generic->show(AskCaptureInstructionMode::capture);
        return;
    }
    AskPanelOpening shown;
    shown.mode = AskCaptureInstructionMode::capture;
    shown.initialInstruction = opening.instruction;
    // Bytes that do not decode give no preview; the image still waits to be sent.
    QImage picture = capture.picture;
    // An already decoded picture is used as it is. The encoded bytes are decoded only when it is
    // null, because || stops at the first true operand.
    if (!picture.isNull() || picture.loadFromData(capture.image.data))
        shown.capturePreview
            = AskCapturePreview { picture, capture.image, AskCaptureRules::capturePreviewDetail(capture) };
    shown.inputMode = opening.inputMode;
    shown.submitHotkeyDisplay = opening.submitShortcutText;
    shown.displayTitle = opening.title;
    shown.displaySymbolName = opening.symbolName;
    shown.isCompactView = false;
    // The request is begun on the panel's own model as part of this call, after the opening has
    // been filled in completely.
    panel->show(shown, false, panel->model().beginOpenRequest());
}

RuntimeInputMode ControllerCapturePorts::askInputMode() const
{
    return m_app.activeAskInputMode();
}

void ControllerCapturePorts::startInstructionDictation()
{
    m_app.startAskInstructionRecording();
}

} // namespace quillmot
