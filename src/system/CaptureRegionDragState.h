#pragma once

// What one screen's overlay knows about the rectangle being dragged: the drag itself, and the
// move while Space is held. Points are in the overlay's own coordinates (the screen's, from its
// top-left corner). No windows here, so every rule can be tried without a display.

#include <QPointF>
#include <QRectF>

#include <optional>

namespace quillmot {

class CaptureRegionDragState {
public:
    explicit CaptureRegionDragState(QRectF bounds = QRectF())
        : m_bounds(bounds)
    {
    }

    void mouseDown(QPointF point);
    void mouseDragged(QPointF point);
    // Ends the drag. The rectangle when it is large enough to hand on; otherwise none, and the
    // overlay stays open for another try. Either way the drag is over.
    std::optional<QRectF> mouseUp();

    // Space held: the rectangle follows the pointer instead of growing, from the pointer's
    // last position on. A repeated press while held changes nothing.
    void spacePressed();
    // Space let go: the rectangle stays where the move left it; dragging on resizes it from there.
    void spaceReleased();

    // Forgets the drag, the move and Space.
    void reset();

    // The rectangle to draw, when there is one.
    std::optional<QRectF> selectionRect() const { return m_selectionRect; }
    bool isDragging() const { return m_dragStart.has_value(); }
    bool isMoving() const;
    bool isSpacePressed() const { return m_spacePressed; }
    QRectF bounds() const { return m_bounds; }

private:
    void beginMoveIfPossible(std::optional<QPointF> anchor);
    void updateMovingSelection(QPointF point);

    QRectF m_bounds;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragCurrent;
    std::optional<QRectF> m_selectionRect;
    std::optional<QPointF> m_lastMousePoint;
    bool m_spacePressed = false;
    // Set together while a move is in progress: where it began and what it began from.
    std::optional<QPointF> m_moveStartPoint;
    std::optional<QRectF> m_moveStartRect;
    std::optional<QPointF> m_moveStartDragStart;
    std::optional<QPointF> m_moveStartDragCurrent;
};

} // namespace quillmot
