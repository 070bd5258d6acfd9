/*
 * Checks the arithmetic that takes a drawn rectangle from the overlay to pixels: two points become
 * a rectangle, then whole global points, then a part of the screen's still. The limits around that
 * path are covered too: the least size that counts as a selection, the clamping of a moved
 * rectangle and the downscaling of large images. The hint bar's layout comes last, with label
 * widths given by hand so that the expected numbers can be worked out on paper. Tables hold most
 * of the cases, and a failure prints the case's reason or its numbers.
 */
#include "system/CaptureRegionGeometry.h"
#include "QtGeometryPrinters.h"

#include <gtest/gtest.h>

using namespace quillmot;
namespace Geometry = quillmot::CaptureRegionGeometry;

TEST(CaptureRegionGeometryTest, DrawnRectanglesBecomeWholeGlobalRectangles)
{
    struct Case {
        const char *why;
        QPointF from, to; // in the screen's overlay
        QPoint screenTopLeft;
        QRect expected;
    };
    // Near edges round down and far edges round up, so the size follows from the rounded edges,
    // not from the drawn size. In the first case x runs from 100.4 to 300.2, which becomes 100 to
    // 301, 201 wide, although the drawn width is 199.8. In the fourth, 10.5 to 30.2 becomes 10 to
    // 31, and the screen's corner then gives 10 - 1280 = -1270.
    const Case cases[] = {
        { "edges move outwards to whole points", { 100.4, 200.6 }, { 300.2, 260.1 }, { 0, 0 }, { 100, 200, 201, 61 } },
        { "dragged up and to the left", { 300.2, 260.1 }, { 100.4, 200.6 }, { 0, 0 }, { 100, 200, 201, 61 } },
        { "a second screen adds its corner", { 10, 10 }, { 110, 60 }, { 1920, 0 }, { 1930, 10, 100, 50 } },
        { "a screen left of and above the primary", { 10.5, 20.5 }, { 30.2, 40.9 }, { -1280, -200 },
            { -1270, -180, 21, 21 } },
        { "whole points stay as they are", { 0, 0 }, { 8, 8 }, { 2560, 0 }, { 2560, 0, 8, 8 } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Geometry::globalSelectionRect(Geometry::rectBetween(c.from, c.to), c.screenTopLeft), c.expected)
            << c.why;
    }
    // Rounding the edges outwards alone would turn x = 100.5 with no width into 100 to 101, one
    // point wide, so an empty rectangle has to stay empty.
    EXPECT_TRUE(Geometry::integral(QRectF(100.5, 200, 0, 10)).isEmpty()) << "no width: nothing to capture";
}

TEST(CaptureRegionGeometryTest, OnlyRectanglesOfEightByEightPointsAreSelected)
{
    struct Case {
        QSizeF size;
        bool selected;
    };
    // Both sides must reach 8, compared without rounding (7.99 fails) and by magnitude, since a
    // QRectF dragged backwards has negative sides.
    const Case cases[] = {
        { { 8, 8 }, true },
        { { 7, 8 }, false },
        { { 8, 7.99 }, false },
        { { 0, 0 }, false }, // a click
        { { -8, -9 }, true }, // dragged up and to the left
        { { 1600, 9 }, true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Geometry::isLargeEnoughToSelect(QRectF(QPointF(50, 50), c.size)), c.selected)
            << c.size.width() << " x " << c.size.height();
}

TEST(CaptureRegionGeometryTest, AMovedRectangleStaysOnItsScreen)
{
    const QRectF screen(0, 0, 1920, 1080);
    struct Case {
        const char *why;
        QRectF proposed, expected;
    };
    // The size is kept and the corner pushed back: 1920 - 200 = 1720 and 1080 - 50 = 1030. A
    // rectangle wider than the screen has no corner that fits, so its width is cut to 1920 and x
    // can then be nothing but 0.
    const Case cases[] = {
        { "inside: unchanged", { 100, 100, 200, 50 }, { 100, 100, 200, 50 } },
        { "past the left and top edges", { -30, -5, 200, 50 }, { 0, 0, 200, 50 } },
        { "past the right and bottom edges", { 1800, 1070, 200, 50 }, { 1720, 1030, 200, 50 } },
        { "wider than the screen: as wide as the screen", { -40, 10, 2000, 50 }, { 0, 10, 1920, 50 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Geometry::constrained(c.proposed, screen), c.expected) << c.why;
}

// The pixels of a screen's still that a global rectangle covers. Qt's coordinates point down, so
// the mapping is a translation by the screen's corner and a scaling by its pixels per point.
TEST(CaptureRegionGeometryTest, GlobalRectanglesMapToThePixelsOfTheirScreensStill)
{
    struct Case {
        const char *why;
        QRect rect, screenFrame;
        QSize still;
        QRect expected;
    };
    // The scale is the still's size over the frame's, applied after the frame's corner is
    // subtracted: (1930 - 1920) * 2 = 20. At 1.5 the edges 11 and 22 become 16.5 and 33, rounded
    // outwards to 16 and 33, hence 17 wide. In the last case the right edge 2100 is cut to 1920,
    // which leaves 120.
    const Case cases[] = {
        { "primary screen", { 100, 100, 200, 100 }, { 0, 0, 1440, 900 }, { 1440, 900 }, { 100, 100, 200, 100 } },
        { "a screen beside it and lower down", { 1500, 100, 300, 200 }, { 1440, 20, 1920, 1080 }, { 1920, 1080 },
            { 60, 80, 300, 200 } },
        { "a screen at scale factor 2", { 1930, 10, 100, 50 }, { 1920, 0, 1280, 720 }, { 2560, 1440 },
            { 20, 20, 200, 100 } },
        { "scale factor 2, a rectangle at the far corner", { 1270, 710, 10, 10 }, { 0, 0, 1280, 720 }, { 2560, 1440 },
            { 2540, 1420, 20, 20 } },
        { "scale factor 1.5 rounds outwards", { 11, 11, 11, 11 }, { 0, 0, 1280, 720 }, { 1920, 1080 },
            { 16, 16, 17, 17 } },
        { "a drag past the screen's edge is cut at it", { 1800, 1000, 300, 200 }, { 0, 0, 1920, 1080 }, { 1920, 1080 },
            { 1800, 1000, 120, 80 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Geometry::stillRect(c.rect, c.screenFrame, c.still), c.expected) << c.why;
    EXPECT_TRUE(Geometry::stillRect({ 3000, 0, 100, 100 }, { 0, 0, 1920, 1080 }, { 1920, 1080 }).isEmpty())
        << "wholly off its screen";
}

TEST(CaptureRegionGeometryTest, DownscalingKeepsTheLongerSideWithin1600Pixels)
{
    struct Case {
        QSize from, to;
    };
    // Both sides shrink by one factor, 1600 over the longer side: 1600 / 3200 = 0.5 takes 1001 to
    // 500.5. A side must not reach 0, since an image without height holds no pixels.
    const Case cases[] = {
        { { 1600, 900 }, { 1600, 900 } }, // fits: unchanged
        { { 3200, 1001 }, { 1600, 501 } }, // 500.5 rounds up
        { { 4000, 1 }, { 1600, 1 } }, // 0.4 is raised to 1
        { { 1001, 3200 }, { 501, 1600 } }, // portrait
        { { 2560, 1440 }, { 1600, 900 } },
        { { 1601, 1601 }, { 1600, 1600 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Geometry::downscaledSize(c.from, 1600), c.to);
}

TEST(CaptureRegionGeometryTest, HintBarGapStaysWithinItsLimitsAndTheBarSitsAboveTheBottom)
{
    Geometry::HintBarMetrics metrics;
    metrics.dragLabelWidth = 125;
    metrics.moveLabelWidth = 95;
    metrics.cancelLabelWidth = 45;
    metrics.spaceKeyTextWidth = 37.5; // cap 54
    metrics.escKeyTextWidth = 22; // cap 38
    metrics.labelHeight = 16;
    // Content: 125 + (54 + 8 + 95) + (38 + 8 + 45) = 373; with the bar's padding 409.

    struct Case {
        double width;
        double gap;
    };
    // Two gaps part the three groups, and 20 points stay free on either side, so the gap is (width
    // - 40 - 409) / 2, held between 22 and 34. At 505 that is 56 / 2 = 28; at 517 it is 68 / 2 =
    // 34, the upper limit. At 300 it would be negative, so 22 is used.
    const Case cases[] = { { 0, 22 }, { 300, 22 }, { 505, 28 }, { 517, 34 }, { 5000, 34 } };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Geometry::hintBarLayout({ c.width, 800 }, metrics).gap, c.gap) << "width " << c.width;

    const auto narrow = Geometry::hintBarLayout({ 300, 800 }, metrics);
    // With the least gap the bar is 409 + 2 * 22 = 453 wide, far more than 260: the gap's lower
    // limit wins over the margins.
    EXPECT_GT(narrow.bar.width(), 300 - 40) << "on a narrow screen the bar is wider than the margins allow";

    for (double width = 0; width <= 6000; width += 37) {
        const auto layout = Geometry::hintBarLayout({ width, 900 }, metrics);
        // A wrong gap ends the test here, so that one mistake does not repeat through the checks
        // of all later widths.
        ASSERT_GE(layout.gap, 22) << width;
        ASSERT_LE(layout.gap, 34) << width;
        EXPECT_DOUBLE_EQ(layout.bar.bottom(), 900 - 28);
        EXPECT_DOUBLE_EQ(layout.bar.center().x(), width / 2);
        // Left to right without overlap, all centred on the bar's middle.
        const QRectF parts[]
            = { layout.dragLabel, layout.spaceCap, layout.moveLabel, layout.escCap, layout.cancelLabel };
        for (size_t i = 0; i < std::size(parts); ++i) {
            EXPECT_DOUBLE_EQ(parts[i].center().y(), layout.bar.center().y());
            // The first part has no left neighbour; touching edges are allowed.
            if (i > 0)
                EXPECT_LE(parts[i - 1].right(), parts[i].left());
        }
        EXPECT_DOUBLE_EQ(layout.cancelLabel.right() + 18, layout.bar.right());
    }
}
