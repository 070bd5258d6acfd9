#pragma once

#include "storage/OutputStore.h"
#include "triggers/ClipboardImage.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

struct ScreenRegionCaptureResult;

// What an Ask or capture run records: the prompt it sends, the input text of a capture, the
// type facts of an image, and the files an Activity Log entry lists as its artefacts.
namespace AskCaptureRules {

// The trimmed baseline, a blank line and the instruction as given; the instruction alone when
// the baseline is blank. The retry of a cut-off Ask recognises a stored prompt by this rule.
QString askPrompt(const QString &runtimeInstruction, const QString &baselinePrompt);

// The trimmed instruction; "Screenshot" when it is blank.
QString captureInputSummary(const QString &instruction);

// What the Ask panel says under a captured region: "1280x720 JPG - 182 KB", and
// " - downscaled from 2560x1440" when the capture was scaled down.
QString capturePreviewDetail(const ScreenRegionCaptureResult &capture);
// What it says under a loaded image file: "Loaded image - 2.4 MB".
QString loadedImageDetail(qint64 byteCount);
// The source image's line in the Activity Log: its pixel size when the bytes decode, the upper-cased
// extension ("IMAGE" when blank), the byte count and, for a region, "region <w>x<h>"; joined by " - ".
QString sourceImageDisplayDetail(const ClipboardImage &image, const std::optional<QRectF> &region);
// The debug-log line of a capture that is ready to be asked about, with the sizes before and after
// scaling.
QString captureReadyLogLine(const QRect &rect, const ScreenRegionCaptureResult &capture);

// Trimmed and lower-cased; "png" when blank.
QString normalizedImageFileExtension(const QString &extension);
// "image/jpeg", "image/webp", "image/gif", "image/tiff", "image/heic", else "image/png".
QString mimeTypeForImageFileExtension(const QString &extension);
// "jpg" for JPEG, "webp" for WebP, "png" for every other type (whatever the case).
QString imageFileExtension(const QString &mimeType);

// The existing paths then the new ones, each trimmed; blank ones dropped and repeats dropped
// (the first occurrence keeps its place). None when nothing is left.
std::optional<QStringList> mergedArtifactPaths(
    const std::optional<QStringList> &existing, const QList<std::optional<QString>> &adding);
std::optional<QStringList> mergedArtifactPaths(const std::optional<QStringList> &existing, const QStringList &adding);

// The Markdown file first, then each image file in order; empty without saved images.
QStringList imageArtifactPaths(const std::optional<SavedImageOutput> &saved);

// Where the text of an answer whose images could not be saved went.
enum class UnsavedAnswerText {
    none, // the answer had no text
    shown, // in the result window
    onlyInLog, // it could not be written either: the Activity Log entry holds it
};
// Where the first image of an answer whose images could not be saved went.
enum class UnsavedFirstImage {
    pasted, // into the field in front
    copied, // to the clipboard
    lost, // neither
};
// The warning of an answer whose images could not be saved: what was lost, and where the first
// image and the text are now. A lone image says it as the result not being saved.
QString unsavedImagesDetail(
    const QString &helperName, qsizetype imageCount, UnsavedAnswerText text, UnsavedFirstImage first);

} // namespace AskCaptureRules

} // namespace quillmot
