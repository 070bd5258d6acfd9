#pragma once

#include <QString>

namespace quillmot {

class VoiceRecoveryAudioValidator {
public:
    // True only when the file exists, holds at least one byte, opens as Ogg/Opus audio and
    // decodes to at least one frame. Never throws.
    static bool isUsableAudioFile(const QString &path);
};

} // namespace quillmot
