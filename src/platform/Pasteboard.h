#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quillmot {

// One representation of what the clipboard holds: its MIME type and its bytes.
struct PasteboardFormat {
    QString mimeType;
    QByteArray data;

    friend bool operator==(const PasteboardFormat &, const PasteboardFormat &) = default;
};

// The clipboard (CLIPBOARD selection). Used on the main thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Goes up by at least one whenever the contents change, by us or by another program.
    virtual quint64 changeCount() const = 0;
    // Called on the main thread after each change (the count has already moved).
    virtual void setChangeHandler(std::function<void()> handler) = 0;

    // Every format the clipboard offers, with its bytes, in the owner's order; empty when empty.
    virtual QList<PasteboardFormat> readFormats() const = 0;
    // The plain text, when the clipboard offers any.
    virtual std::optional<QString> readString() const = 0;

    // Empties the clipboard.
    virtual void clear() = 0;
    // Replaces the contents with a plain text; false when the clipboard refused it.
    virtual bool writeString(const QString &text) = 0;
    // Replaces the contents with these formats and, when not null, an image that the clipboard
    // offers in every image type it can convert to; false when nothing could be written.
    virtual bool writeFormats(const QList<PasteboardFormat> &formats, const QImage &image = QImage()) = 0;
};

} // namespace quillmot
