// Stills of the screens, read from the root window. Shared memory first: the pixels of a large
// screen then never travel through the socket (a 2560 x 1440 screen takes about a millisecond
// instead of hundreds under load); a plain GetImage serves displays that cannot share memory.
#include "platform/ScreenCapture.h"
#include "platform/x11/X11Platform.h"

#include "core/DebugLogger.h"
#include "platform/x11/X11Connection.h"

#include <QElapsedTimer>
#include <QScreen>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace quillmot::x11 {
namespace {

// Turns one screen's part of the root window into a QImage that owns its pixels. The screen's
// rectangle is worked out in device pixels, clipped to the root window and read through a shared
// memory segment; a null image from that path leads to a second read through the socket. Both
// paths pick the Qt format from the X image's masks and then copy the pixels out. A shared memory
// setup that fails is remembered in the object, so later captures go straight to the socket.
// Failures reach the caller as ScreenCaptureError.
struct XImageDeleter {
    void operator()(XImage *image) const
    {
        if (image)
            XDestroyImage(image);
    }
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// Qt keeps a screen's top-left corner in device pixels and divides only its size by the scale
// factor, so the device rectangle is the corner and the scaled-up size.
QRect deviceRectOf(const QScreen &screen)
{
    const QRect geometry = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    // A 1707 x 1067 screen at ratio 1.5 gives 2560.5 x 1600.5, rounded to 2561 x 1601: rounding
    // can overshoot the real size by a pixel.
    return QRect(geometry.topLeft(), QSize(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio)));
}

// The pixel layouts an X server uses in practice; anything else is refused with its depth.
std::optional<QImage::Format> qtFormatOf(const XImage &image)
{
    // The copy reads pixels as integers of this machine, so the masks below mean something only
    // when the image has the same byte order.
    if (image.byte_order != (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst))
        return std::nullopt;
    if (image.bits_per_pixel == 32 && image.red_mask == 0xff0000 && image.green_mask == 0xff00
        && image.blue_mask == 0xff)
        return QImage::Format_RGB32;
    if (image.bits_per_pixel == 16 && image.red_mask == 0xf800 && image.green_mask == 0x7e0 && image.blue_mask == 0x1f)
        return QImage::Format_RGB16;
    return std::nullopt;
}

// A deep copy, so the X image can go. RGB32 promises an opaque alpha byte, which X leaves 0.
QImage toQImage(const XImage &image, QImage::Format format)
{
    QImage result(image.width, image.height, format);
    if (result.isNull())
        return result;
    // The two images may pad their rows differently. A 16-bit row of 3 pixels has 6 bytes but
    // takes 8 in a QImage; the smaller stride keeps the copy inside both buffers.
    const int rowBytes = std::min<qsizetype>(result.bytesPerLine(), image.bytes_per_line);
    for (int y = 0; y < image.height; ++y) {
        const auto *source = reinterpret_cast<const uchar *>(image.data) + qsizetype(y) * image.bytes_per_line;
        uchar *target = result.scanLine(y);
        if (format == QImage::Format_RGB32) {
            const auto *from = reinterpret_cast<const quint32 *>(source);
            auto *to = reinterpret_cast<quint32 *>(target);
            for (int x = 0; x < image.width; ++x)
                to[x] = from[x] | 0xff000000u;
        } else {
            std::memcpy(target, source, size_t(rowBytes));
        }
    }
    return result;
}

class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture()
        : m_x(X11Connection::shared())
    {
    }

    // Never returns a null image: what cannot be read is thrown.
    QImage grabScreen(const QScreen &screen) override
    {
        if (!m_x || !m_x->isAlive())
            throw ScreenCaptureError(QStringLiteral("Screen capture needs an X11 session."));
        Display *display = m_x->display();
        const QRect rootRect(
            0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
        // Reading outside the root window is an X error, so an overshoot from rounding is cut off
        // here: 2561 x 1601 on a 2560 x 1600 display becomes 2560 x 1600.
        const QRect rect = deviceRectOf(screen).intersected(rootRect);
        if (rect.isEmpty())
            throw ScreenCaptureError(
                QStringLiteral("The screen \"%1\" lies outside the X11 display.").arg(screen.name()));

        QElapsedTimer timer;
        timer.start();
        bool sharedMemory = true;
        QImage image = grabWithSharedMemory(rect);
        if (image.isNull()) {
            sharedMemory = false;
            image = grabThroughSocket(rect);
        }
        // Set last, as the grabs work in device pixels: 2560 pixels at ratio 2 are then drawn 1280
        // wide.
        image.setDevicePixelRatio(screen.devicePixelRatio());
        DebugLogger::log(QStringLiteral("screen capture: screen=%1 pixels=%2x%3 sharedMemory=%4 durationMs=%5")
                             .arg(screen.name())
                             .arg(image.width())
                             .arg(image.height())
                             .arg(sharedMemory ? QStringLiteral("true") : QStringLiteral("false"))
                             .arg(QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 1)));
        return image;
    }

private:
    // A null image when shared memory is not available here; the caller then asks plainly.
    QImage grabWithSharedMemory(const QRect &rect)
    {
        Display *display = m_x->display();
        if (!m_sharedMemoryWorks || !XShmQueryExtension(display)) {
            m_sharedMemoryWorks = false;
            return QImage();
        }
        const int screenNumber = DefaultScreen(display);
        // The X image keeps a pointer to this structure, so it is declared first and outlives the
        // image.
        XShmSegmentInfo segment {};
        segment.shmid = -1;
        // No pixel memory yet: the image is made first because its row length decides the
        // segment's size.
        XImagePtr image(XShmCreateImage(display, DefaultVisual(display, screenNumber),
            unsigned(DefaultDepth(display, screenNumber)), ZPixmap, nullptr, &segment, unsigned(rect.width()),
            unsigned(rect.height())));
        if (!image)
            return QImage();
        // For 2560 x 1440 at 32 bits per pixel this is 10240 * 1440 = 14745600 bytes.
        segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(image->height), IPC_CREAT | 0600);
        if (segment.shmid < 0)
            return disableSharedMemory("shmget failed");
        // The server is told where to write as the distance of the image data from the segment's
        // start, so both begin at the same address. It must be able to write, hence not read-only.
        segment.shmaddr = image->data = static_cast<char *>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        // shmat reports failure as -1, not as null. The segment exists already and would outlive
        // the process, so it is removed by hand.
        if (segment.shmaddr == reinterpret_cast<char *>(-1)) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
            image->data = nullptr;
            return disableSharedMemory("shmat failed");
        }
        // A server in another IPC namespace (a container, a remote display) cannot attach.
        const bool attached = m_x->checked([&] { XShmAttach(display, &segment); }) == 0;
        QImage result;
        // Kept until the segment is gone: throwing at once would skip the detach and removal
        // below.
        int unsupportedBits = 0;
        if (attached) {
            // A failed read leaves the result null but shared memory enabled, so this capture
            // falls back and the next one tries again.
            const bool read = m_x->checked([&] {
                XShmGetImage(display, m_x->root(), image.get(), rect.x(), rect.y(), AllPlanes);
            }) == 0;
            if (read) {
                if (const auto format = qtFormatOf(*image))
                    result = toQImage(*image, *format);
                else
                    unsupportedBits = image->bits_per_pixel;
            }
            m_x->checked([&] { XShmDetach(display, &segment); });
        }
        shmdt(segment.shmaddr);
        // Removal has to be asked for explicitly; detaching alone leaves the segment in the
        // system.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        // The image is destroyed on return and must not keep a pointer into memory that is no
        // longer mapped.
        image->data = nullptr;
        if (!attached)
            return disableSharedMemory("the X server could not attach the segment");
        if (unsupportedBits)
            throwUnsupported(unsupportedBits);
        return result;
    }

    QImage grabThroughSocket(const QRect &rect)
    {
        Display *display = m_x->display();
        XImage *raw = nullptr;
        // The error code is not needed: a refused request leaves the pointer null, which is tested
        // below.
        m_x->checked([&] {
            raw = XGetImage(display, m_x->root(), rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()),
                AllPlanes, ZPixmap);
        });
        XImagePtr image(raw);
        if (!image)
            throw ScreenCaptureError(QStringLiteral("The X server did not return the screen's pixels."));
        const auto format = qtFormatOf(*image);
        if (!format)
            throwUnsupported(image->bits_per_pixel);
        QImage result = toQImage(*image, *format);
        // The copy is null when its memory could not be allocated. The shared memory path passes
        // that on as a null image, so this is where it becomes an error.
        if (result.isNull())
            throw ScreenCaptureError(QStringLiteral("There is not enough memory to hold a still of the screen."));
        return result;
    }

    // Returns a null image so that a failing step can hand it straight on and trigger the socket
    // read.
    QImage disableSharedMemory(const char *reason)
    {
        m_sharedMemoryWorks = false;
        DebugLogger::log(QStringLiteral("screen capture: shared memory unavailable (%1); reading through the X11 "
                                        "connection")
                             .arg(QLatin1String(reason)));
        return QImage();
    }

    // Callers rely on this not returning: the socket path dereferences the format right after it.
    [[noreturn]] static void throwUnsupported(int bitsPerPixel)
    {
        throw ScreenCaptureError(
            QStringLiteral("The screen uses a pixel format that cannot be read (%1 bits per pixel).")
                .arg(bitsPerPixel));
    }

    std::shared_ptr<X11Connection> m_x;
    // Goes from true to false once and is not set back, so the failure is logged once per object.
    bool m_sharedMemoryWorks = true;
};

} // namespace

std::unique_ptr<ScreenCapture> createScreenCapture()
{
    return std::make_unique<X11ScreenCapture>();
}

} // namespace quillmot::x11
