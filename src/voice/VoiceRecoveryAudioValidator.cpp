#include "voice/VoiceRecoveryAudioValidator.h"

#include "platform/OggOpusReader.h"

#include <QFileInfo>

namespace quillmot {

bool VoiceRecoveryAudioValidator::isUsableAudioFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile() || file.size() < 1)
        return false;
    const auto frames = OggOpusReader::frameCount(path);
    return frames && *frames > 0;
}

} // namespace quillmot
