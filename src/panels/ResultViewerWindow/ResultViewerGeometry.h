#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace quillmot::ResultViewerGeometry {

// Sizes of a result viewer's frame (decorations included), in the screen's coordinates.
inline constexpr QSize minimumSize { 320, 180 };
inline constexpr int defaultWidth = 520;
inline constexpr int defaultHeight = 360;

// The screen's visible area less 48 in each direction, never below the minimum; 900 by 700
// without a screen.
QSize maximumSize(const std::optional<QRect> &visibleArea);

// The stored width when above 0 (else 520), at least 320, at most the visible width less 48.
int frameWidth(const QRect &visibleArea, double storedWidth);

// Centred on the visible area, at most 360 high.
QRect defaultFrame(const QRect &visibleArea, double storedWidth);

struct ContentFit {
    double contentHeight = 0; // what the page reported
    QRect visibleArea;
    double storedWidth = 0;
    int titleBarHeight = 0; // the decorations above and below the page
    QSize currentFrameSize;
    bool sizeAppliedBefore = false;
};

// The frame that fits the page's height, centred on the visible area and kept 24 from its
// edges; nothing when the height is not a finite number above 0 or the window already has
// that size (within 1).
std::optional<QRect> contentFittedFrame(const ContentFit &fit);

} // namespace quillmot::ResultViewerGeometry
