#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// An item of the kit drawn with QPainter: antialiased, and drawn again whenever one of its
// properties changes (each names `drawingChanged` as its signal).
class PaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit PaintedItem(QQuickItem *parent = nullptr);

Q_SIGNALS:
    void drawingChanged();
};

} // namespace quillmot
