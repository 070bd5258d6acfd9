#pragma once

#include "storage/OutputStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

// What an Ask or capture run records: the prompt it sends, the input text of a capture, the
// type facts of an image, and the files an Activity Log entry lists as its artefacts.
namespace AskCaptureRules {

// The trimmed baseline, a blank line and the instruction as given; the instruction alone when
// the baseline is blank. The retry of a cut-off Ask recognises a stored prompt by this rule.
QString askPrompt(const QString &runtimeInstruction, const QString &baselinePrompt);

// The trimmed instruction; "Screenshot" when it is blank.
QString captureInputSummary(const QString &instruction);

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

} // namespace AskCaptureRules

} // namespace quillmot
