#pragma once

#include <QString>

namespace quillmot {

class VoiceRecoveryAudioValidator {
public:
    // True only when a plain file (not a link, a FIFO or a device) is there, holds at least one
    // byte, opens as Ogg/Opus audio and decodes to at least one frame. Never throws.
    static bool isUsableAudioFile(const QString &path);
};

} // namespace quillmot
