/*
 * Writes a captured image into the store's outputs folder and builds its one-line caption. The two
 * are independent: saving takes the folder and base name from the store and turns a failure into a
 * log line and no path, while the caption is computed from the bytes in memory and so is there
 * even when the save failed. Nothing is kept between calls.
 */
#include "workflows/AskCapture/SourceImageArtifact.h"

#include "core/AtomicFile.h"
#include "core/DebugLogger.h"
#include "storage/OutputStore.h"

#include <QDir>
#include <QImage>
#include <QLocale>

#include <exception>

namespace quillmot::SourceImageArtifact {

std::optional<QString> save(const OutputStore &store, const QDateTime &createdAt, const ClipboardImage &image,
    OutputSource source, const std::optional<QString> &helperName)
{
    // Both ways of failing, an error text from the write and a thrown exception, end in this
    // string, so one log line below serves them.
    QString failure;
    try {
        const QString folder = store.outputDirectory();
        QString extension = image.fileExtension.trimmed();
        if (extension.isEmpty())
            extension = QStringLiteral("png");
        const QString path = QDir(folder).filePath(
            store.fileBaseName(createdAt, helperName, source) + QStringLiteral("-source.") + extension);
        // A name of the user's file system is never followed out of the outputs folder.
        if (const std::optional<QString> error = writeFileAtomically(path, image.data, LinkHandling::refuseLinks)) {
            failure = *error;
        } else {
            DebugLogger::log(
                QStringLiteral("source image artifact saved: source=%1, path=%2").arg(rawValue(source), path));
            return path;
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    DebugLogger::log(QStringLiteral("Failed to save source image artifact: ") + failure);
    return std::nullopt;
}

QString displayDetail(const ClipboardImage &image, const std::optional<QRectF> &region)
{
    // An undecodable image of 512 bytes with a blank extension and no region gives "IMAGE - 512
    // bytes".
    QStringList parts;
    const QImage decoded = QImage::fromData(image.data);
    if (!decoded.isNull() && decoded.width() > 0 && decoded.height() > 0) {
        const QSizeF points = decoded.deviceIndependentSize();
        parts << QStringLiteral("%1x%2").arg(qint64(points.width())).arg(qint64(points.height()));
    }
    const QString extension = image.fileExtension.trimmed().toUpper();
    parts << (extension.isEmpty() ? QStringLiteral("IMAGE") : extension);
    parts << fileSizeText(image.data.size());
    if (region)
        parts << QStringLiteral("region %1x%2").arg(qint64(region->width())).arg(qint64(region->height()));
    return parts.join(QStringLiteral(" - "));
}

QString fileSizeText(qint64 bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char *const units[] = { "KB", "MB", "GB", "TB" };
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // The limit is 999.5 and not 1000 so that rounding cannot show "1000 KB": 999,499 bytes stay
    // "999 KB", while 999,500 become 0.9995 and print as "1 MB". The test of `unit` keeps the
    // index inside the table, so larger sizes stay in TB.
    while (value >= 999.5 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    // Kilobytes in whole numbers, larger units with one decimal unless it is zero.
    const QLocale c = QLocale::c();
    QString number = unit == 0 ? c.toString(qRound64(value)) : c.toString(value, 'f', 1);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace quillmot::SourceImageArtifact
