// Helper runs: routing a triggered helper to its run (the transform and universal runs are
// HelperRunWorkflow's), the dictation start, and the housekeeping around a run.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "system/AutoPasteService.h"
#include "voice/MicrophonePermissionService.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/HelperRun/HelperRunWorkflow.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/WorkflowCoordinator.h"

#include <QTimer>

namespace quillmot {

void AppDelegate::runHelper(
    const Helper &helper, VoiceTrigger trigger, std::optional<AutoPasteService::InvocationSelection> panelSelection)
{
    runSelectionFirstHelper(helper, trigger, std::move(panelSelection));
}

// Picks the run for a helper. The universal flag is tested before the source, so a universal
// helper whose source is voice still goes to runUniversalHelper and doesn't start a dictation.
// Text selected before the panel opened is moved along to the runs that can use it; dictation
// takes none.
void AppDelegate::runSelectionFirstHelper(
    const Helper &helper, VoiceTrigger trigger, std::optional<AutoPasteService::InvocationSelection> panelSelection)
{
    DebugLogger::log(QStringLiteral("helper run: helper=%1 trigger=%2").arg(helper.name, toString(trigger)));
    if (helper.isUniversal) {
        runUniversalHelper(helper, trigger, std::move(panelSelection));
        return;
    }
    switch (helper.source) {
    case Helper::Source::selectedText:
        runTransformHelper(helper, trigger, std::move(panelSelection));
        return;
    case Helper::Source::voice:
        runDictateHelper(helper, trigger);
        return;
    case Helper::Source::assistant:
        openAskPanel(std::nullopt, std::optional<Helper>(helper), std::move(panelSelection));
        return;
    case Helper::Source::screenshot:
        setErrorStatus(QStringLiteral("Screenshot helpers are not supported"),
            QStringLiteral("Use the Screenshot action instead."), StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
}

// Reading the selection also uses it up: a visible panel takes it, and in any other case it is
// dropped, so that an old selection can't feed a later run.
std::optional<AutoPasteService::InvocationSelection> AppDelegate::consumeHelpersPanelFrozenSelectionIfAvailable()
{
    if (panels.helpersPanelController && panels.helpersPanelController->isVisible())
        return m_helperRuns->takeFrozenSelection();
    // Read for a panel that is gone (closed, or hidden for the edit window): whatever window is in
    // front now, that text is not what the person selected there.
    m_helperRuns->dropFrozenSelection();
    return std::nullopt;
}

QCoro::Task<AutoPasteService::InvocationSelection> AppDelegate::resolveInvocationSelectedText(
    AutoPasteService::SelectedTextProbeTrigger trigger, bool required, CancellationToken token)
{
    return m_helperRuns->readSelectionAtInvocation(trigger, required, std::move(token));
}

// Differs from the universal run in one argument: here the selection is required, there it is
// optional.
void AppDelegate::runTransformHelper(
    const Helper &helper, VoiceTrigger trigger, std::optional<AutoPasteService::InvocationSelection> panelSelection)
{
    m_helperRuns->start(helper, trigger, HelperRunWorkflow::SelectionSource::required, std::move(panelSelection));
}

void AppDelegate::runUniversalHelper(
    const Helper &helper, VoiceTrigger trigger, std::optional<AutoPasteService::InvocationSelection> panelSelection)
{
    m_helperRuns->start(helper, trigger, HelperRunWorkflow::SelectionSource::optional, std::move(panelSelection));
}

// The panel refresh is scheduled whether or not recording started, since startVoiceRecording may
// also turn the request down or end in an error.
void AppDelegate::runDictateHelper(const Helper &helper, VoiceTrigger trigger)
{
    DebugLogger::log(QStringLiteral("dictate helper begin voice-only: helper=%1, helperID=%2, trigger=%3")
                         .arg(helper.name, helper.id.toString(QUuid::WithoutBraces), toString(trigger)));
    startVoiceRecording(helper, trigger, VoiceRecordingRules::dictatePromptContext(helper));
    scheduleDeferredPanelRefresh();
}

void AppDelegate::startVoiceRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext)
{
    // One run at a time. A refused key press gets a beep, a refused hold stays silent. This test
    // comes before anything is changed, so the run in progress is not disturbed.
    if (isWorkflowActive()) {
        if (trigger == VoiceTrigger::press)
            beep();
        return;
    }
    m_workflows->endQuietPeriod();
    // Nobody is asked on this desktop: recording is possible exactly when a microphone exists, and
    // the answer is known at once.
    if (MicrophonePermissionService::requestIfNeeded(*voiceAudioServices().devices)) {
        // The result viewer is prepared after recording has begun, so that its preparation doesn't
        // hold up the start.
        beginVoiceRecording(helper, trigger, promptContext);
        prepareResultViewer(helper);
        return;
    }
    // No recording has begun, so the hold state is cleared; otherwise the release of the key would
    // still refer to a recording that doesn't exist.
    if (trigger == VoiceTrigger::hold) {
        triggers.shouldStopHeldVoiceRecordingOnRelease = false;
        triggers.activeHoldHelperID.reset();
    }
    MicrophonePermissionService::openSettings();
    setErrorStatus(voiceWorkflowFailedTitle(), QStringLiteral("No microphone input is available"),
        StatusPanelTerminalAction::openActivityLog(), true);
}

// A zero timer puts the refresh off until control is back in the event loop, so panels aren't
// rebuilt in the middle of the handler that started the run. The alive check covers a delegate
// that is shutting down by then.
void AppDelegate::scheduleDeferredPanelRefresh()
{
    std::weak_ptr<char> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock())
            return;
        refreshPanels(false);
        scheduleDeferredStatusMenuRebuild();
    });
}

void AppDelegate::setRecordingBlockedNotice(const QString &requestedHelperName)
{
    // Without a voice helper to name, the text falls back to "A helper is already running, so
    // Translate cannot start", with Translate as the requested one.
    const QString running = voiceRuns().helper() ? voiceRuns().helper()->name : QStringLiteral("A helper");
    showRecordingWarningOverlay(QStringLiteral("Helper already running"),
        QStringLiteral("%1 is already running, so %2 cannot start.").arg(running, requestedHelperName));
}

bool AppDelegate::shouldDismissStaleTerminalStatus(const StatusPanelState &state)
{
    return StatusPresenter::isStaleTerminalStatus(state);
}

// Leaves the panel alone while a run is active or when its state isn't a stale end state. The idle
// status is applied last, after the panel and the animation are gone, so neither is left showing
// the old result.
void AppDelegate::dismissStaleStatusPanelIfNeeded()
{
    if (isWorkflowActive() || !panels.statusPanelController)
        return;
    if (!shouldDismissStaleTerminalStatus(panels.statusPanelController->state()))
        return;
    dismissStatusPanel(QStringLiteral("dismissStaleStatusPanelIfNeeded()"));
    stopStatusAnimation();
    applyIdleStatus();
}

void AppDelegate::restoreHelpersPanelAfterWorkflowIfNeeded()
{
    // If a run is still active the flag stays set, so a later call can do the work. Once it goes
    // ahead the flag is cleared first, and the rebuild happens once per request.
    if (!m_restoreHelpersPanelAfterWorkflow || isWorkflowActive())
        return;
    m_restoreHelpersPanelAfterWorkflow = false;
    rebuildStatusItemMenu();
}

} // namespace quillmot
