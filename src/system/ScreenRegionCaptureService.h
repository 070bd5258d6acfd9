#pragma once

#include "core/Error.h"
#include "system/CaptureRegionSelection.h"
#include "triggers/ClipboardImage.h"

#include <QCoroTask>
#include <QImage>

namespace quillmot {

// The region capture failed; the message is the detail of the workflow's failure status.
class ScreenRegionCaptureError : public Error {
public:
    enum class Kind { emptyRegion, emptyImage, jpegEncodingFailed };
    explicit ScreenRegionCaptureError(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    static QString description(Kind kind);

private:
    Kind m_kind;
};

struct ScreenRegionCaptureResult {
    ClipboardImage image; // JPEG, "image/jpeg", "jpg"
    int pixelWidth = 0; // of the encoded image, after scaling
    int pixelHeight = 0;
    int originalPixelWidth = 0; // of the region as captured, before scaling
    int originalPixelHeight = 0;
    // The encoded picture as it was before the JPEG, for a preview that need not decode it.
    QImage picture;
};

// Turns a selected region into the JPEG that goes to the model: the region's device pixels are
// cut from the still the overlay showed, scaled so the longer side is at most 1600 pixels and
// encoded at quality 0.78.
class ScreenRegionCaptureService {
public:
    static constexpr int maximumDimension = 1600;
    static constexpr double jpegQuality = 0.78;

    // The same work on a worker thread, so the interface keeps running; resumes on the calling
    // thread. Throws ScreenRegionCaptureError.
    static QCoro::Task<ScreenRegionCaptureResult> capture(CaptureRegionSelection selection);
    // Throws ScreenRegionCaptureError. Safe on any thread.
    static ScreenRegionCaptureResult captureNow(const CaptureRegionSelection &selection);
};

} // namespace quillmot
