#pragma once

// The image a Screenshot run sent, kept beside its output files so that the Activity Log entry
// shows what the model saw, and the one-line description of it that the entry carries.

#include "storage/OutputSource.h"
#include "triggers/ClipboardImage.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <optional>

namespace quillmot {

class OutputStore;

namespace SourceImageArtifact {

// Writes the image's bytes unchanged, atomically, as "<base>-source.<extension>" in the outputs
// folder (made when missing): the base of an output file of `source` and `helperName` at
// `createdAt`; the image's extension trimmed, "png" when blank. The path, or none when the folder
// or the file could not be written (logged: the run goes on without it).
std::optional<QString> save(const OutputStore &store, const QDateTime &createdAt, const ClipboardImage &image,
    OutputSource source, const std::optional<QString> &helperName);

// "1280x720 - JPG - 245 KB - region 1280x720": the decoded size (left out when the data does not
// decode), the extension in upper case ("IMAGE" when blank), the size of the data, and the
// selected region when there is one.
QString displayDetail(const ClipboardImage &image, const std::optional<QRectF> &region);

// A byte count as a file manager shows it, in decimal units: "512 bytes", "245 KB", "1.4 MB".
QString fileSizeText(qint64 bytes);

} // namespace SourceImageArtifact

} // namespace quillmot
