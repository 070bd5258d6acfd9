/*
 * Saves what the clipboard holds, puts it back, and writes image results. A snapshot has two
 * stages: beginning one yields a reading from the pasteboard, and completing it awaits the
 * contents and filters them. A caller that borrows the clipboard begins a snapshot, takes the
 * clipboard over, completes the snapshot and later restores it.
 */
#include "system/ClipboardService.h"

#include "core/DebugLogger.h"

#include <QBuffer>
#include <QImage>

namespace quillmot {
namespace {

const QString pngType = QStringLiteral("image/png");

// Types the clipboard layer makes up itself from an image; they are not the owner's data and
// come back on their own when the image is written again.
bool isSynthesizedType(const QString &mimeType)
{
    return mimeType == QLatin1String("application/x-qt-image");
}

std::optional<QByteArray> pngData(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

ClipboardService::ClipboardService(Pasteboard &pasteboard)
    : m_pasteboard(pasteboard)
{
}

QCoro::Task<std::unique_ptr<PasteboardReading>> ClipboardService::beginSnapshot()
{
    return m_pasteboard.startReadingContents(snapshotListTimeout, snapshotBudget);
}

QCoro::Task<std::unique_ptr<PasteboardReading>> ClipboardService::beginSnapshotBeforeTakingOver()
{
    std::unique_ptr<PasteboardReading> reading = co_await beginSnapshot();
    // Only a reading that exists but has no format list yet leads to a second request; a null
    // reading goes straight back to the caller.
    if (!reading || reading->listedFormats())
        co_return reading;
    DebugLogger::log(QStringLiteral("Clipboard owner slow to list its formats: asking again, waiting up to %1 ms")
                         .arg(snapshotBudget.count()));
    co_return co_await m_pasteboard.startReadingContents(snapshotBudget, snapshotBudget);
}

QCoro::Task<ClipboardService::Snapshot> ClipboardService::completeSnapshot(std::unique_ptr<PasteboardReading> reading)
{
    Snapshot snapshot;
    // Without a reading the snapshot is empty and still counts as complete, just like that of an
    // empty clipboard.
    if (!reading)
        co_return snapshot;
    const PasteboardContents contents = co_await reading->contents();
    for (const PasteboardFormat &format : contents.formats) {
        // A type that yields no bytes cannot be written back; leave it out.
        if (format.data.isEmpty() || isSynthesizedType(format.mimeType))
            continue;
        snapshot.formats.append(format);
    }
    snapshot.missing = contents.missing;
    if (!snapshot.isComplete())
        DebugLogger::log(QStringLiteral("Clipboard snapshot incomplete: missing=%1").arg(snapshot.missing.join(u',')));
    co_return snapshot;
}

QCoro::Task<ClipboardService::Snapshot> ClipboardService::snapshot()
{
    co_return co_await completeSnapshot(co_await beginSnapshot());
}

bool ClipboardService::restore(const Snapshot &snapshot)
{
    m_pasteboard.clear();
    if (snapshot.isEmpty())
        return true;
    return m_pasteboard.writeFormats(snapshot.formats);
}

bool ClipboardService::writeImage(const QByteArray &data, const QString &mimeType)
{
    m_pasteboard.clear();
    // Normalised once, so that " Image/PNG " is recognised as PNG; the trimmed, lower-case form is
    // also the type offered to other applications.
    const QString type = mimeType.trimmed().toLower();
    const bool isPng = type == pngType;

    // No format is passed, so Qt goes by the bytes themselves and the claimed MIME type has no say
    // in whether they decode.
    const QImage image = QImage::fromData(data);
    if (image.isNull()) {
        // Nothing could read these bytes: hand them on as what they claim to be. Labelling them
        // PNG would give the pasting application corrupt data.
        DebugLogger::log(QStringLiteral("Clipboard image write: bytes not decodable, offered as %1 bytes=%2")
                             .arg(type.isEmpty() ? QStringLiteral("application/octet-stream") : type)
                             .arg(data.size()));
        const QString offeredType = type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
        return m_pasteboard.writeFormats({ PasteboardFormat { offeredType, data } });
    }

    QList<PasteboardFormat> formats;
    // Bytes declared as PNG are passed on untouched instead of being encoded again. Other types
    // get a PNG copy listed ahead of the original, so a JPEG is offered as image/png, then
    // image/jpeg.
    if (isPng) {
        formats.append(PasteboardFormat { pngType, data });
    } else if (const auto png = pngData(image)) {
        formats.append(PasteboardFormat { pngType, *png });
        formats.append(PasteboardFormat { type, data });
    } else {
        // Encoding to PNG failed: the original bytes still go out, together with the decoded
        // image.
        formats.append(PasteboardFormat { type, data });
    }
    return m_pasteboard.writeFormats(formats, image);
}

} // namespace quillmot
