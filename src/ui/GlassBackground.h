#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// The rounded glass plate behind a panel's or a card's content (soft-light highlight,
// screen-blended rim). On a compositing desktop the backdrop lets the
// desktop show through a little; without one it is opaque.
class GlassBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor backdropColor MEMBER m_backdropColor NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(double backdropOpacity MEMBER m_backdropOpacity NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor overlayColor MEMBER m_overlayColor NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(double cornerRadius MEMBER m_cornerRadius NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(double rimOpacity MEMBER m_rimOpacity NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(double highlightGradientStrength MEMBER m_highlightGradientStrength NOTIFY appearanceChanged FINAL)

public:
    explicit GlassBackground(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void appearanceChanged();

private:
    QColor m_backdropColor = Qt::white;
    double m_backdropOpacity = 1.0;
    QColor m_overlayColor = Qt::transparent;
    double m_cornerRadius = 8;
    double m_rimOpacity = 0.42;
    double m_highlightGradientStrength = 1;
};

} // namespace quillmot
