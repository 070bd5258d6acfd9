/*
 * Cuts regions out of made-up screen stills and checks the size, colours and errors that come
 * back. Each still is red on the left and blue on the right, so a sampled colour tells which part
 * of the screen a pixel came from. Selections go through captureNow() directly, or through the
 * coroutine capture(), whose value or exception is picked up once it is done. Rectangles are given
 * in points in the coordinates shared by the screens, while expected sizes are in device pixels.
 */
#include "system/ScreenRegionCaptureService.h"
#include "CoroutineTestSupport.h"
#include "QtGeometryPrinters.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace quillmot;

namespace {

// The reds lie 190 levels apart, far beyond the 6 that near() allows, so JPEG loss cannot make one
// half pass for the other.
const QColor left(220, 40, 40);
const QColor right(30, 90, 200);

// A still whose left half is red and right half blue, at a given scale factor.
QImage still(QSize points, qreal ratio)
{
    QImage image(points * ratio, QImage::Format_RGB32);
    image.fill(left);
    // Painted while the ratio is still 1, so the rectangle is in device pixels; with the ratio set
    // first, QPainter would scale it. The temporary painter finishes at the end of this statement.
    // The blue width is the remainder, so an odd width is covered as well.
    QPainter(&image).fillRect(QRect(image.width() / 2, 0, image.width() - image.width() / 2, image.height()), right);
    image.setDevicePixelRatio(ratio);
    return image;
}

CaptureRegionSelection selection(QRect rect, QRect screenFrame, qreal ratio)
{
    // The still covers the whole screen frame, not just the selected rectangle.
    return CaptureRegionSelection { rect, QStringLiteral("screen1"), screenFrame, still(screenFrame.size(), ratio) };
}

QImage decoded(const ScreenRegionCaptureResult &result)
{
    return QImage::fromData(result.image.data, "JPEG");
}

// JPEG is lossy: a plain area comes back within a few levels of its colour.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6
        && std::abs(a.blue() - b.blue()) <= 6;
}

ScreenRegionCaptureError::Kind failureOf(const CaptureRegionSelection &selection)
{
    try {
        ScreenRegionCaptureService::captureNow(selection);
    } catch (const ScreenRegionCaptureError &error) {
        return error.kind();
    }
    // The returned default may equal a real kind, so the missing exception is recorded as a
    // failure of its own.
    ADD_FAILURE() << "no error";
    return {};
}

} // namespace

TEST(ScreenRegionCaptureServiceTest, AWholeLargeScreenIsScaledTo1600PixelsAndEncodedAsJpeg)
{
    const auto result
        = ScreenRegionCaptureService::captureNow(selection({ 0, 0, 2560, 1440 }, { 0, 0, 2560, 1440 }, 1));
    EXPECT_EQ(result.image.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(result.image.fileExtension, QStringLiteral("jpg"));
    EXPECT_EQ(QSize(result.originalPixelWidth, result.originalPixelHeight), QSize(2560, 1440));
    // 1600 / 2560 = 0.625, and 1440 x 0.625 = 900, so the proportions are kept.
    EXPECT_EQ(QSize(result.pixelWidth, result.pixelHeight), QSize(1600, 900));
    const QImage image = decoded(result);
    ASSERT_EQ(image.size(), QSize(1600, 900));
    EXPECT_TRUE(near(image.pixelColor(100, 450), left));
    EXPECT_TRUE(near(image.pixelColor(1500, 450), right));
}

TEST(ScreenRegionCaptureServiceTest, TheRegionIsCutFromItsScreensStillInDevicePixels)
{
    // A second screen at scale factor 2: 1280 x 720 points, 2560 x 1440 pixels, blue from 640 on.
    const QRect frame(1920, 0, 1280, 720);
    // The region starts 700 points into its screen, which is pixel 1400 at scale 2 and past the
    // colour edge at 1280, so all of it is blue. Forgetting the screen's origin or the scale would
    // miss this area.
    const auto result = ScreenRegionCaptureService::captureNow(selection({ 1920 + 700, 100, 300, 50 }, frame, 2));
    EXPECT_EQ(QSize(result.originalPixelWidth, result.originalPixelHeight), QSize(600, 100));
    EXPECT_EQ(QSize(result.pixelWidth, result.pixelHeight), QSize(600, 100)) << "small enough: not scaled";
    const QImage image = decoded(result);
    ASSERT_EQ(image.size(), QSize(600, 100));
    EXPECT_TRUE(near(image.pixelColor(5, 5), right));
    EXPECT_TRUE(near(image.pixelColor(594, 94), right));

    // Points 600 to 680 are pixels 1200 to 1360, so the edge at 1280 falls 80 pixels into the
    // 160-pixel cut, between the two samples.
    const auto straddling = ScreenRegionCaptureService::captureNow(selection({ 1920 + 600, 0, 80, 20 }, frame, 2));
    const QImage halves = decoded(straddling);
    EXPECT_TRUE(near(halves.pixelColor(10, 20), left));
    EXPECT_TRUE(near(halves.pixelColor(150, 20), right));
}

TEST(ScreenRegionCaptureServiceTest, NothingToCaptureIsAnErrorWithItsMessage)
{
    const QRect frame(0, 0, 800, 600);
    EXPECT_EQ(failureOf(selection({ 100, 100, 0, 50 }, frame, 1)), ScreenRegionCaptureError::Kind::emptyRegion);
    // The region has a size of its own, but it starts at x = 900 on a screen 800 wide, so nothing
    // of it is left on the screen.
    EXPECT_EQ(failureOf(selection({ 900, 100, 50, 50 }, frame, 1)), ScreenRegionCaptureError::Kind::emptyRegion)
        << "wholly off its screen";
    CaptureRegionSelection withoutStill = selection({ 100, 100, 50, 50 }, frame, 1);
    // The region is valid here, so the missing still alone causes the error.
    withoutStill.screenStill = QImage();
    EXPECT_EQ(failureOf(withoutStill), ScreenRegionCaptureError::Kind::emptyImage);

    EXPECT_STREQ(ScreenRegionCaptureError(ScreenRegionCaptureError::Kind::emptyRegion).what(),
        "The selected capture region is empty.");
    EXPECT_STREQ(ScreenRegionCaptureError(ScreenRegionCaptureError::Kind::emptyImage).what(),
        "Screen capture returned an empty image.");
    EXPECT_STREQ(ScreenRegionCaptureError(ScreenRegionCaptureError::Kind::jpegEncodingFailed).what(),
        "Could not encode the captured region as JPEG.");
}

TEST(ScreenRegionCaptureServiceTest, TheAsynchronousCaptureWorksOffTheMainThreadAndReportsFailures)
{
    const QRect frame(0, 0, 2560, 1440);
    auto done = test::start(ScreenRegionCaptureService::capture(selection({ 0, 0, 2560, 1440 }, frame, 1)));
    ASSERT_TRUE(test::waitUntil([&] { return done->done; }, 5000));
    ASSERT_TRUE(done->value);
    EXPECT_EQ(done->value->pixelWidth, 1600);

    // The exception does not come out of this call; it is kept in failed->error until the test
    // rethrows it to read its kind.
    auto failed = test::start(ScreenRegionCaptureService::capture(selection({ 0, 0, 0, 0 }, frame, 1)));
    ASSERT_TRUE(test::waitUntil([&] { return failed->done; }, 5000));
    ASSERT_TRUE(failed->error);
    try {
        std::rethrow_exception(failed->error);
    } catch (const ScreenRegionCaptureError &error) {
        EXPECT_EQ(error.kind(), ScreenRegionCaptureError::Kind::emptyRegion);
    }
}

// The picture the preview shows is the one encoded, before the JPEG; it keeps its own pixels once
// the still it was cut from is gone, scaled or not.
TEST(ScreenRegionCaptureServiceTest, ThePicturePreviewedIsTheOneEncodedAndOutlivesTheStill)
{
    struct Case {
        const char *name;
        QRect rect;
        QRect frame;
        QSize size;
        QColor topLeft;
        QColor bottomRight;
    };
    // In the second row 1438 x 1600 / 2558 is about 899.45, hence a height of 899. In the third,
    // pixels 1200 to 1500 span the edge at 1280 and are few enough to stay unscaled, so opposite
    // corners still differ in colour.
    const QList<Case> cases {
        { "a whole screen, scaled", { 0, 0, 2560, 1440 }, { 0, 0, 2560, 1440 }, { 1600, 900 }, left, right },
        { "a part that spans both halves, scaled", { 1, 1, 2558, 1438 }, { 0, 0, 2560, 1440 }, { 1600, 899 }, left,
            right },
        { "a part, as it is", { 1200, 100, 300, 50 }, { 0, 0, 2560, 1440 }, { 300, 50 }, left, right },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block, so that the selection and its still are destroyed
        // before the picture is read.
        ScreenRegionCaptureResult result;
        {
            const CaptureRegionSelection chosen = selection(c.rect, c.frame, 1);
            result = ScreenRegionCaptureService::captureNow(chosen);
        }
        ASSERT_EQ(result.picture.size(), c.size);
        EXPECT_EQ(QSize(result.pixelWidth, result.pixelHeight), c.size);
        EXPECT_TRUE(near(result.picture.pixelColor(0, 0), c.topLeft));
        EXPECT_TRUE(near(result.picture.pixelColor(c.size.width() - 1, c.size.height() - 1), c.bottomRight));
        EXPECT_EQ(decoded(result).size(), c.size);
    }
}
