// Held and double-pressed keys: the hold helpers' bindings on the key monitor, what a press, a
// release and a double press do, the countdown before a hold run starts, and the wait for the
// keyboard access that the monitor needs; the user's cancel of whatever runs (the Cancel button,
// Escape caught in other applications and in our own windows).
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/Workspace.h"
#include "system/GlobalKeyMonitor.h"
#include "triggers/HotKeyError.h"
#include "triggers/KeyMapper.h"
#include "windows/WindowControllers.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace quillmot {
namespace {

constexpr auto holdCountdownTick = std::chrono::milliseconds(40);

std::optional<QString> holdKeyOf(const Helper &helper)
{
    if (helper.hotkeyMode != Helper::HotkeyMode::hold)
        return std::nullopt;
    const std::optional<QString> key = helper.holdKey ? helper.holdKey : helper.key;
    if (!key || key->isEmpty())
        return std::nullopt;
    return key;
}

// What is left to name a hold helper deleted while its key was held.
Helper removedHoldHelper(const QUuid &id, const QString &binding)
{
    Helper removed;
    removed.id = id;
    removed.name = binding;
    removed.hotkeyMode = Helper::HotkeyMode::hold;
    return removed;
}

} // namespace

bool AppDelegate::isHoldShortcutWorkflowActiveForMonitorReconfigure() const
{
    if (triggers.activeHoldHelperID || triggers.shouldStopHeldVoiceRecordingOnRelease)
        return true;
    return voiceRuns().recording() && voiceRuns().helper()
        && voiceRuns().helper()->hotkeyMode == Helper::HotkeyMode::hold;
}

void AppDelegate::configureHoldShortcutMonitor()
{
    // Rebinding while a key is down would lose its release: the request waits for the next panel
    // refresh that finds nothing running.
    if (isCaptureRegionSelectionOnScreen()) {
        triggers.needsHoldShortcutMonitorReconfigure = true;
        DebugLogger::log(QStringLiteral("hold monitor reconfigure deferred because capture overlay is active"));
        return;
    }
    if (isHoldShortcutWorkflowActiveForMonitorReconfigure()) {
        triggers.needsHoldShortcutMonitorReconfigure = true;
        DebugLogger::log(QStringLiteral("hold monitor reconfigure deferred because a hold workflow is active"));
        return;
    }

    triggers.needsHoldShortcutMonitorReconfigure = false;
    if (triggers.holdShortcutMonitor)
        triggers.holdShortcutMonitor->stop();
    triggers.activeHoldHelperID.reset();
    triggers.shouldStopHeldVoiceRecordingOnRelease = false;
    if (std::optional<VoiceRunWorkflow::Run> &voiceRun = voiceRuns().run())
        voiceRun->stopMode.reset();
    triggers.ignoreNextHoldReleaseAfterToggle = false;

    QList<Helper> holdHelpers;
    for (const Helper &candidate : std::as_const(shell.helpers)) {
        if (holdKeyOf(candidate))
            holdHelpers << candidate;
    }
    if (holdHelpers.isEmpty()) {
        triggers.didShowHoldAccessibilityWarning = false;
        triggers.holdAccessibilityPollingTask.cancel();
        triggers.holdAccessibilityPollingTask.clear();
        return;
    }

    if (!isAccessibilityTrusted()) {
        DebugLogger::log(QStringLiteral("Hold shortcut monitor disabled because Accessibility permission is missing"));
        if (!triggers.didShowHoldAccessibilityWarning) {
            triggers.didShowHoldAccessibilityWarning = true;
            setErrorStatus(QStringLiteral("Hold hotkey needs Accessibility"),
                AppRuntimeMetadata::appName()
                    + QStringLiteral(" needs an X11 session (XTest and XInput2) for hold shortcuts"),
                StatusPanelTerminalAction::openAccessibilitySettings(), false);
        }
        startHoldAccessibilityPollingIfNeeded();
        return;
    }
    triggers.didShowHoldAccessibilityWarning = false;
    triggers.holdAccessibilityPollingTask.cancel();
    triggers.holdAccessibilityPollingTask.clear();

    if (!triggers.holdShortcutMonitor) {
        if (!m_services.keyEventMonitor) {
            DebugLogger::log(QStringLiteral("hold monitor not started: this desktop offers no key monitoring"));
            return;
        }
        triggers.holdShortcutMonitor = std::make_unique<GlobalKeyMonitor>(*m_services.keyEventMonitor, clock());
    }

    // One helper per key: when two hold helpers share a key, the first in helper order keeps it.
    QHash<QString, QUuid> helperIDByBinding;
    QList<GlobalKeyMonitor::Binding> bindings;
    QStringList descriptions;
    for (const Helper &holdHelper : std::as_const(holdHelpers)) {
        const GlobalKeyMonitor::Binding binding { *holdKeyOf(holdHelper), {} };
        const QString identifier = binding.identifier();
        if (const auto taken = helperIDByBinding.constFind(identifier); taken != helperIDByBinding.constEnd()) {
            const std::optional<Helper> owner = helperWithID(*taken);
            DebugLogger::log(QStringLiteral("hold monitor binding skipped: helper=") + holdHelper.name
                + QStringLiteral(" binding=") + identifier + QStringLiteral(" already belongs to helper=")
                + (owner ? owner->name : QStringLiteral("nil")));
            continue;
        }
        helperIDByBinding.insert(identifier, holdHelper.id);
        bindings << binding;
        descriptions << holdHelper.name + QStringLiteral("{id=")
                + holdHelper.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(",binding=") + identifier
                + QStringLiteral(",mode=hold}");
    }
    DebugLogger::log(QStringLiteral("hold monitor configured bindingsCount=%1 bindings=%2")
                         .arg(bindings.size())
                         .arg(descriptions.join(QStringLiteral("; "))));

    // Each event looks its helper up again, so it acts on the helpers as they are now.
    std::weak_ptr<char> alive = m_alive;
    const auto route = [this, alive, helperIDByBinding](
                           const QString &what, void (AppDelegate::*handler)(const Helper &)) {
        return [this, alive, helperIDByBinding, what, handler](const GlobalKeyMonitor::Binding &binding) {
            if (!alive.lock())
                return;
            const QString identifier = binding.identifier();
            const auto id = helperIDByBinding.constFind(identifier);
            const std::optional<Helper> found = id == helperIDByBinding.constEnd() ? std::nullopt : helperWithID(*id);
            if (!found) {
                DebugLogger::log(
                    QStringLiteral("hold monitor ") + what + QStringLiteral(" unresolved binding=") + identifier);
                // The held helper was deleted while its key was down: its release still ends the
                // hold, or every later hold press would find one active and be ignored.
                if (handler == &AppDelegate::handleHoldHelperReleased && id != helperIDByBinding.constEnd()
                    && triggers.activeHoldHelperID == *id)
                    handleHoldHelperReleased(removedHoldHelper(*id, identifier));
                return;
            }
            DebugLogger::log(QStringLiteral("hold monitor ") + what + QStringLiteral(" binding=") + identifier
                + QStringLiteral(" helper=") + found->name + QStringLiteral(" helperID=")
                + found->id.toString(QUuid::WithoutBraces).toUpper());
            (this->*handler)(*found);
        };
    };
    try {
        triggers.holdShortcutMonitor->start(bindings,
            route(QStringLiteral("press"), &AppDelegate::handleHoldHelperPressed),
            route(QStringLiteral("release"), &AppDelegate::handleHoldHelperReleased),
            route(QStringLiteral("double-press"), &AppDelegate::handleHoldHelperDoublePressed));
    } catch (const HotKeyError &error) {
        setErrorStatus(QStringLiteral("Hold shortcut failed"), error.message(),
            StatusPanelTerminalAction::openActivityLog(), true);
    }
}

void AppDelegate::startHoldAccessibilityPollingIfNeeded()
{
    if (triggers.holdAccessibilityPollingTask.isActive())
        return;
    std::weak_ptr<char> alive = m_alive;
    Clock *clockRef = &clock();
    // Runs only while the warning stands: an application that has its access never wakes for it.
    triggers.holdAccessibilityPollingTask.start([this, alive, clockRef](CancellationToken token) -> QCoro::Task<void> {
        while (!token.isCancelled()) {
            try {
                co_await sleepFor(
                    std::chrono::milliseconds(TriggerState::holdAccessibilityPollIntervalMs), token, *clockRef);
            } catch (const CancellationError &) {
                co_return;
            }
            if (!alive.lock() || token.isCancelled())
                co_return;
            if (!isAccessibilityTrusted())
                continue;
            triggers.holdAccessibilityPollingTask.clear();
            configureHoldShortcutMonitor();
            clearAccessibilityPermissionWarningsIfNeeded();
            co_return;
        }
    });
}

void AppDelegate::handleHoldHelperPressed(const Helper &helper)
{
    if (onboardingTakesHoldKeys())
        return; // the wizard's test drive has the key
    // A resumed recording goes on after its key is let go; the next press of that key ends it.
    if (voiceRuns().recording() && voiceRuns().run()->resumedFirstSegment
        && voiceRuns().stopMode() == VoiceRecordingStopMode::toggle && voiceRuns().helper()
        && voiceRuns().helper()->id == helper.id && !triggers.activeHoldHelperID) {
        DebugLogger::log(QStringLiteral("hold press stops toggle recording helper=") + helper.name);
        stopVoiceRecordingAndTranscribe();
        return;
    }
    if (isWorkflowActive())
        return; // silently: a busy press is not an error
    if (panels.helpersPanelController && panels.helpersPanelController->isVisible())
        hideHelpersPanel(true, false);
    if (triggers.activeHoldHelperID)
        return; // another hold key is down
    triggers.activeHoldHelperID = helper.id;
    const quint64 sequence = ++triggers.holdShortcutPressSequence;

    const double delay = shell.config.voice.holdActivationDelaySeconds;
    if (delay <= 0) {
        prepareHoldHotkeyForNewWorkflow();
        triggers.shouldStopHeldVoiceRecordingOnRelease = true;
        DebugLogger::log(QStringLiteral("hold run starting: helper=") + helper.name + QStringLiteral(" delayMs=0"));
        runHelper(helper, VoiceTrigger::hold);
        return;
    }
    triggers.shouldStopHeldVoiceRecordingOnRelease = false;
    startHoldDelayVisualOnly(delay, helper, sequence);
}

void AppDelegate::handleHoldHelperReleased(const Helper &helper)
{
    if (onboardingTakesHoldKeys())
        return; // the wizard's test drive has the key
    if (triggers.ignoreNextHoldReleaseAfterToggle) {
        triggers.ignoreNextHoldReleaseAfterToggle = false;
        DebugLogger::log(QStringLiteral("hold release ignored after toggle activation helper=") + helper.name);
        return;
    }
    if (voiceRuns().recording() && voiceRuns().helper() && voiceRuns().helper()->id == helper.id
        && voiceRuns().stopMode() == VoiceRecordingStopMode::toggle) {
        DebugLogger::log(QStringLiteral("hold release ignored for toggle recording helper=") + helper.name);
        return;
    }
    if (triggers.activeHoldHelperID != helper.id)
        return; // a release without its press
    ++triggers.holdShortcutPressSequence; // ends a countdown still running
    const bool holdStartedRun = std::exchange(triggers.shouldStopHeldVoiceRecordingOnRelease, false);
    triggers.activeHoldHelperID.reset();

    if (!holdStartedRun) {
        // Released before the delay ended: nothing ran.
        stopHoldCountdown();
        if (!m_workflows->processingTask().isActive() && !voiceRuns().recording()
            && !m_askCaptureRuns->instructionRecording())
            applyIdleStatus();
        return;
    }
    if (voiceRuns().recording()) {
        stopVoiceRecordingAndTranscribe();
        return;
    }
    if (m_workflows->processingTask().isActive())
        return; // a text run goes on by itself
    if (panels.statusPanelController && !isIdleOrTerminal(panels.statusPanelController->state().phase))
        return;
    dismissStatusPanel(QStringLiteral("handleHoldHelperReleased(_:)"));
    stopStatusAnimation();
    applyIdleStatus();
}

void AppDelegate::handleHoldHelperDoublePressed(const Helper &helper)
{
    if (onboardingTakesHoldKeys())
        return; // the wizard's test drive has the key
    cancelPendingHoldHotkeyUI();
    if (panels.helpersPanelController && panels.helpersPanelController->isVisible())
        hideHelpersPanel(true, false);

    if (voiceRuns().recording()) {
        bumpStatusInteractionGeneration(QStringLiteral("hold-double-press-stop"));
        DebugLogger::log(QStringLiteral("hold double-press stop: helper=") + helper.name);
        runHelper(helper);
        return;
    }
    bumpStatusInteractionGeneration(QStringLiteral("hold-double-press-start"));
    status.autoDismissTask.cancel();
    ++status.dismissSequence;
    cleanupCompletionEffect();
    stopStatusAnimation();
    DebugLogger::log(QStringLiteral("hold double-press start: helper=") + helper.name);
    runHelper(helper);
    // The second press is still down: its release must not end the recording it just started.
    if (voiceRuns().recording()) {
        triggers.ignoreNextHoldReleaseAfterToggle = true;
    } else {
        triggers.ignoreNextHoldReleaseAfterToggle = false;
        DebugLogger::log(QStringLiteral("hold double-press start rejected helper=") + helper.name);
    }
}

void AppDelegate::startHoldDelayVisualOnly(double duration, const Helper &helper, quint64 pressSequence)
{
    clock().cancel(std::exchange(triggers.holdCountdownTimer, 0));
    stopStatusAnimation();
    showHoldDelayProgress(0.0);

    // The countdown keeps its own timer: the ring on the tray icon only shows it, and a status that
    // hides or gives way meanwhile (a finished run's counting down, the greeting, a notice after
    // them) stops the ring, not the countdown. A new press sequence (the release, a double press, a
    // cancel) or another run's start ends it.
    const qint64 startedAtMs = clock().elapsedMs();
    std::weak_ptr<char> alive = m_alive;
    // A repeating tick on the injectable clock; it stops by itself once the press is stale.
    std::shared_ptr<std::function<void()>> tick = std::make_shared<std::function<void()>>();
    *tick = [this, alive, duration, helper, pressSequence, startedAtMs, weakTick = std::weak_ptr(tick)] {
        if (!alive.lock() || triggers.holdShortcutPressSequence != pressSequence)
            return;
        triggers.holdCountdownTimer = 0; // this tick has fired
        if (refusesHoldActivationWhileBusy())
            return;
        const double elapsed = double(clock().elapsedMs() - startedAtMs) / 1000.0;
        const double progress = std::min(elapsed / std::max(duration, 0.001), 1.0);
        showHoldDelayProgress(progress);
        if (progress >= 1.0) {
            completeHoldDelayActivation(helper, pressSequence);
            return;
        }
        if (const auto next = weakTick.lock())
            triggers.holdCountdownTimer = clock().schedule(holdCountdownTick, [next] { (*next)(); });
    };
    triggers.holdCountdownTimer = clock().schedule(holdCountdownTick, [tick] { (*tick)(); });
}

void AppDelegate::showHoldDelayProgress(double progress)
{
    // Another animation on the icon belongs to something that runs: the countdown goes on unseen.
    // A status that stopped the ring when it went leaves the icon to the countdown again.
    if (status.animationKind && *status.animationKind != StatusAnimationKind::holdDelayCountdown)
        return;
    if (!status.animationKind) {
        status.animationKind = StatusAnimationKind::holdDelayCountdown;
        status.animationStartTime = double(clock().elapsedMs()) / 1000.0;
    }
    status.holdDelayProgress = progress;
    renderStatusAnimationFrame();
}

void AppDelegate::stopHoldCountdown()
{
    clock().cancel(std::exchange(triggers.holdCountdownTimer, 0));
    if (status.animationKind == StatusAnimationKind::holdDelayCountdown)
        stopStatusAnimation();
}

bool AppDelegate::refusesHoldActivationWhileBusy()
{
    // A run that began during the countdown (a press shortcut's) keeps the stage: the hold does
    // not start a second one. The release then finds that nothing ran.
    if (!m_workflows->refusesStart(QStringLiteral("hold countdown")))
        return false;
    stopHoldCountdown();
    triggers.shouldStopHeldVoiceRecordingOnRelease = false;
    return true;
}

void AppDelegate::completeHoldDelayActivation(const Helper &helper, quint64 pressSequence)
{
    if (triggers.holdShortcutPressSequence != pressSequence || voiceRuns().recording())
        return;
    if (refusesHoldActivationWhileBusy())
        return;
    prepareHoldHotkeyForNewWorkflow();
    triggers.shouldStopHeldVoiceRecordingOnRelease = true;
    // The full ring stays until the run shows its own state (a recording takes it over).
    stopStatusAnimation();
    showHoldDelayProgress(1.0);
    std::weak_ptr<char> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive, helper, pressSequence] {
        if (!alive.lock() || triggers.holdShortcutPressSequence != pressSequence || voiceRuns().recording())
            return;
        if (refusesHoldActivationWhileBusy())
            return;
        DebugLogger::log(QStringLiteral("hold run starting: helper=") + helper.name + QStringLiteral(" delayMs=")
            + QString::number(qRound64(shell.config.voice.holdActivationDelaySeconds * 1000)));
        runHelper(helper, VoiceTrigger::hold);
    });
}

void AppDelegate::cancelPendingHoldHotkeyUI()
{
    status.autoDismissTask.cancel();
    ++triggers.holdShortcutPressSequence;
    stopStatusAnimation();
    cleanupCompletionEffect();
}

void AppDelegate::prepareHoldHotkeyForNewWorkflow()
{
    bumpStatusInteractionGeneration(QStringLiteral("hold-hotkey-prepare"));
    status.autoDismissTask.cancel();
    cleanupCompletionEffect();
    if (voiceRuns().recording() || m_askCaptureRuns->instructionRecording() || m_workflows->processingTask().isActive())
        return;
    if (panels.statusPanelController && panels.statusPanelController->state().phase != StatusPanelPhase::idle)
        panels.statusPanelController->update(StatusPanelState::idle());
    stopStatusAnimation();
    applyIdleStatus();
}

void AppDelegate::clearHoldWorkflowState(const Helper &helper)
{
    if (std::optional<VoiceRunWorkflow::Run> &voiceRun = voiceRuns().run())
        voiceRun->stopMode.reset();
    triggers.ignoreNextHoldReleaseAfterToggle = false;
    if (helper.hotkeyMode != Helper::HotkeyMode::hold)
        return;
    ++triggers.holdShortcutPressSequence;
    triggers.activeHoldHelperID.reset();
    triggers.shouldStopHeldVoiceRecordingOnRelease = false;
}

void AppDelegate::cancelCurrentWorkflow()
{
    status.activeRecordingWarningOverlay = false;
    bumpStatusInteractionGeneration(QStringLiteral("cancel-workflow"));
    ++status.dismissSequence;
    status.autoDismissTask.cancel();
    const bool hadProcessingTask = m_workflows->processingTask().current() != nullptr;
    const quint64 presentedBefore = status.presentationSequence;

    m_workflows->cancelAll();

    // A family that kept something (a paused or kept recording) shows its own status.
    const bool kept = status.presentationSequence != presentedBefore;
    if (!kept && !hadProcessingTask) {
        dismissStatusPanel(QStringLiteral("cancelCurrentWorkflow()"));
        stopStatusAnimation();
        applyIdleStatus();
    }
    resetHoldShortcutInteractionAfterCancel();
    std::weak_ptr<char> alive = m_alive;
    // Keys let go while the cancel ran are known only on the next turn.
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.lock() && triggers.holdShortcutMonitor)
            triggers.holdShortcutMonitor->resetInteractionState();
    });
    refreshPanels(true);
}

void AppDelegate::resetHoldShortcutInteractionAfterCancel()
{
    ++triggers.holdShortcutPressSequence;
    triggers.activeHoldHelperID.reset();
    triggers.shouldStopHeldVoiceRecordingOnRelease = false;
    if (std::optional<VoiceRunWorkflow::Run> &voice = voiceRuns().run())
        voice->stopMode.reset();
    triggers.ignoreNextHoldReleaseAfterToggle = false;
    // A modifier still held must count as held, not as a fresh press when it is let go.
    if (triggers.holdShortcutMonitor)
        triggers.holdShortcutMonitor->resetInteractionState();
}

bool AppDelegate::handleEscapeForHoldWorkflow(int virtualKeyCode)
{
    if (virtualKeyCode != escapeKeyCode)
        return false;
    if (m_askCaptureRuns->isCaptureEscapeSuppressed()) {
        DebugLogger::log(QStringLiteral("capture escape ignored during launch grace"));
        return true;
    }
    if (voiceRuns().pendingResume()) {
        DebugLogger::log(QStringLiteral("voice resume wait cancelled by Escape"));
        cancelPendingVoiceResume(voiceRuns().pendingResume()->resumeID);
        return true;
    }
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &askPanel = m_askCaptureRuns->instructionPanel();
        askPanel && askPanel->isVisible()) {
        hideAskCaptureInstructionPanel();
        return true;
    }
    if (!voiceRuns().recording() && !m_askCaptureRuns->instructionRecording()
        && !m_workflows->processingTask().current()) {
        if (!panels.statusPanelController || !isInProgress(panels.statusPanelController->state().phase))
            return false;
    }
    cancelCurrentWorkflow();
    return true;
}

bool AppDelegate::isEscapeForOwnWindows() const
{
    // X11 reports a key pressed in our own windows to the raw (global) monitor too; the local
    // monitor sees those, so the global one leaves them alone and one press cancels once.
    if (!m_services.workspace)
        return false;
    const std::optional<FrontmostApplication> front = m_services.workspace->frontmostApplication();
    return front && front->processIdentifier == m_services.workspace->currentProcessIdentifier();
}

} // namespace quillmot
