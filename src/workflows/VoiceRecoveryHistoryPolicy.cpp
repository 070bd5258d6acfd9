/*
 * Sorts voice log entries into interrupted and finished ones, then picks the interrupted ones to
 * remove. The removal set is built from the same test that classifies an entry, so an entry the
 * test rejects is never removed. Nothing is changed here; the caller gets ids to act on.
 */
#include "workflows/VoiceRecoveryHistoryPolicy.h"

#include <algorithm>

namespace quillmot::VoiceRecoveryHistoryPolicy {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

bool isVoiceInterruptedEntry(const RunHistoryEntry &entry)
{
    if (entry.sourceLabel.trimmed().compare(QLatin1String("Voice"), Qt::CaseInsensitive) != 0)
        return false;
    // A cancelled kind is enough by itself; the checks below, for a recording reference and a
    // pipeline state, apply to the other kinds.
    if (entry.kind == Kind::cancelled)
        return true;
    if (!entry.recoveryEntryID && !entry.audioFilePath)
        return false;
    if (!entry.pipelineState)
        return false;
    switch (*entry.pipelineState) {
    case State::interrupted:
    case State::cancelled:
    case State::recovery:
    case State::transcribing:
    case State::transcribed:
    case State::processing:
    case State::unrecoverable:
        return true;
    case State::audioRecorded:
    case State::completed:
    case State::failed:
        return false;
    }
    return false;
}

QSet<QUuid> entryIDsToRemove(const QList<RunHistoryEntry> &entries, const QSet<QUuid> &retryableRecoveryIDs,
    const std::optional<QUuid> &keepingRecoveryEntryID)
{
    QList<RunHistoryEntry> interrupted;
    for (const RunHistoryEntry &entry : entries) {
        if (isVoiceInterruptedEntry(entry))
            interrupted.append(entry);
    }
    QList<RunHistoryEntry> newestFirst = interrupted;
    // Stable, so of two entries created in the same millisecond the one earlier in the list is
    // preferred.
    std::stable_sort(newestFirst.begin(), newestFirst.end(), [](const RunHistoryEntry &a, const RunHistoryEntry &b) {
        return a.createdAt.toMSecsSinceEpoch() > b.createdAt.toMSecsSinceEpoch();
    });
    // With a retryable entry from 10:00 and an unretryable one from 10:05, the later is skipped
    // and the 10:00 entry is kept.
    std::optional<QUuid> kept;
    for (const RunHistoryEntry &entry : newestFirst) {
        if (!entry.recoveryEntryID || !retryableRecoveryIDs.contains(*entry.recoveryEntryID))
            continue;
        if (keepingRecoveryEntryID && *entry.recoveryEntryID != *keepingRecoveryEntryID)
            continue;
        kept = entry.id;
        break;
    }
    QSet<QUuid> ids;
    for (const RunHistoryEntry &entry : interrupted) {
        // An empty optional differs from every id, so without a kept entry all interrupted ones
        // are inserted.
        if (entry.id != kept)
            ids.insert(entry.id);
    }
    return ids;
}

} // namespace quillmot::VoiceRecoveryHistoryPolicy
