#pragma once

#include "voice/VoiceAudioServices.h"
#include "voice/VoiceContinuousRecordingEngine.h"
#include "voice/VoicePromptContext.h"
#include "voice/VoiceRecoveryEntry.h"
#include "voice/VoiceRecoveryStore.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// One microphone recording from its first byte to its end. The manifest exists before any
// audio; the audio is written page by page as it is captured, so a crash keeps both. The chosen
// microphone is opened directly: the system's default input is never changed. A session ends
// once, in one of three ways: stopped for transcription, preserved after an interruption, or
// discarded.
class VoiceRecordingSession {
public:
    // In order: the recovery folder is made; with `discardExistingRecoveryEntries` every older
    // entry is deleted; the manifest is saved (status recording); then, with `startImmediately`,
    // the engine starts. Throws the store's errors before any audio, and the engine's errors
    // after the manifest was saved (it then stays for the next launch to sort out).
    // `resumedFromID` names the kept recording this one goes on from, in the manifest.
    VoiceRecordingSession(const VoiceRecoveryStore &recoveryStore, std::optional<VoicePromptContext> promptContext,
        std::optional<QString> selectedMicrophoneID, bool discardExistingRecoveryEntries, bool startImmediately,
        VoiceAudioServices services = VoiceAudioServices::system(), std::optional<QUuid> resumedFromID = std::nullopt);
    // A session dropped without an ending keeps its audio and manifest (status recording).
    ~VoiceRecordingSession();
    VoiceRecordingSession(const VoiceRecordingSession &) = delete;
    VoiceRecordingSession &operator=(const VoiceRecordingSession &) = delete;

    const QUuid recoveryEntryID;
    const QString fileURL; // the primary audio file's path
    const QDateTime startedAt; // the manifest's createdAt, to the millisecond

    // Finishes the audio and marks the manifest pendingRetry until the transcription succeeds (a
    // manifest that cannot be rewritten is logged and left as it was). Returns the entry: its
    // recordingEndedAt minus startedAt is the recording's length.
    // Throws VoiceRecordingError::captureLost without usable audio after the capture ended on
    // its own (its files are deleted then: nothing of it could be retried),
    // VoiceRecordingError::recordedFileMissing without usable audio otherwise, or merge, file and
    // coder errors; the input is released in every case.
    VoiceRecoveryEntry stopForTranscription();
    // Finishes the audio and keeps it for a retry; a session that never recorded deletes its
    // manifest, one whose capture ended before any usable audio deletes its files. Never throws.
    void preserveForRecovery() noexcept;
    // Stops and deletes the files. Never throws.
    void discard() noexcept;
    // At most every 5 s of recording: moves the manifest's end and expiry to now and asks for the
    // audio so far to reach the disk. Throws on a failed save, and tries again 5 s later.
    void checkpointIfNeeded(double elapsedSeconds);
    // The input level 0…1 from the samples since the previous call (−50 dBFS and below → 0,
    // 0 dBFS → 1); none when no new samples came (before the first audio, or the input stalled
    // or failed) or when not recording. Touches no file and no device.
    std::optional<double> sampleLevel();

    // The reason the capture ended on its own (a full disk, a microphone gone), the first time it
    // is asked after it happened; none before and after. What was captured stays usable.
    std::optional<QString> takeCaptureFailure();
    bool hadCaptureFailure() const;

    bool hasStartedRecording() const { return m_hasStartedRecording; }
    const VoiceContinuousRecordingEngine &engine() const { return m_engine; }

    // (power + 50) / 50, clamped to 0…1.
    static double levelForPower(double decibels);
    static constexpr double checkpointIntervalSeconds = 5.0;

private:
    void finalizeRecording();
    // The audio, the checkpoint and the manifest. Never throws.
    void deleteFiles() noexcept;
    std::optional<QString> inputDeviceForRecording(const std::optional<QString> &selectedMicrophoneID) const;

    VoiceRecoveryStore m_store;
    VoiceAudioServices m_services;
    VoiceContinuousRecordingEngine m_engine;
    bool m_hasStartedRecording = false;
    bool m_reportedCaptureFailure = false;
    std::optional<QString> m_captureFailure; // kept past the recorder, which the stop lets go
    double m_lastCheckpointElapsedSeconds = 0;
};

} // namespace quillmot
