#include "voice/VoiceRecoveryAudioValidator.h"

#include "core/RegularFile.h"
#include "platform/OggOpusReader.h"

#include <QFileInfo>

namespace quillmot {

bool VoiceRecoveryAudioValidator::isUsableAudioFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A plain file only: the decoder would follow a link anywhere and wait on a FIFO for good.
    const QFileInfo file(path);
    if (irregularEntryReason(path) || !file.exists() || file.size() < 1)
        return false;
    const auto frames = OggOpusReader::frameCount(path);
    return frames && *frames > 0;
}

} // namespace quillmot
