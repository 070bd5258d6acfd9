/*
 * Settles the content size first and the position second, since centring and the final clamps both
 * need the finished size.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>

namespace quillmot {

WindowPlacement placeWindow(const WindowPlacementRequest &request)
{
    const QMargins &margins = request.frameMargins;
    const QRect &area = request.available;
    // Stays at least 1 by 1 even when the margins use up the area.
    const QSize room(std::max(1, area.width() - margins.left() - margins.right()),
        std::max(1, area.height() - margins.top() - margins.bottom()));

    const bool rememberedHere
        = request.remembered && request.remembered->isValid() && area.contains(request.remembered->topLeft());
    QSize size = request.wanted;
    if (rememberedHere && request.resizable)
        size = request.remembered->size();
    if (request.resizable && !request.minimum.isEmpty())
        size = size.expandedTo(request.minimum);
    // Done after the minimum so that the room wins; it also keeps each clamp's upper bound from
    // falling below its lower one.
    size = size.boundedTo(room);

    QRect frame(QPoint(0, 0), size);
    if (rememberedHere) {
        frame.moveTopLeft(request.remembered->topLeft());
    } else {
        // The frame as a whole is centred, not the content: a title bar makes it taller at the top.
        const QRect framed = frame.marginsAdded(margins);
        frame.moveTopLeft(area.topLeft()
            + QPoint((area.width() - framed.width()) / 2 + margins.left(),
                (area.height() - framed.height()) / 2 + margins.top()));
    }
    const int left = area.left() + margins.left();
    const int top = area.top() + margins.top();
    // With an area 1000 wide from 0, side margins of 4 and content 600 wide, left stays within 4
    // to 396: a remembered 700 becomes 396.
    frame.moveLeft(std::clamp(frame.left(), left, left + room.width() - size.width()));
    frame.moveTop(std::clamp(frame.top(), top, top + room.height() - size.height()));

    // A fixed window gets its final size as minimum.
    QSize minimum = request.resizable ? request.minimum : size;
    if (!minimum.isEmpty())
        minimum = minimum.boundedTo(size);
    return { frame, minimum };
}

} // namespace quillmot
