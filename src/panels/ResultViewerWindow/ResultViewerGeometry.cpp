/*
 * Works out the size and place of a viewer's frame from rectangles and numbers alone. defaultFrame
 * gives the frame a viewer opens with, and contentFittedFrame the one to use once the page has
 * reported its height; both take their width from frameWidth. Nothing is kept between calls, so
 * the caller passes in the current size and whether a fit was applied before.
 */
#include "panels/ResultViewerWindow/ResultViewerGeometry.h"

#include <algorithm>
#include <cmath>

namespace quillmot::ResultViewerGeometry {

QSize maximumSize(const std::optional<QRect> &visibleArea)
{
    if (!visibleArea)
        return QSize(900, 700);
    return QSize(std::max(visibleArea->width() - 48, minimumSize.width()),
        std::max(visibleArea->height() - 48, minimumSize.height()));
}

int frameWidth(const QRect &visibleArea, double storedWidth)
{
    // On an area 1920 wide a stored 3000 becomes 1872, a stored 200 becomes 320, and 0 or NaN
    // becomes 520.
    const double wanted = storedWidth > 0 && std::isfinite(storedWidth) ? storedWidth : double(defaultWidth);
    const int fitting = std::max(visibleArea.width() - 48, minimumSize.width());
    return std::min(fitting, std::max(int(std::lround(wanted)), minimumSize.width()));
}

QRect defaultFrame(const QRect &visibleArea, double storedWidth)
{
    const int width = frameWidth(visibleArea, storedWidth);
    const int height = std::min(visibleArea.height() - 48, defaultHeight);
    QRect frame(0, 0, width, height);
    frame.moveCenter(visibleArea.center());
    return frame;
}

std::optional<QRect> contentFittedFrame(const ContentFit &fit)
{
    if (!std::isfinite(fit.contentHeight) || fit.contentHeight <= 0)
        return std::nullopt;
    const QRect &visible = fit.visibleArea;
    const int titleBar = std::max(fit.titleBarHeight, 0);
    // A page of 400.2 under a title bar of 30 needs 446.2, so 447; an area 1080 high caps that at
    // 810.
    const int fitted = std::max(int(std::ceil(fit.contentHeight + titleBar + 16)), minimumSize.height());
    const int ceiling = std::max(int(std::floor(visible.height() * 0.75)), minimumSize.height());
    const int height = std::min(fitted, ceiling);
    const int width = frameWidth(visible, fit.storedWidth);
    // The first fit is returned even at an unchanged size, because it also places the window.
    // Later ones within 1 are dropped, so rounding does not keep moving it.
    if (fit.sizeAppliedBefore && std::abs(width - fit.currentFrameSize.width()) <= 1
        && std::abs(height - fit.currentFrameSize.height()) <= 1)
        return std::nullopt;

    // Centred, but never closer than 24 to an edge of the visible area.
    const double centreX = visible.x() + visible.width() / 2.0;
    const double centreY = visible.y() + visible.height() / 2.0;
    // Uses x plus width because QRect::right() is one less than that.
    const double x = std::min(std::max(centreX - width / 2.0, double(visible.left() + 24)),
        double(visible.x() + visible.width() - width - 24));
    const double y = std::min(std::max(centreY - height / 2.0, double(visible.top() + 24)),
        double(visible.y() + visible.height() - height - 24));
    return QRect(int(std::lround(x)), int(std::lround(y)), width, height);
}

} // namespace quillmot::ResultViewerGeometry
