#pragma once

#include "core/Error.h"

namespace quillmot {

// The recording's own failures, each with its fixed message.
class VoiceRecordingError : public Error {
public:
    enum class Kind {
        microphonePermissionRequired,
        recorderInitializationFailed,
        recordingDidNotStart,
        recordedFileMissing,
        // The capture ended on its own before any audio was kept; the message leads with why.
        captureLost
    };

    explicit VoiceRecordingError(Kind kind);
    // `captureLost` with the capture's own reason ("The disk is full.").
    static VoiceRecordingError captureLost(const QString &reason);
    Kind kind() const { return m_kind; }

    static QString messageFor(Kind kind);

private:
    VoiceRecordingError(Kind kind, const QString &message);
    Kind m_kind;
};

} // namespace quillmot
