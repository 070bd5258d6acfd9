/*
 * Records the name of the screen asked for, then throws the set failure or returns a filled still
 * of the screen's device size.
 */
#include "support/platform/FakeScreenCapture.h"

#include <QScreen>

namespace quillmot::test {

QImage FakeScreenCapture::grabScreen(const QScreen &screen)
{
    grabbedScreens.append(screen.name());
    if (failure)
        throw ScreenCaptureError(*failure);
    const qreal ratio = screen.devicePixelRatio();
    QImage image(screen.geometry().size() * ratio, QImage::Format_RGB32);
    image.fill(fill);
    if (paint)
        paint(image);
    // Set after paint, which therefore draws in device pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace quillmot::test
