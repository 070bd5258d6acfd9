#include "panels/Ask/AskPanelController.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "panels/Ask/AskPanelRules.h"
#include "panels/QuickPanelWindow.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmot {
namespace {

using namespace std::chrono_literals;

void callAsk(const std::function<void()> &callback)
{
    if (callback)
        callback();
}

QString pointText(const QPoint &point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

// A stored point, "{x, y}"; the zero point when the text does not read as one, which is then
// checked against the screens like any other.
QPoint pointFromText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    return QPoint(int(std::lround(match.captured(1).toDouble())), int(std::lround(match.captured(2).toDouble())));
}

} // namespace

QString AskPanelController::originKey(bool compact)
{
    return compact ? QStringLiteral("Quillmot.AskCaptureInstructionPanel.compactAskFrameOrigin")
                   : QStringLiteral("Quillmot.AskCaptureInstructionPanel.askFrameOrigin");
}

AskPanelController::AskPanelController(
    Callbacks callbacks, Environment environment, std::unique_ptr<PanelWindow> window)
    : m_callbacks(std::move(callbacks))
    , m_clock(environment.clock ? *environment.clock : Clock::system())
    , m_keyEventMonitor(environment.keyEventMonitor)
    , m_workspace(environment.workspace)
    , m_defaults(environment.defaults)
    , m_model(std::make_unique<AskPanelModel>())
    , m_window(window ? std::move(window)
                      : std::make_unique<QuickPanelWindow>(QuickPanelWindow::Kind::keyCapable, environment.viewSource,
                          m_model.get(), fullSize, QStringLiteral("Assistant"), 16))
    , m_previewViewSource(std::move(environment.previewViewSource))
    , m_makePreviewWindow(std::move(environment.makePreviewWindow))
{
    configureWindow();
}

AskPanelController::~AskPanelController()
{
    removeKeyMonitor();
}

void AskPanelController::later(std::chrono::milliseconds delay, std::function<void()> step)
{
    const std::weak_ptr<char> alive = m_alive;
    m_clock.schedule(delay, [alive, step = std::move(step)] {
        if (alive.lock())
            step();
    });
}

void AskPanelController::configureWindow()
{
    m_window->onCloseRequest = [this] { windowShouldClose(); };
    // In the compact voice bar Escape is the global cancel's (it stops the dictation), not a close.
    m_window->escapeHandler = [this] { closeFromView(); };
    m_window->onFrameChange = [this](bool) {
        if (!m_isApplyingProgrammaticFrame && m_window->isVisible())
            saveOrigin();
    };
    m_window->setSizeLimits(fullSize, fullSize);

    AskPanelModel &model = *m_model;
    model.viewSubmit = [this] { submit(); };
    model.viewSubmitRecording = [this] { submitRecording(); };
    model.viewAddCapture = [this] { addCapture(); };
    model.viewLoadImage = [this] { loadImage(); };
    model.viewLoadImageFile = [this](const QString &filePath) { loadImageFile(filePath); };
    model.viewRemoveCapture = [this] { removeCapture(); };
    model.viewExpandCapture = [this] { expandCapture(); };
    model.viewSwitchInputMode = [this](RuntimeInputMode mode) { switchInputMode(mode); };
    model.viewClose = [this] { closeFromView(); };
    model.viewToggleCompactView = [this] { toggleCompactView(); };
}

// ---- Showing and hiding ----

bool AskPanelController::show(const AskPanelOpening &opening, bool autoStartVoice, std::optional<quint64> ticket)
{
    const quint64 request = ticket ? *ticket : m_model->beginOpenRequest();
    if (!m_model->applyOpening(request, opening)) {
        DebugLogger::log(QStringLiteral("ask panel show skipped: a newer request owns the panel"));
        return false;
    }
    const bool wasVisible = m_window->isVisible();
    DebugLogger::log(
        QStringLiteral("ask panel show: mode=%1, inputMode=%2, compact=%3, visibleBefore=%4")
            .arg(opening.mode == AskCaptureInstructionMode::ask ? QStringLiteral("ask") : QStringLiteral("capture"),
                toString(m_model->inputMode()), boolText(m_model->isCompactView()), boolText(wasVisible)));
    if (!wasVisible)
        rememberWindowInFront();
    resizeToCurrentLayout();
    ensureOriginIsVisible();
    positionDefault();
    bringToFront();
    installKeyMonitorIfNeeded();
    if (autoStartVoice)
        queueVoiceStart(false);
    return true;
}

void AskPanelController::hide()
{
    if (m_fullscreenPreview)
        m_fullscreenPreview->dismiss();
    removeKeyMonitor();
    m_model->resetAfterClose();
    handFocusBack();
    m_window->orderOut();
    callAsk(m_callbacks.onHidden);
}

// The window that had the keyboard before the panel is still the one to return to at the close:
// the capture's overlay holds the keyboard meanwhile.
void AskPanelController::stepAside()
{
    if (!m_window->isVisible())
        return;
    if (m_fullscreenPreview)
        m_fullscreenPreview->dismiss();
    removeKeyMonitor();
    // A queued start of a dictation gives way; comeBack() queues its own.
    ++m_voiceStartGeneration;
    m_model->setVoiceStartPending(false);
    m_window->orderOut();
    callAsk(m_callbacks.onHidden);
}

void AskPanelController::comeBack()
{
    if (m_window->isVisible())
        return;
    DebugLogger::log(
        QStringLiteral("ask panel back: mode=%1, inputMode=%2, instructionChars=%3")
            .arg(m_model->mode() == AskCaptureInstructionMode::ask ? QStringLiteral("ask") : QStringLiteral("capture"),
                toString(m_model->inputMode()))
            .arg(m_model->instruction().size()));
    resizeToCurrentLayout();
    positionDefault();
    bringToFront();
    Q_EMIT m_model->keyboardReturned();
    installKeyMonitorIfNeeded();
    resumeVoiceIfNeeded();
}

void AskPanelController::returnFromImagePicker()
{
    if (!m_window->isVisible())
        return;
    bringToFront();
    Q_EMIT m_model->keyboardReturned();
    resumeVoiceIfNeeded();
}

void AskPanelController::bringToFront()
{
    m_window->orderFrontRegardless();
    m_window->makeKey();
    m_window->focusFirstTextField();
}

void AskPanelController::rememberWindowInFront()
{
    m_windowInFront.reset();
    if (!m_workspace)
        return;
    const auto front = m_workspace->frontmostApplication();
    if (front && front->processIdentifier != m_workspace->currentProcessIdentifier() && front->windowNumber)
        m_windowInFront = front->windowNumber;
}

// The window that was in front gets the keyboard back before anything is pasted into it. Not when
// another application has taken the keyboard meanwhile: the user chose where it goes then.
void AskPanelController::handFocusBack()
{
    const std::optional<quint32> target = std::exchange(m_windowInFront, std::nullopt);
    if (!m_workspace || !target || !m_window->isVisible())
        return;
    const auto front = m_workspace->frontmostApplication();
    const bool panelHoldsKeyboard
        = m_window->isKeyWindow() || (front && front->processIdentifier == m_workspace->currentProcessIdentifier());
    if (!panelHoldsKeyboard) {
        DebugLogger::log(QStringLiteral("ask panel focus return skipped: reason=anotherWindowInFront"));
        return;
    }
    const bool sent = m_workspace->activateWindow(*target);
    DebugLogger::log(
        QStringLiteral("ask panel focus return: window=%1, sent=%2").arg(QString::number(*target), boolText(sent)));
}

void AskPanelController::appendInstruction(const QString &text)
{
    if (!m_model->appendDictation(text) || m_window->isVisible())
        return;
    reopen();
}

// Closed while the dictation was transcribed: it opens again with the text, for typing, and
// without starting another dictation.
void AskPanelController::reopen()
{
    AskPanelOpening opening;
    opening.mode = m_model->mode();
    opening.initialInstruction = m_model->instruction();
    opening.inputMode = RuntimeInputMode::keyboard;
    show(opening, false, std::nullopt);
}

// ---- Submitting ----

void AskPanelController::submit()
{
    const AskPanelRules::SubmitDecision decision = AskPanelRules::submitDecision(
        m_model->instruction(), m_model->isRunning(), m_model->isRecording(), m_model->isVoiceStartPending());
    switch (decision.kind) {
    case AskPanelRules::SubmitDecision::Kind::ignore:
        return;
    case AskPanelRules::SubmitDecision::Kind::beep:
        callAsk(m_callbacks.beep);
        return;
    case AskPanelRules::SubmitDecision::Kind::submit:
        m_model->setRunning(true);
        if (m_callbacks.onSubmit)
            m_callbacks.onSubmit(m_model->mode(), decision.instruction);
        return;
    }
}

// A recording that goes on to be transcribed and sent closes the panel at the stop (the close ends
// "Running" with the rest of the use). A stop that sends nothing on (the recording missing or
// empty on disk, nothing left to stop) leaves the panel open, and nothing else would ever take
// "Running" down: the panel does, and listens again, as when it opened.
void AskPanelController::submitRecording()
{
    if (m_model->isRunning() || !m_model->isRecording())
        return;
    m_model->setRunning(true);
    if (m_callbacks.onStopVoice)
        m_callbacks.onStopVoice(true);
    if (!m_window->isVisible() || !m_model->isRunning())
        return;
    DebugLogger::log(QStringLiteral("ask panel send ended without a run: ready again"));
    m_model->setRunning(false);
    m_model->setRecording(false);
    resumeVoiceIfNeeded();
}

void AskPanelController::submitFromHotkey()
{
    submitOrStartVoice();
}

void AskPanelController::submitOrStartVoice()
{
    switch (AskPanelRules::submitKeyAction(
        m_model->isRecording(), m_model->inputMode(), m_model->isRunning(), m_model->isVoiceStartPending())) {
    case AskPanelRules::SubmitKeyAction::submitRecording:
        submitRecording();
        return;
    case AskPanelRules::SubmitKeyAction::submit:
        submit();
        return;
    case AskPanelRules::SubmitKeyAction::startVoice:
        callAsk(m_callbacks.onStartVoice);
        return;
    case AskPanelRules::SubmitKeyAction::nothing:
        return;
    }
}

// ---- Capture and image actions ----

bool AskPanelController::canActOnCapture() const
{
    return m_model->mode() == AskCaptureInstructionMode::ask && !m_model->isRunning();
}

void AskPanelController::cancelVoiceIfRecording()
{
    if (m_model->isRecording())
        callAsk(m_callbacks.onCancelVoice);
}

void AskPanelController::addCapture()
{
    if (!canActOnCapture())
        return;
    cancelVoiceIfRecording();
    if (m_callbacks.onAddCapture)
        m_callbacks.onAddCapture(trimmedInstruction());
}

void AskPanelController::loadImage()
{
    if (!canActOnCapture())
        return;
    cancelVoiceIfRecording();
    // The dialog opens once the click has finished in the panel.
    later(imageDialogDelay, [this, instruction = trimmedInstruction()] {
        if (m_callbacks.onLoadImage)
            m_callbacks.onLoadImage(instruction);
    });
}

void AskPanelController::loadImageFile(const QString &filePath)
{
    if (!canActOnCapture())
        return;
    cancelVoiceIfRecording();
    if (m_callbacks.onLoadImageFile)
        m_callbacks.onLoadImageFile(trimmedInstruction(), filePath);
}

void AskPanelController::editHelper()
{
    if (!canActOnCapture())
        return;
    cancelVoiceIfRecording();
    callAsk(m_callbacks.onEditHelper);
}

void AskPanelController::removeCapture()
{
    if (m_model->isRunning() || !m_model->capturePreview())
        return;
    if (m_fullscreenPreview)
        m_fullscreenPreview->dismiss();
    m_model->setCapturePreview(std::nullopt);
    m_model->setMode(AskCaptureInstructionMode::ask);
    callAsk(m_callbacks.onRemoveCapture);
}

void AskPanelController::expandCapture()
{
    const std::optional<AskCapturePreview> &preview = m_model->capturePreview();
    if (!preview)
        return;
    if (!m_fullscreenPreview)
        m_fullscreenPreview
            = std::make_unique<CaptureFullscreenPreviewController>(CaptureFullscreenPreviewController::Environment {
                m_keyEventMonitor, m_previewViewSource, m_makePreviewWindow });
    m_fullscreenPreview->present(preview->image, *m_window);
}

// ---- Voice ----

void AskPanelController::setRecording(bool recording)
{
    m_model->setRecording(recording);
}

void AskPanelController::switchInputMode(RuntimeInputMode target)
{
    if (m_model->isRunning())
        return;
    if (target == RuntimeInputMode::voice && m_model->inputMode() == RuntimeInputMode::voice) {
        if (!m_model->isRecording())
            restartVoiceInput();
        return;
    }
    callAsk(m_callbacks.onCancelVoice);
    m_model->setInstruction(QString());
    m_model->setVoiceStartPending(false);
    if (target == RuntimeInputMode::keyboard) {
        m_model->setCompactView(false);
        resizeToCurrentLayout();
        ensureOriginIsVisible();
    }
    m_model->setInputMode(target);
    if (m_model->mode() == AskCaptureInstructionMode::ask && m_callbacks.onInputModeChanged)
        m_callbacks.onInputModeChanged(target);
    if (target == RuntimeInputMode::voice)
        restartVoiceInput();
}

void AskPanelController::restartVoiceInput()
{
    m_model->setRecording(false);
    callAsk(m_callbacks.onStartVoice);
}

void AskPanelController::resumeVoiceIfNeeded()
{
    if (!m_window->isVisible() || m_model->isRecording() || m_model->isRunning()
        || m_model->inputMode() != RuntimeInputMode::voice)
        return;
    m_model->setRecordingProgress(0, 0);
    queueVoiceStart(true);
}

// The start runs on the next turn, after the panel has drawn; the pending flag keeps Return and
// the submit shortcut from starting a second dictation meanwhile.
void AskPanelController::queueVoiceStart(bool requireVoiceInput)
{
    m_model->setVoiceStartPending(true);
    const quint64 generation = ++m_voiceStartGeneration;
    later(0ms, [this, requireVoiceInput, generation] {
        // A start queued by an earlier show or resume gives way to the newest.
        if (generation != m_voiceStartGeneration)
            return;
        m_model->setVoiceStartPending(false);
        if (m_window->isVisible() && !m_model->isRecording() && !m_model->isRunning()
            && (!requireVoiceInput || m_model->inputMode() == RuntimeInputMode::voice))
            callAsk(m_callbacks.onStartVoice);
    });
}

// ---- Layout and position ----

QSize AskPanelController::currentPanelSize() const
{
    return m_model->showsCompactLayout() ? compactSize : fullSize;
}

bool AskPanelController::canChangeCompactView() const
{
    return m_model->mode() == AskCaptureInstructionMode::ask && m_model->inputMode() == RuntimeInputMode::voice
        && !m_model->isRunning();
}

void AskPanelController::toggleCompactView()
{
    if (!canChangeCompactView())
        return;
    m_model->setCompactView(!m_model->isCompactView());
    resizeToCurrentLayout();
    ensureOriginIsVisible();
    if (m_callbacks.onCompactViewChanged)
        m_callbacks.onCompactViewChanged(m_model->isCompactView());
}

void AskPanelController::setCompactView(bool compact)
{
    if (!canChangeCompactView() || compact == m_model->isCompactView())
        return;
    m_model->setCompactView(compact);
    resizeToCurrentLayout();
    ensureOriginIsVisible();
}

void AskPanelController::setFrameProgrammatically(const QRect &frame)
{
    m_isApplyingProgrammaticFrame = true;
    m_window->setFrame(frame);
    m_isApplyingProgrammaticFrame = false;
}

// The bottom edge stays where it is: the bar grows upwards into the full panel and back.
void AskPanelController::resizeToCurrentLayout()
{
    const QSize size = currentPanelSize();
    m_window->setSizeLimits(size, size);
    const QRect frame = m_window->frame();
    setFrameProgrammatically(QRect(QPoint(frame.left(), frame.bottom() + 1 - size.height()), size));
}

bool AskPanelController::originIsVisible(const QPoint &topLeft, const QSize &size, const QList<QRect> &areas)
{
    const QRect rect(topLeft, size);
    return std::any_of(areas.cbegin(), areas.cend(), [&](const QRect &area) { return area.contains(rect); });
}

QPoint AskPanelController::defaultOrigin(const QRect &area, const QSize &size)
{
    const double x = area.x() + area.width() / 2.0 - 0.5 * size.width();
    const double y = area.y() + 0.18 * area.height();
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

std::optional<QPoint> AskPanelController::rememberedOrigin() const
{
    if (!m_defaults)
        return std::nullopt;
    const auto text = m_defaults->string(originKey(currentPanelSize() == compactSize));
    if (!text)
        return std::nullopt;
    return pointFromText(*text);
}

void AskPanelController::forgetOrigin()
{
    const QString key = originKey(currentPanelSize() == compactSize);
    if (m_defaults && m_defaults->contains(key)) {
        m_defaults->remove(key);
        DebugLogger::log(QStringLiteral("ask panel remembered position forgotten: key=") + key);
    }
}

void AskPanelController::saveOrigin()
{
    if (m_defaults)
        m_defaults->setString(originKey(currentPanelSize() == compactSize), pointText(m_window->frame().topLeft()));
}

void AskPanelController::positionDefault()
{
    const QSize size = currentPanelSize();
    if (const auto origin = rememberedOrigin()) {
        if (originIsVisible(*origin, size, m_window->availableAreas())) {
            setFrameProgrammatically(QRect(*origin, size));
            return;
        }
        forgetOrigin();
    }
    placeAtDefaultOrigin();
}

void AskPanelController::ensureOriginIsVisible()
{
    if (!m_window->isVisible())
        return;
    const QRect frame = m_window->frame();
    if (originIsVisible(frame.topLeft(), frame.size(), m_window->availableAreas()))
        return;
    forgetOrigin();
    placeAtDefaultOrigin();
}

void AskPanelController::placeAtDefaultOrigin()
{
    const auto area = m_window->availableAreaUnderPointer();
    if (!area) {
        m_window->center();
        return;
    }
    const QSize size = currentPanelSize();
    setFrameProgrammatically(QRect(defaultOrigin(*area, size), size));
}

// ---- Closing and keys ----

void AskPanelController::closeFromView()
{
    if (!m_model->isCompactView())
        callAsk(m_callbacks.onClose);
}

bool AskPanelController::windowShouldClose()
{
    closeFromView();
    return false;
}

void AskPanelController::installKeyMonitorIfNeeded()
{
    if (!m_keyEventMonitor || m_localKeyMonitor)
        return;
    const std::weak_ptr<char> alive = m_alive;
    m_localKeyMonitor = m_keyEventMonitor->addLocalMonitor(
        [this, alive](const KeyEvent &event) { return alive.lock() && handleKeyDown(event); });
}

void AskPanelController::removeKeyMonitor()
{
    if (!m_localKeyMonitor)
        return;
    if (m_keyEventMonitor)
        m_keyEventMonitor->removeMonitor(m_localKeyMonitor);
    m_localKeyMonitor = 0;
}

// Return submits (or starts or finishes a dictation), Shift+Return is a new line in the field,
// Ctrl+K switches between typing and speaking and Ctrl+M picks speaking; everything else types
// into the field. Return on a button that Tab reached presses that button instead, as anywhere
// else on the desktop. Escape is the window's own (`escapeHandler`), so that it closes the panel
// once. Keys meant for another of the application's windows over the panel ("Add Image", a
// message box) are theirs: only the panel holding the keyboard acts on them.
bool AskPanelController::handleKeyDown(const KeyEvent &event)
{
    if (!m_window->isVisible() || !m_window->isKeyWindow())
        return false;
    switch (AskPanelRules::keyAction(event, m_model->isCompactView())) {
    case AskPanelRules::KeyAction::submit:
        if (m_window->buttonHasFocus())
            return false;
        // A held Return sends once; its repeats neither send again nor make lines.
        if (event.isRepeat)
            return true;
        submitOrStartVoice();
        return true;
    case AskPanelRules::KeyAction::toggleInputMode:
        switchInputMode(
            m_model->inputMode() == RuntimeInputMode::voice ? RuntimeInputMode::keyboard : RuntimeInputMode::voice);
        return true;
    case AskPanelRules::KeyAction::switchToVoiceInput:
        switchInputMode(RuntimeInputMode::voice);
        return true;
    case AskPanelRules::KeyAction::close:
    case AskPanelRules::KeyAction::passOn:
        return false;
    }
    return false;
}

} // namespace quillmot
