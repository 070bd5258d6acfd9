#pragma once

#include <QByteArray>
#include <QString>

namespace quillmot {

// One encoded image held in memory (a captured screen region, a pasted or chosen image).
struct ClipboardImage {
    QByteArray data;       // the encoded bytes
    QString mimeType;      // "image/png", "image/jpeg" …
    QString fileExtension; // "png", "jpg" …

    friend bool operator==(const ClipboardImage &, const ClipboardImage &) = default;
};

} // namespace quillmot
