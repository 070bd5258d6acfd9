#pragma once

#include "storage/RunHistoryEntry.h"

#include <QSet>
#include <QUuid>

#include <optional>

namespace quillmot {

// How an entry that a crash or quit left in the middle of its run is told apart at the next
// configuration load.
namespace InterruptedHistoryRecoveryPolicy {

// The entry rewritten to say how its run ended, or none when its state needs no change. Only the
// pipeline state decides; a recording counts as retryable when its recovery id is in the set.
// Every state it writes maps to none, so applying it twice changes nothing more.
std::optional<RunHistoryEntry> reconciledEntry(
    const RunHistoryEntry &entry, const QSet<QUuid> &retryableVoiceRecoveryIDs);

QString restartedBeforeFinishText();
QString recordingInterruptedText();
QString waitingForTranscriptionText();
QString retryRecoveredRecordingText();
QString recoveryUnavailableText();

} // namespace InterruptedHistoryRecoveryPolicy

} // namespace quillmot
