/*
 * Shows a test drive's recording, progress and outcome through AppDelegate's status calls.
 * recordingStarted() and recordingEnded() form a pair around the level updates, which use the same
 * level state as the voice runs. After that come progress reports and one of the closing statuses,
 * or cleared() for a discarded recording.
 */
#include "app/ControllerTestDrivePorts.h"

#include "app/AppDelegate.h"
#include "panels/StatusPresenter.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

namespace quillmot {

void ControllerTestDrivePorts::recordingStarted()
{
    // Levels, log tick and waveform are reset before the updates start, so the meter begins flat
    // and not with samples of an earlier recording.
    m_app.voiceRuns().levels() = {};
    m_app.voiceRuns().levelLogTick() = 0;
    m_app.status.menuWaveformSamples = QList<double>(VoiceRecordingRules::waveformSampleCount, 0.0);
    m_app.setActiveStatus(StatusPanelPhase::recording, QStringLiteral("Recording"),
        QStringLiteral("Release hold key to stop"), std::nullopt);
    m_app.startRecordingLevelUpdates();
}

void ControllerTestDrivePorts::recordingEnded()
{
    // Cancelled before the handle is cleared, since a cleared handle could no longer reach the
    // task.
    m_app.voiceRuns().levelTask().cancel();
    m_app.voiceRuns().levelTask().clear();
}

void ControllerTestDrivePorts::progress(
    Phase phase, const QString &title, const QString &detail, const QString &helperName)
{
    // Transcribing keeps its own phase; another value of Phase is shown as post-processing.
    m_app.setActiveStatus(
        phase == Phase::transcribing ? StatusPanelPhase::transcribing : StatusPanelPhase::postProcessing, title, detail,
        helperName);
}

void ControllerTestDrivePorts::succeeded(const QString &title, const QString &detail)
{
    m_app.setSuccessStatus(title, detail, std::nullopt, true);
}

void ControllerTestDrivePorts::warned(const QString &title, const QString &detail)
{
    PresentedStatus warning = StatusPresenter::warning(title, detail);
    warning.beeps = true;
    m_app.presentStatus(warning);
}

void ControllerTestDrivePorts::failed(const QString &title, const QString &detail)
{
    // The closing false keeps the failure out of the history, although the panel offers to open
    // the Activity Log.
    m_app.setErrorStatus(title, detail, StatusPanelTerminalAction::openActivityLog(), false);
}

void ControllerTestDrivePorts::cleared()
{
    m_app.dismissStatusPanel(QStringLiteral("test drive recording discarded"));
    m_app.stopStatusAnimation();
    m_app.applyIdleStatus();
}

} // namespace quillmot
