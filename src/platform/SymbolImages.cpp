#include "platform/SymbolImages.h"

#include "core/ResourceLocator.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

namespace quillmot {
namespace {

// Read once: the map is small and never changes while the process runs.
const QHash<QString, QString> &symbolMap()
{
    static QHash<QString, QString> map;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile file(ResourceLocator::path(QStringLiteral("symbols/symbol-map.tsv")));
        if (!file.open(QIODevice::ReadOnly))
            return;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (tab > 0)
                map.insert(line.left(tab), line.mid(tab + 1).trimmed());
        }
    });
    return map;
}

} // namespace

std::optional<QString> SymbolImages::svgPath(const QString &symbolName)
{
    const auto it = symbolMap().constFind(symbolName);
    if (it == symbolMap().constEnd())
        return std::nullopt;
    const QString path = ResourceLocator::path(QStringLiteral("symbols/") + *it + QStringLiteral(".svg"));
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
    QSvgRenderer renderer(*source);
    if (!renderer.isValid())
        return {};
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (color.alphaF() < 1.0)
        painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
    return image;
}

} // namespace quillmot
