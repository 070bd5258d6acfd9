/*
 * Keeps the state of the voice run in flight and winds it down on a cancel or at quit, so that
 * recorded audio is either offered again or discarded on purpose. cancelRun handles a live
 * recording, a running transcription and a retry in turn, writes manifests and history, and calls
 * endRun last because the earlier steps read the run. Tasks hold a weak pointer to m_alive and
 * stop once it is replaced. Recording IDs tie the run, the manifests in the recovery store and the
 * history entries together.
 */
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/Clock.h"
#include "core/DebugLogger.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceAudioMergeService.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryHistorySource.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/InterruptedHistoryRecoveryPolicy.h"
#include "workflows/VoiceRun/VoiceRunOffers.h"

#include <algorithm>
#include <cmath>

namespace quillmot {
namespace {

// A recording without a helper shorter than this is not worth offering again.
constexpr double keptWithoutHelperMinimumSeconds = 5.0;

// Shared by both branches of cancelRun that keep a recording, so the entry reads the same with or
// without a helper.
RunHistoryPipelineUpdate recoveryValues(const QString &audioFilePath, double duration, const QUuid &recoveryID)
{
    RunHistoryPipelineUpdate update { RunHistoryEntry::EntryKind::cancelled, RunHistoryEntry::PipelineState::recovery };
    update.inputText = QStringLiteral("Recording cancelled.");
    update.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
    update.audioFilePath = FieldUpdate<QString>::set(audioFilePath);
    update.audioDurationSeconds = FieldUpdate<double>::set(duration);
    update.recoveryEntryID = FieldUpdate<QUuid>::set(recoveryID);
    return update;
}

} // namespace

VoiceRunWorkflow::VoiceRunWorkflow(
    std::unique_ptr<VoiceRecoveryStore> recoveryStore, std::unique_ptr<OutputVolumeDucker> ducker, Ports ports)
    : m_recoveryStore(std::move(recoveryStore))
    , m_volumeDucker(std::move(ducker))
    , m_ports(ports)
{
    // Without a status port from outside, the workflow creates its own and owns it through
    // m_offers; m_ports.status then points at that object. This is why the log and panel ports are
    // required in this case.
    if (!m_ports.status) {
        Q_ASSERT(m_ports.log && m_ports.panel && m_ports.clock);
        m_offers = std::make_unique<VoiceRunOffers>(*this, *m_ports.log, *m_ports.panel, *m_ports.clock);
        m_ports.status = m_offers.get();
    }
    Q_ASSERT(m_recoveryStore && m_volumeDucker && m_ports.history && m_ports.status && m_ports.clock);
}

// Defined here, where the types included above are complete, as unique_ptr needs in order to
// delete them.
VoiceRunWorkflow::~VoiceRunWorkflow() = default;

QString VoiceRunWorkflow::workflowName() const
{
    return QStringLiteral("voice");
}

// A run can exist without being active: one that holds only a history entry ID or a helper does
// not count.
bool VoiceRunWorkflow::isActive() const
{
    return m_run && (m_run->recording || m_run->transcribingEntryID || m_run->recoveredRetryID);
}

void VoiceRunWorkflow::cancel()
{
    cancelRun();
}

QSet<QUuid> VoiceRunWorkflow::inFlightHistoryEntryIDs() const
{
    if (const std::optional<QUuid> id = historyEntryID())
        return { *id };
    return {};
}

// Collects the recordings still in use. That includes the first segment of a resumed run, which
// may yet be merged, and one waiting in m_pendingResume, which needs no run at all.
QSet<QUuid> VoiceRunWorkflow::inFlightRecordingIDs() const
{
    QSet<QUuid> ids;
    if (m_run) {
        if (m_run->recording)
            ids.insert(m_run->recording->recoveryEntryID);
        for (const std::optional<QUuid> &id : { m_run->transcribingEntryID, m_run->recoveredRetryID }) {
            if (id)
                ids.insert(*id);
        }
        if (m_run->resumedFirstSegment)
            ids.insert(m_run->resumedFirstSegment->firstSegmentEntryID);
    }
    if (m_pendingResume)
        ids.insert(m_pendingResume->firstSegmentEntryID);
    return ids;
}

// Returns the run's entry ID, creating the entry on first need. The new ID is stored on the run,
// so a second call finds it and appends nothing. Without a helper or a recording ID there is
// nothing to describe, and the result is empty.
std::optional<QUuid> VoiceRunWorkflow::ensureHistoryEntry(const std::optional<Helper> &helper,
    const std::optional<QUuid> &recoveryEntryID, const std::optional<double> &recordingDuration)
{
    if (const std::optional<QUuid> existing = historyEntryID())
        return existing;
    if (!helper || !recoveryEntryID)
        return std::nullopt;
    const RunHistoryEntry entry = RunHistoryBookkeeping::recordingEntry(*helper, *recoveryEntryID, recordingDuration,
        recoveryHistory().recordingFilePath(*recoveryEntryID), QUuid::createUuid(), m_ports.clock->now());
    m_ports.history->append(entry);
    (m_run ? *m_run : beginRun()).historyEntryID = entry.id;
    return entry.id;
}

void VoiceRunWorkflow::abandonQueuedWork()
{
    // Replacing the token expires the weak pointers held by running tasks. They leave at their
    // next check, without touching history or panels.
    m_alive = std::make_shared<char>();
}

void VoiceRunWorkflow::markInterruptedAtQuit()
{
    // Nothing of a run in flight goes on while the application winds down.
    abandonQueuedWork();
    if (!m_run)
        return;
    if (m_run->recording) {
        std::optional<double> duration;
        // For a resumed recording this start is already moved back by the paused length: 12 s
        // paused and 3 s recorded since give 15. A clock set back in between would give a negative
        // time, hence the floor of 0.
        if (m_run->recordingStartedAt)
            duration = std::max(0.0, double(m_run->recordingStartedAt->msecsTo(m_ports.clock->now())) / 1000.0);
        ensureHistoryEntry(m_run->helper, m_run->recording->recoveryEntryID, duration);
    }
    if (!m_run->historyEntryID)
        return;
    RunHistoryPipelineUpdate update;
    update.kind = RunHistoryEntry::EntryKind::workflow;
    update.pipelineState = RunHistoryEntry::PipelineState::interrupted;
    update.inputText = m_run->transcribingEntryID ? QStringLiteral("Audio recorded. Waiting for transcription.")
                                                  : QStringLiteral("Recording interrupted.");
    update.outputText = RunHistoryBookkeeping::interruptedOutputText();
    if (m_run->recording)
        update.recoveryEntryID = FieldUpdate<QUuid>::set(m_run->recording->recoveryEntryID);
    m_ports.history->update(m_run->historyEntryID, update);
    // With the ID dropped, later updates made through the run no longer reach this entry and its
    // interrupted state stays.
    m_run->historyEntryID.reset();
}

// Returns true when a resume or retry status was put up. It stays false when a short recording was
// discarded or only a retry was under way.
bool VoiceRunWorkflow::cancelRun()
{
    bool shown = false;
    if (const std::shared_ptr<VoiceRecordingSession> session = recording()) {
        const std::optional<Helper> helper = m_run->helper;
        const double sinceStart = double(session->startedAt.msecsTo(m_ports.clock->now())) / 1000.0;
        // With an offset of 12 and a session started 3 s ago this gives 15. If the clock was set
        // back, the session's share counts as 0 and the result is 12.
        const double duration
            = m_run->recordingElapsedOffset + (std::isfinite(sinceStart) && sinceStart > 0 ? sinceStart : 0.0);
        const QUuid recoveryID = session->recoveryEntryID;
        const QString audioFile = session->fileURL;
        const std::optional<QUuid> entryID = ensureHistoryEntry(helper, recoveryID, duration);
        session->preserveForRecovery();
        if (const std::optional<PendingVoiceResumeContext> &first = m_run->resumedFirstSegment) {
            try {
                // The joined audio replaces the new segment's file, so the new recording's ID now
                // stands for both parts. The first part is removed only after the merge has
                // succeeded, and a failed removal is caught separately so that it does not pass
                // for a failed merge.
                VoiceAudioMergeService::mergeAudioFiles({ first->firstSegmentAudioFilePath, audioFile }, audioFile);
                try {
                    m_recoveryStore->completeSuccess(first->firstSegmentEntryID);
                } catch (const std::exception &error) {
                    // The joined file holds its audio; whatever stays expires.
                    DebugLogger::log(error, QStringLiteral("Joined recording's first part could not be removed"));
                }
                // `first` refers to this very field and must not be used after the reset.
                m_run->resumedFirstSegment.reset();
            } catch (const std::exception &error) {
                // The first segment stays a recording of its own, retryable from the Activity Log.
                DebugLogger::log(error, QStringLiteral("Failed to merge resumed voice segment during cancellation"));
            }
        }
        if (helper) {
            m_ports.history->update(entryID, recoveryValues(audioFile, duration, recoveryID));
            PendingVoiceResumeContext context;
            context.resumeID = QUuid::createUuid();
            // The recording just stopped becomes the first segment of a possible next resume, so
            // pauses can be chained: 10 s and then 5 s go on as one first segment of 15 s.
            context.firstSegmentEntryID = recoveryID;
            context.firstSegmentAudioFilePath = audioFile;
            context.firstSegmentDuration = duration;
            context.helper = *helper;
            context.promptContext = m_run->promptContext;
            context.historyEntryID = entryID;
            context.target = m_run->target;
            m_ports.status->showResumeOffer(context);
            shown = true;
        } else if (duration >= keptWithoutHelperMinimumSeconds) {
            // Without a helper there is nothing to resume with, so the recording is only kept for
            // a retry. Exactly 5.0 s is kept, 4.9 s is discarded below.
            m_ports.history->update(entryID, recoveryValues(audioFile, duration, recoveryID));
            m_ports.status->showKeptRecording(std::nullopt, recoveryID, entryID);
            shown = true;
        } else {
            session->discard();
            RunHistoryPipelineUpdate discarded { RunHistoryEntry::EntryKind::cancelled,
                RunHistoryEntry::PipelineState::cancelled };
            discarded.inputText = QStringLiteral("Recording cancelled.");
            discarded.outputText = QStringLiteral("Recording ended before a transcript could be produced.");
            // Explicit clears take the audio path and recovery ID out of the entry, so it does not
            // point at the discarded recording.
            discarded.audioFilePath = FieldUpdate<QString>::clear();
            discarded.recoveryEntryID = FieldUpdate<QUuid>::clear();
            m_ports.history->update(entryID, discarded);
            DebugLogger::log(QStringLiteral("Voice recording cancellation discarded silently: duration=")
                + QString::asprintf("%.2f", duration) + QStringLiteral("s"));
        }
        m_run->recording.reset();
    }

    // Ducking and the level task are stopped on every cancel, whether or not a recording was live.
    m_volumeDucker->end();
    m_levelTask.cancel();

    if (const std::optional<QUuid> entryID = transcribingEntryID()) {
        rewriteManifest(
            *entryID, [](VoiceRecoveryEntry &manifest) { manifest.status = VoiceRecoveryStatus::pendingRetry; });
        RunHistoryPipelineUpdate transcription { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::recovery };
        transcription.inputText = QStringLiteral("Audio recorded. Waiting for transcription.");
        transcription.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
        transcription.audioFilePath = FieldUpdate<QString>::set(m_recoveryStore->audioFilePath(*entryID));
        transcription.recoveryEntryID = FieldUpdate<QUuid>::set(*entryID);
        m_ports.history->update(m_run->historyEntryID, transcription);
        m_ports.status->showKeptRecording(m_run->helper, *entryID, m_run->historyEntryID);
        shown = true;
    }

    if (const std::optional<QUuid> retryID = recoveredRetryID()) {
        // The retry task reports its own cancellation; the recording waits for the next retry.
        rewriteManifest(
            *retryID, [](VoiceRecoveryEntry &manifest) { manifest.status = VoiceRecoveryStatus::pendingRetry; });
    }
    endRun();
    return shown;
}

void VoiceRunWorkflow::setVolumeDucker(std::unique_ptr<OutputVolumeDucker> ducker)
{
    Q_ASSERT(ducker);
    m_volumeDucker = std::move(ducker);
}

// The default source is made on first use and reads from m_recoveryStore by reference. After
// setRecoveryHistory has been given null, the next call makes the default again.
VoiceRecoveryHistorySource &VoiceRunWorkflow::recoveryHistory()
{
    if (!m_recoveryHistory)
        m_recoveryHistory = std::make_shared<VoiceRecoveryStoreHistorySource>(*m_recoveryStore);
    return *m_recoveryHistory;
}

void VoiceRunWorkflow::setRecoveryHistory(std::shared_ptr<VoiceRecoveryHistorySource> source)
{
    m_recoveryHistory = std::move(source);
}

// Loads the stored manifest, lets `change` edit it and saves it, so fields the caller does not
// touch keep their stored values. Errors are logged and not passed on, which lets callers carry on
// with history, status and the end of the run.
void VoiceRunWorkflow::rewriteManifest(const QUuid &id, const std::function<void(VoiceRecoveryEntry &)> &change)
{
    try {
        VoiceRecoveryEntry entry = m_recoveryStore->loadEntry(id);
        change(entry);
        m_recoveryStore->ensureRootDirectoryExists();
        m_recoveryStore->saveEntry(entry);
    } catch (const std::exception &error) {
        // The manifest stays as it was; the recording is sorted out when it is next listed.
        DebugLogger::log(error, QStringLiteral("Recording manifest could not be updated"));
    }
}

} // namespace quillmot
