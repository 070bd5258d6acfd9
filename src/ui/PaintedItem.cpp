/*
 * Ties drawingChanged to update(), which only schedules painting, so several changes can share one
 * repaint.
 */
#include "ui/PaintedItem.h"

namespace quillmot {

PaintedItem::PaintedItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &PaintedItem::drawingChanged, this, [this] { update(); });
}

} // namespace quillmot
