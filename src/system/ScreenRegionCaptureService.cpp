#include "system/ScreenRegionCaptureService.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "system/CaptureRegionGeometry.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QElapsedTimer>
#include <QFuture>
#include <QImageWriter>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <variant>

namespace quillmot {
namespace {

// What a worker hands back: errors cross threads as values and are thrown on the caller's.
using Outcome = std::variant<ScreenRegionCaptureResult, ScreenRegionCaptureError::Kind>;

// Captures run on a thread of their own, not the global pool: Qt scales an image on one core when
// asked from a global pool thread, and on all of them otherwise. Its thread ends when idle.
Q_GLOBAL_STATIC(QThreadPool, regionCapturePool)

} // namespace

ScreenRegionCaptureError::ScreenRegionCaptureError(Kind kind)
    : Error(description(kind))
    , m_kind(kind)
{
}

QString ScreenRegionCaptureError::description(Kind kind)
{
    switch (kind) {
    case Kind::emptyRegion:
        return QStringLiteral("The selected capture region is empty.");
    case Kind::emptyImage:
        return QStringLiteral("Screen capture returned an empty image.");
    case Kind::jpegEncodingFailed:
        return QStringLiteral("Could not encode the captured region as JPEG.");
    }
    return QStringLiteral("Screen capture failed.");
}

ScreenRegionCaptureResult ScreenRegionCaptureService::captureNow(const CaptureRegionSelection &selection)
{
    using Kind = ScreenRegionCaptureError::Kind;
    const QRect source = selection.rect.normalized();
    if (source.isEmpty())
        throw ScreenRegionCaptureError(Kind::emptyRegion);

    const QImage &still = selection.screenStill;
    const QRect region = CaptureRegionGeometry::stillRect(source, selection.screenFrame, still.size());
    DebugLogger::log(
        QStringLiteral("capture coordinate mapping: rect=%1, screenFrame=%2, displayID=%3, stillSize=%4, "
                       "captureRect=%5")
            .arg(debugText(source), debugText(selection.screenFrame),
                selection.displayID.value_or(QStringLiteral("nil")), debugText(still.size()), debugText(region)));
    if (still.isNull())
        throw ScreenRegionCaptureError(Kind::emptyImage);
    // A rectangle that lies wholly off its screen leaves nothing to cut.
    if (region.isEmpty())
        throw ScreenRegionCaptureError(Kind::emptyRegion);

    // A part of the still is read in place: copying megabytes of a screen first only costs time.
    // Such a view borrows the still's pixels, so nothing that leaves this call may share them.
    const bool inPlace = region != still.rect() && still.depth() % 8 == 0;
    QImage captured;
    if (region == still.rect())
        captured = still;
    else if (inPlace)
        captured = QImage(still.constBits() + qsizetype(region.y()) * still.bytesPerLine()
                + qsizetype(region.x()) * (still.depth() / 8),
            region.width(), region.height(), still.bytesPerLine(), still.format());
    else
        captured = still.copy(region);
    captured.setDevicePixelRatio(1);
    if (captured.width() < 1 || captured.height() < 1)
        throw ScreenRegionCaptureError(Kind::emptyImage);

    const QSize scaledSize = CaptureRegionGeometry::downscaledSize(captured.size(), maximumDimension);
    QImage scaled = scaledSize == captured.size()
        ? captured
        : captured.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling that fails for want of memory sends the region unscaled, as captured.
    if (scaled.isNull())
        scaled = captured;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(qRound(jpegQuality * 100));
    if (!writer.write(scaled) || bytes.isEmpty()) {
        DebugLogger::log(QStringLiteral("capture JPEG encoding failed: %1").arg(writer.errorString()));
        throw ScreenRegionCaptureError(Kind::jpegEncodingFailed);
    }

    ScreenRegionCaptureResult result;
    result.image = ClipboardImage { bytes, QStringLiteral("image/jpeg"), QStringLiteral("jpg") };
    result.picture = inPlace && scaled.constBits() == captured.constBits() ? scaled.copy() : scaled;
    result.pixelWidth = scaled.width();
    result.pixelHeight = scaled.height();
    result.originalPixelWidth = captured.width();
    result.originalPixelHeight = captured.height();
    return result;
}

QCoro::Task<ScreenRegionCaptureResult> ScreenRegionCaptureService::capture(CaptureRegionSelection selection)
{
    QElapsedTimer timer;
    timer.start();
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    // The still is shared, not copied: a QImage may be read from several threads at once.
    regionCapturePool()->start([promise, selection = std::move(selection)] {
        try {
            promise->addResult(Outcome(captureNow(selection)));
        } catch (const ScreenRegionCaptureError &error) {
            promise->addResult(Outcome(error.kind()));
        } catch (...) {
            // Nothing may escape a pool thread; what little else can fail leaves no image.
            promise->addResult(Outcome(ScreenRegionCaptureError::Kind::emptyImage));
        }
        promise->finish();
    });
    const Outcome outcome = co_await future;
    if (const auto *kind = std::get_if<ScreenRegionCaptureError::Kind>(&outcome)) {
        DebugLogger::log(QStringLiteral("capture failed: %1").arg(ScreenRegionCaptureError::description(*kind)));
        throw ScreenRegionCaptureError(*kind);
    }
    const auto &result = std::get<ScreenRegionCaptureResult>(outcome);
    DebugLogger::log(QStringLiteral("capture encoded: pixels=%1x%2, original=%3x%4, bytes=%5, durationMs=%6")
                         .arg(result.pixelWidth)
                         .arg(result.pixelHeight)
                         .arg(result.originalPixelWidth)
                         .arg(result.originalPixelHeight)
                         .arg(result.image.data.size())
                         .arg(QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 1)));
    co_return result;
}

} // namespace quillmot
