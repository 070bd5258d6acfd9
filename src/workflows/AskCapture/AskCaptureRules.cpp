/*
 * Composes the prompts, image descriptions, type names, artefact lists and warnings of Ask and
 * capture runs from the values passed in, keeping no state between calls. The size descriptions
 * share one width-by-height format, and the MIME lookup relies on the extension rule for its blank
 * case. Both forms of mergedArtifactPaths end in the same loop, so trimming and repeats are
 * handled in one place. The warning text is built from two enums that say where the first image
 * and the text ended up.
 */
#include "workflows/AskCapture/AskCaptureRules.h"

#include "core/ByteCountText.h"
#include "system/ScreenRegionCaptureService.h"

#include <QImage>

namespace quillmot::AskCaptureRules {

QString askPrompt(const QString &runtimeInstruction, const QString &baselinePrompt)
{
    const QString baseline = baselinePrompt.trimmed();
    if (baseline.isEmpty())
        return runtimeInstruction;
    // Stored prompts are recognised by this form, so the separator is part of the rule and not
    // mere layout.
    return baseline + QStringLiteral("\n\n") + runtimeInstruction;
}

QString captureInputSummary(const QString &instruction)
{
    const QString trimmed = instruction.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Screenshot") : trimmed;
}

namespace {

QString captureRulesSizeText(int width, int height)
{
    return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

} // namespace

QString capturePreviewDetail(const ScreenRegionCaptureResult &capture)
{
    QString detail = captureRulesSizeText(capture.pixelWidth, capture.pixelHeight) + QStringLiteral(" JPG - ")
        + fileByteCountText(capture.image.data.size());
    // A change in either dimension is enough to mention the original size.
    if (capture.pixelWidth != capture.originalPixelWidth || capture.pixelHeight != capture.originalPixelHeight) {
        detail += QStringLiteral(" - downscaled from ")
            + captureRulesSizeText(capture.originalPixelWidth, capture.originalPixelHeight);
    }
    return detail;
}

QString loadedImageDetail(qint64 byteCount)
{
    return QStringLiteral("Loaded image - ") + fileByteCountText(byteCount);
}

QString sourceImageDisplayDetail(const ClipboardImage &image, const std::optional<QRectF> &region)
{
    QStringList parts;
    // Bytes that Qt cannot decode give a null image of size 0x0; the size is then left out and the
    // other parts still appear.
    const QImage decoded = QImage::fromData(image.data);
    if (decoded.width() > 0 && decoded.height() > 0)
        parts << captureRulesSizeText(decoded.width(), decoded.height());
    const QString extension = image.fileExtension.trimmed().toUpper();
    parts << (extension.isEmpty() ? QStringLiteral("IMAGE") : extension);
    parts << fileByteCountText(image.data.size());
    // The conversion to int cuts off fractions: a region of 640.9 by 480.2 reads "region 640x480".
    if (region)
        parts << QStringLiteral("region ") + captureRulesSizeText(int(region->width()), int(region->height()));
    return parts.join(QStringLiteral(" - "));
}

QString captureReadyLogLine(const QRect &rect, const ScreenRegionCaptureResult &capture)
{
    // Each single arg fills the lowest-numbered marker left, so these calls must keep the order of
    // %1 to %5. The last call fills %6 to %8 in one pass, so a marker-like sequence in the MIME
    // type is not replaced.
    return QStringLiteral("capture region ready: rect=(%1, %2, %3, %4), imageBytes=%5, mimeType=%6, pixels=%7, "
                          "originalPixels=%8")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(capture.image.data.size())
        .arg(capture.image.mimeType, captureRulesSizeText(capture.pixelWidth, capture.pixelHeight),
            captureRulesSizeText(capture.originalPixelWidth, capture.originalPixelHeight));
}

QString normalizedImageFileExtension(const QString &extension)
{
    // The extension is expected without its dot: " JPG " becomes "jpg", but ".jpg" keeps the dot
    // and matches none of the names in the MIME lookup.
    const QString normalized = extension.trimmed().toLower();
    return normalized.isEmpty() ? QStringLiteral("png") : normalized;
}

QString mimeTypeForImageFileExtension(const QString &extension)
{
    const QString normalized = normalizedImageFileExtension(extension);
    if (normalized == QLatin1String("jpg") || normalized == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (normalized == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (normalized == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (normalized == QLatin1String("tif") || normalized == QLatin1String("tiff"))
        return QStringLiteral("image/tiff");
    if (normalized == QLatin1String("heic"))
        return QStringLiteral("image/heic");
    // Reached by "png", by a blank extension that was normalised to it, and by names not listed
    // above.
    return QStringLiteral("image/png");
}

QString imageFileExtension(const QString &mimeType)
{
    // Case is ignored but spaces are not trimmed. This is no inverse of the lookup above: "gif"
    // gives "image/gif", which comes back as "png".
    const QString lower = mimeType.toLower();
    if (lower == QLatin1String("image/jpeg") || lower == QLatin1String("image/jpg"))
        return QStringLiteral("jpg");
    if (lower == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    return QStringLiteral("png");
}

std::optional<QStringList> mergedArtifactPaths(
    const std::optional<QStringList> &existing, const QList<std::optional<QString>> &adding)
{
    QStringList result;
    // Repeats are compared after trimming and with case respected. Existing "/a.md" plus " /a.md
    // ", an unset path and "/b.png" gives "/a.md", "/b.png".
    const auto take = [&result](const QString &candidate) {
        const QString path = candidate.trimmed();
        if (!path.isEmpty() && !result.contains(path))
            result.append(path);
    };
    for (const QString &path : existing.value_or(QStringList()))
        take(path);
    for (const std::optional<QString> &path : adding) {
        if (path)
            take(*path);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QStringList> mergedArtifactPaths(const std::optional<QStringList> &existing, const QStringList &adding)
{
    // Wrapping the paths in optionals selects the other overload; passing the plain list on would
    // call this one again without end.
    QList<std::optional<QString>> candidates;
    candidates.reserve(adding.size());
    for (const QString &path : adding)
        candidates.append(path);
    return mergedArtifactPaths(existing, candidates);
}

QStringList imageArtifactPaths(const std::optional<SavedImageOutput> &saved)
{
    if (!saved)
        return {};
    return QStringList { saved->markdownFilePath } + saved->imageFilePaths;
}

QString unsavedImagesDetail(
    const QString &helperName, qsizetype imageCount, UnsavedAnswerText text, UnsavedFirstImage first)
{
    // The short form for a lone image without text, where the image is the whole result. A count
    // of zero also lands here or in the singular wording below.
    if (imageCount <= 1 && text == UnsavedAnswerText::none) {
        switch (first) {
        case UnsavedFirstImage::pasted:
            return QStringLiteral("The result could not be saved. %1 done. The image was pasted.").arg(helperName);
        case UnsavedFirstImage::copied:
            return QStringLiteral("The result could not be saved. %1 done. The image is on the clipboard.")
                .arg(helperName);
        case UnsavedFirstImage::lost:
            break;
        }
        return QStringLiteral("The result could not be saved or copied. %1 done.").arg(helperName);
    }
    // The longer form is put together in order: what failed, the helper's name, the first image,
    // the text. For a helper "Draw" with three images, copied and shown, it reads "The 3 images
    // could not be saved. Draw done. The first one is on the clipboard. The text is shown."
    const bool several = imageCount > 1;
    QString detail = several ? QStringLiteral("The %1 images").arg(imageCount) : QStringLiteral("The image");
    // A lost first image is told here by "or copied", which is why the switch below adds nothing
    // for it.
    detail += first == UnsavedFirstImage::lost ? QStringLiteral(" could not be saved or copied. ")
                                               : QStringLiteral(" could not be saved. ");
    detail += helperName + QStringLiteral(" done.");
    switch (first) {
    case UnsavedFirstImage::pasted:
        detail += several ? QStringLiteral(" The first one was pasted.") : QStringLiteral(" It was pasted.");
        break;
    case UnsavedFirstImage::copied:
        detail += several ? QStringLiteral(" The first one is on the clipboard.")
                          : QStringLiteral(" It is on the clipboard.");
        break;
    case UnsavedFirstImage::lost:
        break;
    }
    // Each addition starts with a space and ends with a full stop, so the sentences join whichever
    // of them are present.
    switch (text) {
    case UnsavedAnswerText::none:
        break;
    case UnsavedAnswerText::shown:
        detail += QStringLiteral(" The text is shown.");
        break;
    case UnsavedAnswerText::onlyInLog:
        detail += QStringLiteral(" Open the text from Activity Log.");
        break;
    }
    return detail;
}

} // namespace quillmot::AskCaptureRules
