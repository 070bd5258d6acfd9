// The tray icon's one QIcon: squares at ratio one with the figure centred at full height, each
// frame drawn at the size asked for, and the same icon (cache key) from frame to frame.
#include "app/StatusItemIcon.h"
#include "app/StatusItemImages.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

QRect inkedBox(const QImage &image)
{
    QRect inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                inked |= QRect(x, y, 1, 1);
    return inked;
}

// Levels that differ from bar to bar, so the waveform moves as time goes.
QList<double> levels()
{
    QList<double> samples;
    for (int i = 0; i < 16; ++i)
        samples << (i % 5) / 4.0;
    return samples;
}

// The recording waveform of a frame, as the controller hands it over.
StatusItemDrawing waveform(double elapsed)
{
    return
        [elapsed](qreal scale) { return StatusItemImages(scale).recordingWaveformIndicatorImage(elapsed, levels()); };
}

} // namespace

TEST(StatusItemIcon, AFinishedImageBecomesSquaresWithTheIconCentredAtFullHeight)
{
    // A 20 x 22 point icon at twice the density, opaque everywhere: its bounding box shows.
    QImage image(40, 44, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::black);
    StatusItemIcon icon;
    EXPECT_TRUE(icon.isNull());
    ASSERT_TRUE(icon.setDrawing([image](qreal) { return image; }));
    const QList<QSize> sizes = icon.icon().availableSizes();
    EXPECT_EQ(sizes, (QList<QSize> { QSize(22, 22), QSize(44, 44) }));
    struct Expected {
        int side;
        QRect inked;
    };
    for (const Expected &expected : { Expected { 22, QRect(1, 0, 20, 22) }, Expected { 44, QRect(2, 0, 40, 44) } }) {
        const QImage square = icon.icon().pixmap(QSize(expected.side, expected.side), 1.0).toImage();
        EXPECT_EQ(square.size(), QSize(expected.side, expected.side));
        EXPECT_EQ(square.devicePixelRatio(), 1.0);
        EXPECT_EQ(inkedBox(square), expected.inked) << expected.side;
    }
    EXPECT_FALSE(icon.setDrawing([](qreal) { return QImage(); })) << "a frame that draws nothing is not taken";
    EXPECT_FALSE(icon.isNull());
}

TEST(StatusItemIcon, EachFrameIsDrawnAtTheSizeTheTrayShowsItThroughTheSameIcon)
{
    StatusItemIcon icon;
    const qint64 key = icon.icon().cacheKey();
    for (const double elapsed : { 0.0, 0.083, 0.166 }) {
        SCOPED_TRACE(elapsed);
        ASSERT_TRUE(icon.setDrawing(waveform(elapsed)));
        EXPECT_EQ(icon.icon().cacheKey(), key);
        // Asked by a StatusNotifier host: each side is the figure drawn at that side's scale, not
        // one image resampled.
        for (const int side : { 16, 22, 44 }) {
            QImage figure = StatusItemImages(side / 22.0).recordingWaveformIndicatorImage(elapsed, levels());
            figure.setDevicePixelRatio(1);
            QImage expected(side, side, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            QPainter(&expected).drawImage(QPoint((side - figure.width()) / 2, 0), figure);
            EXPECT_EQ(icon.icon().pixmap(QSize(side, side), 1.0).toImage(), expected) << side;
        }
        // Painted by an XEmbed icon's own window, 26 pixels high: drawn at 26, centred.
        QImage window(30, 26, QImage::Format_ARGB32_Premultiplied);
        window.fill(Qt::transparent);
        {
            QPainter painter(&window);
            icon.icon().paint(&painter, window.rect());
        }
        EXPECT_EQ(icon.shownSide(), 26);
        EXPECT_EQ(window.copy(2, 0, 26, 26), icon.square(26));
    }
    // The same frame again is not a new frame; the next one is compared at the painted size.
    EXPECT_FALSE(icon.setDrawing(waveform(0.166)));
    EXPECT_TRUE(icon.setDrawing(waveform(0.249)));
    EXPECT_EQ(icon.icon().cacheKey(), key);
}
