#pragma once

#include "voice/VoicePromptContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillmot {

// Where a kept recording stands. Stored as the case name.
enum class VoiceRecoveryStatus { recording, pendingRetry, retryInProgress, dismissed, unrecoverable };

QString toString(VoiceRecoveryStatus status);
std::optional<VoiceRecoveryStatus> voiceRecoveryStatusFromString(const QString &text);

// A kept recording lives this long after its audio ended.
inline constexpr qint64 voiceRecoveryLifetimeSeconds = 86'400;

// The manifest of one recording: "<UUID>.json" beside its audio in the recovery folder, written
// before any audio exists and rewritten whole at every step of the recording's life.
struct VoiceRecoveryEntry {
    QUuid id;
    QUrl audioFileURL; // the primary audio file, an absolute file URL
    QDateTime createdAt;
    QDateTime recordingEndedAt; // the last known end of the audio
    QDateTime expiresAt; // recordingEndedAt + 24 h
    VoiceRecoveryStatus status = VoiceRecoveryStatus::recording;
    std::optional<VoicePromptContext> promptContext; // none for plain dictation
    std::optional<QString> lastError;
    std::optional<QDateTime> lastAttemptAt;
    std::optional<QDateTime> presentedAt;
    std::optional<QDateTime> lastCheckpointAt;
    // A resumed recording: the kept recording whose audio comes before this one's. The stop joins
    // the two; when the process dies first, the next launch does.
    std::optional<QUuid> resumedFromID;

    // The audio file's path on disk (empty when the URL is not a local file).
    QString audioFilePath() const;
    // Moves the end of the audio and the expiry together.
    void setRecordingEndedAt(const QDateTime &time);

    // Pretty-printed JSON, keys sorted, dates "YYYY-MM-DDTHH:MM:SSZ"; optional keys only when set.
    QByteArray encoded() const;
    // The six required keys must be there in the right form; unknown keys are ignored. Throws
    // JsonDecodingError naming the key at fault.
    static VoiceRecoveryEntry decode(const QByteArray &json);

    friend bool operator==(const VoiceRecoveryEntry &, const VoiceRecoveryEntry &) = default;
};

} // namespace quillmot
