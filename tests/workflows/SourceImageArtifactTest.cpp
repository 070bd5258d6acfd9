// The image a Screenshot run keeps beside its outputs, on a real folder: its name, its bytes, and
// a folder that cannot be written; and the line that describes it in the Activity Log.
#include "workflows/AskCapture/SourceImageArtifact.h"

#include "storage/OutputStore.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmot::test {
namespace {

// Returns a PNG that really decodes, so its width and height can be read back from the bytes
// alone.
QByteArray sourceImageTestPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(SourceImageArtifactTest, TheImageIsKeptByteForByteUnderTheOutputsBaseName)
{
    QTemporaryDir folder;
    // Neither folder level exists yet. The file read back further down shows that both were made
    // by then.
    const OutputStore store(folder.filePath(QStringLiteral("outputs/nested")), QTimeZone::utc());
    // Both the store and this instant are in UTC, so the stamp reads 2026-03-05_14-07-09 whatever
    // the machine's time zone.
    const QDateTime at(QDate(2026, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    struct Case {
        const char *name;
        QString extension;
        std::optional<QString> helperName;
        OutputSource source;
        // Eight hex digits in the name differ from run to run, hence a pattern. The anchors make
        // it cover the whole name, so a stray space or newline from the extension would show.
        QString pattern;
    };
    const Case cases[] = {
        { "a capture", QStringLiteral("jpg"), QStringLiteral("Screenshot"), OutputSource::capture,
            QStringLiteral("^2026-03-05_14-07-09_screenshot_[0-9a-f]{8}-source\\.jpg$") },
        { "an Ask action's image, extension trimmed, case kept", QStringLiteral(" JPG\n"), QStringLiteral("Explain It"),
            OutputSource::ask, QStringLiteral("^2026-03-05_14-07-09_explain-it_[0-9a-f]{8}-source\\.JPG$") },
        { "a blank extension is png", QStringLiteral(" \t"), QStringLiteral("Screenshot"), OutputSource::capture,
            QStringLiteral("^2026-03-05_14-07-09_screenshot_[0-9a-f]{8}-source\\.png$") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The length 5 is needed because the literal begins with a NUL, where a plain C string
        // would end. Decoding and re-encoding the picture would lose this tail, and the declared
        // type does not match the PNG bytes either, so only a plain copy passes.
        const ClipboardImage image { sourceImageTestPng(5, 4) + QByteArray("\0tail", 5), QStringLiteral("image/jpeg"),
            c.extension };
        const std::optional<QString> path = SourceImageArtifact::save(store, at, image, c.source, c.helperName);
        ASSERT_TRUE(path);
        EXPECT_EQ(QFileInfo(*path).absolutePath(),
            QFileInfo(folder.filePath(QStringLiteral("outputs/nested"))).absoluteFilePath());
        EXPECT_TRUE(QRegularExpression(c.pattern).match(QFileInfo(*path).fileName()).hasMatch()) << path->toStdString();
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), image.data) << "unchanged, not re-encoded";
    }
}

TEST(SourceImageArtifactTest, AFolderThatCannotBeMadeGivesNoFileAndNoFailure)
{
    QTemporaryDir folder;
    // A regular file takes the name that would have to be a folder. This blocks the path even for
    // a user whom folder permissions would not stop.
    QFile blocker(folder.filePath(QStringLiteral("outputs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const OutputStore store(folder.filePath(QStringLiteral("outputs/inside")), QTimeZone::utc());
    const ClipboardImage image { QByteArray("jpeg"), QStringLiteral("image/jpeg"), QStringLiteral("jpg") };
    EXPECT_FALSE(SourceImageArtifact::save(
        store, QDateTime::currentDateTimeUtc(), image, OutputSource::capture, QStringLiteral("Screenshot")));
}

TEST(SourceImageArtifactTest, TheDetailNamesSizeTypeBytesAndRegion)
{
    const QByteArray png = sourceImageTestPng(40, 30);
    struct Case {
        const char *name;
        ClipboardImage image;
        std::optional<QRectF> region;
        QString detail;
    };
    // The region loses its fractions instead of being rounded: 300.9 by 200.2 gives 300x200. The
    // PNG's byte count is taken at run time, since it depends on the encoder. Bytes that do not
    // decode leave out the dimensions, and a blank extension reads IMAGE even though the media
    // type says PNG.
    const Case cases[] = {
        { "a captured region", { png, QStringLiteral("image/png"), QStringLiteral(" png ") },
            QRectF(12.5, 3, 300.9, 200.2), QStringLiteral("40x30 - PNG - %1 bytes - region 300x200").arg(png.size()) },
        { "a loaded file has no region", { png, QStringLiteral("image/png"), QStringLiteral("png") }, std::nullopt,
            QStringLiteral("40x30 - PNG - %1 bytes").arg(png.size()) },
        { "data that does not decode, blank extension", { QByteArray(2500, 'x'), QStringLiteral("image/png"), " " },
            std::nullopt, QStringLiteral("IMAGE - 3 KB") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(SourceImageArtifact::displayDetail(c.image, c.region), c.detail) << c.name;

    // Units step by 1000, not 1024. KB are whole (245760 gives 246), while MB keep one decimal and
    // drop a zero (1440000 gives 1.4). 999600 would round to 1000 KB, so it moves up to 1 MB,
    // whereas 999499 stays at 999 KB. The last size does not fit a signed 32-bit integer.
    const std::pair<qint64, QString> sizes[] = {
        { 0, QStringLiteral("0 bytes") },
        { 1, QStringLiteral("1 byte") },
        { 999, QStringLiteral("999 bytes") },
        { 1000, QStringLiteral("1 KB") },
        { 245760, QStringLiteral("246 KB") },
        { 999499, QStringLiteral("999 KB") },
        { 999600, QStringLiteral("1 MB") },
        { 1440000, QStringLiteral("1.4 MB") },
        { 10485760, QStringLiteral("10.5 MB") },
        { 3000000000, QStringLiteral("3 GB") },
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(SourceImageArtifact::fileSizeText(bytes), text) << bytes;
}

} // namespace
} // namespace quillmot::test
