/*
 * Paints a rounded translucent panel from back to front: backdrop, overlay, then an optional
 * highlight and rim. The order matters, since the last two blend with the colours already painted.
 * Appearance changes only schedule a repaint, which reads the current values.
 */
#include "ui/GlassBackground.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillmot {

GlassBackground::GlassBackground(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &GlassBackground::appearanceChanged, this, [this] { update(); });
}

void GlassBackground::paint(QPainter *painter)
{
    const QRectF bounds = boundingRect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(shape);

    QColor backdrop = m_backdropColor;
    // The colour's own alpha is scaled, not replaced: 0.8 at opacity 0.5 gives 0.4.
    backdrop.setAlphaF(float(backdrop.alphaF() * m_backdropOpacity));
    painter->fillRect(bounds, backdrop);
    painter->fillRect(bounds, m_overlayColor);

    // The highlight runs from the top-leading to the bottom-trailing corner and lightens or
    // darkens softly instead of painting over.
    const double s = std::max(0.0, m_highlightGradientStrength);
    if (s > 0) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        // The caps keep alpha within the 0 to 1 that fromRgbF accepts: strength 3 gives 1.26, cut
        // to 1, while the middle stop gets 0.30.
        gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(std::min(1.0, 0.42 * s))));
        gradient.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, float(std::min(1.0, 0.10 * s))));
        gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, float(std::min(1.0, 0.035 * s))));
        painter->setCompositionMode(QPainter::CompositionMode_SoftLight);
        painter->fillRect(bounds, gradient);
    }
    if (m_rimOpacity > 0) {
        painter->setCompositionMode(QPainter::CompositionMode_Screen);
        QPen rim(QColor::fromRgbF(1, 1, 1, float(std::min(1.0, m_rimOpacity))), 1);
        painter->setPen(rim);
        painter->setBrush(Qt::NoBrush);
        // A stroke straddles its path, so the half-unit inset keeps the whole line inside the
        // clip. The radius shrinks equally, 12 to 11.5, to follow the panel's corner.
        painter->drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius - 0.5, m_cornerRadius - 0.5);
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace quillmot
