#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quillmot {

// What the full-screen preview shows: one picture, served to the view by the engine, and the
// one thing the user can do there, close it.
class CaptureFullscreenPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The full-screen preview's controller makes its model.")
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY imageChanged FINAL)
    // The picture's own size in pixels: the view never draws it larger.
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged FINAL)

public:
    explicit CaptureFullscreenPreviewModel(QObject *parent = nullptr);
    ~CaptureFullscreenPreviewModel() override;

    // A null image shows nothing.
    void setImage(const QImage &image);
    QUrl imageSource() const { return m_imageSource; }
    QSize imageSize() const { return m_imageSize; }

    // The close button, its Escape and a click on the dimmed backdrop.
    Q_INVOKABLE void close();
    std::function<void()> viewClose;

Q_SIGNALS:
    void imageChanged();

private:
    QUrl m_imageSource;
    QSize m_imageSize;
};

} // namespace quillmot
