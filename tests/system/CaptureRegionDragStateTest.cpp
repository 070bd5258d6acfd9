/*
 * Drives the state behind a drag that draws a capture rectangle, feeding it pointer and Space
 * events by hand. A press sets the anchor, drags stretch the rectangle from it, and the release
 * returns the result, or nullopt when a side is too short. While Space moves the rectangle, drags
 * shift it instead and it is held inside the screen. Steps within a test build on the state left
 * by those before them.
 */
#include "system/CaptureRegionDragState.h"
#include "QtGeometryPrinters.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// A 1920 x 1080 screen's overlay.
CaptureRegionDragState screen()
{
    return CaptureRegionDragState(QRectF(0, 0, 1920, 1080));
}

} // namespace

TEST(CaptureRegionDragStateTest, ClicksAndSmallDragsSelectNothingAndLeaveTheOverlayReady)
{
    auto state = screen();
    state.mouseDown({ 100, 100 });
    EXPECT_EQ(state.mouseUp(), std::nullopt) << "a click";
    EXPECT_FALSE(state.isDragging());
    EXPECT_EQ(state.selectionRect(), std::nullopt);

    // The same object is used again without a reset, so the click above must have ended its drag
    // completely.
    state.mouseDown({ 100, 100 });
    state.mouseDragged({ 107, 140 });
    EXPECT_EQ(state.mouseUp(), std::nullopt) << "7 points wide";

    state.mouseDown({ 100, 100 });
    // Both differences are -8; the result is turned round so that the pointer's end becomes the
    // top left corner.
    state.mouseDragged({ 92, 92 });
    EXPECT_EQ(state.mouseUp(), QRectF(92, 92, 8, 8)) << "8 x 8, dragged up and to the left";
}

TEST(CaptureRegionDragStateTest, ADragMayLeaveTheScreen)
{
    auto state = screen();
    state.mouseDown({ 1900, 1000 });
    // The right edge lands at 2100 on a 1920 wide screen: drawing is not clamped, unlike moving.
    state.mouseDragged({ 2100, 1200 });
    EXPECT_EQ(state.mouseUp(), QRectF(1900, 1000, 200, 200));
}

TEST(CaptureRegionDragStateTest, SpaceMovesTheRectangleWithinTheScreenAndResizingGoesOnFromThere)
{
    auto state = screen();
    state.mouseDown({ 100, 100 });
    state.mouseDragged({ 300, 200 });
    state.spacePressed();
    EXPECT_TRUE(state.isMoving());

    state.mouseDragged({ 350, 250 });
    EXPECT_EQ(state.selectionRect(), QRectF(150, 150, 200, 100)) << "moved with the pointer, same size";
    state.spacePressed(); // a key repeat
    // From the anchor (300, 200) the pointer has gone +1700 and -700, which would put the corner
    // at (1800, -600). The limits are 1920 - 200 = 1720 and 0.
    state.mouseDragged({ 2000, -500 });
    EXPECT_EQ(state.selectionRect(), QRectF(1720, 0, 200, 100)) << "stopped at the top right corner";
    // 1900 - 300 = 1600 and 250 - 200 = 50, added to the first corner (100, 100). Adding steps to
    // the clamped rectangle would give (1620, 750) instead.
    state.mouseDragged({ 1900, 250 });
    EXPECT_EQ(state.selectionRect(), QRectF(1700, 150, 200, 100)) << "the pointer is measured from where it began";

    state.spaceReleased();
    EXPECT_FALSE(state.isMoving());
    EXPECT_EQ(state.selectionRect(), QRectF(1700, 150, 200, 100)) << "stays where the move left it";
    // The fixed corner is now (1700, 150), so the size is 1950 - 1700 by 400 - 150.
    state.mouseDragged({ 1950, 400 });
    EXPECT_EQ(state.selectionRect(), QRectF(1700, 150, 250, 250)) << "resized from the moved corner";
    EXPECT_EQ(state.mouseUp(), QRectF(1700, 150, 250, 250));
}

TEST(CaptureRegionDragStateTest, SpaceHeldBeforeThePressComesBackWithItsNextRepeat)
{
    auto state = screen();
    state.spacePressed();
    state.mouseDown({ 100, 100 });
    EXPECT_FALSE(state.isSpacePressed()) << "the press forgets it";

    state.mouseDragged({ 200, 150 });
    EXPECT_EQ(state.selectionRect(), QRectF(100, 100, 100, 50)) << "an ordinary drag";
    state.spacePressed(); // the repeat
    EXPECT_TRUE(state.isMoving()) << "anchored at the last pointer position";
    state.mouseDragged({ 210, 160 });
    EXPECT_EQ(state.selectionRect(), QRectF(110, 110, 100, 50)) << "the size it had when the move began";
}

TEST(CaptureRegionDragStateTest, SpaceOnAnEmptyRectangleWaitsForItToGrow)
{
    auto state = screen();
    state.mouseDown({ 100, 100 });
    state.spacePressed();
    EXPECT_FALSE(state.isMoving()) << "nothing to move yet";
    state.mouseDragged({ 100, 100 });
    EXPECT_FALSE(state.isMoving()) << "still empty";
    state.mouseDragged({ 140, 120 });
    EXPECT_FALSE(state.isMoving()) << "the rectangle grows on the first drag that is not empty";
    // The move is anchored at this drag's own pointer position, so its first offset is zero and
    // the 40 x 20 rectangle has not shifted yet.
    state.mouseDragged({ 150, 130 });
    EXPECT_TRUE(state.isMoving()) << "and moves from the next";
    EXPECT_EQ(state.selectionRect(), QRectF(100, 100, 40, 20));
}
