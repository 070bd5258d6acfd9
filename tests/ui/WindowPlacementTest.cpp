// Where a window opens and at what size, from the screen's room, the window manager's frame, the
// size the window asks for and where it was last: it always ends whole on the screen, title bar
// included, and it shrinks only where it must.
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillmot;

namespace {

// A 1280 x 800 screen at scale 2 with a 28-pixel panel on top, in points; and openbox's frame.
const QRect smallScreen(0, 14, 640, 386);
const QRect wideScreen(0, 0, 1920, 1080);
// Starts at x = 1920, where the wide screen ends, so a placement that forgets the screen's own
// origin lands on the wrong one.
const QRect secondScreen(1920, 0, 1280, 800);
// Left, top, right, bottom: the 12 on top is the title bar. The frame takes 2 points of width and
// 14 of height from the room a window has.
const QMargins frame(1, 12, 1, 2);

// Centring counts the frame. On the wide screen 840 x 740 becomes 842 x 754 outside, whose corner
// is at (539, 163); adding the left and top margins gives the window's own corner, (540, 175).
TEST(WindowPlacementTest, EveryWindowEndsWholeOnTheScreenAndShrinksOnlyWhereItMust)
{
    const struct {
        const char *name;
        // In order: the screen's room, the frame's margins, the size asked for, the least size,
        // whether it can be resized, and the last place, if there is one.
        WindowPlacementRequest request;
        // The window without its frame. On the small screen the most it can be is 640 - 2 by 386 -
        // 14, or 638 x 372, at (1, 14 + 12). Remembered at (1700, 900) on the wide screen, 600 x
        // 400 is pushed back to x = 1920 - 1 - 600 = 1319 and y = 1080 - 2 - 400 = 678.
        QRect expected;
        // A fixed window's least size is the size it ends with. A resizable one keeps the least
        // size it asked for, cut to the room, and QSize(), which is invalid, means that none was
        // asked for.
        QSize expectedMinimum;
    } rows[] = {
        { "fits: the frame as a whole is centred", { wideScreen, frame, QSize(840, 740), {}, false, std::nullopt },
            QRect(540, 175, 840, 740), QSize(840, 740) },
        { "as tall as the screen: its title bar stays on it, not above",
            { QRect(0, 0, 1280, 800), frame, QSize(670, 782), QSize(640, 680), true, std::nullopt },
            QRect(305, 14, 670, 782), QSize(640, 680) },
        { "fixed, larger than the screen: the room there is",
            { smallScreen, frame, QSize(840, 740), {}, false, std::nullopt }, QRect(1, 26, 638, 372), QSize(638, 372) },
        { "resizable, its least size larger than the screen: the least size gives way too",
            { smallScreen, frame, QSize(1060, 680), QSize(900, 560), true, std::nullopt }, QRect(1, 26, 638, 372),
            QSize(638, 372) },
        { "resizable, remembered there: its place and its size",
            { wideScreen, frame, QSize(860, 720), QSize(760, 600), true, QRect(100, 80, 900, 700) },
            QRect(100, 80, 900, 700), QSize(760, 600) },
        { "fixed, remembered there: its place at its own size",
            { wideScreen, frame, QSize(600, 400), {}, false, QRect(100, 80, 900, 700) }, QRect(100, 80, 600, 400),
            QSize(600, 400) },
        { "remembered size below its least size: the least size",
            { wideScreen, frame, QSize(860, 720), QSize(760, 600), true, QRect(100, 80, 300, 200) },
            QRect(100, 80, 760, 600), QSize(760, 600) },
        { "remembered half off the right and bottom edges: moved back inside",
            { wideScreen, frame, QSize(600, 400), {}, false, QRect(1700, 900, 600, 400) }, QRect(1319, 678, 600, 400),
            QSize(600, 400) },
        { "remembered with the title bar just above the top: moved down under it",
            { wideScreen, frame, QSize(600, 400), {}, false, QRect(200, 3, 600, 400) }, QRect(200, 12, 600, 400),
            QSize(600, 400) },
        { "remembered on a screen that is not this one: centred here",
            { wideScreen, frame, QSize(600, 400), {}, false, QRect(2000, 100, 600, 400) }, QRect(660, 345, 600, 400),
            QSize(600, 400) },
        { "a second screen to the right: placed within it",
            { secondScreen, frame, QSize(840, 740), {}, false, std::nullopt }, QRect(2140, 35, 840, 740),
            QSize(840, 740) },
        { "resizable without a least size: none is set", { smallScreen, {}, QSize(980, 720), {}, true, std::nullopt },
            QRect(0, 14, 640, 386), QSize() },
        { "no frame known (an offscreen screen): exactly centred",
            { wideScreen, {}, QSize(320, 200), {}, false, std::nullopt }, QRect(800, 440, 320, 200), QSize(320, 200) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const WindowPlacement placement = placeWindow(row.request);
        EXPECT_EQ(placement.frame, row.expected);
        EXPECT_EQ(placement.minimum, row.expectedMinimum);
        // Checked apart from the expected numbers, so a wrong number in a row cannot hide a title
        // bar off the screen. Touching the edges counts as inside, which the rows that fill the
        // whole room need.
        EXPECT_TRUE(row.request.available.contains(placement.frame.marginsAdded(row.request.frameMargins)))
            << "the frame and its title bar are on the screen";
    }
}

} // namespace
