#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quillmot {

// The clipboard as the workflows use it: a snapshot of everything on it, to put the user's
// contents back after borrowing it, and the writer of image results.
class ClipboardService {
public:
    // Every format the clipboard held, in its order; empty for an empty clipboard.
    struct Snapshot {
        QList<PasteboardFormat> formats;
        bool isEmpty() const { return formats.isEmpty(); }
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    explicit ClipboardService(Pasteboard &pasteboard);

    Snapshot snapshot() const;
    // Clears the clipboard and writes the snapshot back whole; an empty snapshot leaves the
    // clipboard cleared and counts as restored.
    bool restore(const Snapshot &snapshot);
    // Replaces the clipboard with one image. Decodable bytes are offered as an image (PNG and the
    // other image types the clipboard converts to) and under their own type; bytes no decoder
    // accepts are offered under their own MIME type only, never mislabelled as PNG.
    bool writeImage(const QByteArray &data, const QString &mimeType);

    Pasteboard &pasteboard() { return m_pasteboard; }

private:
    Pasteboard &m_pasteboard;
};

} // namespace quillmot
