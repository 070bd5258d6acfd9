#include "voice/VoiceRecordingError.h"

namespace quillmot {

using namespace Qt::StringLiterals;

VoiceRecordingError::VoiceRecordingError(Kind kind)
    : Error(messageFor(kind))
    , m_kind(kind)
{
}

QString VoiceRecordingError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::microphonePermissionRequired:
        // There is no microphone permission on this platform: refused means no input exists.
        return u"Voice recording needs a microphone. Check the input device in your sound settings."_s;
    case Kind::recorderInitializationFailed:
        return u"Failed to initialize microphone recording."_s;
    case Kind::recordingDidNotStart:
        return u"Failed to start microphone recording."_s;
    case Kind::recordedFileMissing:
        return u"The recorded audio file is missing."_s;
    }
    return {};
}

} // namespace quillmot
