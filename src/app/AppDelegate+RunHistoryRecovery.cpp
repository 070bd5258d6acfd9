// Bringing the Activity Log back to the truth after a crash or quit cut runs off: at every
// configuration load, entries left in the middle of their run are rewritten, recordings that can
// still be retried get their entry, and entries of recordings that cannot are dropped.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/InterruptedHistoryRecoveryPolicy.h"
#include "workflows/VoiceRecoveryHistoryPolicy.h"

#include <algorithm>

namespace quillmot {
namespace {

// Asks the store once per recording referred to by the live history.
QSet<QUuid> retryableVoiceRecoveryIDs(AppDelegate &app)
{
    const QDateTime now = app.clock().now();
    QSet<QUuid> asked;
    QSet<QUuid> retryable;
    for (const RunHistoryEntry &entry : std::as_const(app.history.entries)) {
        if (!entry.recoveryEntryID || asked.contains(*entry.recoveryEntryID))
            continue;
        asked.insert(*entry.recoveryEntryID);
        if (app.voiceRecoveryHistory().isRetryable(*entry.recoveryEntryID, now))
            retryable.insert(*entry.recoveryEntryID);
    }
    return retryable;
}

// A reload can come while a run is going; its entry and its recording are not left over from a
// crash and must not be rewritten, re-stated or removed under it.
struct InFlight {
    QSet<QUuid> entryIDs;
    QSet<QUuid> recoveryIDs;

    bool contains(const RunHistoryEntry &entry) const
    {
        return entryIDs.contains(entry.id) || (entry.recoveryEntryID && recoveryIDs.contains(*entry.recoveryEntryID));
    }
};

InFlight inFlight(const AppDelegate &app)
{
    return { app.inFlightRunHistoryEntryIDs(), app.inFlightVoiceRecoveryIDs() };
}

// The helper a recovered recording is shown with: the current helper of the recording's name,
// else the name and prompt the recording kept.
std::pair<QString, QString> recoveredHelperNameAndPrompt(
    const RecoverableRecording &recording, const QList<Helper> &helpers)
{
    const QString name = recording.helperName.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        const auto helper = std::find_if(helpers.cbegin(), helpers.cend(),
            [&name](const Helper &candidate) { return candidate.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (helper != helpers.cend())
            return { helper->name, helper->prompt };
    }
    return { name.isEmpty() ? QStringLiteral("Recovered Voice") : name,
        recording.prompt.value_or(QString()).trimmed() };
}

} // namespace

VoiceRecoveryHistorySource &AppDelegate::voiceRecoveryHistory()
{
    return voiceRuns().recoveryHistory();
}

QSet<QUuid> AppDelegate::inFlightRunHistoryEntryIDs() const
{
    QSet<QUuid> ids;
    for (const std::optional<QUuid> &id :
        { run.activeTransformHistoryEntryID, ask.activeHistoryEntryID, ask.activeCaptureHistoryEntryID }) {
        if (id)
            ids.insert(*id);
    }
    ids.unite(voiceRuns().inFlightHistoryEntryIDs());
    return ids;
}

QSet<QUuid> AppDelegate::inFlightVoiceRecoveryIDs() const
{
    QSet<QUuid> ids;
    const auto add = [&ids](const std::optional<QUuid> &id) {
        if (id)
            ids.insert(*id);
    };
    for (const auto &session : { ask.instructionRecording, onboarding.testDriveRecording }) {
        if (session)
            ids.insert(session->recoveryEntryID);
    }
    add(ask.instructionRecordingEntryID);
    add(onboarding.testDriveEntryID);
    ids.unite(voiceRuns().inFlightRecordingIDs());
    return ids;
}

void AppDelegate::reconcileInterruptedRunHistoryEntriesAfterLaunch()
{
    const QSet<QUuid> retryable = retryableVoiceRecoveryIDs(*this);
    const InFlight running = inFlight(*this);
    QList<RunHistoryEntry> rewritten;
    int skipped = 0;
    for (const RunHistoryEntry &entry : std::as_const(history.entries)) {
        std::optional<RunHistoryEntry> reconciled = InterruptedHistoryRecoveryPolicy::reconciledEntry(entry, retryable);
        if (!reconciled)
            continue;
        if (running.contains(entry))
            ++skipped;
        else
            rewritten.append(std::move(*reconciled));
    }
    if (skipped > 0)
        DebugLogger::log(
            QStringLiteral("reconcile interrupted run history entries: skipped in-flight count=%1").arg(skipped));
    if (rewritten.isEmpty())
        return;
    DebugLogger::log(QStringLiteral("reconcile interrupted run history entries: count=%1").arg(rewritten.size()));
    for (const RunHistoryEntry &entry : std::as_const(rewritten))
        upsertRunHistoryEntry(entry);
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
    QSet<QUuid> ids = VoiceRecoveryHistoryPolicy::entryIDsToRemove(
        history.entries, retryableVoiceRecoveryIDs(*this), keepingRecoveryEntryID);
    const InFlight running = inFlight(*this);
    for (const RunHistoryEntry &entry : std::as_const(history.entries)) {
        if (running.contains(entry))
            ids.remove(entry.id);
    }
    removeRunHistoryEntries(ids);
}

RunHistoryEntry AppDelegate::ensureRecoverableVoiceHistoryEntry(const RecoverableRecording &recording)
{
    const auto [helperName, prompt] = recoveredHelperNameAndPrompt(recording, shell.helpers);
    const double duration = std::max(0.0, recording.durationSeconds);
    const auto findBy = [this](const auto &matches) -> std::optional<RunHistoryEntry> {
        const auto found = std::find_if(history.entries.cbegin(), history.entries.cend(), matches);
        return found == history.entries.cend() ? std::nullopt : std::optional(*found);
    };
    std::optional<RunHistoryEntry> entry
        = findBy([&](const RunHistoryEntry &candidate) { return candidate.recoveryEntryID == recording.id; });
    if (!entry)
        entry = findBy(
            [&](const RunHistoryEntry &candidate) { return candidate.audioFilePath == recording.audioFilePath; });
    if (!entry) {
        entry = findBy([&](const RunHistoryEntry &candidate) {
            return candidate.audioFilePath == recording.manifestAudioFilePath;
        });
    }
    if (!entry) {
        RunHistoryEntry created;
        created.id = QUuid::createUuid();
        created.createdAt = clock().now();
        created.kind = RunHistoryEntry::EntryKind::cancelled;
        created.pipelineState = RunHistoryEntry::PipelineState::recovery;
        created.helperName = helperName;
        created.sourceLabel = QStringLiteral("Voice");
        created.inputText = QStringLiteral("Recording cancelled.");
        created.prompt = prompt;
        created.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
        created.audioFilePath = recording.audioFilePath;
        created.audioDurationSeconds = duration;
        created.recoveryEntryID = recording.id;
        appendRunHistoryEntry(created, true);
        entry = created;
    }
    RunHistoryEntry recovery = *entry;
    recovery.kind = RunHistoryEntry::EntryKind::cancelled;
    recovery.pipelineState = RunHistoryEntry::PipelineState::recovery;
    recovery.inputText = QStringLiteral("Recording cancelled.");
    recovery.outputText = InterruptedHistoryRecoveryPolicy::retryRecoveredRecordingText();
    recovery.audioFilePath = recording.audioFilePath;
    recovery.audioDurationSeconds = duration;
    recovery.recoveryEntryID = recording.id;
    return upsertRunHistoryEntry(recovery);
}

} // namespace quillmot
