/*
 * Holds the rectangle of one overlay window while it is dragged out or, with Space held, moved.
 * mouseDown() starts it, mouseDragged() resizes or moves it, and mouseUp() returns it if large
 * enough and clears everything. The four m_moveStart values are set and cleared together and mean
 * that a move is under way.
 */
#include "system/CaptureRegionDragState.h"

#include "system/CaptureRegionGeometry.h"

namespace quillmot {

void CaptureRegionDragState::mouseDown(QPointF point)
{
    // A Space held from before the press is forgotten; its next key repeat brings it back.
    reset();
    m_lastMousePoint = point;
    m_dragStart = point;
    m_dragCurrent = point;
    // Has no area yet, so Space cannot start a move until a drag has given it some.
    m_selectionRect = QRectF(point, QSizeF(0, 0));
}

void CaptureRegionDragState::mouseDragged(QPointF point)
{
    m_lastMousePoint = point;
    if (!m_dragStart)
        return;
    // Catches a Space pressed while the rectangle had no area: the next drag gives it one, and the
    // drag after that starts the move.
    if (m_spacePressed)
        beginMoveIfPossible(point);
    if (isMoving()) {
        updateMovingSelection(point);
        return;
    }
    // Not limited to the screen: a drag that leaves it extends beyond it.
    m_dragCurrent = point;
    m_selectionRect = CaptureRegionGeometry::rectBetween(*m_dragStart, point);
}

std::optional<QRectF> CaptureRegionDragState::mouseUp()
{
    std::optional<QRectF> selected;
    if (m_selectionRect && CaptureRegionGeometry::isLargeEnoughToSelect(*m_selectionRect))
        selected = m_selectionRect->normalized();
    reset();
    return selected;
}

void CaptureRegionDragState::spacePressed()
{
    if (m_spacePressed)
        return;
    m_spacePressed = true;
    beginMoveIfPossible(m_lastMousePoint);
}

void CaptureRegionDragState::spaceReleased()
{
    if (!m_spacePressed)
        return;
    // The rectangle stays where the move left it; further dragging resizes it from the shifted
    // m_dragStart.
    m_spacePressed = false;
    m_moveStartPoint.reset();
    m_moveStartRect.reset();
    m_moveStartDragStart.reset();
    m_moveStartDragCurrent.reset();
}

void CaptureRegionDragState::reset()
{
    m_dragStart.reset();
    m_dragCurrent.reset();
    m_selectionRect.reset();
    m_lastMousePoint.reset();
    m_spacePressed = false;
    m_moveStartPoint.reset();
    m_moveStartRect.reset();
    m_moveStartDragStart.reset();
    m_moveStartDragCurrent.reset();
}

bool CaptureRegionDragState::isMoving() const
{
    return m_moveStartPoint && m_moveStartRect && m_moveStartDragStart && m_moveStartDragCurrent;
}

void CaptureRegionDragState::beginMoveIfPossible(std::optional<QPointF> anchor)
{
    if (isMoving() || !anchor || !m_selectionRect || !m_dragStart || !m_dragCurrent)
        return;
    const QRectF normal = m_selectionRect->normalized();
    if (normal.width() <= 0 || normal.height() <= 0)
        return;
    m_moveStartPoint = anchor;
    m_moveStartRect = normal;
    m_moveStartDragStart = m_dragStart;
    m_moveStartDragCurrent = m_dragCurrent;
}

void CaptureRegionDragState::updateMovingSelection(QPointF point)
{
    // Measured from the start of the move, not the last event, so distance cut off at the bounds
    // does not add up. A rectangle at (10, 10) gripped at (30, 20) and pulled to (35, 40) is
    // proposed at (15, 30).
    const QRectF proposed = m_moveStartRect->translated(point - *m_moveStartPoint);
    const QRectF limited = CaptureRegionGeometry::constrained(proposed, m_bounds);
    // The drag corners move with the rectangle, so a resize after the move starts from it.
    const QPointF offset = limited.topLeft() - m_moveStartRect->topLeft();
    m_dragStart = *m_moveStartDragStart + offset;
    m_dragCurrent = *m_moveStartDragCurrent + offset;
    m_selectionRect = limited;
}

} // namespace quillmot
