#pragma once

#include "storage/RunHistoryEntry.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace quillmot {

// Which voice entries of the Activity Log stand for interrupted or cancelled recordings, and
// which of them go once a recording can no longer be retried, so they do not pile up.
namespace VoiceRecoveryHistoryPolicy {

// A "Voice" entry (label trimmed, any letter case) that was cancelled, or that refers to a
// recording and stopped between the recording and a result.
bool isVoiceInterruptedEntry(const RunHistoryEntry &entry);

// Every interrupted voice entry except one: the newest whose recording is retryable (and, when
// `keepingRecoveryEntryID` is given, is that recording). With none to keep, all of them.
QSet<QUuid> entryIDsToRemove(const QList<RunHistoryEntry> &entries, const QSet<QUuid> &retryableRecoveryIDs,
    const std::optional<QUuid> &keepingRecoveryEntryID);

} // namespace VoiceRecoveryHistoryPolicy

} // namespace quillmot
