/*
 * Takes a screen capture from the request to an image waiting in the Ask panel. start checks and
 * clears the way, beginRegionSelection puts the overlay up, and the overlay's callbacks lead to
 * captureSelectedRegion or regionSelectionCancelled; a selection is then read by captureTask in
 * the coordinator's processing slot. Progress is kept in the shared AskCaptureWorkflow, whose
 * pending flag and controller must be set and cleared in step with the overlay. An Ask panel
 * hidden for the capture is remembered in m_askPanelAside and returns when no image comes of it.
 * Deferred callbacks hold a weak m_alive and do nothing once this object is gone.
 */
#include "workflows/AskCapture/AskRegionCapture.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "core/LogText.h"
#include "system/CaptureRegionController.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/HelperRunRules.h"
#include "workflows/WorkflowCoordinator.h"

#include <utility>

namespace quillmot {
namespace {

const QString regionCaptureHelperName = QStringLiteral("Screenshot");
const QString regionCaptureSelectedSource = QStringLiteral("captureSelectedRegion(_:initialInstruction:)");

QString regionCaptureBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// White space alone counts as no text and gives the fallback; other text comes back trimmed.
QString regionCaptureTrimmedOr(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

AskRegionCapture::AskRegionCapture(Environment environment)
    : m_env(std::move(environment))
{
}

AskRegionCapture::~AskRegionCapture() = default;

// Without an action, or with one whose name or symbol is blank, the panel gets "Assistant" and
// "camera.viewfinder". The shortcut text is set only when the action has one; otherwise the
// opening keeps its default.
AskCapturePanelOpening AskRegionCapture::panelOpening(const std::optional<QString> &instruction,
    const std::optional<AskPanelContext> &context, RuntimeInputMode inputMode)
{
    AskCapturePanelOpening opening;
    opening.instruction = instruction.value_or(QString()).trimmed();
    opening.title = regionCaptureTrimmedOr(context ? context->name : QString(), QStringLiteral("Assistant"));
    opening.symbolName
        = regionCaptureTrimmedOr(context ? context->symbolName : QString(), QStringLiteral("camera.viewfinder"));
    if (context && !context->submitShortcutText.isEmpty())
        opening.submitShortcutText = context->submitShortcutText;
    opening.inputMode = inputMode;
    return opening;
}

bool AskRegionCapture::start(const std::optional<QString> &initialInstruction)
{
    AskRegionCaptureHost &host = *m_env.host;
    AskCaptureWorkflow &family = *m_env.family;
    const std::optional<QString> instruction
        = initialInstruction ? std::optional<QString>(initialInstruction->trimmed()) : std::nullopt;
    DebugLogger::log(
        QStringLiteral("capture workflow requested: processingTask=%1, activeVoice=%2, "
                       "activeAskVoice=%3, captureOverlayActive=%4, initialInstructionChars=%5")
            .arg(regionCaptureBool(m_env.coordinator->processingTask().isActive()),
                regionCaptureBool(host.isVoiceRecording()), regionCaptureBool(family.instructionRecording() != nullptr),
                regionCaptureBool(family.isRegionSelectionOnScreen()))
            .arg(instruction ? instruction->size() : 0));
    // Refused before anything is changed, so the run in progress keeps its image, region and
    // panels.
    if (host.isWorkflowActive()) {
        DebugLogger::log(QStringLiteral("capture workflow rejected: busy"));
        host.beep();
        host.warning(QStringLiteral("Screenshot is busy"),
            QStringLiteral("Finish the active workflow before starting Screenshot."), false);
        host.beep();
        return false;
    }
    // Also ahead of any change: without access the Ask panel stays where it is and its contents
    // are kept.
    if (!ensureScreenCaptureAccess())
        return false;

    // An image left from an earlier capture must not be sent with this one's instruction.
    family.setPendingCaptureImage(std::nullopt);
    family.setPendingCaptureRegion(std::nullopt);
    host.hideHelpersPanel();
    // Asked before the panel is hidden, while the answer still tells. It decides three things:
    // whether an overlay holds the keyboard early, whether the start waits, and whether the panel
    // comes back later.
    const bool askPanelWasVisible = host.isAskPanelVisible();
    if (askPanelWasVisible) {
        // The panel lets the keyboard go as it leaves, and the overlay takes it only once up: the
        // overlay holds it from now, or keys typed meanwhile would reach the application behind.
        m_waitingOverlay = makeOverlay(instruction);
        m_waitingOverlay->holdKeyboard();
    }
    host.hideAskPanel();
    m_askPanelAside = askPanelWasVisible;
    host.dismissStaleStatus();
    host.dismissStatus(QStringLiteral("startCaptureWorkflow(initialInstruction:)"));
    // Has to be set before either path below, because beginRegionSelection gives up when it finds
    // the flag cleared. That is also how a cancel during the delay stops the capture.
    family.setCaptureStartPending(true);
    if (askPanelWasVisible) {
        // The overlay's still must not show the panel that asked for it.
        const std::weak_ptr<char> alive = m_alive;
        m_env.clock->schedule(panelHideDelay, [this, alive, instruction] {
            if (alive.lock())
                beginRegionSelection(instruction);
        });
    } else {
        beginRegionSelection(instruction);
    }
    host.refreshPanels();
    // True means the request was accepted, not that the overlay is up: it may still be waiting for
    // the panel to leave, or have failed to begin, which beginRegionSelection reports itself.
    return true;
}

// Returns true as soon as access is there. Otherwise it asks for it, and if that brings nothing,
// opens the settings and warns the user, who has to start the capture again.
bool AskRegionCapture::ensureScreenCaptureAccess()
{
    AskRegionCaptureHost &host = *m_env.host;
    if (host.screenCaptureAccess())
        return true;
    DebugLogger::log(QStringLiteral("capture workflow permission preflight: Screen Recording not authorized"));
    // The || stops at the first yes, so no request is made if access has arrived meanwhile. The
    // last check catches access that is there although the request answered no.
    if (host.screenCaptureAccess() || host.requestScreenCaptureAccess() || host.screenCaptureAccess()) {
        DebugLogger::log(
            QStringLiteral("capture workflow permission preflight: Screen Recording authorized after request"));
        return true;
    }
    host.openScreenCaptureSettings();
    host.warning(QStringLiteral("Screen Recording required"),
        QStringLiteral("Turn on Quillmot in the list, then run Capture again."), true);
    host.beep();
    return false;
}

void AskRegionCapture::beginRegionSelection(const std::optional<QString> &initialInstruction)
{
    AskCaptureWorkflow &family = *m_env.family;
    // Taken out of the member at once, so no path below leaves an overlay waiting with the
    // keyboard held.
    std::shared_ptr<CaptureRegionController> overlay = std::exchange(m_waitingOverlay, nullptr);
    // The user cancelled while the Ask panel was leaving.
    if (!family.isCaptureStartPending()) {
        // Let go before the panel returns, so that the panel can take the keyboard.
        overlay.reset();
        bringAskPanelBackIfAside();
        return;
    }
    // No overlay was made ahead when the Ask panel was not on screen.
    if (!overlay)
        overlay = makeOverlay(initialInstruction);
    // The controller takes over from the pending flag, so the family counts as active throughout
    // the start. Controller and Escape deadline are both in place before begin(), so whatever asks
    // during it gets the right answer.
    family.setCaptureStartPending(false);
    family.setCaptureRegionController(overlay);
    family.suppressCaptureEscapeUntil(m_env.clock->now().addMSecs(escapeGrace.count()));
    try {
        overlay->begin();
    } catch (...) {
        // A screen that cannot be read shows no overlay at all: nothing waits for a selection.
        const QString description = errorDescription(std::current_exception());
        DebugLogger::log(QStringLiteral("Capture region failed: ") + description);
        // Undoes the steps taken before begin(). A controller left here would keep
        // isRegionSelectionOnScreen true, and the family would stay active with no overlay to end
        // it.
        family.setCaptureRegionController(nullptr);
        overlay.reset(); // the keyboard it held goes back before the panel does
        family.clearCaptureEscapeSuppression();
        m_env.host->captureFailed(description);
        bringAskPanelBackIfAside();
        m_env.host->refreshPanels();
        return;
    }
    DebugLogger::log(QStringLiteral("capture workflow region controller began"));
    // The panel the region opens in is built while the user drags, not after the release.
    m_env.host->prepareAskPanel();
    m_env.host->refreshPanels();
}

// The callbacks carry the instruction along, so it reaches the panel without being stored in a
// field. They check m_alive first, as the overlay may call after this object is gone.
std::shared_ptr<CaptureRegionController> AskRegionCapture::makeOverlay(const std::optional<QString> &initialInstruction)
{
    const std::weak_ptr<char> alive = m_alive;
    return m_env.host->makeRegionOverlay(
        [this, alive, initialInstruction](const CaptureRegionSelection &selection) {
            if (alive.lock())
                captureSelectedRegion(selection, initialInstruction);
        },
        [this, alive] {
            if (alive.lock())
                regionSelectionCancelled();
        });
}

// Can also be reached while AskCaptureWorkflow::cancel finishes the overlay. The family's fields
// may then be empty already, and clearing them again changes nothing.
void AskRegionCapture::regionSelectionCancelled()
{
    AskCaptureWorkflow &family = *m_env.family;
    family.setCaptureStartPending(false);
    family.setCaptureRegionController(nullptr);
    family.clearCaptureEscapeSuppression();
    m_env.host->settleIdle(QStringLiteral("beginCaptureRegionSelection(initialInstruction:)"));
    bringAskPanelBackIfAside();
    m_env.host->refreshPanels();
}

void AskRegionCapture::bringAskPanelBackIfAside()
{
    // The exchange makes the return happen once: every ending without an image may call this, and
    // only the first call after a start that hid the panel brings it back.
    if (!std::exchange(m_askPanelAside, false))
        return;
    DebugLogger::log(QStringLiteral("capture workflow ended without an image: the Ask panel comes back"));
    m_env.host->bringAskPanelBack();
}

void AskRegionCapture::captureSelectedRegion(
    const CaptureRegionSelection &selection, const std::optional<QString> &initialInstruction)
{
    AskCaptureWorkflow &family = *m_env.family;
    // The selection is over: from here the processing slot, not the controller, stands for the
    // capture.
    family.setCaptureRegionController(nullptr);
    family.clearCaptureEscapeSuppression();
    DebugLogger::log(QStringLiteral("capture workflow selected region: rect=") + debugText(selection.rect));
    m_env.host->capturing();
    const std::weak_ptr<char> alive = m_alive;
    const auto task = m_env.coordinator->startProcessing(QStringLiteral("screen capture"),
        [this, alive, selection, initialInstruction](CancellationToken token) -> QCoro::Task<void> {
            if (!alive.lock())
                co_return;
            co_await captureTask(selection, initialInstruction, token);
        });
    if (!task) {
        // Nothing else may run while a selection is on screen; should a run hold the slot anyway,
        // the region is not lost silently.
        m_env.host->captureFailed(QStringLiteral("Another workflow is still running."));
        bringAskPanelBackIfAside();
    }
    m_env.host->refreshPanels();
}

// The selection and instruction are taken by value, so the coroutine keeps its own copies while it
// is suspended. All endings meet after the catch: success, cancel and failure each settle the
// status, then the slot is released.
QCoro::Task<void> AskRegionCapture::captureTask(
    CaptureRegionSelection selection, std::optional<QString> instruction, CancellationToken token)
{
    const std::weak_ptr<char> alive = m_alive;
    // Read before the first co_await, while this run is the current one. The release at the end
    // uses this ID, so a newer run that has taken the slot since is left alone.
    const std::optional<quint64> runId = m_env.coordinator->processingTask().currentRunId();
    std::exception_ptr failure;
    try {
        ScreenRegionCaptureResult capture = co_await m_env.host->captureRegion(selection);
        // This object may have gone during the wait, so no member is touched before the check.
        if (!alive.lock())
            co_return;
        // A cancel that came during the capture wins even if the image arrived: it is dropped
        // here, before anything is stored or shown.
        token.throwIfCancelled();
        captureSucceeded(selection, capture, instruction);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock())
        co_return;
    if (failure) {
        // A cancel is no error: the status goes back to idle and no message is shown.
        if (isCancellation(failure)) {
            m_env.host->settleIdle(regionCaptureSelectedSource);
            bringAskPanelBackIfAside();
        } else {
            const QString description = errorDescription(failure);
            DebugLogger::log(QStringLiteral("Capture region failed: ") + description);
            // captureSucceeded may have stored both before it threw, and an image left here would
            // keep the family active.
            m_env.family->setPendingCaptureImage(std::nullopt);
            m_env.family->setPendingCaptureRegion(std::nullopt);
            m_env.host->captureFailed(description);
            bringAskPanelBackIfAside();
        }
    }
    if (runId)
        m_env.coordinator->processingTask().clearIfCurrent(*runId);
    m_env.host->refreshPanels();
}

// The image and region are stored before the panel opens, so they are in place when it shows. An
// exception from here is caught in captureTask and handled as a failed capture.
void AskRegionCapture::captureSucceeded(const CaptureRegionSelection &selection,
    const ScreenRegionCaptureResult &capture, const std::optional<QString> &instruction)
{
    AskRegionCaptureHost &host = *m_env.host;
    // The panel opens over the image instead.
    m_askPanelAside = false;
    m_env.family->setPendingCaptureImage(capture.image);
    m_env.family->setPendingCaptureRegion(QRectF(selection.rect));
    // Read once, so the panel's opening and the later choice to start dictation agree even if the
    // mode changes in between.
    const RuntimeInputMode inputMode = host.askInputMode();
    host.showCapturedImage(capture, panelOpening(instruction, m_env.family->activePanelContext(), inputMode));
    // After the panel has shown: the capture status goes, and a spoken action starts listening.
    const std::weak_ptr<char> alive = m_alive;
    m_env.clock->schedule(std::chrono::milliseconds(0), [this, alive, inputMode] {
        if (!alive.lock())
            return;
        m_env.host->settleIdle(regionCaptureSelectedSource);
        if (inputMode == RuntimeInputMode::voice)
            m_env.host->startInstructionDictation();
    });
    DebugLogger::log(AskCaptureRules::captureReadyLogLine(selection.rect, capture));
}

} // namespace quillmot
