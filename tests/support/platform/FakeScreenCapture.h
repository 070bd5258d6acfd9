#pragma once

#include "platform/ScreenCapture.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmot::test {

// Stills made up on the spot: each screen's device size, filled by `paint` (a plain colour when
// none), or a failure on demand.
class FakeScreenCapture final : public ScreenCapture {
public:
    QImage grabScreen(const QScreen &screen) override;

    QColor fill = QColor(40, 90, 160);
    std::function<void(QImage &)> paint;
    std::optional<QString> failure; // thrown as ScreenCaptureError when set
    QStringList grabbedScreens;
};

} // namespace quillmot::test
