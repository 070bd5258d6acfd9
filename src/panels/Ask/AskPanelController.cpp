#include "panels/Ask/AskPanelController.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "panels/QuickPanelWindow.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "triggers/KeyMapper.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmot {
namespace {

using namespace std::chrono_literals;

// Key table codes of the keys the panel acts on.
constexpr quint16 askReturnKey = 36;
constexpr quint16 askKeypadEnterKey = 76;

quint16 askLetterKey(const char *name)
{
    return quint16(KeyMapper::keyCode(QString::fromLatin1(name)).value_or(KeyEvent::unknownKeyCode));
}

void callAsk(const std::function<void()> &callback)
{
    if (callback)
        callback();
}

QString symbolFor(AskCaptureInstructionMode mode)
{
    return mode == AskCaptureInstructionMode::capture ? QStringLiteral("camera.viewfinder")
                                                      : QStringLiteral("sparkles");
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
    , m_window(window ? std::move(window)
                      : std::make_unique<QuickPanelWindow>(QuickPanelWindow::Kind::keyCapable, environment.viewSource,
                          environment.viewModel, fullSize, QStringLiteral("ask"), 16))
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
    m_window->escapeHandler = [this] {
        if (!m_isCompactView)
            callAsk(m_callbacks.onClose);
    };
    m_window->onFrameChange = [this](bool) {
        if (!m_isApplyingProgrammaticFrame && m_window->isVisible())
            saveOrigin();
    };
    m_window->setSizeLimits(fullSize, fullSize);
}

// ---- Showing and hiding ----

void AskPanelController::show(AskCaptureInstructionMode mode, const ShowOptions &options)
{
    const bool wasVisible = m_window->isVisible();
    m_mode = mode;
    const QString title = options.displayTitle.value_or(QString()).trimmed();
    m_displayTitle = title.isEmpty() ? QStringLiteral("Assistant") : title;
    const QString symbol = options.displaySymbolName.value_or(QString()).trimmed();
    m_displaySymbolName = symbol.isEmpty() ? symbolFor(mode) : symbol;
    m_capturePreview = options.capturePreview;
    m_annotatedCaptureImage = options.capturePreview;
    m_inputMode = options.inputMode;
    if (mode == AskCaptureInstructionMode::capture)
        m_selectedTextPreview.clear();
    m_submitHotkeyDisplay = options.submitHotkeyDisplay;
    m_pendingVoiceAutoStart = false;
    m_instruction = options.initialInstruction.value_or(QString());
    m_running = false;
    m_isCompactView = options.isCompactView && options.inputMode == RuntimeInputMode::voice;
    DebugLogger::log(
        QStringLiteral("ask panel show: mode=%1, inputMode=%2, compact=%3, visibleBefore=%4")
            .arg(mode == AskCaptureInstructionMode::ask ? QStringLiteral("ask") : QStringLiteral("capture"),
                toString(m_inputMode), boolText(m_isCompactView), boolText(wasVisible)));
    if (!wasVisible)
        rememberWindowInFront();
    resizeToCurrentLayout();
    ensureOriginIsVisible();
    positionDefault();
    bringToFront();
    installKeyMonitorIfNeeded();
    if (options.autoStartVoice)
        queueVoiceStart(false);
}

void AskPanelController::hide()
{
    removeKeyMonitor();
    m_instruction.clear();
    m_pendingVoiceAutoStart = false;
    m_recording = false;
    m_running = false;
    m_isCompactView = false;
    m_capturePreview.reset();
    m_annotatedCaptureImage.reset();
    handFocusBack();
    m_window->orderOut();
    m_visible = false;
}

void AskPanelController::bringToFront()
{
    m_window->orderFrontRegardless();
    m_window->makeKey();
    m_window->focusFirstTextField();
    m_visible = true;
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

void AskPanelController::setSelectedTextPreview(const QString &preview)
{
    m_selectedTextPreview = preview.trimmed();
}

void AskPanelController::appendInstruction(const QString &text)
{
    const QString added = text.trimmed();
    if (added.isEmpty())
        return;
    const QString current = trimmedInstruction();
    m_instruction = current.isEmpty() ? added : current + QStringLiteral("\n\n") + added;
    if (m_window->isVisible())
        return;
    // Closed while the dictation was transcribed: it opens again with the text, typed input.
    m_displayTitle = QStringLiteral("Assistant");
    m_displaySymbolName = symbolFor(m_mode);
    m_capturePreview.reset();
    m_annotatedCaptureImage.reset();
    m_inputMode = RuntimeInputMode::keyboard;
    if (m_mode == AskCaptureInstructionMode::capture)
        m_selectedTextPreview.clear();
    m_submitHotkeyDisplay.reset();
    m_pendingVoiceAutoStart = false;
    m_running = false;
    m_isCompactView = false;
    rememberWindowInFront();
    resizeToCurrentLayout();
    ensureOriginIsVisible();
    positionDefault();
    bringToFront();
    installKeyMonitorIfNeeded();
}

std::optional<ClipboardImage> AskPanelController::currentCaptureImage() const
{
    return m_annotatedCaptureImage ? m_annotatedCaptureImage : m_capturePreview;
}

// ---- Submitting ----

void AskPanelController::submit()
{
    if (m_running || m_recording || m_pendingVoiceAutoStart)
        return;
    const QString instruction = trimmedInstruction();
    if (instruction.isEmpty()) {
        callAsk(m_callbacks.beep);
        return;
    }
    m_running = true;
    if (m_callbacks.onSubmit)
        m_callbacks.onSubmit(m_mode, instruction);
}

void AskPanelController::submitRecording()
{
    if (m_running || !m_recording)
        return;
    m_running = true;
    if (m_callbacks.onStopVoice)
        m_callbacks.onStopVoice(true);
}

void AskPanelController::submitFromHotkey()
{
    submitOrStartVoice();
}

void AskPanelController::submitOrStartVoice()
{
    if (m_recording)
        submitRecording();
    else if (m_inputMode == RuntimeInputMode::keyboard)
        submit();
    else if (!m_running && !m_pendingVoiceAutoStart)
        callAsk(m_callbacks.onStartVoice);
}

// ---- Capture and image actions ----

bool AskPanelController::canActOnCapture() const
{
    return m_mode == AskCaptureInstructionMode::ask && !m_running;
}

void AskPanelController::cancelVoiceIfRecording()
{
    if (m_recording)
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

void AskPanelController::loadImageFile(const QUrl &file)
{
    if (!canActOnCapture())
        return;
    cancelVoiceIfRecording();
    if (m_callbacks.onLoadImageFile)
        m_callbacks.onLoadImageFile(trimmedInstruction(), file);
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
    if (m_running || !m_capturePreview)
        return;
    m_capturePreview.reset();
    m_annotatedCaptureImage.reset();
    m_mode = AskCaptureInstructionMode::ask;
    callAsk(m_callbacks.onRemoveCapture);
}

// ---- Voice ----

void AskPanelController::setRecording(bool recording)
{
    if (recording)
        m_pendingVoiceAutoStart = false;
    m_recording = recording;
    m_recordingElapsedSeconds = 0;
    m_recordingLevel = 0;
}

void AskPanelController::switchInputMode(RuntimeInputMode target)
{
    if (m_running)
        return;
    if (target == RuntimeInputMode::voice && m_inputMode == RuntimeInputMode::voice) {
        if (!m_recording)
            restartVoiceInput();
        return;
    }
    callAsk(m_callbacks.onCancelVoice);
    m_instruction.clear();
    m_pendingVoiceAutoStart = false;
    if (target == RuntimeInputMode::keyboard) {
        m_isCompactView = false;
        resizeToCurrentLayout();
        ensureOriginIsVisible();
    }
    m_inputMode = target;
    if (m_mode == AskCaptureInstructionMode::ask && m_callbacks.onInputModeChanged)
        m_callbacks.onInputModeChanged(target);
    if (target == RuntimeInputMode::voice)
        restartVoiceInput();
}

void AskPanelController::restartVoiceInput()
{
    m_recording = false;
    m_recordingElapsedSeconds = 0;
    m_recordingLevel = 0;
    callAsk(m_callbacks.onStartVoice);
}

void AskPanelController::resumeVoiceIfNeeded()
{
    if (!m_window->isVisible() || m_recording || m_running || m_inputMode != RuntimeInputMode::voice)
        return;
    m_recordingElapsedSeconds = 0;
    m_recordingLevel = 0;
    queueVoiceStart(true);
}

// The start runs on the next turn, after the panel has drawn; the pending flag keeps Return and
// the submit shortcut from starting a second dictation meanwhile.
void AskPanelController::queueVoiceStart(bool requireVoiceInput)
{
    m_pendingVoiceAutoStart = true;
    const quint64 generation = ++m_voiceStartGeneration;
    later(0ms, [this, requireVoiceInput, generation] {
        // A start queued by an earlier show or resume gives way to the newest.
        if (generation != m_voiceStartGeneration)
            return;
        m_pendingVoiceAutoStart = false;
        if (m_window->isVisible() && !m_recording && !m_running
            && (!requireVoiceInput || m_inputMode == RuntimeInputMode::voice))
            callAsk(m_callbacks.onStartVoice);
    });
}

// ---- Layout and position ----

QSize AskPanelController::currentPanelSize() const
{
    const bool compact
        = m_isCompactView && m_mode == AskCaptureInstructionMode::ask && m_inputMode == RuntimeInputMode::voice;
    return compact ? compactSize : fullSize;
}

void AskPanelController::toggleCompactView()
{
    if (m_mode != AskCaptureInstructionMode::ask || m_inputMode != RuntimeInputMode::voice || m_running)
        return;
    m_isCompactView = !m_isCompactView;
    resizeToCurrentLayout();
    ensureOriginIsVisible();
    if (m_callbacks.onCompactViewChanged)
        m_callbacks.onCompactViewChanged(m_isCompactView);
}

void AskPanelController::setCompactView(bool compact)
{
    if (m_mode != AskCaptureInstructionMode::ask || m_inputMode != RuntimeInputMode::voice || m_running
        || compact == m_isCompactView)
        return;
    m_isCompactView = compact;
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
    if (!m_isCompactView)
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
// Ctrl+K switches between typing and speaking and Ctrl+M picks speaking. Escape reaches the
// window's own handler. Everything else types into the field.
bool AskPanelController::handleKeyDown(const KeyEvent &event)
{
    if (event.type != KeyEvent::Type::keyDown || !m_window->isVisible())
        return false;
    const ModifierFlags held = event.modifiers & shortcutModifierMask();
    if (event.keyCode == askReturnKey || event.keyCode == askKeypadEnterKey) {
        if (held != ModifierFlags() && held != ModifierFlags(ModifierFlag::control))
            return false;
        submitOrStartVoice();
        return true;
    }
    const ModifierFlags chord = held & ~ModifierFlags(ModifierFlag::shift);
    if (chord != ModifierFlags(ModifierFlag::control))
        return false;
    if (event.keyCode == askLetterKey("k")) {
        switchInputMode(m_inputMode == RuntimeInputMode::voice ? RuntimeInputMode::keyboard : RuntimeInputMode::voice);
        return true;
    }
    if (event.keyCode == askLetterKey("m")) {
        switchInputMode(RuntimeInputMode::voice);
        return true;
    }
    return false;
}

} // namespace quillmot
