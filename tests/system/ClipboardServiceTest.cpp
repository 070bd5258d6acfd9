/*
 * Runs the clipboard service against a fake pasteboard and reads back what ends up there. A
 * snapshot is taken, the contents are overwritten, and restoring must bring back the formats that
 * were worth keeping. Image writes are checked for which types are offered, in which order and
 * with which bytes. Earlier text is put there before a write or a restore, so that an operation
 * that did nothing would be noticed.
 */
#include "system/ClipboardService.h"
#include "CoroutineTestSupport.h"
#include "support/platform/FakePasteboard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using namespace quillmot;
using quillmot::test::FakePasteboard;

namespace {

// The fake's owner answers at once: the snapshot is done when the call returns.
ClipboardService::Snapshot takeSnapshot(ClipboardService &service)
{
    // No event loop turns here, so a snapshot that really waited would leave done false. If the
    // coroutine throws, done is still set but value stays empty, and the caller gets an empty
    // snapshot.
    auto outcome = quillmot::test::start(service.snapshot());
    EXPECT_TRUE(outcome->done);
    return outcome->value.value_or(ClipboardService::Snapshot {});
}

// Makes a small but genuine image file in the given format. The buffer writes straight into bytes,
// which therefore has to be declared first and outlive it. RGB32 has no transparency, so JPEG can
// hold the picture as well as PNG.
QByteArray encoded(const char *format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(ClipboardService, MultiFormatClipboardComesBackWhole)
{
    FakePasteboard pasteboard;
    ClipboardService service(pasteboard);
    // The three formats to keep stand first, so mid(0, 3) below is the expected result, order
    // included.
    const QList<PasteboardFormat> original = {
        { QStringLiteral("text/plain"), QByteArray("hello") },
        { QStringLiteral("text/html"), QByteArray("<b>hello</b>") },
        { QStringLiteral("image/png"), encoded("PNG") },
        { QStringLiteral("application/x-qt-image"), QByteArray("made up by the clipboard layer") },
        { QStringLiteral("text/uri-list"), QByteArray() },
    };
    pasteboard.setByOtherProgram(original);

    const auto snapshot = takeSnapshot(service);
    ASSERT_EQ(snapshot.formats.size(), 3) << "empty and synthesized types are left out";

    pasteboard.writeString(QStringLiteral("marker"));
    EXPECT_TRUE(service.restore(snapshot));
    EXPECT_EQ(pasteboard.readFormats(), original.mid(0, 3));
}

TEST(ClipboardService, EmptyClipboardSnapshotRestoresToEmpty)
{
    FakePasteboard pasteboard;
    ClipboardService service(pasteboard);
    const auto snapshot = takeSnapshot(service);
    EXPECT_TRUE(snapshot.isEmpty());
    pasteboard.writeString(QStringLiteral("something"));
    EXPECT_TRUE(service.restore(snapshot));
    EXPECT_TRUE(pasteboard.readFormats().isEmpty());
}

TEST(ClipboardService, WriteImageOffersDecodableImagesAsPngAndUnknownBytesUnderTheirOwnType)
{
    struct Case {
        const char *name;
        QByteArray data;
        QString mimeType;
        QStringList expectedTypes;
        bool expectImage;
    };
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray png = encoded("PNG");
    // The length comes from the literal itself: it holds NUL bytes, so strlen would stop early.
    static const char garbageBytes[] = "RIFF\x10\0\0\0WEBPnot really";
    // sizeof counts the terminating NUL as well, hence the - 1. The bytes start like a WebP
    // header, so looking at the header is not enough to tell that they cannot be decoded.
    const QByteArray garbage(garbageBytes, sizeof garbageBytes - 1);
    // A decodable JPEG is offered as PNG first and then under its own type. The type is matched
    // without regard to case, so IMAGE/PNG does not add a second entry beside image/png.
    const QList<Case> cases = {
        { "jpeg", jpeg, QStringLiteral("image/jpeg"), { "image/png", "image/jpeg" }, true },
        { "png in capitals", png, QStringLiteral("IMAGE/PNG"), { "image/png" }, true },
        { "undecodable webp", garbage, QStringLiteral("image/webp"), { "image/webp" }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePasteboard pasteboard;
        ClipboardService service(pasteboard);
        pasteboard.writeString(QStringLiteral("earlier"));
        EXPECT_TRUE(service.writeImage(c.data, c.mimeType));
        QStringList types;
        for (const auto &format : pasteboard.readFormats())
            types << format.mimeType;
        // The lists are compared in order, so PNG must come before the original type.
        EXPECT_EQ(types, c.expectedTypes);
        EXPECT_EQ(!pasteboard.image().isNull(), c.expectImage);
        EXPECT_FALSE(pasteboard.readString().has_value()) << "the earlier text is gone";
        if (!c.expectImage)
            EXPECT_EQ(pasteboard.readFormats().front().data, c.data) << "the bytes are passed on untouched";
    }
    FakePasteboard pasteboard;
    ClipboardService service(pasteboard);
    const auto png2 = encoded("PNG");
    service.writeImage(png2, QStringLiteral("image/png"));
    // Equal bytes show that PNG input is not decoded and encoded again on its way.
    EXPECT_EQ(pasteboard.readFormats().front().data, png2) << "PNG bytes are kept as given";
}

TEST(ClipboardService, RefusedWriteReportsFailureAndLeavesTheClipboardCleared)
{
    FakePasteboard pasteboard;
    ClipboardService service(pasteboard);
    pasteboard.writeString(QStringLiteral("earlier"));
    // Set after the earlier text is in place, since putting it there is itself a write.
    pasteboard.refuseWrites = true;
    EXPECT_FALSE(service.writeImage(encoded("PNG"), QStringLiteral("image/png")));
    // The old contents are cleared before the write is attempted, so a refusal leaves nothing
    // behind, not even the earlier text.
    EXPECT_TRUE(pasteboard.readFormats().isEmpty());
}

} // namespace
