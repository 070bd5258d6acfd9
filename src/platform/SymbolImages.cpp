#include "platform/SymbolImages.h"

#include "core/ResourceLocator.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <mutex>

namespace quillmot {
namespace {

struct SymbolEntry {
    QString icon; // the Lucide file name
    bool filled = false; // the first shape filled, the lines inside it cut out
};

// Read once: the map is small and never changes while the process runs.
const QHash<QString, SymbolEntry> &symbolMap()
{
    static QHash<QString, SymbolEntry> map;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile file(ResourceLocator::path(QStringLiteral("symbols/symbol-map.tsv")));
        if (!file.open(QIODevice::ReadOnly))
            return;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
            if (fields.size() >= 2)
                map.insert(fields[0].trimmed(),
                    { fields[1].trimmed(), fields.size() >= 3 && fields[2].trimmed() == QLatin1String("filled") });
        }
    });
    return map;
}

// The two layers of a filled symbol: its first shape filled with its stroke colour, and the
// remaining shapes alone (drawn to cut them out of the first).
QList<QByteArray> filledLayers(const QByteArray &source)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(<(path|circle|rect|line|polyline|polygon|ellipse)\b[^>]*/>)"));
    const QString text = QString::fromUtf8(source);
    QList<QRegularExpressionMatch> shapes;
    for (auto it = shape.globalMatch(text); it.hasNext();)
        shapes << it.next();
    if (shapes.isEmpty())
        return { source };
    QString plate = text;
    QString marks = text;
    // From the end, so earlier offsets stay valid.
    for (qsizetype i = shapes.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch &m = shapes[i];
        if (i == 0) {
            QString filledShape = m.captured(0);
            filledShape.insert(m.capturedLength(1) + 1, QStringLiteral(" fill=\"currentColor\""));
            plate.replace(m.capturedStart(), m.capturedLength(), filledShape);
            marks.remove(m.capturedStart(), m.capturedLength());
        } else {
            plate.remove(m.capturedStart(), m.capturedLength());
        }
    }
    // The fill colour is the stroke's, already put in place of `currentColor` by `svg()`.
    const QRegularExpression stroke(QStringLiteral(R"re(stroke="(#[0-9a-fA-F]{6})")re"));
    const QString colour = stroke.match(text).captured(1);
    if (!colour.isEmpty())
        plate.replace(QStringLiteral("fill=\"currentColor\""), QStringLiteral("fill=\"") + colour + QLatin1Char('"'));
    return { plate.toUtf8(), marks.toUtf8() };
}

} // namespace

std::optional<QString> SymbolImages::svgPath(const QString &symbolName)
{
    const auto it = symbolMap().constFind(symbolName);
    if (it == symbolMap().constEnd())
        return std::nullopt;
    const QString path = ResourceLocator::path(QStringLiteral("symbols/") + it->icon + QStringLiteral(".svg"));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

std::optional<QByteArray> SymbolImages::svg(const QString &symbolName, const QColor &color)
{
    const auto path = svgPath(symbolName);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray source = file.readAll();
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return source;
}

QImage SymbolImages::render(const QString &symbolName, const QSize &pixelSize, const QColor &color, qreal strokeWidth)
{
    auto source = svg(symbolName, color);
    if (!source || pixelSize.isEmpty())
        return {};
    source->replace("stroke-width=\"2\"", QByteArray("stroke-width=\"") + QByteArray::number(strokeWidth) + "\"");
    const bool filled = symbolMap().value(symbolName).filled;
    // Filled: the outline's first shape is painted solid, then the marks inside it are erased
    // from it, so the symbol reads as a solid plate with the marks cut through.
    const QList<QByteArray> layers = filled ? filledLayers(*source) : QList<QByteArray> { *source };
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < layers.size(); ++i) {
        QSvgRenderer renderer(layers[i]);
        if (!renderer.isValid())
            return {};
        if (i > 0)
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
    }
    painter.end();
    if (color.alphaF() < 1.0) {
        QImage faded(pixelSize, QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter fade(&faded);
        fade.setOpacity(color.alphaF());
        fade.drawImage(0, 0, image);
        return faded;
    }
    return image;
}

} // namespace quillmot
