// A helper's recording paused by a cancel: the resume that starts a new segment on the same clock
// (the stop or the next cancel joins the segments), and the dropping of the offer.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRun/VoiceRunSegments.h"
#include "workflows/WorkflowCoordinator.h"

namespace quillmot {

void VoiceRunWorkflow::resume(const QUuid &id)
{
    if (!m_pendingResume || m_pendingResume->resumeID != id) {
        DebugLogger::log(QStringLiteral("Voice resume refused: no open offer ") + idText(id));
        m_ports.panel->beep();
        return;
    }
    if (m_ports.coordinator->processingTask().isActive() || recording() || m_ports.host->otherRecordingActive()) {
        DebugLogger::log(QStringLiteral("Voice resume refused: another workflow is running"));
        m_ports.panel->beep();
        return;
    }
    const PendingVoiceResumeContext context = *m_pendingResume;
    m_pendingResume.reset();
    m_ports.panel->takeOver(QStringLiteral("resume-voice-recording"));

    VoiceRunSegments segments(*this, *m_ports.history, *m_ports.status, *m_ports.clock);
    // The window is used again only while the Generate Prompt window still is that window.
    const Run &voice = segments.beginResumedRun(context, m_ports.host->generatePromptWindow());

    const VoiceSettings settings = m_ports.host->voiceSettings();
    std::shared_ptr<VoiceRecordingSession> session;
    try {
        // The paused segment's files must survive the new segment's start.
        // Its manifest names the paused one: a crash before the stop still leaves one recording.
        session = std::make_shared<VoiceRecordingSession>(*m_recoveryStore, voice.promptContext,
            settings.selectedMicrophoneID, false, true, m_ports.host->audio(), context.firstSegmentEntryID);
    } catch (...) {
        const QString description = errorDescription(std::current_exception());
        DebugLogger::log(QStringLiteral("Voice resume failed: ") + description);
        endRun();
        m_volumeDucker->end();
        // The paused audio is still kept: it can be transcribed as it is.
        m_ports.panel->failed(
            QStringLiteral("Voice resume failed"), description, retryOrOpenLogAction(context.firstSegmentEntryID));
        return;
    }

    segments.resumedSegmentStarted(session, context);
    m_ports.host->forgetToggleRelease();

    m_ports.panel->recording(context.firstSegmentDuration);
    m_ports.host->startLevelUpdates();
    if (settings.ducksOutputWhileRecording)
        m_volumeDucker->begin(settings.duckedOutputVolume);
    m_ports.host->refreshPanels(true);
    DebugLogger::log(
        QStringLiteral("Voice recording resumed: helper=%1, firstSegment=%2, newSegment=%3")
            .arg(context.helper.name, idText(context.firstSegmentEntryID), idText(session->recoveryEntryID)));
}

void VoiceRunWorkflow::cancelPendingResume(const std::optional<QUuid> &id)
{
    if (id && (!m_pendingResume || m_pendingResume->resumeID != *id))
        return;
    // The paused audio stays a recovery entry, retryable from the Activity Log until it expires.
    m_pendingResume.reset();
    m_ports.panel->cancelCountdown();
    m_ports.panel->clear(QStringLiteral("cancel-pending-voice-resume"));
}

} // namespace quillmot
