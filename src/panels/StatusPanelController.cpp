/*
 * Keeps a small floating status window in step with one state value. update() pushes the state
 * into the model that the QML draws from, then sets the click handling and the window's height,
 * and finally hides the window or places and shows it. Input comes back the other way: the model's
 * hooks and the window's close request end in the callbacks the owner supplied. The model holds
 * the current state, so clicks that open a result read the file from there at the moment they
 * happen.
 */
#include "panels/StatusPanelController.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "panels/PanelViews.h"
#include "panels/QuickPanelWindow.h"
#include "panels/StatusPanelPresentation.h"

#include <QToolTip>

#include <cmath>

namespace quillmot {
namespace {

// Calling an empty std::function throws std::bad_function_call, so a callback the owner left unset
// is skipped here.
template <typename Callback, typename... Args> void call(const Callback &callback, Args &&...args)
{
    if (callback)
        callback(std::forward<Args>(args)...);
}

} // namespace

// The default window receives a pointer to m_model, which works because m_model is declared, and
// so constructed, before m_window.
StatusPanelController::StatusPanelController(Callbacks callbacks, std::unique_ptr<PanelWindow> window)
    : m_callbacks(std::move(callbacks))
    , m_window(window ? std::move(window)
                      : std::make_unique<QuickPanelWindow>(QuickPanelWindow::Kind::nonActivating,
                          panelViewUrl(QStringLiteral("StatusPanelView.qml")), &m_model,
                          QSize(StatusPanelGeometry::width, StatusPanelGeometry::height), QStringLiteral("status")))
{
    m_model.onButton = [this](const StatusPanelButton &button) { perform(button); };
    // The reported height is ignored because the model stores it before calling, and
    // applyPanelHeight() reads it from there.
    m_model.onContentHeight = [this](double) { applyPanelHeight(m_model.state()); };
    m_model.onHoverTruncatedDetail = [this](bool inside, QPoint global) {
        // A tooltip is a window of its own, so the whole text shows beyond the card's edges.
        if (inside)
            QToolTip::showText(global, m_model.state().detail);
        else
            QToolTip::hideText();
    };
    m_window->onCloseRequest = [this] { windowShouldClose(); };
}

StatusPanelController::~StatusPanelController() = default;

void StatusPanelController::update(const StatusPanelState &state)
{
    // Between in-progress and idle or final statuses the panel switches at once; within a group
    // changing values (the countdown's fill) glide.
    const bool sameGroup = isInProgress(m_model.state().phase) == isInProgress(state.phase);
    // The appearance is read as the panel comes up (asking the desktop takes a round trip), not
    // on each tick of a countdown.
    const bool showing = state.phase != StatusPanelPhase::idle && !m_window->isVisible();
    if (showing && m_callbacks.prefersDark)
        m_model.setDark(m_callbacks.prefersDark());
    m_model.setState(state, sameGroup);
    syncOpenResultMouseHandling(state);
    // The height is settled before positionWindow(), which takes the frame's height as given when
    // it works out the top left corner.
    applyPanelHeight(state);
    if (state.phase == StatusPanelPhase::idle) {
        hide();
        return;
    }
    // A panel already on screen is not placed again, so it stays put through countdown ticks;
    // reposition() covers a tray icon that moved.
    if (!m_window->isVisible()) {
        positionWindow();
        m_window->orderFrontRegardless();
        m_window->displayNow();
    }
}

// Only the window goes. The model keeps its state, and the next update() with a non-idle state
// places and shows the panel again.
void StatusPanelController::hide()
{
    DebugLogger::log(QStringLiteral("status dismiss hide orderOut begin visible=") + boolText(m_window->isVisible()));
    QToolTip::hideText();
    m_window->orderOut();
    DebugLogger::log(QStringLiteral("status dismiss hide orderOut end visible=") + boolText(m_window->isVisible()));
}

void StatusPanelController::forceHideForDiagnostics(const QString &reason)
{
    DebugLogger::log(QStringLiteral("status dismiss force orderOut begin reason=%1 visible=%2")
                         .arg(reason, boolText(m_window->isVisible())));
    m_window->orderOut();
    DebugLogger::log(QStringLiteral("status dismiss force orderOut end reason=%1 visible=%2")
                         .arg(reason, boolText(m_window->isVisible())));
}

// Nothing is hidden here: taking the panel off the screen is left to the owner's onDismiss, and
// false says the window did not close.
bool StatusPanelController::windowShouldClose()
{
    call(m_callbacks.onDismiss);
    return false;
}

void StatusPanelController::perform(const StatusPanelButton &button)
{
    using Kind = StatusPanelTerminalAction::Kind;
    // The stop and cancel effects decide alone, without a look at button.action; only the action
    // effect goes on to the second switch.
    switch (button.effect) {
    case StatusPanelButton::Effect::stopRecording:
        return call(m_callbacks.onStopRecording);
    case StatusPanelButton::Effect::cancelWorkflow:
        return call(m_callbacks.onCancel);
    case StatusPanelButton::Effect::action:
        break;
    }
    const StatusPanelTerminalAction &action = button.action;
    switch (action.kind) {
    case Kind::openActivityLogEntry:
        return call(m_callbacks.onOpenActivityLogEntry, action.id);
    case Kind::retryVoiceRecovery:
        return call(m_callbacks.onRetryVoiceRecovery, action.id);
    case Kind::dismissVoiceRecovery:
        return call(m_callbacks.onDismissVoiceRecovery, action.id);
    case Kind::resumeVoiceRecording:
        return call(m_callbacks.onResumeVoiceRecording, action.id);
    case Kind::dismiss:
        return call(m_callbacks.onDismiss);
    case Kind::openResult:
        // The file of the state on screen when the button is pressed; none, nothing happens.
        if (const auto url = m_model.state().resultFileURL)
            call(m_callbacks.onOpenResult, *url);
        return;
    case Kind::openAccessibilitySettings:
        return call(m_callbacks.onOpenAccessibilitySettings);
    case Kind::openScreenRecordingSettings:
        return call(m_callbacks.onOpenScreenRecordingSettings);
    case Kind::openActivityLog:
        return call(m_callbacks.onOpenActivityLog);
    case Kind::openAPIKeySetup:
        return call(m_callbacks.onOpenAPIKeySetup);
    }
}

void StatusPanelController::syncOpenResultMouseHandling(const StatusPanelState &state)
{
    const bool enabled = isIdleOrTerminal(state.phase)
        && state.terminalAction.kind == StatusPanelTerminalAction::Kind::openResult && state.resultFileURL.has_value();
    // The handler looks the file up when clicked instead of capturing it, so it opens the file of
    // the state then on screen. It is set before the flag below, whose change makes the view read
    // the model again.
    m_model.onOpenResultTap = enabled ? std::function<void()>([this] {
        if (const auto url = m_model.state().resultFileURL)
            call(m_callbacks.onOpenResult, *url);
    })
                                      : std::function<void()>();
    m_model.setOpenResultTapEnabled(enabled);
}

void StatusPanelController::applyPanelHeight(const StatusPanelState &state)
{
    const int target = statusPanelHeight(state, m_model.contentHeight());
    QRect frame = m_window->frame();
    if (frame.height() == target)
        return;
    // The top edge stays; the panel grows or shrinks downwards.
    frame.setHeight(target);
    // For example, a frame with its top at 40 and a height of 100 that needs 140 keeps the top at
    // 40, and its lower edge moves down by 40.
    m_window->setFrame(frame);
}

void StatusPanelController::reposition()
{
    // A hidden panel needs nothing, because update() places it before showing it.
    if (m_window->isVisible())
        positionWindow();
}

void StatusPanelController::positionWindow()
{
    QRect frame = m_window->frame();
    const auto area = m_window->placementArea();
    // Without an area the frame stays as it was, and update() still goes on to order the window
    // front.
    if (!area) {
        DebugLogger::log(QStringLiteral("status panel: no screen to place it on"));
        return;
    }
    frame.setSize(QSize(StatusPanelGeometry::width, frame.height()));
    // Empty both when the owner gave no callback and when the callback has no position to give.
    const std::optional<QRect> trayIcon
        = m_callbacks.trayIconGeometry ? m_callbacks.trayIconGeometry() : std::optional<QRect>();
    frame.moveTopLeft(statusPanelTopLeft(*area, frame.height(), trayIcon));
    m_window->setFrame(frame);
}

} // namespace quillmot
