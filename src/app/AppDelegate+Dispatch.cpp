// What a press of a registered shortcut does: the dispatcher, the busy rules every helper run
// passes through, and the window actions.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/HelpersPanelController.h"
#include "windows/WindowControllers.h"
#include "workflows/HelperRun/HelperRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

namespace quillmot {
namespace {

// The target is a variant. When it holds no helper id, std::get expects a window target, and a
// further alternative added to the variant would throw std::bad_variant_access here.
QString debugText(const RegisteredHotKey &owner)
{
    if (const auto *id = std::get_if<QUuid>(&owner.target))
        return QStringLiteral("helper(") + idText(*id) + QLatin1Char(')');
    return QStringLiteral("window(") + toString(std::get<WindowHotkeyTarget>(owner.target)) + QLatin1Char(')');
}

} // namespace

// Builds the text that names a helper's shortcut to the user. Hold and press helpers keep their
// keys in different fields, so the mode is settled first. A missing or empty key gives the neutral
// "This shortcut".
QString AppDelegate::helperHotkeyAttemptLabel(const Helper &helper)
{
    if (helper.hotkeyMode == Helper::HotkeyMode::hold) {
        // The general key stands in only when no hold key is set at all. A hold key that is set
        // but empty does not fall back to it and ends in the neutral label.
        const std::optional<QString> holdKey = helper.holdKey ? helper.holdKey : helper.key;
        // A key without a title of its own is shown in capitals, so "f5" would read "F5".
        if (holdKey && !holdKey->isEmpty())
            return Helper::holdKeyTitle(*holdKey).value_or(holdKey->toUpper());
        return QStringLiteral("This shortcut");
    }
    const std::optional<QString> key = helper.effectiveKey();
    if (!key || key->isEmpty())
        return QStringLiteral("This shortcut");
    return AppDelegate::hotkeyDebugDescription(*key, helper.effectivePressModifiers());
}

// Works through early returns in a fixed order: the recorder shield, a window target, the stop of
// a running recording, then debounce and run. The keyboard hold is handed on only for a window
// target; on every other path it goes with this call.
void AppDelegate::handleRegisteredHotKeyEvent(
    quint32 registrationID, HotKeyEventKind kind, std::shared_ptr<KeyboardHold> keyboardHold)
{
    if (kind != HotKeyEventKind::pressed)
        return; // only presses act
    const auto owner = triggers.registeredHotKeyByRegistrationID.constFind(registrationID);
    if (owner == triggers.registeredHotKeyByRegistrationID.constEnd())
        return; // a stale event of an earlier registration

    HotkeyCaptureShield &shield = HotkeyCaptureShield::instance();
    // While a shortcut recorder holds the shield, a registered shortcut is reported as a collision
    // and does not act. This must come before both dispatch branches, or recording a taken
    // shortcut would also run its owner.
    if (shield.depth() > 0) {
        const HotkeyCollisionNotice notice = hotkeyCollisionNotice(*owner);
        DebugLogger::log(QStringLiteral("hotkey recorder collision: registrationID=%1 registered=%2 owner=%3")
                             .arg(registrationID)
                             .arg(debugText(*owner), notice.owner.value_or(QStringLiteral("nil"))));
        shield.postCollision(notice);
        if (windows.settings)
            windows.settings->model().showDuplicateShortcutBlockedBanner(notice.owner);
        return;
    }

    // The target is passed on by value, so the handler does not depend on the registration entry
    // staying in place.
    if (const auto *target = std::get_if<WindowHotkeyTarget>(&owner->target)) {
        DebugLogger::log(QStringLiteral("window hotkey pressed: registrationID=%1, target=%2")
                             .arg(registrationID)
                             .arg(toString(*target)));
        handleWindowHotkey(*target, std::move(keyboardHold));
        return;
    }

    // Window targets have returned by now, so the id is expected here. The helper is looked up at
    // press time and copied, so the run keeps its own data even if the helper list changes under
    // it.
    const std::optional<Helper> pressed = helperWithID(std::get<QUuid>(owner->target));
    if (!pressed)
        return; // deleted since the registration
    DebugLogger::log(
        QStringLiteral("hotkey pressed: registrationID=%1, helper=%2").arg(registrationID).arg(pressed->name));
    // Asked before the debounce, so a press that ends a recording is neither held back by the last
    // trigger nor stored as a new one. A false answer passes the press on to the debounce.
    if (shouldStopActiveToggleVoiceRecording(*pressed)) {
        DebugLogger::log(QStringLiteral("Hotkey stop requested: helper=") + pressed->name);
        stopVoiceRecordingAndTranscribe();
        return;
    }
    if (shouldAcceptHotkeyTrigger(*pressed)) {
        runHelper(*pressed);
        return;
    }
    DebugLogger::log(QStringLiteral("Hotkey trigger ignored by debounce: helper=") + pressed->name);
}

// Finds who owns a shortcut and how to write it. A window action takes its keys from the saved
// configuration, a helper from the current helper list. If the helper has gone, the owner stays
// empty and the label is neutral.
HotkeyCollisionNotice AppDelegate::hotkeyCollisionNotice(const RegisteredHotKey &owner) const
{
    if (const auto *target = std::get_if<WindowHotkeyTarget>(&owner.target)) {
        const std::optional<WindowHotkey> binding = shell.config.windowHotkeys.binding(*target);
        return { windowActionTitle(*target),
            binding ? hotkeyDebugDescription(binding->key.value_or(QString()), binding->modifiers)
                    : QStringLiteral("This shortcut") };
    }
    if (const std::optional<Helper> found = helperWithID(std::get<QUuid>(owner.target)))
        return { found->name, helperHotkeyAttemptLabel(*found) };
    return { std::nullopt, QStringLiteral("This shortcut") };
}

// Searches in list order and returns a copy, so callers may keep the result while the list
// changes. An unknown id gives an empty result, which each caller has to handle.
std::optional<Helper> AppDelegate::helperWithID(const QUuid &id) const
{
    for (const Helper &candidate : shell.helpers) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

// True when this press should end the running recording: it must be a voice helper's own
// recording, in toggle mode, and old enough. The age check keeps a press right after the start
// from counting as a stop here.
bool AppDelegate::shouldStopActiveToggleVoiceRecording(const Helper &helper)
{
    if (helper.source != Helper::Source::voice || !voiceRuns().recording())
        return false;
    if (voiceRuns().stopMode() != VoiceRecordingStopMode::toggle)
        return false;
    if (!voiceRuns().helper() || voiceRuns().helper()->id != helper.id)
        return false;
    // Without a start time no age can be worked out, so the stop is allowed at once.
    if (!voiceRuns().recordingStartedAt())
        return true;
    // The division is done in floating point because the limit is in seconds: 1500 ms becomes 1.5,
    // where whole-number division would give 1.
    const qint64 elapsedMs = voiceRuns().recordingStartedAt()->msecsTo(clock().now());
    if (double(elapsedMs) / 1000.0 >= TriggerState::toggleStopMinimumRecordingSeconds)
        return true;
    DebugLogger::log(QStringLiteral("Hotkey stop ignored: helper=") + helper.name
        + QStringLiteral(" reason=tooSoonAfterStart elapsedMs=") + QString::number(elapsedMs));
    return false;
}

// Not a pure check: accepting a press also stores its time, so call it once per press. Times are
// kept per helper id, so one helper's press does not hold back another's.
bool AppDelegate::shouldAcceptHotkeyTrigger(const Helper &helper)
{
    const qint64 now = clock().elapsedMs();
    const auto last = triggers.lastHelperHotkeyTriggerAt.constFind(helper.id);
    // With an interval of 0.5 s, for example, presses at 0, 400 and 600 ms would be accepted,
    // refused and accepted. The refused press leaves the stored time at 0, so repeated pressing
    // does not lengthen the wait.
    if (last != triggers.lastHelperHotkeyTriggerAt.constEnd()
        && double(now - *last) / 1000.0 < TriggerState::helperHotkeyDebounceInterval)
        return false;
    triggers.lastHelperHotkeyTriggerAt.insert(helper.id, now);
    return true;
}

// Decides whether a requested run may start, becomes a submit or a stop, or is refused with a
// notice. The order matters: requests that finish work already under way are tested before the
// busy checks, which would otherwise turn them away.
void AppDelegate::runHelper(const Helper &helper)
{
    const bool isAssistant = helper.source == Helper::Source::assistant;
    // A run started from the panel, or by a shortcut pressed over it, works on what the panel read
    // as it opened; it is this run's alone, and goes with it when the run is refused.
    std::optional<AutoPasteService::InvocationSelection> panelSelection
        = consumeHelpersPanelFrozenSelectionIfAvailable();
    // An assistant helper that is not universal leaves the panel in place at this point; the
    // others hide it, even if the run is refused further down.
    if (panels.helpersPanelController && panels.helpersPanelController->isVisible()
        && (!isAssistant || helper.isUniversal))
        hideHelpersPanel(false, false);

    const std::shared_ptr<AskCaptureInstructionPanelController> &askPanel = m_askCaptureRuns->instructionPanel();
    const std::optional<AskPanelContext> &askContext = m_askCaptureRuns->activePanelContext();
    // The Ask panel must be open for this very helper. If it belongs to another one, the request
    // goes on to the checks below.
    if (isAssistant && !helper.isUniversal && askPanel && askPanel->isVisible() && askContext
        && askContext->helperID == helper.id) {
        DebugLogger::log(QStringLiteral("helper run converted to active Ask submit: helper=") + helper.name);
        askPanel->submitFromHotkey();
        return;
    }

    DebugLogger::log(QStringLiteral("helper run requested: helper=") + helper.name + QStringLiteral(", helperID=")
        + idText(helper.id) + QStringLiteral(", source=") + toString(helper.source) + QStringLiteral(", kind=")
        + toString(helper.kind) + QStringLiteral(", hotkeyMode=") + toString(helper.hotkeyMode)
        + QStringLiteral(", autoPasteDisabled=") + boolText(helper.outputMode == Helper::OutputMode::popupWindow)
        + QStringLiteral(", workflowActive=") + boolText(isWorkflowActive()));

    // A run that did not come through the shortcut dispatcher has not been tested for a stop yet,
    // so the same helper ends its own recording here. For a different helper the recording goes on
    // and the request is refused.
    if (voiceRuns().recording()) {
        if (voiceRuns().helper() && voiceRuns().helper()->id == helper.id) {
            DebugLogger::log(QStringLiteral("helper run converted to voice stop request: helper=") + helper.name);
            stopVoiceRecordingAndTranscribe();
            return;
        }
        DebugLogger::log(
            QStringLiteral("helper run rejected: active voice recording belongs to another helper; requested=")
            + idText(helper.id) + QStringLiteral(", active=")
            + (voiceRuns().helper() ? idText(voiceRuns().helper()->id) : QStringLiteral("nil")));
        setRecordingBlockedNotice(helper.name);
        return;
    }

    const auto showBlocked = [this](const QString &detail) { presentStatus(StatusPresenter::blocked(detail)); };
    if (m_workflows->processingTask().isActive()) {
        DebugLogger::log(QStringLiteral("helper run rejected: processing task already active; helper=") + helper.name);
        showBlocked(QStringLiteral("Another workflow is still running. Wait for completion and try again."));
        return;
    }
    if (m_askCaptureRuns->isActive()) {
        DebugLogger::log(QStringLiteral("helper run rejected: capture workflow is active; helper=") + helper.name);
        showBlocked(QStringLiteral("Finish Screenshot before running ") + helper.name + QLatin1Char('.'));
        return;
    }

    // Placed after the refusals, which all return, so a notice just shown for a blocked run is not
    // cleared by the same call.
    dismissStaleStatusPanelIfNeeded();

    // A screenshot helper cannot run from a shortcut; every other kind goes to its run.
    if (!helper.isUniversal && helper.source == Helper::Source::screenshot) {
        setErrorStatus(QStringLiteral("Screenshot helpers are not implemented"),
            QStringLiteral("This workflow is reserved for the next rewrite pass"),
            StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
    // Calls the overload that takes a trigger and a selection, not this method again. The
    // selection is moved because it belongs to this one run.
    runHelper(helper, VoiceTrigger::press, std::move(panelSelection));
}

QString AppDelegate::windowActionTitle(WindowHotkeyTarget target)
{
    return displayName(target);
}

// Carries out a window action by its target. The two helpers panel targets and the capture target
// look at what is visible first, so the same shortcut can have a different effect on a second
// press.
void AppDelegate::handleWindowHotkey(WindowHotkeyTarget target, std::shared_ptr<KeyboardHold> keyboardHold)
{
    // Any way but opening the helpers panel, a hold this press took goes with this call.
    switch (target) {
    case WindowHotkeyTarget::helperSpotlight:
    case WindowHotkeyTarget::helpersPanel:
        if (panels.helpersPanelController && panels.helpersPanelController->isVisible())
            hideHelpersPanel(true, false);
        else
            showHelpersPanel(std::move(keyboardHold));
        return;
    case WindowHotkeyTarget::ask:
        toggleAskPanel();
        return;
    case WindowHotkeyTarget::capture: {
        // The pointer is null when there is no instruction panel; the press then starts a new
        // capture, just as it does when the panel is hidden.
        AskCaptureInstructionPanelController *askPanel = m_askCaptureRuns->instructionPanel().get();
        if (askPanel && askPanel->isVisible()) {
            // The open panel takes the shortcut: a capture instruction is sent, an Ask
            // instruction gains a screen region.
            if (askPanel->mode() == AskCaptureInstructionMode::capture)
                askPanel->submitFromHotkey();
            else
                askPanel->addCapture();
            return;
        }
        startCaptureWorkflow(std::nullopt);
        return;
    }
    case WindowHotkeyTarget::promptSandbox:
        openPromptLibrary();
        return;
    case WindowHotkeyTarget::generatePrompt:
        openGeneratePromptFromMenu();
        return;
    case WindowHotkeyTarget::activityLog:
        openHistoryWindow();
        return;
    }
}

// Opens the Ask panel, or passes the press to the one already visible. Despite the name, nothing
// in this method hides it.
void AppDelegate::toggleAskPanel()
{
    ensurePanels();
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &askPanel = m_askCaptureRuns->instructionPanel();
        askPanel && askPanel->isVisible()) {
        // The shortcut that opened the panel submits it, or starts or stops its voice input.
        askPanel->submitFromHotkey();
        return;
    }
    // Pressed over the helpers panel, the Ask action works on what the panel read.
    openAskPanel(std::nullopt, std::nullopt, consumeHelpersPanelFrozenSelectionIfAvailable());
}

// Shows the panel in two steps: its content is refreshed now, and the rest follows on a later turn
// of the event loop. The start time travels along so that the second step can measure from the
// original request.
void AppDelegate::showHelpersPanel(std::shared_ptr<KeyboardHold> keyboardHold)
{
    const qint64 startedAtMs = clock().elapsedMs();
    ensurePanels();
    // Read before the refresh, since it decides below whether the panel is brought forward at
    // once.
    const bool visibleBefore = panels.helpersPanelController && panels.helpersPanelController->isVisible();
    const bool helperEditVisible = windows.helperEdit && windows.helperEdit->isWindowVisible();
    DebugLogger::log(QStringLiteral("helpers panel show request: visibleBefore=") + boolText(visibleBefore)
        + QStringLiteral(", helperEditVisible=") + boolText(helperEditVisible) + QStringLiteral(", policy=")
        + toString(activation().policy()));
    // Showing the panel changes the active window; that change must not hide it again.
    panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addMSecs(1000);

    QElapsedTimer update;
    update.start();
    DebugLogger::log(
        QStringLiteral("perf: helpers panel show update begin helpers=") + QString::number(shell.helpers.size()));
    if (panels.helpersPanelController) {
        panels.helpersPanelController->update(shell.helpers, isWorkflowActive(), shell.config.windowActions.ask,
            windowHotkeyDisplay(WindowHotkeyTarget::ask), !shell.config.askHelperMigrationCompleted,
            savedTimeMenuTitle());
        // A panel already on screen is raised straight away; a hidden one is left to the deferred
        // step.
        if (visibleBefore)
            panels.helpersPanelController->orderFrontRegardless();
    }
    // Nanoseconds divided by a million give milliseconds, so 2500000 is logged as 2.5.
    DebugLogger::log(QStringLiteral("perf: helpers panel show update end durationMs=")
        + QString::asprintf("%.1f", double(update.nsecsElapsed()) / 1e6));
    logHelpersPanelAppDelegatePerf(QStringLiteral("show-after-update"), startedAtMs);

    std::weak_ptr<char> alive = m_alive;
    // The hold is moved into the callback so that it outlives this call. The lambda has to be
    // mutable, because in a const one the inner move would only copy the pointer and leave a
    // second owner behind.
    QTimer::singleShot(0, this, [this, alive, startedAtMs, keyboardHold = std::move(keyboardHold)]() mutable {
        if (alive.lock())
            showHelpersPanelAfterSelectionProbe(startedAtMs, std::move(keyboardHold));
    });
}

} // namespace quillmot
