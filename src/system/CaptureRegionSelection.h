#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

namespace quillmot {

// A rectangle chosen in the region overlay, handed to the region capture.
struct CaptureRegionSelection {
    // In global coordinates (logical pixels, y downwards), whole points.
    QRect rect;
    // The screen's name as the window system reports it (its monitor or output, "DP-1"); absent
    // when the screen has none.
    std::optional<QString> displayID;
    // The screen's geometry when the overlay opened, in the same coordinates.
    QRect screenFrame;
    // What the screen showed when the overlay opened, in device pixels: the overlay drew it as
    // its backdrop, and the capture reads from it, so what the user saw is what is sent.
    QImage screenStill;

    friend bool operator==(const CaptureRegionSelection &, const CaptureRegionSelection &) = default;
};

} // namespace quillmot
