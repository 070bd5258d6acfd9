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
        recordedFileMissing
    };

    explicit VoiceRecordingError(Kind kind);
    Kind kind() const { return m_kind; }

    static QString messageFor(Kind kind);

private:
    Kind m_kind;
};

} // namespace quillmot
