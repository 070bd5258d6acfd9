/*
 * Forwards what Ask runs, Screenshot runs and the delivery of their answers need to AppDelegate,
 * keeping no state besides a reference to it, which must therefore outlive this object. A run
 * checks for another recording, takes the client, reports progress and hands its result to one of
 * the finishing coroutines. Delivery then comes back through the paste, copy and result calls, and
 * ends in a success, fallback or warning status. Panels and the paste service can be absent, so
 * the calls that touch them directly test for null first.
 */
#include "app/ControllerAskPorts.h"

#include "app/AppDelegate.h"
#include "panels/Ask/AskPanelController.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "system/AutoPasteService.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include <QUrl>

namespace quillmot {

// Looked up at each call, so a client replaced in the meantime is picked up by the next caller.
// The returned shared pointer keeps the client it names alive for as long as the caller holds it.
std::shared_ptr<OpenAIClient> ControllerAskPorts::client() const
{
    return m_app.openAI.client;
}

AskPanelContext ControllerAskPorts::builtInAskContext() const
{
    return m_app.askPanelContext(std::nullopt);
}

void ControllerAskPorts::panelNotRunning()
{
    // The instruction panel may not exist, in which case there is no running state to reset.
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_app.askCaptureRuns().instructionPanel())
        panel->setRunning(false);
}

void ControllerAskPorts::hidePanel()
{
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_app.askCaptureRuns().instructionPanel())
        panel->hide();
}

void ControllerAskPorts::panelSelectionIdle()
{
    m_app.setAskSelectedTextIdle();
}

void ControllerAskPorts::beep()
{
    m_app.beep();
}

void ControllerAskPorts::busyWarning(const QString &title, const QString &detail)
{
    // The animation and the completion effect end before the symbol is set, so the triangle is the
    // last thing applied to the indicator.
    m_app.stopStatusAnimation();
    m_app.cleanupCompletionEffect();
    m_app.applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    PresentedStatus warning = StatusPresenter::warning(title, detail);
    // Must be set before the status is started, since the status is handed over as it stands at
    // that call.
    warning.autoDismiss = false;
    m_app.startTerminalStatus(warning);
}

void ControllerAskPorts::errorWithDismiss(const QString &title, const QString &detail)
{
    // The closing true asks for a history entry as well; the panel itself offers nothing but
    // dismissal.
    m_app.setErrorStatus(title, detail, StatusPanelTerminalAction::dismiss(), true);
}

void ControllerAskPorts::asking(const QString &helperName)
{
    m_app.setActiveStatus(
        StatusPanelPhase::applying, QStringLiteral("Asking"), QStringLiteral("Applying prompt"), helperName);
}

void ControllerAskPorts::dismissStaleStatus()
{
    m_app.dismissStaleStatusPanelIfNeeded();
}

void ControllerAskPorts::refreshPanels()
{
    m_app.refreshPanels(true);
}

void ControllerAskPorts::restoreHelpersPanel()
{
    m_app.restoreHelpersPanelAfterWorkflowIfNeeded();
}

bool ControllerAskPorts::recordingInProgress() const
{
    // Either recording is enough: one of a voice run, or one dictating an instruction for the Ask
    // panel.
    return m_app.voiceRuns().recording() || m_app.askCaptureRuns().instructionRecording();
}

bool ControllerAskPorts::isTerminating() const
{
    return m_app.shell.isTerminatingApplication;
}

QCoro::Task<void> ControllerAskPorts::finishAskResult(OpenAIPromptResult result, AskFinishRequest request)
{
    // Both parameters are held by value in this coroutine's frame, so nothing depends on the
    // caller's objects once the work suspends.
    co_await m_app.finishAskResult(std::move(result), std::move(request));
}

std::optional<ClipboardImage> ControllerAskPorts::panelCaptureImage() const
{
    // No Ask panel means no image. With a panel, its answer is passed on unchanged.
    if (const AskPanelController *panel = m_app.askPanel())
        return panel->currentCaptureImage();
    return std::nullopt;
}

void ControllerAskPorts::sendingRegion(const QString &title, const QString &helperName)
{
    m_app.setActiveStatus(StatusPanelPhase::applying, title, QStringLiteral("Sending selected region"), helperName);
}

std::optional<QString> ControllerAskPorts::saveSourceImageArtifact(
    const ClipboardImage &image, OutputSource source, const QString &helperName)
{
    return m_app.saveSourceImageArtifact(image, source, helperName);
}

QCoro::Task<void> ControllerAskPorts::finishCaptureResult(OpenAIPromptResult result, CaptureFinishRequest request)
{
    co_await m_app.finishCaptureResult(std::move(result), std::move(request));
}

QCoro::Task<bool> ControllerAskPorts::focusedEditableTargetAvailable()
{
    // Without a paste service the answer is no, given without looking at the focused window.
    if (!m_app.m_autoPaste)
        co_return false;
    co_return co_await m_app.m_autoPaste->focusedEditablePasteTargetAvailable();
}

// Pastes through the service that trustedAutoPaste() returns, and turns a null one into a
// permission error. As this is a coroutine, the exception reaches the caller at its co_await and
// not at the call itself, so a handler has to enclose the co_await.
QCoro::Task<void> ControllerAskPorts::pasteText(QString text, std::optional<quint64> selectionWindow)
{
    AutoPasteService *autoPaste = m_app.trustedAutoPaste();
    if (!autoPaste)
        throw AutoPasteService::Error(AutoPasteService::Error::Kind::accessibilityPermissionRequired);
    // Named, not a temporary: GCC 12 destroys a temporary argument of a coroutine call twice.
    const std::function<void()> onDispatch = m_app.completionSoundAtDispatch();
    co_await autoPaste->pasteText(text, onDispatch, {}, selectionWindow);
}

bool ControllerAskPorts::copyText(const QString &text)
{
    return m_app.copyResultText(text);
}

QCoro::Task<void> ControllerAskPorts::pasteImage(ClipboardImage image, std::optional<quint64> selectionWindow)
{
    AutoPasteService *autoPaste = m_app.trustedAutoPaste();
    if (!autoPaste)
        throw AutoPasteService::Error(AutoPasteService::Error::Kind::accessibilityPermissionRequired);
    // Kept in a named local for the same reason as in pasteText().
    const std::function<void()> onDispatch = m_app.completionSoundAtDispatch();
    co_await autoPaste->pasteImage(image.data, image.mimeType, onDispatch, {}, selectionWindow);
}

bool ControllerAskPorts::copyImage(const ClipboardImage &image)
{
    // A missing paste service gives false, since the clipboard is reached through it.
    // trustedAutoPaste() is not consulted here, so an image can still be copied where pasteImage()
    // throws for want of permission.
    return m_app.m_autoPaste && m_app.m_autoPaste->clipboard().writeImage(image.data, image.mimeType);
}

void ControllerAskPorts::showResult(const QString &filePath)
{
    m_app.showResultPanel(filePath, OutputSource::ask);
}

void ControllerAskPorts::applying(const QString &helperName)
{
    m_app.setActiveStatus(
        StatusPanelPhase::applying, QStringLiteral("Applying prompt"), QStringLiteral("Applying prompt"), helperName);
}

void ControllerAskPorts::success(
    const QString &title, const QString &detail, const QString &helperName, bool playsSound)
{
    m_app.setSuccessStatus(title, detail, helperName, playsSound);
}

void ControllerAskPorts::resultAvailable(const QString &helperName, const QString &filePath, bool playsSound)
{
    // fromLocalFile() is needed because a bare path parsed as a URL has no file scheme, and a name
    // such as "a#1.md" would be cut at the "#" into path and fragment.
    m_app.setResultAvailableStatus(
        helperName, QUrl::fromLocalFile(filePath), OutputSource::ask, std::nullopt, std::nullopt, playsSound);
}

void ControllerAskPorts::outputWindow(const QString &helperName, bool didCopy)
{
    m_app.showAskOutputWindowStatus(helperName, didCopy);
}

void ControllerAskPorts::autoPasteFallback(const std::exception_ptr &error, const QString &helperName, bool didCopy)
{
    // Only the name words the warning; the action stands in for a helper.
    Helper transient;
    // Outer whitespace is dropped, so " Polish " is worded as "Polish"; a blank name becomes
    // empty.
    transient.name = helperName.trimmed();
    transient.outputMode = Helper::OutputMode::autoPaste;
    m_app.showAutoPasteFallbackStatus(error, transient, didCopy);
}

void ControllerAskPorts::notDelivered(const QString &helperName)
{
    m_app.presentStatus(StatusPresenter::copyFailed(helperName));
}

// The single-image case of imagesNotSaved(): a count of 1 and no text left over. didCopy decides
// whether the detail calls the image copied or lost, so it must reflect what copyImage() really
// returned.
void ControllerAskPorts::imageNotSaved(const QString &helperName, bool didCopy)
{
    imagesNotSaved(AskCaptureRules::unsavedImagesDetail(helperName, 1, AskCaptureRules::UnsavedAnswerText::none,
        didCopy ? AskCaptureRules::UnsavedFirstImage::copied : AskCaptureRules::UnsavedFirstImage::lost));
}

void ControllerAskPorts::imagesNotSaved(const QString &detail)
{
    PresentedStatus warning = StatusPresenter::completedWithWarning(detail, false);
    // Replaces whatever action the presenter chose, so the warning leads to the Activity Log.
    warning.action = StatusPanelTerminalAction::openActivityLog();
    m_app.presentStatus(warning);
}

// The first two callbacks capture this object, so the outlet must not be used after it is
// destroyed. The copy callback returns the result of copyImage(), which lets the receiver tell a
// copied image from a lost one.
UnsavedImagesOutlet ControllerAskPorts::unsavedImagesOutlet(std::function<void(const QString &file)> show)
{
    return UnsavedImagesOutlet { [this](const ClipboardImage &image) { return copyImage(image); },
        [this](const QString &detail) { imagesNotSaved(detail); }, std::move(show) };
}

} // namespace quillmot
