/*
 * Moves a history entry stuck in an unfinished pipeline state to a settled one, with texts that
 * tell the user what happened. Work past transcription becomes interrupted, while a recording
 * becomes recovery or unrecoverable. The entry passed in stays untouched and nothing is stored
 * here, so the result takes effect only through the caller.
 */
#include "workflows/InterruptedHistoryRecoveryPolicy.h"

namespace quillmot::InterruptedHistoryRecoveryPolicy {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

QString restartedBeforeFinishText()
{
    return QStringLiteral("Quillmot restarted before this run finished. Retry from Activity Log.");
}

QString recordingInterruptedText()
{
    return QStringLiteral("Recording interrupted.");
}

QString waitingForTranscriptionText()
{
    return QStringLiteral("Audio recorded. Waiting for transcription.");
}

QString retryRecoveredRecordingText()
{
    return QStringLiteral(
        "Cancelled before transcription completed. Retry the recovered voice recording from Activity Log.");
}

QString recoveryUnavailableText()
{
    return QStringLiteral("Quillmot restarted before transcription completed, and recovery data is unavailable.");
}

std::optional<RunHistoryEntry> reconciledEntry(
    const RunHistoryEntry &entry, const QSet<QUuid> &retryableVoiceRecoveryIDs)
{
    if (!entry.pipelineState)
        return std::nullopt;
    RunHistoryEntry rewritten = entry;
    const auto recording = [&](const QString &inputText) {
        // An entry without a recovery id is never retryable, and the check before the dereference
        // keeps an empty optional from being read. An audioRecorded entry whose id is in the set
        // ends as cancelled and recovery.
        const bool retryable = entry.recoveryEntryID && retryableVoiceRecoveryIDs.contains(*entry.recoveryEntryID);
        rewritten.kind = Kind::cancelled;
        rewritten.pipelineState = retryable ? State::recovery : State::unrecoverable;
        rewritten.inputText = inputText;
        rewritten.outputText = retryable ? retryRecoveredRecordingText() : recoveryUnavailableText();
        return rewritten;
    };
    switch (*entry.pipelineState) {
    case State::transcribed:
    case State::processing:
        // Unlike the recording cases, this leaves inputText alone, so the text the run worked on
        // survives.
        rewritten.kind = Kind::workflow;
        rewritten.pipelineState = State::interrupted;
        rewritten.outputText = restartedBeforeFinishText();
        return rewritten;
    case State::audioRecorded:
        return recording(recordingInterruptedText());
    case State::transcribing:
        return recording(waitingForTranscriptionText());
    // Settled states are listed without a default label, so compilers that check enum switches can
    // point out a newly added state.
    case State::interrupted:
    case State::cancelled:
    case State::recovery:
    case State::completed:
    case State::failed:
    case State::unrecoverable:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quillmot::InterruptedHistoryRecoveryPolicy
