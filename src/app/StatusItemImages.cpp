/*
 * Draws the tray icon's figures and works out the colours, bar sizes and status texts that go with
 * them. Each indicator starts from a transparent image measured in points, paints its figure in
 * the ink, and passes the result through outlined(), which adds a contrasting edge. The ready
 * figure gets its badge only after that step. The image methods read just the scale and the ink
 * and keep nothing between calls, so an animation frame depends only on the time and samples
 * passed in.
 */
#include "app/StatusItemImages.h"

#include "platform/SymbolImages.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmot {
namespace {

// Paints in y-up point coordinates, as the figures below are given.
class FlippedPainter {
public:
    // Expects an image whose pixel ratio is already set, so that `height` is in points.
    // Translating before scaling maps y to height - y: in a 22-point icon, 0 lands on the lower
    // edge and 22 on the upper. The other order would move everything off the image.
    FlippedPainter(QImage &image, qreal height)
        : painter(&image)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, height);
        painter.scale(1, -1);
    }
    QPainter painter;
};

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QPen roundPen(const QColor &color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The badges' glyphs are white whatever the ink.
QPen whitePen(qreal width)
{
    return roundPen(Qt::white, width);
}

// Undoes the sRGB curve for a channel from 0 to 1, since luminance has to be summed from linear
// light: 0.5 becomes about 0.21.
double linearChannel(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
        + 0.0722 * linearChannel(color.blueF());
}

// Draws an image upright, centred at a y-up point, on a painter that is not flipped.
void drawImageCentered(QPainter &painter, const QImage &image, QPointF centreUp, QSizeF size, qreal height)
{
    const QPointF centreDown(centreUp.x(), height - centreUp.y());
    painter.drawImage(QRectF(centreDown - QPointF(size.width() / 2, size.height() / 2), size), image);
}

} // namespace

// Case and surrounding spaces don't matter, so " Update " still gives the update badge; an absent
// or unknown value gives none.
StatusItemPreviewBadge statusItemPreviewBadgeFromString(const std::optional<QString> &stored)
{
    if (!stored)
        return StatusItemPreviewBadge::none;
    const QString value = stored->trimmed().toLower();
    if (value == QLatin1String("update"))
        return StatusItemPreviewBadge::update;
    if (value == QLatin1String("warning"))
        return StatusItemPreviewBadge::warning;
    return StatusItemPreviewBadge::none;
}

IndicatorInk IndicatorInk::forPanel(bool darkPanel)
{
    return darkPanel ? withInk(Qt::white) : withInk(QColor(0x1e, 0x1e, 0x1e));
}

IndicatorInk IndicatorInk::withInk(const QColor &ink)
{
    // At a luminance of 0.18, contrast with black and with white is about equal (0.23 / 0.05 = 4.6
    // against 1.05 / 0.23 = 4.57), so above it a dark edge stands out more and below it a light
    // one.
    const bool lightInk = relativeLuminance(ink) > 0.18;
    return { ink, lightInk ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 150) };
}

IndicatorInk indicatorInkFor(std::optional<bool> desktopPrefersDark, const std::optional<QColor> &trayForeground,
    const std::optional<QColor> &trayBackground, const QColor &paletteWindow)
{
    // Tests whether a preference is known, not what it is: a known `false` means a light panel and
    // ends the search here. The sources after it are asked in turn, and only the tray's foreground
    // is used as the ink itself; the backgrounds just choose between the two standard inks.
    if (desktopPrefersDark)
        return IndicatorInk::forPanel(*desktopPrefersDark);
    if (trayForeground && trayForeground->isValid())
        return IndicatorInk::withInk(trayForeground->toRgb());
    if (trayBackground && trayBackground->isValid())
        return IndicatorInk::forPanel(trayBackground->lightness() < 128);
    return IndicatorInk::forPanel(paletteWindow.lightness() < 128);
}

// Runs from 1 for equal luminance to 21 for black on white (1.05 / 0.05), whichever colour comes
// first. Alpha is not taken into account.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

StatusItemImages::StatusItemImages(qreal scale, IndicatorInk ink)
    : m_scale(scale)
    , m_ink(std::move(ink))
{
}

// The result has the figure's size and ratio, so an edge that would fall outside the image is cut
// off. The edge is at least one pixel wide: 1 at scale 1, 2 at scale 2. A null figure or a fully
// transparent edge colour returns the figure as it came.
QImage StatusItemImages::outlined(const QImage &figure) const
{
    const int edgeAlpha = m_ink.edge.alpha();
    if (edgeAlpha == 0 || figure.isNull())
        return figure;
    // A grey-scale dilation of the figure's coverage (a square, in two passes); the outline is
    // what the dilation adds, so the figure's own, possibly faint, interior stays as drawn.
    const int radius = std::max(1, qRound(0.75 * m_scale));
    const int w = figure.width(), h = figure.height();
    const QImage source = figure.format() == QImage::Format_ARGB32_Premultiplied
        ? figure
        : figure.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // First pass: the highest alpha within the radius along each row. Taking the highest of these
    // down each column then equals a search of the whole square, with 10 reads per pixel instead
    // of 25 at radius 2.
    std::vector<uchar> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int coverage = 0;
            for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx)
                coverage = std::max(coverage, qAlpha(row[xx]));
            across[size_t(y) * size_t(w) + size_t(x)] = uchar(coverage);
        }
    }
    QImage result(figure.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(figure.devicePixelRatio());
    const QColor edge = m_ink.edge;
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        const auto *own = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int coverage = 0;
            for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy)
                coverage = std::max(coverage, int(across[size_t(yy) * size_t(w) + size_t(x)]));
            // Only coverage the figure lacks is given to the edge. A pixel with alpha 51 beside a
            // solid one gains 204, which an edge alpha of 150 turns into 204 * 150 / 255 = 120.
            const int added = coverage - qAlpha(own[x]);
            // Every pixel is written, zeros included, because a new QImage starts with undefined
            // contents. The colour is premultiplied to match the image's format.
            out[x]
                = added > 0 ? qPremultiply(qRgba(edge.red(), edge.green(), edge.blue(), added * edgeAlpha / 255)) : 0;
        }
    }
    QPainter painter(&result);
    painter.drawImage(QPointF(0, 0), figure);
    return result;
}

QImage StatusItemImages::blankImage() const
{
    // A scale of n / 22 (a tray's pixel size) gives n pixels, not n + 1 from a rounding error.
    constexpr qreal slack = 1e-6;
    QImage image(QSize(qCeil(width * m_scale - slack), qCeil(barThickness * m_scale - slack)),
        QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a QPainter on this image works in points, which is what the figures'
    // coordinates rely on.
    image.setDevicePixelRatio(m_scale);
    image.fill(Qt::transparent);
    return image;
}

QImage StatusItemImages::indicatorImage(const QString &systemSymbolName) const
{
    // The symbol at 18 points, fitted into the icon by the smaller of the two scales.
    constexpr qreal symbolPoints = 18.0;
    const QSize symbolPixels(qCeil(symbolPoints * m_scale), qCeil(symbolPoints * m_scale));
    const QImage symbol = SymbolImages::render(systemSymbolName, symbolPixels, m_ink.ink, 2.0);
    // A null image, not an empty icon, tells the caller there is no such symbol;
    // StatusItemIcon::setDrawing() then keeps the frame it has.
    if (symbol.isNull())
        return {};
    QImage image = blankImage();
    {
        // The painter lives in its own block so that it has finished before outlined() reads the
        // image. The other figures do the same.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal w = std::max<qreal>(symbolPoints, 1), h = std::max<qreal>(symbolPoints, 1);
        // The width is the limit here: 20 / 18 is smaller than 22 / 18, so the symbol spans the
        // icon's width and leaves room above and below.
        const qreal s = std::min(width / w, barThickness / h);
        const QSizeF drawn(std::floor(s * w), std::floor(s * h));
        drawImageCentered(painter, symbol, bounds().center(), drawn, barThickness);
    }
    return outlined(image);
}

QImage StatusItemImages::readyMascotIndicatorImage(std::optional<MascotBadgeKind> badge) const
{
    QImage figure = blankImage();
    const QRectF r = bounds();
    {
        FlippedPainter flipped(figure, barThickness);
        QPainter &p = flipped.painter;

        // In the 20 by 22 icon the height decides: min(20.4, 18.04) gives a page about 18 points
        // tall and 14.4 wide.
        const qreal s = std::min(1.02 * r.width(), 0.82 * r.height());
        const qreal bw = 0.8 * s, bh = s;
        const QRectF b(r.center().x() - bw / 2, r.center().y() - bh / 2, bw, bh);
        // The lower bound applies at this size: 0.048 * 18.04 is only 0.87, so lines are 0.95
        // points wide.
        const qreal lineWidth = std::max(0.048 * s, 0.95);
        const qreal c = 0.13 * bw, f = 0.34 * bw;

        p.setPen(roundPen(m_ink.ink, lineWidth));
        p.setBrush(Qt::NoBrush);

        // A page with three rounded corners and the upper right one cut off straight, where the
        // fold goes. The curves' control points stop at 0.45 c from each corner, which comes close
        // to a quarter circle.
        QPainterPath outline;
        outline.moveTo(b.left() + c, b.bottom());
        outline.lineTo(b.right() - f, b.bottom());
        outline.lineTo(b.right(), b.bottom() - f);
        outline.lineTo(b.right(), b.top() + c);
        outline.cubicTo(b.right(), b.top() + 0.45 * c, b.right() - 0.45 * c, b.top(), b.right() - c, b.top());
        outline.lineTo(b.left() + c, b.top());
        outline.cubicTo(b.left() + 0.45 * c, b.top(), b.left(), b.top() + 0.45 * c, b.left(), b.top() + c);
        outline.lineTo(b.left(), b.bottom() - c);
        outline.cubicTo(b.left(), b.bottom() - 0.45 * c, b.left() + 0.45 * c, b.bottom(), b.left() + c, b.bottom());
        p.drawPath(outline);

        // In y-up terms QRectF's top() is the smallest y and bottom() the largest.
        QPainterPath fold;
        // The flap starts and ends on the two ends of the cut, so it closes the corner without a
        // gap; its inner corner is rounded.
        fold.moveTo(b.right() - f, b.bottom());
        fold.lineTo(b.right() - f, b.bottom() - 0.66 * f);
        fold.cubicTo(
            b.right() - f, b.bottom() - f, b.right() - f, b.bottom() - f, b.right() - 0.66 * f, b.bottom() - f);
        fold.lineTo(b.right(), b.bottom() - f);
        p.drawPath(fold);

        const qreal eye = 1.05 * lineWidth;
        p.setPen(Qt::NoPen);
        p.setBrush(m_ink.ink);
        p.drawEllipse(QPointF(b.left() + 0.34 * bw, b.top() + 0.51 * bh), eye, eye);
        p.drawEllipse(QPointF(b.left() + 0.66 * bw, b.top() + 0.51 * bh), eye, eye);

        QPainterPath smile;
        smile.moveTo(b.left() + 0.32 * bw, b.top() + 0.34 * bh);
        // The control points lie lower than the ends (0.22 against 0.34 of the height, y up),
        // which makes the mouth curve upwards at its sides.
        smile.cubicTo(b.left() + 0.42 * bw, b.top() + 0.22 * bh, b.left() + 0.58 * bw, b.top() + 0.22 * bh,
            b.left() + 0.68 * bw, b.top() + 0.34 * bh);
        // The eyes left the ink as the brush; without this reset the mouth would be filled.
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(m_ink.ink, lineWidth));
        p.drawPath(smile);
    }

    // The outline comes before the badge, so the badge keeps its own white halo and gets no edge
    // in the outline's colour.
    QImage image = outlined(figure);
    if (badge) {
        FlippedPainter flipped(image, barThickness);
        drawMascotStatusBadge(flipped.painter, r, *badge);
    }
    return image;
}

// In y-up coordinates top() is the lower edge, so the badge sits at the lower right. For a width
// of 20 it is 9.2 points square, 0.3 in from both edges.
QRectF StatusItemImages::mascotBadgeRect(const QRectF &iconRect)
{
    const qreal w = iconRect.width();
    const qreal side = 0.46 * w;
    return QRectF(iconRect.right() - side - 0.015 * w, iconRect.top() + 0.015 * w, side, side);
}

void StatusItemImages::drawMascotStatusBadge(QPainter &painter, const QRectF &iconRect, MascotBadgeKind kind)
{
    const qreal w = iconRect.width();
    const QRectF badge = mascotBadgeRect(iconRect);
    const qreal corner = 0.18 * badge.width();
    const qreal grow = 0.022 * w;

    painter.save();
    painter.setPen(Qt::NoPen);
    QColor halo(Qt::white);
    halo.setAlphaF(0.95);
    painter.setBrush(halo);
    // The larger halo goes down first; the coloured square then covers all but a rim of 0.022 of
    // the icon's width.
    painter.drawRoundedRect(badge.adjusted(-grow, -grow, grow, grow), corner, corner);
    painter.setBrush(kind == MascotBadgeKind::update ? QColor(59, 130, 246) : QColor(255, 77, 79));
    painter.drawRoundedRect(badge, corner, corner);
    painter.restore();

    if (kind == MascotBadgeKind::update)
        drawUpdateBadgeGlyph(painter, badge);
    else
        drawWarningBadgeGlyph(painter, badge);
}

// A downward arrow above a short line, in y-up coordinates, so it needs the flipped painter. On a
// 9.2-point badge 0.16 w is 1.47, and the minimum stroke of 2.2 applies.
void StatusItemImages::drawUpdateBadgeGlyph(QPainter &painter, const QRectF &rect)
{
    const qreal w = rect.width(), h = rect.height();
    const qreal cx = rect.center().x(), y0 = rect.center().y() + 0.06 * h;
    QPainterPath path;
    path.moveTo(cx, y0 + 0.21 * w);
    path.lineTo(cx, y0 - 0.04 * w);
    path.moveTo(cx - 0.19 * w, y0 + 0.02 * w);
    path.lineTo(cx, y0 - 0.16 * w);
    path.lineTo(cx + 0.19 * w, y0 + 0.02 * w);
    path.moveTo(cx - 0.25 * w, y0 - 0.22 * w);
    path.lineTo(cx + 0.25 * w, y0 - 0.22 * w);
    painter.save();
    painter.setPen(whitePen(std::max(0.16 * w, 2.2)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// An exclamation mark, also in y-up coordinates: a round-capped stroke with a dot beneath. The
// minimums keep both visible on a small badge: at 9.2 points the stroke is 1.8 wide and the dot's
// radius 1.1.
void StatusItemImages::drawWarningBadgeGlyph(QPainter &painter, const QRectF &rect)
{
    const qreal w = rect.width(), h = rect.height();
    const qreal cx = rect.center().x(), y0 = rect.center().y() + 0.02 * h;
    painter.save();
    painter.setPen(whitePen(std::max(0.16 * w, 1.8)));
    painter.drawLine(QPointF(cx, y0 + 0.18 * w), QPointF(cx, y0 - 0.03 * w));
    const qreal radius = std::max(0.06 * w, 1.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(cx - radius, y0 - 0.21 * w - radius, 2 * radius, 2 * radius));
    painter.restore();
}

QImage StatusItemImages::sparkleDriftIndicatorImage(double elapsed) const
{
    constexpr qreal symbolPoints = 11.7;
    const QSize pixels(qCeil(symbolPoints * m_scale), qCeil(symbolPoints * m_scale));
    const QImage symbol = SymbolImages::render(QStringLiteral("sparkle"), pixels, m_ink.ink, 2.4);
    if (symbol.isNull())
        return {};
    struct Copy {
        double phase, size, dx, dy;
    };
    // The different phases keep the three copies from pulsing and bobbing in step; dx and dy are
    // offsets in points from the icon's centre, y up.
    static constexpr Copy copies[] = { { 0, 1, -5.2, -2.4 }, { 1.1, 0.78, 5.0, -5.3 }, { 2.0, 0.68, 4.3, 4.1 } };

    QImage image = blankImage();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF mid = bounds().center();
        for (const Copy &copy : copies) {
            // The sine is brought into 0 to 1 and then into 0.32 to 1, so a copy never vanishes:
            // its opacity stays between about 0.48 and 1, and its size between 0.84 and 1.06 of
            // its own.
            const double pulse = (std::sin(5.2 * elapsed + copy.phase) * 0.5 + 0.5) * 0.68 + 0.32;
            const double bob = 1.1 * std::sin(3.1 * elapsed + copy.phase);
            const double scale = (0.32 * pulse + 0.74) * copy.size;
            painter.setOpacity(0.76 * pulse + 0.24);
            drawImageCentered(painter, symbol, QPointF(mid.x() + copy.dx, mid.y() + copy.dy + bob),
                QSizeF(scale * symbolPoints, scale * symbolPoints), barThickness);
        }
    }
    return outlined(image);
}

// Maps a level to a share of the full bar height. NaN and levels from 1 up give a full bar,
// negative levels the smallest.
double StatusItemImages::waveformHeightFactor(double level)
{
    if (std::isnan(level) || level >= 1.0)
        return 1.0;
    if (level < 0)
        return 0.04;
    static constexpr double points[][2]
        = { { 0, 0.04 }, { 0.1, 0.08 }, { 0.28, 0.18 }, { 0.52, 0.42 }, { 0.76, 0.68 }, { 1, 1 } };
    for (size_t i = 1; i < std::size(points); ++i) {
        const double a = points[i - 1][0], fa = points[i - 1][1];
        const double b = points[i][0], fb = points[i][1];
        if (level <= b) {
            const double v = (level - a) / std::max(b - a, 0.001);
            // Eases between neighbouring points with a slope of zero at both, so the curve has no
            // kinks. Level 0.4 is halfway from 0.28 to 0.52 and gives 0.18 + 0.24 * 0.5 = 0.30.
            return fa + (fb - fa) * v * v * (3 - 2 * v);
        }
    }
    return 1.0;
}

QList<WaveformBar> StatusItemImages::recordingWaveformBars(
    double elapsed, const QList<double> &samples, qreal thickness)
{
    constexpr int bars = 14;
    constexpr qreal gap = 1.1;
    const QRectF r(0, 0, width, thickness);
    // 14.3 is the 13 gaps of 1.1 points. At a width of 20 the formula gives 0.26, raised to 1.0,
    // so the row is 28.3 points wide and centred: bars 2 to 11 lie inside the icon, the others
    // outside.
    const qreal barWidth = std::clamp((0.9 * r.width() - 14.3) / 14, 1.0, 2.1);
    const qreal rowWidth = bars * barWidth + 14.3;
    // The fraction of 7.7 × elapsed, truncated toward zero (negative time keeps its sign).
    const double offset = std::isfinite(elapsed) ? std::fmod(7.7 * elapsed, 1.0) : 0.0;
    const qsizetype n = samples.size();
    QList<WaveformBar> result;
    result.reserve(bars);
    for (int i = 0; i < bars; ++i) {
        double factor = waveformHeightFactor(0.1);
        if (n > 0) {
            // Clamped to the samples there are: with fewer samples than bars the remaining bars
            // repeat the last one, and a negative offset can't reach before the first.
            const double q = std::max(0.0, std::min(i + offset, double(n - 1)));
            const qsizetype k = qsizetype(std::floor(q));
            const double u = q - double(k);
            // Blends two neighbouring samples, so the bars glide between them: bar 3 at offset
            // 0.85 takes 15% of sample 3 and 85% of sample 4.
            const double level = (1 - u) * samples[k] + u * samples[std::min(k + 1, n - 1)];
            factor = waveformHeightFactor(std::isnan(level) ? level : std::clamp(level, 0.0, 1.0));
        }
        // For a thickness of 22 the height runs from 2.9 points at factor 0.04 to 17.2 at factor
        // 1, so silence still shows a row of short bars.
        const qreal height = (std::max(r.height() - 4.8, 2.8) - 2.3) * factor + 2.3;
        const qreal x = r.center().x() - rowWidth / 2 + i * (barWidth + gap);
        result.append(
            { QRectF(x, r.center().y() - height / 2, barWidth, height), std::clamp(0.84 * factor + 0.14, 0.0, 1.0) });
    }
    return result;
}

QImage StatusItemImages::recordingWaveformIndicatorImage(double elapsed, const QList<double> &samples) const
{
    QImage image = blankImage();
    {
        FlippedPainter flipped(image, barThickness);
        QPainter &p = flipped.painter;
        p.setPen(Qt::NoPen);
        for (const WaveformBar &bar : recordingWaveformBars(elapsed, samples)) {
            if (!bar.rect.intersects(bounds()))
                continue; // the outer bars fall outside the icon
            p.setBrush(withOpacity(m_ink.ink, bar.opacity));
            const qreal radius = bar.rect.width() / 2;
            p.drawRoundedRect(bar.rect, radius, radius);
        }
    }
    return outlined(image);
}

QImage StatusItemImages::holdDelayIndicatorImage(double progress) const
{
    // NaN counts as finished and fills the whole disc; clamping keeps the wedge within one turn.
    const double p = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
    QImage image = blankImage();
    {
        QPainter painter(&image); // y-down: Qt's angles already run counter-clockwise from three o'clock
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = bounds();
        const qreal radius = 0.43 * std::min(r.width(), r.height());
        const QRectF circle(r.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_ink.ink, 0.2));
        painter.drawEllipse(circle);
        if (p > 0) {
            QPainterPath wedge;
            wedge.moveTo(r.center());
            // A negative sweep runs clockwise in Qt: progress 0.25 gives -90 degrees, a wedge from
            // twelve to three o'clock.
            wedge.arcTo(circle, 90.0, -360.0 * p); // from twelve o'clock, clockwise
            wedge.closeSubpath();
            painter.setBrush(m_ink.ink);
            painter.drawPath(wedge);
        }
        painter.setBrush(Qt::NoBrush);
        // The ring is drawn last so that the wedge doesn't cover the inner half of its line.
        painter.setPen(QPen(withOpacity(m_ink.ink, 0.9), 1.0));
        painter.drawEllipse(circle);
    }
    return outlined(image);
}

QImage StatusItemImages::titleImage(const QString &title) const
{
    QImage image = blankImage();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = painter.font();
        // A pixel size follows the image's ratio like the other coordinates; a point size would
        // also depend on the device's DPI.
        font.setPixelSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(m_ink.ink);
        painter.drawText(bounds(), Qt::AlignCenter, title);
    }
    return outlined(image);
}

// With a helper name, the name becomes the title and the old title survives only when the detail
// is blank: title "Working" with no detail becomes the name over "Working". Without a name both
// texts pass through untrimmed.
RenderedStatusText renderedStatusText(
    const QString &title, const QString &detail, const std::optional<QString> &helperName)
{
    const QString name = helperName ? helperName->trimmed() : QString();
    if (name.isEmpty())
        return { title, detail };
    const QString trimmedDetail = detail.trimmed();
    return { name, trimmedDetail.isEmpty() ? title.trimmed() : trimmedDetail };
}

QString recordingTimerText(double elapsedSeconds)
{
    const double floored = std::isfinite(elapsedSeconds) ? std::floor(elapsedSeconds) : 0.0;
    // Clamped before the cast, since converting a double outside int's range is undefined. 65.9
    // seconds reads "1:05 / 5:00"; negative or non-finite times read 0:00, and anything past 300
    // stays at 5:00.
    const int s = int(std::clamp(floored, 0.0, 300.0));
    return QString::asprintf("%d:%02d / 5:00", s / 60, s % 60);
}

} // namespace quillmot
