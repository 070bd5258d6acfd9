// What an Ask or capture run records: its prompt, a capture's input text, image types and the
// artefact paths of its Activity Log entry.
#include "workflows/AskCapture/AskCaptureRules.h"
#include "core/ByteCountText.h"
#include "system/ScreenRegionCaptureService.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using namespace quillmot;
using namespace quillmot::AskCaptureRules;

// Checks the text and path rules of Ask and capture runs against literal results, many of them as
// tables run through a single loop. A failing row names itself by its reason text or its input.
// Made-up values are enough for the plain rules, while the large region test sends a still through
// ScreenRegionCaptureService and checks the log line and the preview against the encoded result.
// The tests share no fixture or state, so their order does not matter.
TEST(AskCaptureRulesTest, PromptJoinsTheTrimmedBaselineAndTheInstructionAsGiven)
{
    struct Case {
        const char *why;
        QString instruction;
        QString baseline;
        QString prompt;
    };
    // The baseline "  Base \n" becomes "Base", then come two line breaks and the instruction
    // exactly as given. With a blank baseline the separator is left out as well, so " do x " comes
    // back unchanged, spaces included.
    const Case cases[] = {
        { "baseline trimmed, one blank line", QStringLiteral("do x"), QStringLiteral("  Base \n"),
            QStringLiteral("Base\n\ndo x") },
        { "the instruction is not trimmed", QStringLiteral(" do x\n"), QStringLiteral("Base"),
            QStringLiteral("Base\n\n do x\n") },
        { "a blank baseline leaves the instruction alone", QStringLiteral(" do x "), QStringLiteral(" \n\t"),
            QStringLiteral(" do x ") },
        { "inner line breaks of the baseline stay", QStringLiteral("do x"), QStringLiteral("\nOne.\n\nTwo.\n"),
            QStringLiteral("One.\n\nTwo.\n\ndo x") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(askPrompt(c.instruction, c.baseline), c.prompt) << c.why;
}

TEST(AskCaptureRulesTest, CaptureInputIsTheTrimmedInstructionOrScreenshot)
{
    // Only the outer white space goes. An instruction of nothing but white space counts as none
    // and is replaced by the fixed word.
    EXPECT_EQ(captureInputSummary(QStringLiteral("  What is this?\n")), QStringLiteral("What is this?"));
    EXPECT_EQ(captureInputSummary(QStringLiteral(" \n\t ")), QStringLiteral("Screenshot"));
}

TEST(AskCaptureRulesTest, ImageTypes)
{
    struct ExtensionCase {
        QString extension;
        QString normalized;
        QString mimeType;
    };
    // Normalizing trims and lowers the case but does not merge spellings: jpeg stays jpeg and tif
    // stays tif, though each shares its MIME type with its other spelling. An unknown extension
    // such as bmp is kept while its type falls back to image/png; a blank one becomes png.
    const ExtensionCase extensions[] = {
        { QStringLiteral(" JPG "), QStringLiteral("jpg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("jpeg"), QStringLiteral("jpeg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("WebP"), QStringLiteral("webp"), QStringLiteral("image/webp") },
        { QStringLiteral("gif"), QStringLiteral("gif"), QStringLiteral("image/gif") },
        { QStringLiteral("tif"), QStringLiteral("tif"), QStringLiteral("image/tiff") },
        { QStringLiteral("TIFF\n"), QStringLiteral("tiff"), QStringLiteral("image/tiff") },
        { QStringLiteral("heic"), QStringLiteral("heic"), QStringLiteral("image/heic") },
        { QStringLiteral("bmp"), QStringLiteral("bmp"), QStringLiteral("image/png") },
        { QStringLiteral("  "), QStringLiteral("png"), QStringLiteral("image/png") },
    };
    for (const ExtensionCase &c : extensions) {
        EXPECT_EQ(normalizedImageFileExtension(c.extension), c.normalized) << qPrintable(c.extension);
        // Gets the raw extension, not the normalized one, so the function has to cope with " JPG "
        // by itself.
        EXPECT_EQ(mimeTypeForImageFileExtension(c.extension), c.mimeType) << qPrintable(c.extension);
    }
    // This direction is not the inverse of the one above: gif gives image/gif, but image/gif gives
    // png. Letter case is ignored, and both spellings of the JPEG type lead to jpg.
    const std::pair<QString, QString> mimeTypes[] = {
        { QStringLiteral("IMAGE/JPEG"), QStringLiteral("jpg") },
        { QStringLiteral("image/jpg"), QStringLiteral("jpg") },
        { QStringLiteral("image/WEBP"), QStringLiteral("webp") },
        { QStringLiteral("image/gif"), QStringLiteral("png") },
        { QStringLiteral(""), QStringLiteral("png") },
    };
    for (const auto &[mimeType, extension] : mimeTypes)
        EXPECT_EQ(imageFileExtension(mimeType), extension) << qPrintable(mimeType);
}

TEST(AskCaptureRulesTest, ArtifactPathsAreTrimmedAndTheFirstOccurrenceWins)
{
    // The optional keeps "no list" apart from a list. When nothing usable remains the result is
    // nullopt, not an empty list.
    struct Case {
        const char *why;
        std::optional<QStringList> existing;
        QList<std::optional<QString>> adding;
        std::optional<QStringList> merged;
    };
    // In the first row the existing paths trim to a, b, a and leave a, b. Of the new ones b is a
    // repeat, the missing and the blank one drop out, c is appended, and " /out/a.md" is a repeat
    // once trimmed. Comparing before trimming would let it in a second time.
    const Case cases[] = {
        { "existing ones first, each trimmed once; missing and blank new ones dropped",
            QStringList { QStringLiteral(" /out/a.md "), QStringLiteral("/out/b.png\n"), QStringLiteral("/out/a.md") },
            { QStringLiteral("/out/b.png"), std::nullopt, QStringLiteral("  "), QStringLiteral("/out/c.png"),
                QStringLiteral(" /out/a.md") },
            QStringList { QStringLiteral("/out/a.md"), QStringLiteral("/out/b.png"), QStringLiteral("/out/c.png") } },
        { "nothing at all gives none", std::nullopt, {}, std::nullopt },
        { "only blanks give none", QStringList { QStringLiteral(" ") }, { std::nullopt, QString() }, std::nullopt },
        { "new paths alone", std::nullopt, { QStringLiteral("/out/x.md") },
            QStringList { QStringLiteral("/out/x.md") } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(mergedArtifactPaths(c.existing, c.adding), c.merged) << c.why;

    // The form with plain strings follows the same rule.
    EXPECT_EQ(mergedArtifactPaths(
                  QStringList { QStringLiteral("/a") }, QStringList { QStringLiteral(" /a "), QStringLiteral("/b") }),
        (QStringList { QStringLiteral("/a"), QStringLiteral("/b") }));
}

TEST(AskCaptureRulesTest, ImageArtifactsListTheMarkdownFileFirst)
{
    // Without saved output the result is an empty list, unlike mergedArtifactPaths, which gives
    // nullopt when it has nothing.
    EXPECT_TRUE(imageArtifactPaths(std::nullopt).isEmpty());
    // The struct holds the images first and the Markdown file second; the result turns that around
    // and keeps the images in their own order.
    const SavedImageOutput saved { { QStringLiteral("/out/r/1.png"), QStringLiteral("/out/r/2.jpg") },
        QStringLiteral("/out/r.md") };
    EXPECT_EQ(imageArtifactPaths(saved),
        (QStringList { QStringLiteral("/out/r.md"), QStringLiteral("/out/r/1.png"), QStringLiteral("/out/r/2.jpg") }));
}

// The warning never claims a copy that failed, and says where each part of the answer went.
TEST(AskCaptureRulesTest, UnsavedImagesSayWhatWasLostAndWhereTheRestWent)
{
    using Text = UnsavedAnswerText;
    using First = UnsavedFirstImage;
    struct Case {
        qsizetype images;
        Text text;
        UnsavedFirstImage first;
        const char *detail;
    };
    // The parts come in a fixed order: what was not saved, the finished action, where the first
    // image went, where the text is. A single image without text is "The result", with text it is
    // "The image", and several are counted. A lost first image adds "or copied" and drops the
    // sentence about its place. The follow-up says "The image", "It" or "The first one" to fit the
    // opening.
    for (const Case &c : {
             Case { 1, Text::none, First::copied,
                 "The result could not be saved. Screenshot done. The image is on the clipboard." },
             Case { 1, Text::none, First::lost, "The result could not be saved or copied. Screenshot done." },
             Case { 1, Text::shown, First::copied,
                 "The image could not be saved. Screenshot done. It is on the clipboard. The text is shown." },
             Case { 3, Text::none, First::copied,
                 "The 3 images could not be saved. Screenshot done. The first one is on the clipboard." },
             Case { 2, Text::shown, First::lost,
                 "The 2 images could not be saved or copied. Screenshot done. The text is shown." },
             Case { 2, Text::onlyInLog, First::copied,
                 "The 2 images could not be saved. Screenshot done. The first one is on the clipboard. Open the text "
                 "from Activity Log." },
             // A paste puts the first image into the field.
             Case { 1, Text::none, First::pasted,
                 "The result could not be saved. Screenshot done. The image was pasted." },
             Case { 2, Text::shown, First::pasted,
                 "The 2 images could not be saved. Screenshot done. The first one was pasted. The text is shown." },
             Case { 1, Text::onlyInLog, First::pasted,
                 "The image could not be saved. Screenshot done. It was pasted. Open the text from Activity Log." },
         }) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(
            unsavedImagesDetail(QStringLiteral("Screenshot"), c.images, c.text, c.first), QString::fromUtf8(c.detail));
    }
}

TEST(AskCaptureRulesTest, APreviewSaysTheSentSizeTypeAndBytesAndWhatWasScaledDown)
{
    // The bytes are filler that decodes to no image, so the preview text has to come from the
    // sizes, extension and byte count in the result.
    const auto capture = [](QSize sent, QSize original, qsizetype bytes) {
        return ScreenRegionCaptureResult { ClipboardImage { QByteArray(bytes, 'x'), QStringLiteral("image/jpeg"),
                                               QStringLiteral("jpg") },
            sent.width(), sent.height(), original.width(), original.height() };
    };
    // Units are decimal: 182,345 bytes read as 182 KB and 41,000 as 41 KB, while 999 stays in
    // bytes. The last row differs by a single pixel in height, which is enough to be called
    // downscaled; equal sizes leave that part out.
    const std::pair<ScreenRegionCaptureResult, QString> cases[] = {
        { capture({ 1280, 720 }, { 2560, 1440 }, 182'345),
            QStringLiteral("1280x720 JPG - 182 KB - downscaled from 2560x1440") },
        { capture({ 640, 480 }, { 640, 480 }, 41'000), QStringLiteral("640x480 JPG - 41 KB") },
        { capture({ 900, 1600 }, { 900, 1601 }, 999),
            QStringLiteral("900x1600 JPG - 999 bytes - downscaled from 900x1601") },
    };
    for (const auto &[result, detail] : cases)
        EXPECT_EQ(capturePreviewDetail(result), detail);
    // Megabytes keep one decimal: 2,400,000 bytes are 2.4 MB.
    EXPECT_EQ(loadedImageDetail(2'400'000), QStringLiteral("Loaded image - 2.4 MB"));
}

TEST(AskCaptureRulesTest, ALargeRegionIsSentAt1600PixelsAndLoggedWithBothSizes)
{
    // The longer side is twice the 1600 pixels that are sent, so both sides are halved: 3200x1800
    // becomes 1600x900.
    QImage still(3200, 1800, QImage::Format_RGB32);
    still.fill(QColor(200, 60, 20));
    // The rectangle matches the still in size, so the region is the whole picture and the
    // reduction comes from the size limit alone.
    const QRect rect(0, 0, 3200, 1800);
    const ScreenRegionCaptureResult result = ScreenRegionCaptureService::captureNow(
        CaptureRegionSelection { rect, QStringLiteral("screen1"), rect, still });

    // Decodes the bytes themselves, so a result that merely reports the smaller size would fail.
    EXPECT_EQ(QImage::fromData(result.image.data).size(), QSize(1600, 900));
    // The encoded size depends on the JPEG encoder, so the expected line takes the byte count from
    // the result.
    EXPECT_EQ(captureReadyLogLine(rect, result),
        QStringLiteral("capture region ready: rect=(0, 0, 3200, 1800), imageBytes=%1, mimeType=image/jpeg, "
                       "pixels=1600x900, originalPixels=3200x1800")
            .arg(result.image.data.size()));
    // The byte count in the middle is not fixed, so only the text before and after it is compared.
    EXPECT_TRUE(capturePreviewDetail(result).startsWith(QStringLiteral("1600x900 JPG - ")));
    EXPECT_TRUE(capturePreviewDetail(result).endsWith(QStringLiteral(" - downscaled from 3200x1800")));
}

TEST(AskCaptureRulesTest, ASourceImageLineHasTheSizeWhenItDecodesTheTypeTheBytesAndTheRegion)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    // Writes straight into png, so the array holds the whole encoded file after save(). The cases
    // below need real PNG bytes, which is why a failed save stops the test.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    // The size of the PNG is up to the encoder, so the expected text is formed from the actual
    // byte count.
    const QString bytes = fileByteCountText(png.size());

    struct Case {
        const char *why;
        ClipboardImage image;
        std::optional<QRectF> region;
        QString detail;
    };
    // The type label comes from the extension, trimmed and in capitals, not from the bytes or the
    // MIME type: the same PNG data with "jpg" reads JPG. Region fractions are cut, not rounded, so
    // a width of 150.9 gives 150. Bytes that do not decode lose the size part, and without an
    // extension the label is IMAGE.
    const Case cases[] = {
        { "a capture with its region, fractions dropped", { png, QStringLiteral("image/png"), QStringLiteral(" png ") },
            QRectF(10, 20, 150.9, 100.2), QStringLiteral("300x200 - PNG - %1 - region 150x100").arg(bytes) },
        { "a file has no region", { png, QStringLiteral("image/png"), QStringLiteral("jpg") }, std::nullopt,
            QStringLiteral("300x200 - JPG - %1").arg(bytes) },
        { "bytes that do not decode, no extension", { QByteArray("nope"), QStringLiteral("image/png"), QString() },
            std::nullopt, QStringLiteral("IMAGE - 4 bytes") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(sourceImageDisplayDetail(c.image, c.region), c.detail) << c.why;
}
