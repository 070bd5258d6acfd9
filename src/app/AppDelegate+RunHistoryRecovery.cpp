// Bringing the Activity Log back to the truth after a crash or quit cut runs off: at every
// configuration load, once the history has been read, entries left in the middle of their run
// are rewritten, recordings that can still be retried get their entry, and entries of recordings
// that cannot are dropped. The run-history service does the work; what is in flight is answered
// here.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/WorkflowCoordinator.h"

namespace quillmot {

VoiceRecoveryHistorySource &AppDelegate::voiceRecoveryHistory()
{
    return voiceRuns().recoveryHistory();
}

QSet<QUuid> AppDelegate::inFlightRunHistoryEntryIDs() const
{
    return m_workflows->inFlightHistoryEntryIDs();
}

QSet<QUuid> AppDelegate::inFlightVoiceRecoveryIDs() const
{
    return m_workflows->inFlightRecordingIDs();
}

void AppDelegate::reconcileInterruptedRunHistoryEntriesAfterLaunch()
{
    history.reconcileInterruptedEntries(voiceRecoveryHistory());
}

void AppDelegate::reconcileRecoverableVoiceEntriesToHistoryOnLaunch()
{
    QList<RecoverableRecording> recordings;
    try {
        recordings = voiceRecoveryHistory().activeItems(clock().now(), inFlightVoiceRecoveryIDs());
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("reconcile recoverable voice entries to history failed"));
        return;
    }
    if (recordings.isEmpty())
        return;
    DebugLogger::log(QStringLiteral("reconcile recoverable voice entries to history: count=%1").arg(recordings.size()));
    for (const RecoverableRecording &recording : std::as_const(recordings))
        ensureRecoverableVoiceHistoryEntry(recording);
}

void AppDelegate::cleanupVoiceRecoveryHistoryEntries(const std::optional<QUuid> &keepingRecoveryEntryID)
{
    history.cleanupVoiceRecoveryEntries(voiceRecoveryHistory(), keepingRecoveryEntryID);
}

RunHistoryEntry AppDelegate::ensureRecoverableVoiceHistoryEntry(const RecoverableRecording &recording)
{
    return history.ensureRecoverableVoiceEntry(recording, shell.helpers);
}

} // namespace quillmot
