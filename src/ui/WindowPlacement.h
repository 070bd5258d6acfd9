#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace quillmot {

// Where a window opens on a screen, and at what size. Rectangles are the window's content, as Qt
// places it; the window manager draws its title bar and borders around it (`frameMargins`), and
// all of that has to be on the screen's available area for the window to be moved and closed.
struct WindowPlacementRequest {
    QRect available;
    QMargins frameMargins;
    // The size the window asks for, and the least size its layout takes (empty: the wanted size
    // for a fixed window, none for a resizable one).
    QSize wanted;
    QSize minimum;
    bool resizable = false;
    // Where the window was when it last closed, if anything was kept.
    std::optional<QRect> remembered;
};

struct WindowPlacement {
    QRect frame;
    // The least size the window manager should let the user shrink it to: the layout's own
    // minimum, unless the screen has less room than that.
    QSize minimum;
};

// A remembered place counts while its top left is on the area (the screen it was on may have
// gone since); a resizable window keeps its remembered size too. Anything else opens centred.
// Whatever it asks for, the window and its frame end on the area: a window larger than the room
// takes the room, and one placed half off an edge is moved back inside.
WindowPlacement placeWindow(const WindowPlacementRequest &request);

} // namespace quillmot
