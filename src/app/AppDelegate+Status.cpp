// How every workflow shows itself: in-progress and final statuses in the status panel, their
// automatic dismissal, and the success, error, delivery, cancelled and warning statuses built on
// them; the recording meter that polls whichever recording runs and draws its level and timer.
#include "app/AppDelegate.h"
#include "core/LogText.h"
#include "panels/Ask/AskPanelController.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "app/StatusItem.h"
#include "app/StatusItemImages.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "panels/StatusPanelController.h"
#include "panels/StatusPanelPresentation.h"
#include "platform/AccessibilityClient.h"
#include "platform/x11/X11Platform.h"
#include "system/AutoPasteService.h"
#include "voice/VoiceRecordingSession.h"
#include "windows/WindowControllers.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"
#include "workflows/VoiceRecordingRules.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace quillmot {
namespace {

using namespace std::chrono_literals;

// The countdown below writes the same 40 ms as 0.04 s when it counts its ticks, so the two values
// have to change together. If they differ, the bar fills faster or slower than the seconds beside
// it.
constexpr auto countdownTick = 40ms;
// After the last tick the panel stays at 0 with a full bar for this long before it goes. A 3 s
// status is therefore dismissed 3260 ms after its countdown started.
constexpr auto countdownFinalDelay = 260ms;

QString nilOr(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("nil");
}

// A fresh state of a phase with the texts it shows; every other field at its default.
StatusPanelState panelState(
    StatusPanelPhase phase, const RenderedStatusText &text, const std::optional<QString> &helperName)
{
    StatusPanelState state;
    state.phase = phase;
    state.title = text.title;
    state.detail = text.detail;
    state.helperName = helperName;
    return state;
}

} // namespace

// Shows a status that stays until something replaces it. The pending countdown is cancelled and
// the presentation sequence moves on, so a countdown coroutine that still gets to run finds its
// captured sequence out of date and leaves this status alone.
void AppDelegate::setActiveStatus(
    StatusPanelPhase phase, const QString &title, const QString &detail, const std::optional<QString> &helperName)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(QStringLiteral("perf: status active begin phase=%1 title=%2 helper=%3")
                         .arg(toString(phase), title, nilOr(helperName)));
    status.autoDismissTask.cancel();
    ++status.presentationSequence;
    ++status.dismissSequence;

    // The switch settles the indicator before the panel is drawn. Applying, transcribing and
    // post-processing share one animation. The last group just stops whatever animation the
    // previous status left running and sets no symbol of its own.
    switch (phase) {
    case StatusPanelPhase::reading:
        stopStatusAnimation();
        applyIndicatorSymbol(QStringLiteral("doc.text.magnifyingglass"));
        break;
    case StatusPanelPhase::applying:
    case StatusPanelPhase::transcribing:
    case StatusPanelPhase::postProcessing:
        startStatusAnimation(StatusAnimationKind::aiProcessing);
        break;
    case StatusPanelPhase::recording:
        startStatusAnimation(StatusAnimationKind::voiceRecording);
        break;
    case StatusPanelPhase::idle:
    case StatusPanelPhase::warning:
    case StatusPanelPhase::success:
    case StatusPanelPhase::error:
        stopStatusAnimation();
        break;
    }

    const RenderedStatusText text = renderedStatusText(title, detail, helperName);
    DebugLogger::log(
        QStringLiteral("perf: status active after-render durationMs=%1 renderedTitle=%2").arg(ms(total), text.title));
    ensurePanels();
    DebugLogger::log(QStringLiteral("perf: status active after-ensurePanels durationMs=") + ms(total));
    if (panels.statusPanelController) {
        QElapsedTimer update;
        update.start();
        panels.statusPanelController->update(panelState(phase, text, helperName));
        DebugLogger::log(
            QStringLiteral("perf: status active panel.update durationMs=%1 totalMs=%2").arg(ms(update), ms(total)));
    }
    ensureGeneratePromptWindowVisibleForVoice();
    DebugLogger::log(QStringLiteral("perf: status active after-generate-prompt-check durationMs=") + ms(total));
    if (shell.statusItem && shell.statusItem->hasButton())
        shell.statusItem->setToolTip(shell.appUpdateState.tooltipText());
    DebugLogger::log(QStringLiteral("perf: status active end durationMs=") + ms(total));
}

// A requested number wins over the configured one, which is rounded to whole seconds: 2.5 gives 3.
// The result is at least 1, so a requested 0 or a configured 0.4 still gives a one-second
// countdown.
qint64 AppDelegate::statusCountdownSeconds(std::optional<int> requested) const
{
    const qint64 seconds = requested ? qint64(*requested) : qint64(std::llround(shell.config.statusAutoDismissSeconds));
    return std::max<qint64>(1, seconds);
}

// Shows a final status and, if it dismisses itself, starts the countdown that redraws and finally
// removes it. The sequence number taken here is this status's identity: the countdown compares it
// after every sleep and gives up once another status has taken the panel.
void AppDelegate::startTerminalStatus(const TerminalStatus &terminal)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(
        QStringLiteral("perf: terminal status begin phase=%1 title=%2 action=%3 autoDismiss=%4 helper=%5 "
                       "hasResultFile=%6")
            .arg(toString(terminal.phase), terminal.title, terminal.action.logText(), boolText(terminal.autoDismiss),
                nilOr(terminal.helperName), boolText(terminal.resultFileURL.has_value())));
    status.autoDismissTask.cancel();
    const quint64 sequence = ++status.presentationSequence;

    ensurePanels();
    DebugLogger::log(QStringLiteral("perf: terminal status after-ensurePanels durationMs=") + ms(total));
    const qint64 seconds = statusCountdownSeconds(terminal.autoDismissSeconds);
    const RenderedStatusText text = renderedStatusText(terminal.title, terminal.detail, terminal.helperName);
    DebugLogger::log(
        QStringLiteral("perf: terminal status after-render durationMs=%1 renderedTitle=%2").arg(ms(total), text.title));

    StatusPanelState state = panelState(terminal.phase, text, terminal.helperName);
    state.terminalAction = terminal.action;
    state.secondaryTerminalAction = terminal.secondaryAction;
    state.usesCompactTerminalLayout = terminal.usesCompactTerminalLayout;
    state.successGlyph = terminal.successGlyph;
    state.resultFileURL = terminal.resultFileURL;
    state.kind = terminal.kind;
    // Each tick of the countdown shows this state with its own remaining seconds.
    const StatusPanelState snapshot = state;
    // The countdown fields go into the first drawing but not into the snapshot, where every tick
    // fills in its own. Without auto-dismiss they keep their defaults.
    if (terminal.autoDismiss) {
        state.countdownSeconds = seconds;
        state.countdownTotalSeconds = seconds;
        state.countdownProgress = 0.0;
    }
    if (panels.statusPanelController) {
        QElapsedTimer update;
        update.start();
        panels.statusPanelController->update(state);
        DebugLogger::log(
            QStringLiteral("perf: terminal status panel.update durationMs=%1 totalMs=%2").arg(ms(update), ms(total)));
    }
    ensureGeneratePromptWindowVisibleForVoice();
    DebugLogger::log(QStringLiteral("perf: terminal status after-generate-prompt-check durationMs=") + ms(total));
    if (shell.statusItem && shell.statusItem->hasButton())
        shell.statusItem->setToolTip(shell.appUpdateState.tooltipText());
    DebugLogger::log(QStringLiteral("perf: terminal status after-menu-line durationMs=") + ms(total));

    if (!terminal.autoDismiss) {
        DebugLogger::log(QStringLiteral("perf: terminal status end durationMs=%1 autoDismiss=false").arg(ms(total)));
        return;
    }
    // Captured beside the sequence because the two end a countdown for different reasons. A new
    // status changes the sequence. A call of bumpStatusInteractionGeneration leaves the same
    // status on screen and just stops its countdown.
    const quint64 generation = status.interactionGeneration;
    DebugLogger::log(QStringLiteral("perf: terminal status scheduling auto-dismiss seconds=%1 durationMs=%2")
                         .arg(seconds)
                         .arg(ms(total)));

    Clock *clockRef = &clock();
    // Copied out because the terminal argument is a reference, and the coroutine goes on long
    // after this method has returned.
    const std::function<void()> onAutoDismiss = terminal.onAutoDismiss;
    const std::weak_ptr<char> alive = m_alive;
    status.autoDismissTask.start([this, alive, clockRef, seconds, sequence, generation, snapshot, onAutoDismiss](
                                     CancellationToken token) -> QCoro::Task<void> {
        // Both this check and the next read members through the captured this, so after a sleep
        // they may be called once the alive flag has been found, not before. The conditions below
        // keep that order.
        const auto replaced
            = [&] { return status.presentationSequence != sequence || status.interactionGeneration != generation; };
        const auto panelInProgress
            = [&] { return panels.statusPanelController && isInProgress(panels.statusPanelController->state().phase); };
        // 25 ticks a second; the remaining seconds in whole numbers, counted without rounding
        // errors so that 3 s shows 3, 2, 1, 0 at 0, 1, 2 and 3 s.
        const qint64 ticks = std::max<qint64>(1, std::llround(double(seconds) / 0.04));
        // Every tick is due at its own time after the start, not one interval after the work of
        // the tick before: a busy main thread makes a tick late, never the whole countdown.
        const qint64 startedAtMs = clockRef->elapsedMs();
        const qint64 tickMs = countdownTick.count();
        // Turns a due time, counted from the start of the countdown, into the sleep still needed.
        // A time already past gives 0 rather than a negative sleep.
        const auto untilDue = [&](qint64 dueMs) {
            return std::chrono::milliseconds(std::max<qint64>(0, startedAtMs + dueMs - clockRef->elapsedMs()));
        };
        for (qint64 tick = 1;;) {
            co_await sleepFor(untilDue(tick * tickMs), token, *clockRef);
            // The panel's phase is checked as well as the sequence: once the panel shows work in
            // progress, drawing the snapshot would put the finished status back over it.
            if (!alive.lock() || replaced() || panelInProgress())
                co_return;
            if (panels.statusPanelController) {
                StatusPanelState shown = snapshot;
                // The division rounds up in whole numbers. With 3 s there are 75 ticks: tick 24
                // gives (153 + 74) / 75 = 3, tick 25 gives (150 + 74) / 75 = 2, tick 50 gives (75
                // + 74) / 75 = 1 and tick 75 gives 74 / 75 = 0.
                const qint64 left = seconds * (ticks - tick);
                shown.countdownSeconds = std::max<qint64>(0, (left + ticks - 1) / ticks);
                shown.countdownTotalSeconds = seconds;
                shown.countdownProgress = std::min(1.0, double(tick) / double(ticks));
                panels.statusPanelController->update(shown);
            }
            if (tick >= ticks)
                break;
            // A tick that came too late to show is skipped rather than shown in a burst.
            const qint64 passedTicks = (clockRef->elapsedMs() - startedAtMs) / tickMs;
            // If tick 10 was drawn at 400 ms and the thread was then busy until 1010 ms, 25 ticks
            // have passed and the next is 26, due at 1040 ms. The inner maximum makes the loop
            // move on by at least one tick, and the outer minimum keeps the last tick, the one
            // that shows 0, from being skipped.
            tick = std::min(ticks, std::max(tick + 1, passedTicks + 1));
        }
        // Due from the start of the countdown like the ticks, so lateness in the last tick does
        // not add to the time the 0 stays on screen.
        co_await sleepFor(untilDue(ticks * tickMs + countdownFinalDelay.count()), token, *clockRef);
        if (!alive.lock() || token.isCancelled() || replaced())
            co_return;
        // This has to come before the check for running work. A warning overlay lies over a
        // running recording, so the check below would return and leave the warning on screen with
        // its countdown at 0.
        if (status.activeRecordingWarningOverlay) {
            dismissRecordingWarningOverlay(QStringLiteral("auto-dismiss"));
            co_return;
        }
        // A run or a recording keeps the status on screen, its countdown at 0.
        if (voiceRuns().recording() || m_askCaptureRuns->instructionRecording()
            || m_workflows->processingTask().isActive() || panelInProgress())
            co_return;
        // The status's own callback runs while its panel is still up. Then the result source kept
        // for that status is forgotten, the panel goes, the indicator returns to idle, and only
        // after that may a waiting notice take the place.
        if (onAutoDismiss)
            onAutoDismiss();
        status.pendingResultPanelSource.reset();
        dismissStatusPanel(QStringLiteral("auto-dismiss"));
        stopStatusAnimation();
        applyIdleStatus();
        // A notice that waited for this status comes next; a kept recording is offered after it.
        showNextWaitingStatus();
    });
}

// Stops a running countdown without cancelling its task: at its next check the countdown sees a
// generation other than the one it captured and returns, so the status stays on screen. A terminal
// status started later captures the new number and counts down as usual.
quint64 AppDelegate::bumpStatusInteractionGeneration(const QString &reason)
{
    const quint64 generation = ++status.interactionGeneration;
    DebugLogger::log(QStringLiteral("status interaction generation=%1 reason=%2").arg(generation).arg(reason));
    return generation;
}

// Goes by the phase the panel's state holds, so a warning laid over a running recording counts
// too. Without a panel the answer is no.
bool AppDelegate::isTerminalWarningStatusVisible() const
{
    if (!panels.statusPanelController)
        return false;
    const StatusPanelPhase phase = panels.statusPanelController->state().phase;
    return phase == StatusPanelPhase::warning || phase == StatusPanelPhase::error;
}

// The common path of the final statuses built by StatusPresenter. The animation is stopped before
// the symbol is applied, so no later frame replaces it, and the old completion effect is cleared
// before a new one may start. The beep comes last, once the panel has been updated.
void AppDelegate::presentStatus(const PresentedStatus &presented)
{
    stopStatusAnimation();
    cleanupCompletionEffect();
    if (!presented.indicatorSymbol.isEmpty())
        applyIndicatorSymbol(presented.indicatorSymbol);
    if (presented.playsCompletionSound)
        playCompletionSound(shell.config.completionSoundID);
    if (presented.playsCompletionEffect)
        playCompletionEffect();
    startTerminalStatus(presented);
    if (presented.beeps)
        beep();
}

void AppDelegate::setSuccessStatus(
    const QString &title, const QString &detail, const std::optional<QString> &helperName, bool playsSound)
{
    DebugLogger::log(QStringLiteral("perf: status success begin title=%1 helper=%2 playsSound=%3")
                         .arg(title, nilOr(helperName), boolText(playsSound)));
    presentStatus(StatusPresenter::success(title, detail, helperName, playsSound));
}

void AppDelegate::setResultAvailableStatus(const QString &helperName, const std::optional<QUrl> &outputFileURL,
    const std::optional<OutputSource> &resultPanelSource, const std::optional<QString> &title,
    const std::optional<QString> &detail, bool playsSound)
{
    DebugLogger::log(QStringLiteral("perf: status result-available begin helper=%1 hasOutputFile=%2 playsSound=%3 "
                                    "resultPanelSource=%4")
                         .arg(helperName, boolText(outputFileURL.has_value()), boolText(playsSound),
                             resultPanelSource ? rawValue(*resultPanelSource) : QStringLiteral("nil")));
    // Without an output file there is no result to offer, so this becomes a plain success. For a
    // helper named Summary and no texts given, it reads "Summary completed" and "Done".
    if (!outputFileURL) {
        setSuccessStatus(title.value_or(helperName + QStringLiteral(" completed")),
            detail.value_or(QStringLiteral("Done")), helperName, playsSound);
        return;
    }
    // Assigned even when no source was given, so a result without one does not inherit the source
    // of the result before it. The countdown clears it when it dismisses the status.
    status.pendingResultPanelSource = resultPanelSource;
    presentStatus(StatusPresenter::result(helperName, *outputFileURL, title, detail, playsSound));
}

// The url and the detail are taken by value because the coroutine may be suspended while the
// opener answers, and references to the caller's arguments could be gone by then.
QCoro::Task<bool> AppDelegate::openChatGPTContinuation(QUrl url, QString successDetail)
{
    // Only the desktop's URL opener is given the link; the prompt itself stays out of the log.
    const std::weak_ptr<char> alive = m_alive;
    // The confirming opener is preferred since its answer is awaited; the plain one is the
    // fallback. With neither set, this stays false and the person gets the error status.
    bool opened = false;
    if (m_services.openURLConfirmed)
        opened = co_await m_services.openURLConfirmed(url);
    else
        opened = m_services.openURL && m_services.openURL(url);
    // The application object may have gone during the wait, so no member is touched before this
    // check. The caller is then told false, whatever the opener answered.
    if (!alive.lock())
        co_return false;
    DebugLogger::log(QStringLiteral("chat hand-off: ") + successDetail
        + QStringLiteral(" linkChars=%1 opened=%2")
              .arg(url.toEncoded().size())
              .arg(opened ? QStringLiteral("true") : QStringLiteral("false")));
    if (opened) {
        setSuccessStatus(QStringLiteral("ChatGPT opened"), successDetail, std::nullopt, true);
    } else {
        setErrorStatus(QStringLiteral("Continue failed"),
            QStringLiteral("Could not open ChatGPT. The result popup will reopen."),
            StatusPanelTerminalAction::openActivityLog(), true);
    }
    co_return opened;
}

void AppDelegate::setErrorStatus(
    const QString &title, const QString &detail, const StatusPanelTerminalAction &action, bool logToHistory)
{
    DebugLogger::log(QStringLiteral("error status: ") + title + QStringLiteral(": ") + detail);
    const bool onboardingVisible = windows.onboarding && windows.onboarding->isWindowVisible();
    // The onboarding's test drive shows its own outcome; its failures stay out of the history.
    if (logToHistory && !onboardingVisible && !m_testDriveRuns->isInProgress()) {
        // The entry borrows the fields of a run: the error's title is stored as the input and its
        // detail as the output, with an empty prompt. It is appended before the status is
        // presented.
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = clock().now();
        entry.kind = RunHistoryEntry::EntryKind::error;
        entry.helperName = QStringLiteral("System Error");
        entry.sourceLabel = QStringLiteral("System");
        entry.inputText = title;
        entry.prompt = QString();
        entry.outputText = detail;
        appendRunHistoryEntry(entry, true);
    }
    presentStatus(StatusPresenter::error(title, detail, action));
}

void AppDelegate::showAutoPasteFallbackStatus(const std::exception_ptr &error, const Helper &helper, bool didCopy)
{
    bool permissionMissing = false;
    // An exception_ptr can be examined only by throwing it again. A null pointer, another kind of
    // paste error or an unrelated exception leaves permissionMissing false, so the general
    // fallback text is chosen. Nothing thrown here leaves the method.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AutoPasteService::Error &pasteError) {
        permissionMissing = pasteError.kind() == AutoPasteService::Error::Kind::accessibilityPermissionRequired;
    } catch (...) {
    }
    presentStatus(StatusPresenter::autoPasteFallback(permissionMissing, helper.name, didCopy));
}

void AppDelegate::showAskOutputWindowStatus(const QString &helperName, bool didCopy)
{
    presentStatus(StatusPresenter::resultWindowShown(helperName, didCopy));
}

void AppDelegate::showSmartOutputWindowStatus(const Helper &helper)
{
    presentStatus(StatusPresenter::resultWindowShown(helper.name, false));
}

void AppDelegate::showVoiceTargetChangedStatus(
    const Helper &helper, bool didCopy, const std::optional<QUrl> &outputFileURL, const QString &reason)
{
    presentStatus(StatusPresenter::voiceTargetChanged(helper.name, didCopy, outputFileURL, reason));
}

void AppDelegate::showCancelledRunStatus(const RunHistoryEntry &entry)
{
    presentStatus(StatusPresenter::cancelled(entry.id));
}

void AppDelegate::showRecordingWarningOverlay(const QString &title, const QString &detail)
{
    // The warning belongs to a voice run's recording. During an Ask dictation, or when the
    // recording has already ended, there is nothing to go back to and nothing is shown.
    if (!voiceRuns().recording())
        return;
    // Set before the status is presented. It makes the countdown end in
    // dismissRecordingWarningOverlay, which can return to the recording status, instead of in the
    // ordinary dismissal, and it keeps the level poll from writing the timer into the panel.
    status.activeRecordingWarningOverlay = true;
    PresentedStatus warning = StatusPresenter::warning(title, detail);
    warning.usesCompactTerminalLayout = true;
    presentStatus(warning);
}

void AppDelegate::showRecordingInterruption(const QString &failure)
{
    if (!voiceRuns().recording())
        return;
    status.activeRecordingWarningOverlay = true;
    PresentedStatus warning = StatusPresenter::warning(
        QStringLiteral("Recording interrupted"), failure + QStringLiteral(" What was recorded is kept."));
    warning.usesCompactTerminalLayout = true;
    // Nothing is heard any more: a countdown back to "Recording" would show a clock running over
    // words that are lost.
    warning.autoDismiss = false;
    presentStatus(warning);
}

void AppDelegate::openAccessibilitySettingsFromStatusPanel()
{
    const std::unique_ptr<AccessibilityClient> accessibility = x11::createAccessibilityClient();
    AccessibilityPermissionService::openSettings(*accessibility);
    dismissStatusPanel(QStringLiteral("openAccessibilitySettingsFromStatusPanel()"));
}

void AppDelegate::openScreenRecordingSettingsFromStatusPanel()
{
    DebugLogger::log(QStringLiteral("screen recording: an X11 session needs no permission to capture the screen"));
    dismissStatusPanel(QStringLiteral("openScreenRecordingSettingsFromStatusPanel()"));
}

QString AppDelegate::recordingTimerText(double elapsedSeconds)
{
    // The qualified name is needed: unqualified, the call would find this member function first
    // and call itself without end.
    return quillmot::recordingTimerText(elapsedSeconds);
}

// One loop serves voice runs, Ask dictations and the test drive, looked up in that order at every
// pass, and it ends by itself when none is recording. Any earlier loop is cancelled first, so a
// second start does not poll the levels twice.
void AppDelegate::startRecordingLevelUpdates()
{
    voiceRuns().levelTask().cancel();
    std::weak_ptr<char> alive = m_alive;
    Clock *clockRef = &clock();
    voiceRuns().levelTask().start([this, alive, clockRef](CancellationToken token) -> QCoro::Task<void> {
        while (alive.lock() && !token.isCancelled()) {
            // The loop holds its own share of the session, so the session outlives a poll that
            // stops the recording and lets go of it.
            std::shared_ptr<VoiceRecordingSession> session = voiceRuns().recording();
            if (!session)
                session = m_askCaptureRuns->instructionRecording();
            if (!session)
                session = m_testDriveRuns->recording();
            if (!session)
                co_return;
            // True just for the poll in which the voice run's hard timeout is set. The loop then
            // goes round at once to see what is still recording. On the next pass the flag is
            // already set before the poll, so the loop sleeps again instead of spinning.
            const bool reachedLimit = [&] {
                const std::optional<double> raw = session->sampleLevel();
                const auto hardTimeout
                    = [this] { return voiceRuns().run() && voiceRuns().run()->didTriggerHardTimeout; };
                const bool before = hardTimeout();
                pollRecordingLevel(*session, raw);
                return !before && hardTimeout();
            }();
            // The poll can stop the recording and with it this task, so cancellation is looked at
            // before another pass or a sleep.
            if (token.isCancelled())
                co_return;
            if (reachedLimit)
                continue;
            try {
                co_await sleepFor(std::chrono::milliseconds(VoiceRecordingRules::pollIntervalMs), token, *clockRef);
            } catch (const CancellationError &) {
                co_return;
            }
        }
    });
}

void AppDelegate::pollRecordingLevel(VoiceRecordingSession &session, std::optional<double> raw)
{
    // A poll without new audio says nothing about the room: counted as silence, the first one
    // (always before any audio) would seed the noise floor with 0 and make steady noise speech.
    const RecordingLevelStatistics::Sample sample
        = raw ? voiceRuns().levels().add(*raw) : voiceRuns().levels().addStale();
    ++voiceRuns().levelLogTick();
    status.menuWaveformSamples = VoiceRecordingRules::pushedWaveformSample(status.menuWaveformSamples, sample.display);
    advanceRecordingIndicator();

    StatusPanelController *panel = panels.statusPanelController.get();
    const bool panelRecording = panel && panel->state().phase == StatusPanelPhase::recording;
    // The panel is redrawn (and its bars animated anew) only when it would show something else:
    // new text, or a level its bars draw at least half a pixel apart. In silence it rests.
    const auto updatePanel = [&](StatusPanelState state) {
        // Callers must have checked that the panel exists, as panelRecording does. Smoothing
        // starts from the level on screen, not from the last computed one, so a change too small
        // to draw leaves the starting point of the next poll where it was.
        const StatusPanelState &shown = panel->state();
        const double level = VoiceRecordingRules::smoothedLevel(sample.display, shown.recordingLevel);
        // The shown level is put in first so that the comparison sees differences in the other
        // fields alone; whether the level itself is worth a redraw is asked separately.
        state.recordingLevel = shown.recordingLevel;
        if (state == shown && !RecordingWaveform::drawsDifferently(level, shown.recordingLevel))
            return;
        state.recordingLevel = level;
        panel->update(state);
    };
    const auto updateLevelOnly = [&] { updatePanel(panel->state()); };

    if (m_askCaptureRuns->instructionRecording()) {
        // The Ask panel draws its own clock and meter; the dictation ends itself at the limit and
        // sends what was said.
        const double elapsed
            = VoiceRecordingRules::clampedDuration(double(session.startedAt.msecsTo(clock().now())) / 1000.0);
        if (AskPanelController *askPanel = this->askPanel())
            askPanel->model().setRecordingProgress(elapsed, sample.display);
        // A dictation's limit is measured here from the session's start, while a voice run's comes
        // from checkRecording below. The return matters in both: the recording has been stopped,
        // so nothing more is drawn or logged for this poll.
        if (elapsed >= VoiceRecordingRules::hardLimitSeconds) {
            DebugLogger::log(QStringLiteral("ask instruction recording reached its limit"));
            stopAskInstructionRecordingAndTranscribe(true);
            return;
        }
    } else if (const std::optional<VoiceRunWorkflow::RecordingCheck> check = voiceRuns().checkRecording(session)) {
        switch (check->outcome) {
        case VoiceRunWorkflow::RecordingCheck::Outcome::captureFailed:
            showRecordingInterruption(check->failure);
            return;
        case VoiceRunWorkflow::RecordingCheck::Outcome::limitReached:
            stopVoiceRecordingAndTranscribe();
            return;
        case VoiceRunWorkflow::RecordingCheck::Outcome::recording:
            break;
        }
        const double elapsed = check->elapsedSeconds;
        // While a warning covers the recording its text must stay, so the timer is not written.
        // The timer needs no catching up later, since it is worked out from the start of the
        // recording.
        if (panelRecording && !status.activeRecordingWarningOverlay) {
            if (m_testDriveRuns->recording()) {
                // The test drive keeps the title and detail it put on the panel; just the bars
                // move.
                updateLevelOnly();
            } else {
                StatusPanelState state = panel->state();
                state.title = QStringLiteral("Recording");
                state.detail = recordingTimerText(elapsed);
                state.recordingHintLeading.reset();
                state.recordingHintHotkey.reset();
                state.recordingHintTrailing.reset();
                updatePanel(state);
            }
        }
    } else if (panelRecording && m_testDriveRuns->recording()) {
        updateLevelOnly();
    }

    if (voiceRuns().levelLogTick() % VoiceRecordingRules::levelLogEveryPolls == 0) {
        // A raw value of -1 marks a poll that brought no new audio, which a measured 0 would not
        // show.
        DebugLogger::log(
            QString::asprintf("Voice levels: raw=%.3f floor=%.3f signal=%.3f peak=%.3f ratio=%.3f frames=%lld",
                raw.value_or(-1), voiceRuns().levels().noiseFloor, sample.signal, voiceRuns().levels().peakSignal,
                voiceRuns().levels().speechRatio(), qlonglong(voiceRuns().levels().frameCount)));
    }
}

// Ends a warning laid over a recording in one of several ways: the interruption is shown again,
// the recording is stopped, the panel goes, or the recording status comes back. Without an active
// overlay the call does nothing, so the countdown and the person may both ask for it.
void AppDelegate::dismissRecordingWarningOverlay(const QString &source, bool byUser)
{
    if (!status.activeRecordingWarningOverlay)
        return;
    const std::optional<QString> captureFailure
        = voiceRuns().run() ? voiceRuns().run()->captureFailure : std::optional<QString>();
    const VoiceRecordingRules::RecordingWarningEnding ending = VoiceRecordingRules::recordingWarningEnding(
        voiceRuns().recording() != nullptr, captureFailure.has_value(), byUser);
    if (ending == VoiceRecordingRules::RecordingWarningEnding::keepWarning) {
        // Another warning laid over the interruption gives way to it again.
        DebugLogger::log(QStringLiteral("recording warning overlay kept: the capture has ended source=") + source);
        // When the countdown itself made this call, it cancels the task it is running in; that
        // coroutine returns right afterwards. The interruption shown next has no countdown of its
        // own.
        status.autoDismissTask.cancel();
        // The dereference relies on keepWarning being chosen only when a capture failure was
        // reported to recordingWarningEnding.
        showRecordingInterruption(*captureFailure);
        return;
    }
    if (ending == VoiceRecordingRules::RecordingWarningEnding::stopRecording) {
        DebugLogger::log(
            QStringLiteral("recording warning overlay dismissed: the interrupted recording stops source=") + source);
        stopVoiceRecordingAndTranscribe();
        return;
    }
    // Cleared before the recording status returns, so the next poll may write the timer into the
    // panel again.
    status.activeRecordingWarningOverlay = false;
    status.autoDismissTask.cancel();
    stopStatusAnimation();
    cleanupCompletionEffect();
    if (ending == VoiceRecordingRules::RecordingWarningEnding::dismissPanel) {
        dismissStatusPanel(source);
        return;
    }
    const QDateTime now = clock().now();
    // Counted from the real start, so the time spent under the warning is included: a recording
    // begun 12.4 s ago resumes at 12.4 s. An unknown start gives 0, and a system clock that was
    // set back cannot make it negative.
    const double elapsed = std::max(0.0, double(voiceRuns().recordingStartedAt().value_or(now).msecsTo(now)) / 1000.0);
    setActiveStatus(
        StatusPanelPhase::recording, QStringLiteral("Recording"), recordingTimerText(elapsed), std::nullopt);
    DebugLogger::log(QStringLiteral("recording warning overlay dismissed source=") + source);
}

} // namespace quillmot
