/*
 * Decides from a file's name and metadata whether it may be attached, and words the refusal. One
 * list of extensions feeds both the dialog filter and the check, so what the dialog offers is what
 * validate accepts. The checks run from the name to the file's existence, its kind and its size,
 * and the first that fails decides the message.
 */
#include "workflows/AskCapture/AskImageFilePolicy.h"

#include "core/ByteCountText.h"

#include <QFileInfo>

namespace quillmot {

AskImageFileError::AskImageFileError(QString title, QString advice)
    : Error(std::move(title))
    , m_advice(std::move(advice))
{
}

namespace AskImageFilePolicy {

const QStringList &allowedExtensions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList extensions { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("heic") };
    return extensions;
}

QStringList fileDialogNameFilters()
{
    QStringList patterns;
    // Two patterns for each extension, for dialogs that match case: "png" gives "*.png" and
    // "*.PNG".
    for (const QString &extension : allowedExtensions())
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return { QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))) };
}

QString fileDialogMessage()
{
    return QStringLiteral("Choose an image file up to %1.").arg(fileByteCountText(maximumFileBytes));
}

// Returns the error and leaves the throw to the caller. The loader uses it too, so its open, read
// and decode failures reach callers as the same type.
AskImageFileError validationError(const QString &title, const QString &advice)
{
    return AskImageFileError(title, advice);
}

void validate(const QString &path)
{
    const QFileInfo info(path);
    // Only the part after the last dot counts: "scan.v2.PNG" is compared as "png". A name without
    // a dot gives an empty suffix, which is not in the list.
    if (!allowedExtensions().contains(info.suffix().trimmed().toLower())) {
        throw validationError(QStringLiteral("Unsupported image file"),
            QStringLiteral("Choose an image file: PNG, JPG, WEBP, GIF, TIFF, HEIC."));
    }
    // Asked before isFile(), which is false for a missing file too and would blame a folder
    // instead.
    if (!info.exists()) {
        throw validationError(QStringLiteral("The file \u201C%1\u201D could not be found.").arg(info.fileName()),
            QStringLiteral("Choose another image file."));
    }
    // Folders, pipes and devices are refused alike: only a regular file has a size to trust, and
    // reading a pipe could wait forever.
    if (!info.isFile()) {
        throw validationError(QStringLiteral("Unsupported image file"),
            QStringLiteral("Choose a regular image file, not a folder or package."));
    }
    // The size holds only for this moment; AskImageFileLoader::load bounds its own read again.
    const qint64 size = info.size();
    if (size < 0)
        throw validationError(QStringLiteral("Could not read file size"), QStringLiteral("Choose another image file."));
    if (size > maximumFileBytes) {
        throw validationError(QStringLiteral("Image file is too large"),
            QStringLiteral("Choose an image up to %1. Selected file is %2.")
                .arg(fileByteCountText(maximumFileBytes), fileByteCountText(size)));
    }
}

} // namespace AskImageFilePolicy

} // namespace quillmot
