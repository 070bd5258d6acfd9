#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

// One representation of what the clipboard holds: its MIME type and its bytes.
struct PasteboardFormat {
    QString mimeType;
    QByteArray data;

    friend bool operator==(const PasteboardFormat &, const PasteboardFormat &) = default;
};

// What a read of a selection's text found.
struct SelectionText {
    enum class Kind {
        text, // `text` holds what the owner sent
        noOwner, // nobody holds the selection
        otherApplication, // it belongs to another application than the one asked about
        noText, // the owner has no text to give
        timedOut, // the owner did not answer in time
    };
    Kind kind = Kind::noOwner;
    QString text;
};

// A copy of the clipboard's contents, taken to write them back later.
struct PasteboardContents {
    QList<PasteboardFormat> formats; // in the owner's order; empty for an empty clipboard
    QStringList missing; // formats offered but not handed over in time

    bool isComplete() const { return missing.isEmpty(); }
};

// A copy of the clipboard in the making. Its requests are out: the owner answers them even when
// it loses the clipboard in the meantime, so the clipboard may change while they come in.
class PasteboardReading {
public:
    virtual ~PasteboardReading() = default;
    // What arrived, once every answer is in or the reading's time is up. Call it once.
    virtual QCoro::Task<PasteboardContents> contents() = 0;
    // False when the owner did not say in time what it offers: nothing of its clipboard will
    // arrive, so whoever takes the clipboard now cannot give it back.
    virtual bool listedFormats() const { return true; }
};

// The clipboard (CLIPBOARD selection), and the primary selection (PRIMARY: whatever text is
// highlighted, published by its application without a key stroke). Used on the main thread.
// The readers that return tasks never block the event loop and are bounded in time: a clipboard
// owner that hangs costs their time-out, nothing more.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Goes up by at least one whenever the contents change, by us or by another program.
    virtual quint64 changeCount() const = 0;
    // Called on the main thread after each change (the count has already moved).
    virtual void setChangeHandler(std::function<void()> handler) = 0;

    // Every format the clipboard offers, with its bytes, in the owner's order; empty when empty.
    // Waits for the owner (up to seconds when it hangs): checks and tools only.
    virtual QList<PasteboardFormat> readFormats() const = 0;
    // The plain text, when the clipboard offers any. Waits for the owner like readFormats().
    virtual std::optional<QString> readString() const = 0;

    // The clipboard's text as its owner sends it, UTF-8 first (preferredTextTargets()).
    virtual QCoro::Task<SelectionText> readText(std::chrono::milliseconds timeout) = 0;
    // The primary selection's text, read only when its owner belongs to the application of
    // `window`: the same X client, or the process `processIdentifier`. A selection left by
    // another application gives otherApplication and is not read.
    virtual QCoro::Task<SelectionText> readPrimaryText(
        quint32 window, qint32 processIdentifier, std::chrono::milliseconds timeout)
        = 0;
    // Starts a copy of the formats worth keeping (clipboardTargetsWorthKeeping()) and returns
    // once the requests are sent. The owner has `listTimeout` to say what it offers (one that
    // does not gives an empty reading that notes TARGETS as missing) and `budget`, counted from
    // the start, to hand everything over.
    virtual QCoro::Task<std::unique_ptr<PasteboardReading>> startReadingContents(
        std::chrono::milliseconds listTimeout, std::chrono::milliseconds budget)
        = 0;

    // Empties the clipboard.
    virtual void clear() = 0;
    // Replaces the contents with a plain text; false when the clipboard refused it.
    virtual bool writeString(const QString &text) = 0;
    // Replaces the contents with these formats and, when not null, an image that the clipboard
    // offers in every image type it can convert to; false when nothing could be written.
    virtual bool writeFormats(const QList<PasteboardFormat> &formats, const QImage &image = QImage()) = 0;
    // Makes a plain text the primary selection as well (terminals paste it with Shift+Insert);
    // false when it could not be taken.
    virtual bool writePrimaryString(const QString &text) = 0;
};

} // namespace quillmot
