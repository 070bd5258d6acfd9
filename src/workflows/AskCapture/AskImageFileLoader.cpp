/*
 * Turns an image file into the bytes to send and a decoded picture to show. A path goes through
 * the metadata checks, then a bounded read, then a decode; bytes already at hand enter at the
 * decode. Each step throws on failure, so a caller gets either a complete result or an
 * AskImageFileError with a title and advice.
 */
#include "workflows/AskCapture/AskImageFileLoader.h"

#include "core/ByteCountText.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskImageFilePolicy.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quillmot::AskImageFileLoader {

AskImageFile load(const QString &path)
{
    return load(path, AskImageFilePolicy::maximumFileBytes);
}

AskImageFile load(const QString &path, qint64 readLimit)
{
    // Before the open, so that a pipe or device is refused without being touched.
    AskImageFilePolicy::validate(path);

    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        throw AskImageFilePolicy::validationError(
            QStringLiteral("The file \u201C%1\u201D could not be opened: %2").arg(name, file.errorString()),
            QStringLiteral("Choose another image file."));
    }
    // The extra byte tells a full file from one that is too long. With a limit of 10, a 10-byte
    // file gives 10 bytes and passes, while a longer one gives 11 and is refused below.
    const QByteArray bytes = file.read(readLimit + 1);
    // read() returns an empty array on an error as well as at the end of the file, so the file
    // itself has to be asked.
    if (file.error() != QFileDevice::NoError) {
        throw AskImageFilePolicy::validationError(
            QStringLiteral("The file \u201C%1\u201D could not be read: %2").arg(name, file.errorString()),
            QStringLiteral("Choose another image file."));
    }
    if (bytes.size() > readLimit) {
        // The bytes read stop one past the limit, so the file is asked for its full size; the
        // larger value keeps the message from naming less than was really read.
        const qint64 size = std::max<qint64>(file.size(), bytes.size());
        throw AskImageFilePolicy::validationError(QStringLiteral("Image file is too large"),
            QStringLiteral("Choose an image up to %1. Selected file is %2.")
                .arg(fileByteCountText(readLimit), fileByteCountText(size)));
    }
    // suffix() is the part after the last dot: "a.b.png" gives "png".
    return fromBytes(bytes, QFileInfo(path).suffix());
}

AskImageFile fromBytes(const QByteArray &bytes, const QString &extension)
{
    // The content decides how the bytes are read, as with any image viewer: a JPEG named .png still
    // loads. The type sent with it follows the name, as the user chose it.
    QImage picture;
    if (bytes.isEmpty() || !picture.loadFromData(bytes) || picture.isNull()) {
        throw AskImageFilePolicy::validationError(
            QStringLiteral("Image file is not readable"), QStringLiteral("Choose another image file."));
    }
    return AskImageFile {
        ClipboardImage { bytes, AskCaptureRules::mimeTypeForImageFileExtension(extension),
            AskCaptureRules::normalizedImageFileExtension(extension) },
        std::move(picture),
    };
}

} // namespace quillmot::AskImageFileLoader
