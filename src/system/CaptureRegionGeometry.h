#pragma once

// The arithmetic of the region overlay and the region capture, kept free of windows and screens.
// Coordinates are Qt's: logical pixels, y downwards, global ones with the origin at the top-left
// corner of the virtual desktop.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace quillmot::CaptureRegionGeometry {

// A rectangle is handed on only when both of its sides reach this many points.
inline constexpr double minimumSelectionSide = 8;

// From the smaller to the larger coordinates of the two corners.
QRectF rectBetween(QPointF a, QPointF b);
bool isLargeEnoughToSelect(const QRectF &rect);
// The smallest whole-point rectangle that covers `rect` (each edge moved outwards); a rectangle
// without width or height stays empty instead of growing to one point.
QRect integral(const QRectF &rect);
// A rectangle drawn in a screen's overlay, in global coordinates, made whole.
QRect globalSelectionRect(const QRectF &viewRect, QPoint screenTopLeft);
// Moves `rect` inside `bounds`; a side longer than the bounds is shortened to theirs.
QRectF constrained(const QRectF &rect, const QRectF &bounds);

// The pixels of a screen still that a global rectangle covers: the rectangle minus the screen's
// top-left corner, scaled by the still's pixels per point, edges moved outwards, cut to the still.
QRect stillRect(const QRect &globalRect, const QRect &screenFrame, QSize stillSize);
// The size an image is scaled to so that its longer side is at most `maximumDimension`: each
// side times the factor, rounded half away from zero, at least 1. Unchanged when it fits.
QSize downscaledSize(QSize size, int maximumDimension);

// The measured texts of the hint bar, in the fonts it is drawn with.
struct HintBarMetrics {
    double dragLabelWidth = 0; // "Drag to select area"
    double moveLabelWidth = 0; // "Move selection"
    double cancelLabelWidth = 0; // "Cancel"
    double spaceKeyTextWidth = 0; // "Space", in the key-cap font
    double escKeyTextWidth = 0; // "Esc"
    double labelHeight = 0;
};

// Where the hint bar's parts go in an overlay of a given size.
struct HintBarLayout {
    double gap = 0; // between the three groups, 22 to 34
    QRectF bar;
    QRectF dragLabel;
    QRectF spaceCap;
    QRectF moveLabel;
    QRectF escCap;
    QRectF cancelLabel;
};

inline constexpr double hintBarMinimumGap = 22;
inline constexpr double hintBarMaximumGap = 34;

HintBarLayout hintBarLayout(QSizeF bounds, const HintBarMetrics &metrics);

} // namespace quillmot::CaptureRegionGeometry
