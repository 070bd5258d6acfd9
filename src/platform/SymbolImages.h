#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace quillmot {

// The system symbols the views name ("sparkles", "mic", "doc.text" …), drawn from the Lucide
// icons the build copies into "symbols/". A name without a mapping has no image; the panels draw
// `fallbackSymbolName` in its place.
class SymbolImages {
public:
    inline static const QString fallbackSymbolName = QStringLiteral("sparkles");

    // The SVG file of a symbol, or nothing when the name is unknown or its file is missing.
    static std::optional<QString> svgPath(const QString &symbolName);
    static bool exists(const QString &symbolName) { return svgPath(symbolName).has_value(); }
    // The SVG source with its strokes in `color`, for QML (as a data URL) and for painting.
    static std::optional<QByteArray> svg(const QString &symbolName, const QColor &color);
    // Renders the symbol into a transparent image of `pixelSize`; null image when unknown.
    static QImage render(
        const QString &symbolName, const QSize &pixelSize, const QColor &color, qreal strokeWidth = 2.0);
};

} // namespace quillmot
