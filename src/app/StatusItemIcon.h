#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>

#include <functional>
#include <memory>

namespace quillmot {

// Draws the tray icon's figure at `scale` device pixels per point; the image carries that scale
// as its ratio and is the icon's 20 points wide by 22 tall (StatusItemImages' geometry).
using StatusItemDrawing = std::function<QImage(qreal scale)>;

// The tray icon as one QIcon for its whole life: each frame is a drawing, drawn only when the
// tray asks, at the pixel size it asks for, and kept just until the next frame. A new QIcon (or
// pixmaps added to one) per frame would leave an entry per frame in Qt's pixmap cache each time
// the icon is painted at a size of its own.
class StatusItemIcon {
public:
    StatusItemIcon();

    // The same icon every frame (same cache key); hand it to the tray again after setDrawing.
    const QIcon &icon() const { return m_icon; }
    // Makes `draw` the current frame unless it looks the same as the current one at the size the
    // tray last showed; false then, or when it draws nothing.
    bool setDrawing(const StatusItemDrawing &draw);
    bool isNull() const;
    // The current frame in a transparent square of `side` pixels, the figure centred at its full
    // height (a tray host reads pixels, not the ratio).
    QImage square(int side) const;
    // The square's side the tray painted last (22 until it paints).
    int shownSide() const;

    struct Frames;

private:
    std::shared_ptr<Frames> m_frames;
    QIcon m_icon;
};

} // namespace quillmot
