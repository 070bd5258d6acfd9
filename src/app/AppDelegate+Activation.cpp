// Bringing our windows forward, and returning to the tray-only presence once none is open; our
// windows as the target of a dictation.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "platform/EditableTextView.h"
#include "platform/PresentableWindow.h"
#include "windows/WindowControllers.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace quillmot {

// Activates the application, raises the window at once and raises it twice more shortly after. A
// null window still makes the application regular and active, but sets no deadline and schedules
// nothing.
void AppDelegate::presentAppWindow(PresentableWindow *window, bool aboveFloatingPanels)
{
    if (activation().policy() != ActivationPolicy::regular)
        activation().setPolicy(ActivationPolicy::regular);
    activation().activateIgnoringOtherApps();
    if (!window)
        return;
    // Holds off restoreAccessoryActivationIfNeeded for longer than the last re-raise at 200 ms.
    // Without it, another window closing in that time could send the application back to the tray
    // while this one is still coming up.
    shell.suppressAccessoryActivationRestoreUntil = clock().now().addMSecs(750);

    const WindowLevel level = window->level();
    // Floating is remembered as normal because a second presentation within 200 ms finds the
    // window at the floating level the first one gave it. Restoring that level would leave an
    // ordinary window floating for good.
    const WindowLevel restoreLevel = level == WindowLevel::floating ? WindowLevel::normal : level;
    if (aboveFloatingPanels)
        window->setLevel(WindowLevel::aboveFloating);
    else if (level == WindowLevel::normal || level == WindowLevel::floating)
        window->setLevel(WindowLevel::floating);
    window->orderFrontRegardless();
    window->makeKeyAndOrderFront();

    // Raise again shortly after: a window shown while another application is being activated
    // can end up behind it.
    std::weak_ptr<char> alive = m_alive;
    // The window is held as a plain pointer, so the order of the tests matters: the ownership test
    // compares addresses, and isVisible is called only once that has passed.
    const auto reraise = [this, alive, window, aboveFloatingPanels, restoreLevel](bool final) {
        // A window whose controller was dropped meanwhile (the Generate Prompt window closes
        // that way) is gone: only a window still ours may be touched.
        if (!alive.lock() || !isQuillmotOwnedWindow(window) || !window->isVisible())
            return;
        if (activation().policy() != ActivationPolicy::regular)
            activation().setPolicy(ActivationPolicy::regular);
        activation().activateIgnoringOtherApps();
        if (aboveFloatingPanels)
            window->setLevel(WindowLevel::aboveFloating);
        else if (restoreLevel == WindowLevel::normal)
            window->setLevel(WindowLevel::floating);
        window->orderFrontRegardless();
        window->makeKeyAndOrderFront();
        if (final)
            window->setLevel(aboveFloatingPanels ? WindowLevel::aboveFloating : restoreLevel);
    };
    QTimer::singleShot(0, this, [reraise] { reraise(false); });
    // Only this last pass puts the level back. A normal window is floating from the first raise,
    // through the pass in the next event loop turn, until 200 ms, then normal again; one presented
    // above the floating panels stays there.
    clock().schedule(std::chrono::milliseconds(200), [reraise] { reraise(true); });
}

bool AppDelegate::anyPrimaryWindowVisible() const
{
    for (const AppWindowController *controller : windows.all()) {
        if (controller && controller->isWindowVisible())
            return true;
    }
    return false;
}

// Returns the application to accessory once no primary window is visible. A presentation in
// progress postpones the decision, and a dictation pinned to the Generate Prompt window prevents
// it.
void AppDelegate::restoreAccessoryActivationIfNeeded()
{
    if (shell.suppressAccessoryActivationRestoreUntil) {
        const QDateTime now = clock().now();
        if (now < *shell.suppressAccessoryActivationRestoreUntil) {
            DebugLogger::log(QStringLiteral("activation restore skipped: app window presentation in progress until=")
                + shell.suppressAccessoryActivationRestoreUntil->toString(Qt::ISODateWithMs));
            // The extra 50 ms puts the retry past the deadline: with 300 ms left it runs after 350
            // ms. If a newer presentation has moved the deadline by then, the retry simply waits
            // again.
            const qint64 waitMs = now.msecsTo(*shell.suppressAccessoryActivationRestoreUntil) + 50;
            std::weak_ptr<char> alive = m_alive;
            clock().schedule(std::chrono::milliseconds(waitMs), [this, alive] {
                if (alive.lock())
                    restoreAccessoryActivationIfNeeded();
            });
            return;
        }
        shell.suppressAccessoryActivationRestoreUntil.reset();
    }
    const bool dictatingIntoGeneratePrompt = voiceRuns().target().route == VoiceInsertionRoute::generatePromptPopup
        || voiceRuns().pendingGeneratePromptRoute();
    // While the dictation remembers its window the application stays regular even if that window
    // is hidden, because ensureGeneratePromptWindowVisibleForVoice may bring it back.
    if (dictatingIntoGeneratePrompt && voiceRuns().target().generatePromptWindow)
        return;

    const bool primaryVisible = anyPrimaryWindowVisible();
    if (windows.helperEdit) {
        DebugLogger::log(
            QStringLiteral("activation restore check: helperEditVisible=%1, hasVisiblePrimaryWindows=%2, policy=%3")
                .arg(windows.helperEdit->isWindowVisible() ? QStringLiteral("true") : QStringLiteral("false"),
                    primaryVisible ? QStringLiteral("true") : QStringLiteral("false"),
                    toString(activation().policy())));
    }
    if (primaryVisible || activation().policy() == ActivationPolicy::accessory)
        return;
    DebugLogger::log(QStringLiteral("activation restore: switching to accessory"));
    activation().setPolicy(ActivationPolicy::accessory);
}

void AppDelegate::applicationDidBecomeActive()
{
    configureHoldShortcutMonitor();
    refreshPanels(true);
    clearAccessibilityPermissionWarningsIfNeeded();
    presentOnboardingIfNeeded(QStringLiteral("appDidBecomeActive"));
}

void AppDelegate::handleExternalApplicationActivated(
    qint64 processIdentifier, const QString &name, bool isRegularApplication)
{
    // Our own activation and background processes are no reason to hide the helpers panel.
    if (processIdentifier == QCoreApplication::applicationPid() || !isRegularApplication)
        return;
    std::weak_ptr<char> alive = m_alive;
    // The panel's visibility and the suppression deadline are read in the next event loop turn, so
    // changes made by the event now being handled still count.
    QTimer::singleShot(0, this, [this, alive, processIdentifier, name] {
        if (!alive.lock() || !panels.helpersPanelController || !panels.helpersPanelController->isVisible())
            return;
        const QString appName = name.isEmpty() ? QStringLiteral("unknown") : name;
        if (panels.suppressHelpersPanelExternalActivationHideUntil) {
            if (clock().now() < *panels.suppressHelpersPanelExternalActivationHideUntil) {
                DebugLogger::log(
                    QStringLiteral("helpers panel external activation hide suppressed: app=%1, pid=%2, until=%3")
                        .arg(appName)
                        .arg(processIdentifier)
                        .arg(panels.suppressHelpersPanelExternalActivationHideUntil->toString(Qt::ISODateWithMs)));
                return;
            }
            // An expired deadline is cleared here, and this same activation goes on to hide the
            // panel.
            panels.suppressHelpersPanelExternalActivationHideUntil.reset();
        }
        DebugLogger::log(QStringLiteral("helpers panel hide from external activation: app=%1, pid=%2")
                             .arg(appName)
                             .arg(processIdentifier));
        hideHelpersPanel(true, false);
    });
}

void AppDelegate::handleWindowWillClose()
{
    std::weak_ptr<char> alive = m_alive;
    // Deferred by one turn so that the closing window no longer counts as visible when the primary
    // windows are checked.
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.lock())
            restoreAccessoryActivationIfNeeded();
    });
}

// Compares addresses without dereferencing the argument, which is what lets presentAppWindow ask
// about a window that may already be destroyed.
bool AppDelegate::isQuillmotOwnedWindow(const PresentableWindow *window) const
{
    if (!window)
        return false;
    const auto owned = windows.all();
    return std::any_of(owned.begin(), owned.end(),
        [window](const AppWindowController *controller) { return controller && controller->window() == window; });
}

std::shared_ptr<EditableTextView> AppDelegate::focusedInputTextViewForVoiceInsertion() const
{
    // Panels and result viewers are not among these: a text view there never takes dictation.
    for (const AppWindowController *controller : windows.all()) {
        if (!controller || !controller->isKeyWindow() || !isQuillmotOwnedWindow(controller->window()))
            continue;
        std::shared_ptr<EditableTextView> view = controller->focusedTextView();
        // The first of our key windows settles the answer: if its focused view is missing or
        // read-only, the result is null and later windows are not tried.
        return view && view->isEditable() ? view : nullptr;
    }
    return nullptr;
}

void AppDelegate::ensureGeneratePromptWindowVisibleForVoice()
{
    if (voiceRuns().target().route != VoiceInsertionRoute::generatePromptPopup
        && !voiceRuns().pendingGeneratePromptRoute())
        return;
    // The remembered window counts only while it is still the open Generate Prompt window.
    PresentableWindow *window = windows.generatePrompt ? windows.generatePrompt->window() : nullptr;
    if (!window)
        return;
    // A route can be pending before a run exists; in that case the window is raised but there is
    // no target to remember it in.
    if (std::optional<VoiceRunWorkflow::Run> &voice = voiceRuns().run())
        voice->target.generatePromptWindow = window;
    // Both states are read before presenting, since presentAppWindow changes them and the log
    // lines below need the earlier ones.
    const bool wasVisible = window->isVisible();
    const bool wasKey = windows.generatePrompt->isKeyWindow();
    presentAppWindow(window, false);
    if (!wasVisible)
        DebugLogger::log(QStringLiteral("generate prompt voice pin: restored hidden window"));
    if (!wasKey)
        DebugLogger::log(QStringLiteral("generate prompt voice pin: reactivated window"));
}

} // namespace quillmot
