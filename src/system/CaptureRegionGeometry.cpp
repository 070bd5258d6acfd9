/*
 * Pure arithmetic that takes a rectangle dragged in an overlay to the pixels of a screen still,
 * and also sizes downscaled images and places the hint bar. A view rectangle is shifted by its
 * screen's top-left corner and widened to whole points; later that global rectangle is shifted
 * back, scaled and cut to the still. Selection rectangles are normalised first, so the direction
 * of a drag does not matter, while bounds and screen frames are used as they come. The functions
 * share no state.
 */
#include "system/CaptureRegionGeometry.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace quillmot::CaptureRegionGeometry {
namespace {

constexpr double keyCapPadding = 16;
constexpr double keyCapHeight = 20;
constexpr double keyCapToLabel = 8;
constexpr double screenMargin = 40;
constexpr double barPadding = 18; // inside the bar, left and right
constexpr double barBottomOffset = 28;

double keyCapWidth(double textWidth)
{
    return std::ceil(textWidth + keyCapPadding);
}

} // namespace

QRectF rectBetween(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

bool isLargeEnoughToSelect(const QRectF &rect)
{
    const QRectF normal = rect.normalized();
    return normal.width() >= minimumSelectionSide && normal.height() >= minimumSelectionSide;
}

QRect integral(const QRectF &rect)
{
    const QRectF normal = rect.normalized();
    const int left = qFloor(normal.left());
    const int top = qFloor(normal.top());
    // Tested before rounding outwards: a zero-width rectangle at x 3.5 would otherwise floor to 3
    // and ceil to 4 and come out one point wide.
    if (normal.width() <= 0 || normal.height() <= 0)
        return QRect(left, top, 0, 0);
    // This QRect constructor takes an inclusive bottom-right corner, hence the minus one: edges
    // 10.2 and 20.5 give columns 10 to 20, a width of 11.
    return QRect(QPoint(left, top), QPoint(qCeil(normal.right()) - 1, qCeil(normal.bottom()) - 1));
}

QRect globalSelectionRect(const QRectF &viewRect, QPoint screenTopLeft)
{
    return integral(viewRect.normalized().translated(screenTopLeft));
}

QRectF constrained(const QRectF &rect, const QRectF &bounds)
{
    const QRectF normal = rect.normalized();
    const double width = std::min(bounds.width(), normal.width());
    const double height = std::min(bounds.height(), normal.height());
    // The width is already capped to the bounds, so pulling the rectangle back from the right edge
    // cannot push it past the left one. In bounds 0 to 100, x 90 with width 30 ends at 120 and
    // moves to 70.
    double x = std::max(normal.x(), bounds.left());
    if (x + width > bounds.right())
        x = bounds.right() - width;
    double y = std::max(normal.y(), bounds.top());
    if (y + height > bounds.bottom())
        y = bounds.bottom() - height;
    return QRectF(x, y, width, height);
}

QRect stillRect(const QRect &globalRect, const QRect &screenFrame, QSize stillSize)
{
    if (screenFrame.isEmpty() || stillSize.isEmpty())
        return QRect();
    // Each axis has its own factor. A 3000-pixel still of a 2000-point screen gives 1.5, so local
    // x 101 with width 51 spans 151.5 to 228 and becomes columns 151 to 227.
    const double scaleX = double(stillSize.width()) / screenFrame.width();
    const double scaleY = double(stillSize.height()) / screenFrame.height();
    const QRect local = globalRect.normalized().translated(-screenFrame.topLeft());
    const QRectF device(local.x() * scaleX, local.y() * scaleY, local.width() * scaleX, local.height() * scaleY);
    return integral(device).intersected(QRect(QPoint(0, 0), stillSize));
}

QSize downscaledSize(QSize size, int maximumDimension)
{
    const int longer = std::max(size.width(), size.height());
    if (maximumDimension >= longer || longer <= 0)
        return size;
    const double factor = double(maximumDimension) / longer;
    const auto side = [factor](int length) { return std::max(1, int(std::round(length * factor))); };
    return QSize(side(size.width()), side(size.height()));
}

HintBarLayout hintBarLayout(QSizeF bounds, const HintBarMetrics &metrics)
{
    const double spaceCapWidth = keyCapWidth(metrics.spaceKeyTextWidth);
    const double escCapWidth = keyCapWidth(metrics.escKeyTextWidth);
    const double contentWidth = metrics.dragLabelWidth + (spaceCapWidth + keyCapToLabel + metrics.moveLabelWidth)
        + (escCapWidth + keyCapToLabel + metrics.cancelLabelWidth);

    HintBarLayout layout;
    // Half of what is left over, because there are two gaps. With content 500 wide, an overlay of
    // 640 gives (600 - 536) / 2 = 32; one of 600 gives 12, which is raised to the minimum of 22
    // even though the bar then eats into the screen margin.
    const double room = (std::max(bounds.width() - screenMargin, 0.0) - (contentWidth + 2 * barPadding)) / 2;
    layout.gap = room >= hintBarMaximumGap ? hintBarMaximumGap : std::max(room, hintBarMinimumGap);

    const double barWidth = contentWidth + 2 * layout.gap + 2 * barPadding;
    const double barHeight = std::max(metrics.labelHeight, keyCapHeight) + 14;
    layout.bar
        = QRectF((bounds.width() - barWidth) / 2, bounds.height() - barBottomOffset - barHeight, barWidth, barHeight);

    const double middle = layout.bar.center().y();
    const auto label = [&](double x, double width) {
        return QRectF(x, middle - metrics.labelHeight / 2, width, metrics.labelHeight);
    };
    const auto cap = [&](double x, double width) { return QRectF(x, middle - keyCapHeight / 2, width, keyCapHeight); };
    const double x0 = layout.bar.left() + barPadding;
    const double x1 = x0 + metrics.dragLabelWidth + layout.gap;
    const double x2 = x1 + spaceCapWidth + keyCapToLabel;
    const double x3 = x2 + metrics.moveLabelWidth + layout.gap;
    const double x4 = x3 + escCapWidth + keyCapToLabel;
    layout.dragLabel = label(x0, metrics.dragLabelWidth);
    layout.spaceCap = cap(x1, spaceCapWidth);
    layout.moveLabel = label(x2, metrics.moveLabelWidth);
    layout.escCap = cap(x3, escCapWidth);
    layout.cancelLabel = label(x4, metrics.cancelLabelWidth);
    return layout;
}

} // namespace quillmot::CaptureRegionGeometry
