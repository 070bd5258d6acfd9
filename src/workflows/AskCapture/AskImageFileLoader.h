#pragma once

#include "triggers/ClipboardImage.h"

#include <QImage>
#include <QString>

namespace quillmot {

// An image file turned into what the Ask panel shows and the Screenshot run sends.
struct AskImageFile {
    ClipboardImage image; // the file's bytes unchanged, the type named by its extension
    QImage picture; // decoded, for the preview
};

// Loads an image file for Ask: the policy's checks, then the bytes, then a decode that proves
// they are an image this system can read (a HEIC file without a reader for it is refused here,
// before anything is sent). Throws AskImageFileError.
namespace AskImageFileLoader {

AskImageFile load(const QString &path);
// The same with another bound on the read: at most `readLimit` + 1 bytes are read, and a file found
// longer than `readLimit` is refused as too large, so one that grows after the policy looked at it
// cannot fill the memory.
AskImageFile load(const QString &path, qint64 readLimit);

// The decode and type step alone, for bytes already read; `extension` as the file name has it.
AskImageFile fromBytes(const QByteArray &bytes, const QString &extension);

} // namespace AskImageFileLoader

} // namespace quillmot
