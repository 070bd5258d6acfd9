// Where a result viewer opens and how it follows its page's height.
#include "panels/ResultViewerWindow/ResultViewerGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillmot;
namespace Geometry = quillmot::ResultViewerGeometry;

namespace {

// Checks the frames computed for a result viewer from plain numbers, without a window: the frame
// it opens with, and the one that follows the page's reported height. The expected values follow
// from a margin of 24 on each side of the visible area and a smallest size of 320 by 180.
const QRect screen(0, 28, 1280, 772); // below a 28-pixel panel

Geometry::ContentFit fit(double height)
{
    Geometry::ContentFit fit;
    fit.contentHeight = height;
    fit.visibleArea = screen;
    fit.titleBarHeight = 22;
    return fit;
}

} // namespace

TEST(ResultViewerGeometryTest, DefaultFrameUsesTheStoredWidth)
{
    // Width 0 stands for none stored and gives 520. The frame is centred in the visible area:
    // (1280 - 520) / 2 = 380 across and 28 + (772 - 360) / 2 = 234 down.
    EXPECT_EQ(Geometry::defaultFrame(screen, 0), QRect(380, 234, 520, 360));
    EXPECT_EQ(Geometry::defaultFrame(screen, 100).width(), 320);
    EXPECT_EQ(Geometry::defaultFrame(screen, 700).width(), 700);
    EXPECT_EQ(Geometry::defaultFrame(screen, 5000).width(), 1232);
    // Only 300 - 48 = 252 is free, but the width does not go below 320, so the centred frame
    // starts at -10.
    EXPECT_EQ(Geometry::defaultFrame(QRect(0, 0, 300, 300), 0), QRect(-10, 24, 320, 252));
    EXPECT_EQ(Geometry::maximumSize(screen), QSize(1232, 724));
    EXPECT_EQ(Geometry::maximumSize(QRect(0, 0, 200, 100)), QSize(320, 180));
    EXPECT_EQ(Geometry::maximumSize(std::nullopt), QSize(900, 700));
}

TEST(ResultViewerGeometryTest, HeightFollowsThePageBetween180AndThreeQuartersOfTheScreen)
{
    struct Case {
        double contentHeight;
        int expectedHeight;
    };
    // The height is the content plus 38, of which 22 is the title bar, rounded up: 142.2 gives
    // 180.2 and so 181. The upper bound is three quarters of 772, which is 579.
    for (const Case &c :
        { Case { 50, 180 }, Case { 142, 180 }, Case { 142.2, 181 }, Case { 400, 438 }, Case { 10000, 579 } }) {
        const std::optional<QRect> frame = Geometry::contentFittedFrame(fit(c.contentHeight));
        ASSERT_TRUE(frame) << c.contentHeight;
        EXPECT_EQ(frame->height(), c.expectedHeight) << c.contentHeight;
        EXPECT_EQ(frame->width(), 520) << c.contentHeight;
        // Centred on the visible area.
        EXPECT_LE(std::abs(frame->center().y() - screen.center().y()), 1) << c.contentHeight;
    }
    for (const double invalid :
        { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ(Geometry::contentFittedFrame(fit(invalid)), std::nullopt) << invalid;
}

TEST(ResultViewerGeometryTest, SameSizeAgainChangesNothingAndEdgesKeepTheirMargin)
{
    Geometry::ContentFit again = fit(400);
    again.sizeAppliedBefore = true;
    // The fitted size is 520 by 438. One pixel off in each direction counts as the same size; 436
    // below is two off and gives a new frame.
    again.currentFrameSize = QSize(521, 437);
    EXPECT_EQ(Geometry::contentFittedFrame(again), std::nullopt);
    again.currentFrameSize = QSize(520, 436);
    EXPECT_TRUE(Geometry::contentFittedFrame(again));

    // A window as wide as the screen allows keeps 24 from the left edge.
    Geometry::ContentFit wide = fit(100);
    wide.storedWidth = 5000;
    EXPECT_EQ(Geometry::contentFittedFrame(wide)->topLeft().x(), 24);
}
