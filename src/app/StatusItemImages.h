#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace quillmot {

enum class MascotBadgeKind { update, warning };

// A forced badge on the ready mascot, read from "Quillmot.StatusItemPreviewBadge" (for previews).
enum class StatusItemPreviewBadge { none, update, warning };
StatusItemPreviewBadge statusItemPreviewBadgeFromString(const std::optional<QString> &stored);

// The colours of the icon's monochrome figures: `ink` for the figure itself and `edge` for a thin
// outline around it, which keeps the figure readable on a panel lighter or darker than expected.
// Badges keep their own colours.
struct IndicatorInk {
    QColor ink = Qt::white;
    QColor edge = Qt::transparent; // no outline

    bool operator==(const IndicatorInk &) const = default;

    // Light figures for a dark panel, dark ones for a light panel.
    static IndicatorInk forPanel(bool darkPanel);
    // Figures in `ink`, outlined in whichever of light or dark sets them off.
    static IndicatorInk withInk(const QColor &ink);
};

// Which ink the tray icon takes: the desktop's colour scheme when it states one, else the colour
// the tray asks its icons to use, else the opposite of the tray's own background where it shows,
// else the opposite of the palette's window colour.
IndicatorInk indicatorInkFor(std::optional<bool> desktopPrefersDark, const std::optional<QColor> &trayForeground,
    const std::optional<QColor> &trayBackground, const QColor &paletteWindow);

// WCAG contrast between two opaque colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// One bar of the recording waveform, in y-up points of the icon.
struct WaveformBar {
    QRectF rect;
    double opacity = 1;
};

// The tray icon's images, drawn in code. Geometry is given as the macOS status item's: 20
// points wide by the bar's thickness, with y growing upwards; the painter is flipped once here
// so every figure reads as written. Images come out at `scale` device pixels per point.
class StatusItemImages {
public:
    static constexpr qreal width = 20.0;
    static constexpr qreal barThickness = 22.0;

    explicit StatusItemImages(qreal scale = 2.0, IndicatorInk ink = {});

    // A system symbol fitted into the icon; null image for an unknown symbol.
    QImage indicatorImage(const QString &systemSymbolName) const;
    // The ready mascot, with an optional badge.
    QImage readyMascotIndicatorImage(std::optional<MascotBadgeKind> badge) const;
    // One frame of the drifting sparkles shown while the model works; null without the symbol.
    QImage sparkleDriftIndicatorImage(double elapsed) const;
    // One frame of the recording waveform from the recent level samples (0…1).
    QImage recordingWaveformIndicatorImage(double elapsed, const QList<double> &samples) const;
    // The hold-countdown pie; `progress` 0…1 (not a number counts as 1).
    QImage holdDelayIndicatorImage(double progress) const;
    // The letter shown when a symbol cannot be drawn.
    QImage titleImage(const QString &title) const;

    // Drawing pieces, in y-up point coordinates on an already flipped painter.
    static void drawMascotStatusBadge(QPainter &painter, const QRectF &iconRect, MascotBadgeKind kind);
    static void drawUpdateBadgeGlyph(QPainter &painter, const QRectF &badgeRect);
    static void drawWarningBadgeGlyph(QPainter &painter, const QRectF &badgeRect);
    static QRectF mascotBadgeRect(const QRectF &iconRect);
    // The recording waveform's height factor for a level (the smoothstep curve).
    static double waveformHeightFactor(double level);
    // The 14 bars of the waveform in an icon `thickness` points tall (bars outside it included).
    static QList<WaveformBar> recordingWaveformBars(
        double elapsed, const QList<double> &samples, qreal thickness = barThickness);

    const IndicatorInk &ink() const { return m_ink; }

private:
    QImage blankImage() const;
    QRectF bounds() const { return QRectF(0, 0, width, barThickness); }
    // The figure with the ink's outline beneath it.
    QImage outlined(const QImage &figure) const;

    qreal m_scale;
    IndicatorInk m_ink;
};

// Status texts shaped around a helper name: the name becomes the heading, the action beneath.
struct RenderedStatusText {
    QString title;
    QString detail;
};
RenderedStatusText renderedStatusText(
    const QString &title, const QString &detail, const std::optional<QString> &helperName);
// "m:ss / 5:00", capped at five minutes.
QString recordingTimerText(double elapsedSeconds);

} // namespace quillmot
