#pragma once

// What the panels draw that QML alone cannot: the document mascot, whose lines draw themselves in
// the status panel and stand still in the Ask panel.

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// The mascot: a document outline, its folded corner and a smile, each drawn up to its progress,
// and two eyes. A bold mascot (the Ask panel's, drawn small) has heavier lines and larger eyes.
class MascotGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY drawingChanged FINAL)
    Q_PROPERTY(double documentProgress MEMBER m_documentProgress NOTIFY drawingChanged FINAL)
    Q_PROPERTY(double foldProgress MEMBER m_foldProgress NOTIFY drawingChanged FINAL)
    Q_PROPERTY(double smileProgress MEMBER m_smileProgress NOTIFY drawingChanged FINAL)
    Q_PROPERTY(double eyesOpacity MEMBER m_eyesOpacity NOTIFY drawingChanged FINAL)
    Q_PROPERTY(double leftEyeScaleY MEMBER m_leftEyeScaleY NOTIFY drawingChanged FINAL)
    Q_PROPERTY(bool bold MEMBER m_bold NOTIFY drawingChanged FINAL)

public:
    explicit MascotGlyph(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    // The three outlines for a document rectangle, each from where its drawing starts.
    static QPainterPath documentPath(const QRectF &rect);
    static QPainterPath foldPath(const QRectF &rect);
    static QPainterPath smilePath(const QRectF &rect);

Q_SIGNALS:
    void drawingChanged();

private:
    QColor m_color = QColor::fromRgbF(0.18f, 0.58f, 0.30f);
    double m_documentProgress = 0;
    double m_foldProgress = 0;
    double m_smileProgress = 0;
    double m_eyesOpacity = 0;
    double m_leftEyeScaleY = 1;
    bool m_bold = false;
};

} // namespace quillmot
