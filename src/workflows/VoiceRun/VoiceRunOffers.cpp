/*
 * Turns a cancelled recording into a status the user can act on. A paused one is stored with the
 * voice runs and offered with a countdown that withdraws it. A kept one is checked for usable
 * audio first, and the result decides its manifest, the text of a newly made log entry and the
 * button shown. Both paths clean up older recording entries, sparing their own, before the warning
 * goes to the panel.
 */
#include "workflows/VoiceRun/VoiceRunOffers.h"

#include "core/Clock.h"
#include "voice/VoiceRecoveryHistorySource.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

namespace quillmot {
namespace {

// The offer's detail text spells out the same number, so the two have to change together.
constexpr int resumeOfferSeconds = 5;

} // namespace

VoiceRunOffers::VoiceRunOffers(
    VoiceRunWorkflow &runs, VoiceRunActivityLog &log, VoiceRunStatusPanel &panel, Clock &clock)
    : m_runs(runs)
    , m_log(log)
    , m_panel(panel)
    , m_clock(clock)
{
}

void VoiceRunOffers::showResumeOffer(const PendingVoiceResumeContext &context)
{
    m_runs.pendingResume() = context;
    m_log.cleanupRecordingEntries(context.firstSegmentEntryID);
    VoiceRunWarning warning;
    warning.title = QStringLiteral("Recording paused");
    warning.detail = QStringLiteral("Resume within 5 seconds.");
    warning.autoDismiss = true;
    warning.autoDismissSeconds = resumeOfferSeconds;
    warning.action = VoiceRunStatusAction::resumeRecording(context.resumeID);
    warning.secondaryAction = VoiceRunStatusAction::dismiss();
    warning.compact = true;
    // The panel holds the callback and may outlive this object; once m_alive is gone the lock
    // fails and `this` is not touched.
    std::weak_ptr<char> alive = m_alive;
    // The id is compared so that the countdown of an earlier pause cannot drop the offer of a
    // later one.
    warning.onAutoDismiss = [this, alive, resumeID = context.resumeID] {
        if (alive.lock() && m_runs.pendingResume() && m_runs.pendingResume()->resumeID == resumeID)
            m_runs.pendingResume().reset();
    };
    m_panel.warning(warning);
}

void VoiceRunOffers::showKeptRecording(
    const std::optional<Helper> &helper, const QUuid &entryID, const std::optional<QUuid> &historyEntryID)
{
    const QString name = helper ? helper->name : QStringLiteral("Voice helper");
    const QString prompt = helper ? helper->prompt : QString();
    // Read once, so the retry check, the manifest's attempt time and a new entry's creation time
    // agree.
    const QDateTime now = m_clock.now();
    const bool retryable = m_runs.recoveryStore().isRetryable(entryID, now);
    if (!retryable) {
        m_runs.rewriteManifest(entryID, [&](VoiceRecoveryEntry &manifest) {
            manifest.status = VoiceRecoveryStatus::unrecoverable;
            manifest.lastError = QStringLiteral("Recovered audio is missing or unusable.");
            manifest.lastAttemptAt = now;
        });
    }
    // An id whose entry is no longer in the log counts as no id, and a new entry is made below.
    const std::optional<RunHistoryEntry> found = historyEntryID ? m_log.entry(*historyEntryID) : std::nullopt;
    QUuid shownID;
    if (found) {
        shownID = found->id;
    } else {
        RunHistoryEntry created;
        created.id = QUuid::createUuid();
        created.createdAt = now;
        created.kind = RunHistoryEntry::EntryKind::cancelled;
        created.pipelineState
            = retryable ? RunHistoryEntry::PipelineState::recovery : RunHistoryEntry::PipelineState::unrecoverable;
        created.helperName = name;
        created.sourceLabel = QStringLiteral("Voice");
        created.inputText = QStringLiteral("Recording cancelled.");
        created.prompt = prompt;
        created.outputText = retryable
            ? QStringLiteral("Cancelled before transcription completed. Retry the recovered voice recording from "
                             "Activity Log.")
            : QStringLiteral("Cancelled before transcription completed, but the recovered audio is missing or "
                             "unusable.");
        // The file path and recovery id tie the entry to its recording; the history policy looks
        // for the recovery id when it chooses the entry to keep.
        created.audioFilePath = m_runs.recoveryHistory().recordingFilePath(entryID);
        created.recoveryEntryID = entryID;
        m_runs.history().append(created);
        shownID = created.id;
    }
    // Runs after the append, with this recording's id exempted, so the entry the button leads to
    // is still there.
    m_log.cleanupRecordingEntries(entryID);
    VoiceRunWarning warning;
    warning.title = QStringLiteral("Cancelled");
    warning.detail = QStringLiteral("Open Log to retry.");
    // A retry is offered only while the audio is usable; otherwise the button just opens the log
    // entry.
    warning.action = retryable ? m_runs.retryAction(entryID, VoiceRunStatusAction::openActivityLogEntry(shownID))
                               : VoiceRunStatusAction::openActivityLogEntry(shownID);
    warning.secondaryAction = VoiceRunStatusAction::dismiss();
    m_panel.warning(warning);
}

} // namespace quillmot
