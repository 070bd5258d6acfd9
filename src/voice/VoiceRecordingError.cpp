/*
 * Gives each kind of recording failure the text that the base Error carries, and keeps the kind
 * beside it for callers that react to one in particular.
 */
#include "voice/VoiceRecordingError.h"

namespace quillmot {

using namespace Qt::StringLiterals;

VoiceRecordingError::VoiceRecordingError(Kind kind)
    : Error(messageFor(kind))
    , m_kind(kind)
{
}

VoiceRecordingError::VoiceRecordingError(Kind kind, const QString &message)
    : Error(message)
    , m_kind(kind)
{
}

VoiceRecordingError VoiceRecordingError::captureLost(const QString &reason)
{
    // The reason has to be a full sentence, as another follows it: "The disk is full." becomes
    // "The disk is full. Nothing of this recording could be saved."
    return VoiceRecordingError(Kind::captureLost, reason + u" Nothing of this recording could be saved."_s);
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
    case Kind::captureLost:
        return u"The recording stopped before any sound was saved."_s;
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new kind has no message.
    return {};
}

} // namespace quillmot
