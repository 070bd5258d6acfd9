// Voice runs: the controller's names for what VoiceRunWorkflow does (the recording, its
// transcription and delivery, the paused and the kept recordings).
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "panels/StatusPanelController.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/VoiceRecordingRules.h"

namespace quillmot {

// Hands the controller's voice calls on to the object that voiceRuns() returns, nearly all with
// their arguments unchanged, so the state of a recording, a transcription and the kept recordings
// lives there and not here. A few methods add work on the controller's side: stopping clears a
// status flag first, dismissing a kept recording brings up the next waiting status, and forgetting
// an offer edits the workflow's queue by what the panel shows. The audio services are the one
// thing built here, on first use.
const VoiceAudioServices &AppDelegate::voiceAudioServices()
{
    // Services already put in m_services are used as they stand, with whatever clock they carry.
    if (!m_services.voiceAudio) {
        m_services.voiceAudio = VoiceAudioServices::system();
        // Services built here get the controller's clock, so both read the same time.
        m_services.voiceAudio->clock = &clock();
    }
    return *m_services.voiceAudio;
}

void AppDelegate::beginVoiceRecording(
    const Helper &helper, VoiceTrigger trigger, const std::optional<VoicePromptContext> &promptContext)
{
    voiceRuns().beginRecording(helper, trigger, promptContext);
}

// The flag goes off before the workflow is told to stop, so code that runs during the stop already
// sees it cleared.
void AppDelegate::stopVoiceRecordingAndTranscribe()
{
    // A warning laid over the recording goes with it.
    status.activeRecordingWarningOverlay = false;
    voiceRuns().stopRecording();
}

bool AppDelegate::isLikelyNoiseShortRecording(double durationSeconds) const
{
    return voiceRuns().isLikelyNoiseShortRecording(durationSeconds);
}

bool AppDelegate::isLikelySpuriousTranscript(const QString &transcript, double durationSeconds) const
{
    return voiceRuns().isLikelySpuriousTranscript(transcript, durationSeconds);
}

// On the plain path text is the corrected transcript and transcript is what the service returned;
// after a prompt, text is the model's answer.
void AppDelegate::deliverVoiceTextToGeneratePrompt(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds,
    const std::optional<QUuid> &historyEntryID)
{
    voiceRuns().deliverToGeneratePrompt(text, helper, transcript, prompt, audioDurationSeconds, historyEntryID);
}

void AppDelegate::deliverVoiceTextToFocusedInput(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds,
    const std::optional<QUuid> &historyEntryID)
{
    voiceRuns().deliverToFocusedInput(text, helper, transcript, prompt, audioDurationSeconds, historyEntryID);
}

void AppDelegate::transcribeVoiceEntry(const VoiceRecoveryEntry &entry, const Helper &helper, bool isRecoveryRetry,
    const std::optional<QUuid> &historyEntryID)
{
    voiceRuns().transcribe(entry, helper, isRecoveryRetry, historyEntryID);
}

Helper AppDelegate::recoveredVoiceHelper(const VoiceRecoveryEntry &entry, const QList<Helper> &existingHelpers)
{
    return VoiceRecordingRules::recoveredVoiceHelper(entry, existingHelpers);
}

void AppDelegate::showRecoverableVoiceCancelledStatus(
    const std::optional<Helper> &helper, const QUuid &entryID, const std::optional<QUuid> &historyEntryID)
{
    voiceRuns().offers().showKeptRecording(helper, entryID, historyEntryID);
}

void AppDelegate::showInterruptedVoiceResumeStatus(const PendingVoiceResumeContext &context)
{
    voiceRuns().offers().showResumeOffer(context);
}

void AppDelegate::resumeInterruptedVoiceRecording(const QUuid &id)
{
    voiceRuns().resume(id);
}

void AppDelegate::cancelPendingVoiceResume(const std::optional<QUuid> &id)
{
    voiceRuns().cancelPendingResume(id);
}

void AppDelegate::showRecoverableVoiceStatusIfNeeded()
{
    voiceRuns().offerKeptRecordingsAtLaunch();
}

QList<RecoveredAudioItem> AppDelegate::launchOfferedVoiceItems(const QDateTime &now) const
{
    return voiceRuns().launchOfferedItems(now);
}

void AppDelegate::offerNextKeptRecording()
{
    voiceRuns().offerNextKeptRecording();
}

void AppDelegate::showKeptRecordingOffer(const VoiceRecoveryEntry &offered)
{
    voiceRuns().showKeptRecordingOffer(offered);
}

void AppDelegate::retryRecoveredVoiceEntry(const QUuid &id, const std::optional<QUuid> &replacingHistoryEntryID)
{
    voiceRuns().retryKeptRecording(id, replacingHistoryEntryID);
}

// The dismissal runs first, so the next status is looked for with this recording already dealt
// with.
void AppDelegate::dismissRecoveredVoiceEntry(const QUuid &id)
{
    voiceRuns().dismissKeptRecording(id);
    // A notice that waited for the offer comes now, the next recording's offer after it.
    showNextWaitingStatus();
}

void AppDelegate::forgetShownKeptRecordingOffer()
{
    // Closed unanswered, or answered in the Activity Log: the recording waits there and for the
    // next launch, not for this launch's next free panel.
    QList<QUuid> &offers = voiceRuns().keptRecordingOffers();
    // Drops the front offer only while the panel's secondary action is the dismissal of that same
    // recording. With A and B queued and A on the panel, B is left; with another status on the
    // panel, both stay. The empty check must come first, since first() needs an element.
    if (!offers.isEmpty() && panels.statusPanelController
        && panels.statusPanelController->state().secondaryTerminalAction
            == StatusPanelTerminalAction::dismissVoiceRecovery(offers.first()))
        offers.removeFirst();
}

void AppDelegate::removeVoiceRecoveryHistoryEntries(const QUuid &recoveryEntryID)
{
    voiceRuns().removeRecordingEntries(recoveryEntryID);
}

} // namespace quillmot
