/*
 * Paints a small document with a face as a Qt Quick item. A write to a property emits
 * drawingChanged, which schedules a repaint; paint() then fits a 4:5 rectangle into the item,
 * derives three outlines from it and strokes the leading part of each that its progress value
 * allows, and last fills the two eyes. The path functions work from the rectangle alone, so the
 * drawing scales with the item.
 */
#include "panels/PanelItems.h"

#include <QPainter>

#include <algorithm>

namespace quillmot {

MascotGlyph::MascotGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The properties are plain members without setters, so their shared notify signal is the one
    // hook for a repaint; update() merges several changes into one paint.
    connect(this, &MascotGlyph::drawingChanged, this, [this] { update(); });
}

QPainterPath MascotGlyph::documentPath(const QRectF &rect)
{
    const double x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    // Corner radius and fold are both shares of the width: a rectangle 80 wide gets r = 10.4 and f
    // = 27.2. The outline runs clockwise from behind the top left corner, with the top right cut
    // off diagonally.
    const double r = 0.13 * rect.width(), f = 0.34 * rect.width();
    QPainterPath path(QPointF(x0 + r, y0));
    path.lineTo(x1 - f, y0);
    path.lineTo(x1, y0 + f);
    path.lineTo(x1, y1 - r);
    path.quadTo(QPointF(x1, y1), QPointF(x1 - r, y1));
    path.lineTo(x0 + r, y1);
    path.quadTo(QPointF(x0, y1), QPointF(x0, y1 - r));
    path.lineTo(x0, y0 + r);
    path.quadTo(QPointF(x0, y0), QPointF(x0 + r, y0));
    path.closeSubpath();
    return path;
}

QPainterPath MascotGlyph::foldPath(const QRectF &rect)
{
    const double y0 = rect.top(), x1 = rect.right();
    const double f = 0.34 * rect.width();
    QPainterPath path(QPointF(x1 - f, y0));
    path.lineTo(x1 - f, y0 + 0.66 * f);
    path.quadTo(QPointF(x1 - f, y0 + f), QPointF(x1 - 0.66 * f, y0 + f));
    path.lineTo(x1, y0 + f);
    return path;
}

QPainterPath MascotGlyph::smilePath(const QRectF &rect)
{
    const double x0 = rect.left(), y0 = rect.top(), w = rect.width(), h = rect.height();
    QPainterPath path(QPointF(x0 + 0.32 * w, y0 + 0.64 * h));
    path.cubicTo(QPointF(x0 + 0.42 * w, y0 + 0.78 * h), QPointF(x0 + 0.58 * w, y0 + 0.78 * h),
        QPointF(x0 + 0.68 * w, y0 + 0.64 * h));
    return path;
}

namespace {

// Strokes `path` from its start up to `progress` of its length: one dash as long as that stretch,
// then a gap longer than the rest.
void strokeTrimmed(QPainter *painter, const QPainterPath &path, double progress, QPen pen)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress <= 0)
        return;
    if (progress < 1) {
        // Dash lengths count in pen widths. With length 200, width 4 and progress 0.25 the dash is
        // 12.5 units, or 50 pixels, and the gap 50.25 units, or 201 pixels, so no second dash
        // begins.
        const double length = path.length();
        const double width = std::max(pen.widthF(), 0.01);
        // A round cap on a zero-length dash still draws a dot; start a hair later.
        pen.setDashPattern({ std::max(1e-3, length * progress / width), (length + 1) / width });
    }
    painter->strokePath(path, pen);
}

} // namespace

void MascotGlyph::paint(QPainter *painter)
{
    const double w = width(), h = height();
    // A 100 by 50 item gives c = 44 and a document 35.2 by 44 at (32.4, 3).
    const double c = 0.88 * std::min(w, h);
    const QRectF document((w - 0.8 * c) / 2, (h - c) / 2, 0.8 * c, c);
    // The lower bounds keep the lines from fading when the item is small: the normal line stops
    // thinning below a c of about 23.6.
    const double lineWidth = m_bold ? std::max(0.062 * c, 1.15) : std::max(0.036 * c, 0.85);
    const double eye = (m_bold ? 0.068 : 0.058) * c;

    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    strokeTrimmed(painter, documentPath(document), m_documentProgress, pen);
    strokeTrimmed(painter, foldPath(document), m_foldProgress, pen);
    strokeTrimmed(painter, smilePath(document), m_smileProgress, pen);

    if (m_eyesOpacity <= 0)
        return;
    painter->setPen(Qt::NoPen);
    QColor eyeColor = m_color;
    eyeColor.setAlphaF(float(std::clamp(m_eyesOpacity, 0.0, 1.0)));
    painter->setBrush(eyeColor);
    const double eyeY = document.top() + 0.49 * document.height();
    const QPointF right(document.left() + 0.66 * document.width(), eyeY);
    painter->drawEllipse(right, eye / 2, eye / 2);
    // The wink squeezes the left eye about the mascot's centre line.
    const QPointF left(document.left() + 0.34 * document.width(), eyeY);
    const double centreY = h / 2;
    // With h = 50 the eye sits at y = 24.56; at scale 0.5 it moves to 24.78 while its height
    // halves.
    const double squeezedY = centreY + (left.y() - centreY) * m_leftEyeScaleY;
    painter->drawEllipse(QPointF(left.x(), squeezedY), eye / 2, eye / 2 * std::max(0.0, m_leftEyeScaleY));
}

} // namespace quillmot
