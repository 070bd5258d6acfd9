#pragma once

#include "core/Error.h"

#include <QImage>

class QScreen;

namespace quillmot {

// A screen could not be read; the message says why, for the user and the log.
class ScreenCaptureError : public Error {
public:
    using Error::Error;
};

// Reads what the screens show. Used on the main thread.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // A still of everything the screen shows, in its device pixels; the image's device pixel
    // ratio is the screen's, so drawn at (0, 0) it covers the screen's geometry exactly.
    // Throws ScreenCaptureError when the screen cannot be read.
    virtual QImage grabScreen(const QScreen &screen) = 0;
};

} // namespace quillmot
