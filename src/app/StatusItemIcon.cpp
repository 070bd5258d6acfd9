/*
 * Keeps one QIcon alive and changes what it draws underneath. The icon's engine and the
 * StatusItemIcon share a Frames object: setDrawing() replaces the drawing there and drops the
 * squares of the old one, and requests from the tray draw and cache a square per size. Painting
 * also writes back the size used, which the next setDrawing() takes to decide whether a new frame
 * looks different.
 */
#include "app/StatusItemIcon.h"

#include "app/StatusItemImages.h"

#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace quillmot {

struct StatusItemIcon::Frames {
    StatusItemDrawing draw;
    // The current frame's squares by side; a few at most (the sizes a host asks for).
    QHash<int, QImage> squares;
    int shownSide = 22;

    // Gives a null image for a missing drawing or a side of zero or less; otherwise draws once per
    // side and answers from the cache until the next frame.
    QImage square(int side)
    {
        if (!draw || side <= 0)
            return {};
        const auto found = squares.constFind(side);
        if (found != squares.cend())
            return *found;
        const QImage figure = drawSquare(draw, side);
        // A null figure is stored too, so a drawing that yields nothing at this side is not run
        // again for this frame.
        squares.insert(side, figure);
        return figure;
    }

    static QImage drawSquare(const StatusItemDrawing &draw, int side)
    {
        // The figure's height fills the side: 44 pixels over 22 points gives scale 2, a figure 40
        // by 44 pixels, centred with 2 pixels free left and right.
        QImage figure = draw(qreal(side) / StatusItemImages::barThickness);
        if (figure.isNull())
            return {};
        // From here on sizes are raw pixels; with a ratio of 2 left in place, drawing at a point
        // would halve the figure.
        figure.setDevicePixelRatio(1);
        QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        const QSize drawn = figure.size().scaled(side, side, Qt::KeepAspectRatio);
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect target(QPoint((side - drawn.width()) / 2, (side - drawn.height()) / 2), drawn);
        // A figure that already fits is copied pixel for pixel, without the blur of resampling.
        if (drawn == figure.size())
            painter.drawImage(target.topLeft(), figure);
        else
            painter.drawImage(target, figure);
        return square;
    }
};

namespace {

class Engine final : public QIconEngine {
public:
    explicit Engine(std::shared_ptr<StatusItemIcon::Frames> frames)
        : m_frames(std::move(frames))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        // The tray's own window (XEmbed) paints the icon at its size: the figure is drawn there.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int logicalSide = std::min(rect.width(), rect.height());
        const int side = qRound(logicalSide * ratio);
        // Device pixels, not logical ones: 22 at a ratio of 1.5 is stored as 33. Only painting
        // sets this; pixmap() leaves it alone.
        m_frames->shownSide = side;
        QImage image = m_frames->square(side);
        if (image.isNull())
            return;
        // Changes this copy only; the cached square keeps its ratio of 1.
        image.setDevicePixelRatio(ratio);
        const QPointF corner(rect.x() + (rect.width() - logicalSide) / 2.0, rect.y() + (rect.height() - logicalSide) / 2.0);
        painter->drawImage(corner, image);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // A StatusNotifier host is sent the sizes it is offered, each drawn at its size.
        const int side = std::min(size.width(), size.height());
        const QImage image = m_frames->square(side);
        if (image.isNull())
            return {};
        if (size.width() == size.height())
            return QPixmap::fromImage(image);
        QImage framed(size, QImage::Format_ARGB32_Premultiplied);
        framed.fill(Qt::transparent);
        QPainter painter(&framed);
        painter.drawImage(QPoint((size.width() - side) / 2, (size.height() - side) / 2), image);
        painter.end();
        return QPixmap::fromImage(framed);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap result = pixmap(size * scale, mode, state);
        result.setDevicePixelRatio(scale);
        return result;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { QSize(22, 22), QSize(44, 44) }; }

    bool isNull() override { return !m_frames->draw; }

    QString key() const override { return QStringLiteral("quillmot-status-item"); }

    // A clone shares the frames, so a detached copy of the icon still follows setDrawing().
    QIconEngine *clone() const override { return new Engine(m_frames); }

private:
    std::shared_ptr<StatusItemIcon::Frames> m_frames;
};

} // namespace

// The engine copies m_frames, so that member has to be declared, and thus initialised, before
// m_icon. The QIcon owns the engine.
StatusItemIcon::StatusItemIcon()
    : m_frames(std::make_shared<Frames>())
    , m_icon(new Engine(m_frames))
{
}

bool StatusItemIcon::setDrawing(const StatusItemDrawing &draw)
{
    if (!draw)
        return false;
    const int side = m_frames->shownSide;
    const QImage next = Frames::drawSquare(draw, side);
    if (next.isNull())
        return false;
    // Frames are compared at the painted size only. The first drawing has nothing to be compared
    // with and is accepted.
    if (m_frames->draw && next == m_frames->square(side))
        return false;
    m_frames->draw = draw;
    m_frames->squares.clear();
    m_frames->squares.insert(side, next);
    return true;
}

bool StatusItemIcon::isNull() const
{
    return !m_frames->draw;
}

QImage StatusItemIcon::square(int side) const
{
    return m_frames->square(side);
}

int StatusItemIcon::shownSide() const
{
    return m_frames->shownSide;
}

} // namespace quillmot
