/*
 * Checks the tray icon's drawing at two levels: the pure helpers that work out rectangles, text,
 * curve values and ink colours, and the finished images, read back pixel by pixel. The numbers
 * rest on a figure 20 points wide and 22 high, so images drawn at scale 2.0 are sampled as 40 by
 * 44 pixels. Geometry is given with y growing upwards while image rows grow downwards, so each
 * sampling test flips y before it reads a pixel. The tests share no state, and each builds the
 * images it needs.
 */
#include "app/StatusItemImages.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace quillmot;

TEST(StatusItemImages, BadgeGeometryForATwentyByTwentyTwoIcon)
{
    // The badge hugs the icon's lower right corner with a 0.3 point margin, so it spans x 10.5 to
    // 19.7 and y 0.3 to 9.5.
    const QRectF badge = StatusItemImages::mascotBadgeRect(QRectF(0, 0, 20, 22));
    EXPECT_NEAR(badge.width(), 9.2, 1e-9);
    EXPECT_NEAR(badge.height(), 9.2, 1e-9);
    EXPECT_NEAR(20 - badge.right(), 0.3, 1e-9);
    EXPECT_NEAR(badge.top(), 0.3, 1e-9); // y grows upwards: the bottom edge
}

TEST(StatusItemImages, BadgeColoursByKind)
{
    const StatusItemImages images(2.0);
    // A point inside the badge's lower-right corner, clear of the glyph and of the mascot (y-up points).
    const QPointF inBadgeUp(18.75, 1.25);
    // The flip turns the point (18.75, 1.25) into (37.5, 41.5), which truncates to pixel (37, 41),
    // near the last column and row of the image.
    const QPoint pixel(int(inBadgeUp.x() * 2), int((22 - inBadgeUp.y()) * 2));
    struct Case {
        MascotBadgeKind kind;
        QColor colour;
    };
    for (const Case &c : { Case { MascotBadgeKind::update, QColor(59, 130, 246) },
             Case { MascotBadgeKind::warning, QColor(255, 77, 79) } }) {
        const QImage image = images.readyMascotIndicatorImage(c.kind);
        const QColor drawn = image.pixelColor(pixel);
        // Three steps per channel leave room for rounding while still telling the two badge
        // colours apart.
        EXPECT_NEAR(drawn.red(), c.colour.red(), 3);
        EXPECT_NEAR(drawn.green(), c.colour.green(), 3);
        EXPECT_NEAR(drawn.blue(), c.colour.blue(), 3);
    }
    // The plain mascot leaves that corner empty.
    EXPECT_EQ(images.readyMascotIndicatorImage(std::nullopt).pixelColor(pixel).alpha(), 0);
}

TEST(StatusItemImages, UnknownSymbolGivesNoImage)
{
    // A null image is how a caller learns that the symbol name is not known; the second check
    // shows that a known name does not end up there too.
    EXPECT_TRUE(StatusItemImages().indicatorImage(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_FALSE(StatusItemImages().indicatorImage(QStringLiteral("doc.text.magnifyingglass")).isNull());
}

TEST(StatusItemImages, PreviewBadgeIsTrimmedAndCaseBlind)
{
    struct Case {
        std::optional<QString> stored;
        StatusItemPreviewBadge badge;
    };
    // A missing value and a word that is not recognised both fall back to no badge, so a mistyped
    // setting does not fail.
    const Case cases[] = {
        { std::nullopt, StatusItemPreviewBadge::none },
        { QStringLiteral(" Warning "), StatusItemPreviewBadge::warning },
        { QStringLiteral("UPDATE"), StatusItemPreviewBadge::update },
        { QStringLiteral("none"), StatusItemPreviewBadge::none },
        { QStringLiteral("badge"), StatusItemPreviewBadge::none },
    };
    for (const Case &c : cases)
        EXPECT_EQ(statusItemPreviewBadgeFromString(c.stored), c.badge) << c.stored.value_or("<absent>").toStdString();
}

TEST(StatusItemImages, RecordingClockIsCappedAtFiveMinutes)
{
    // Seconds are cut, not rounded: 75.9 shows 1:15, and 299.99 stays at 4:59 instead of reaching
    // the limit early. Values outside the range from 0 to 300 are held at its ends, so -3 reads as
    // 0:00.
    const std::pair<double, const char *> cases[] = {
        { 0, "0:00 / 5:00" },
        { 75.9, "1:15 / 5:00" },
        { 299.99, "4:59 / 5:00" },
        { 300, "5:00 / 5:00" },
        { 4000, "5:00 / 5:00" },
        { -3, "0:00 / 5:00" },
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(recordingTimerText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(StatusItemImages, StatusTextTakesTheHelperNameAsHeading)
{
    // A helper name that is not blank after trimming becomes the heading and pushes the original
    // title down into the empty detail. A name of spaces only counts as no name, so the title
    // stays where it was.
    const auto named = renderedStatusText(QStringLiteral("Applying"), QString(), QStringLiteral("  Fix Grammar "));
    EXPECT_EQ(named.title, QStringLiteral("Fix Grammar"));
    EXPECT_EQ(named.detail, QStringLiteral("Applying"));
    const auto plain = renderedStatusText(QStringLiteral("Applying"), QString(), QStringLiteral("  "));
    EXPECT_EQ(plain.title, QStringLiteral("Applying"));
    EXPECT_EQ(plain.detail, QString());
}

TEST(StatusItemImages, WaveformCurvePassesThroughItsPoints)
{
    // The last two pairs lie outside the range from 0 to 1 and take the value of the nearer end.
    const std::pair<double, double> points[] = { { 0, 0.04 }, { 0.1, 0.08 }, { 0.28, 0.18 }, { 0.52, 0.42 },
        { 0.76, 0.68 }, { 1, 1 }, { -1, 0.04 }, { 5, 1 } };
    for (const auto &[level, factor] : points)
        EXPECT_NEAR(StatusItemImages::waveformHeightFactor(level), factor, 1e-9) << level;
    // NaN has its own check because it fails ordered comparisons; the rule is that it gives the
    // full factor.
    EXPECT_EQ(StatusItemImages::waveformHeightFactor(std::nan("")), 1.0);
}

TEST(StatusItemImages, WaveformBarsAtTwentyTwoPoints)
{
    struct Case {
        double level, height, opacity;
    };
    // Height is 14.9 times the curve's factor plus 2.3, and opacity is 0.84 times the factor plus
    // 0.14. The curve eases between its points: 0.5 lies 0.9167 of the way from 0.28 to 0.52,
    // which t * t * (3 - 2t) turns into 0.9803, so the factor is 0.18 + 0.24 * 0.9803 = 0.41528. A
    // straight line would give 0.40.
    const Case cases[] = {
        { 0, 2.896, 0.1736 },
        { 0.05, (22 - 4.8 - 2.3) * 0.06 + 2.3, 0.84 * 0.06 + 0.14 },
        { 0.5, 8.4876, 0.84 * 0.41528 + 0.14 },
        { 1, 17.2, 0.98 },
    };
    for (const Case &c : cases) {
        // With sixteen equal samples, blending neighbours changes nothing, so the elapsed time of
        // 0.37 has no effect on the expected heights.
        const auto bars = StatusItemImages::recordingWaveformBars(0.37, QList<double>(16, c.level), 22);
        ASSERT_EQ(bars.size(), 14);
        for (const WaveformBar &bar : bars) {
            EXPECT_NEAR(bar.rect.height(), c.height, 1e-4) << c.level;
            EXPECT_NEAR(bar.rect.center().y(), 11, 1e-9);
            EXPECT_NEAR(bar.opacity, c.opacity, 1e-4) << c.level;
        }
    }
    // Bars one point wide, 1.1 apart, the row of 28.3 points centred: bars 0, 1, 12, 13 lie outside.
    const auto bars = StatusItemImages::recordingWaveformBars(0, {}, 22);
    // The row is wider than the 20 point icon: 14 bars and 13 gaps make 14 + 14.3 = 28.3, so it
    // starts at -4.15.
    EXPECT_NEAR(bars[0].rect.left(), 10 - 28.3 / 2, 1e-9);
    EXPECT_NEAR(bars[13].rect.left() - bars[12].rect.left(), 2.1, 1e-9);
    // Without samples the factor is 0.08, the curve's value at level 0.1, so the bars stand a
    // little taller than the 0.04 of a silent sample.
    EXPECT_NEAR(bars[0].rect.height(), (22 - 4.8 - 2.3) * 0.08 + 2.3, 1e-9); // no samples
}

TEST(StatusItemImages, WaveformScrollsBetweenSamplesAndNeverReadsTheNewest)
{
    QList<double> samples;
    for (int i = 0; i < 16; ++i)
        samples << (i == 15 ? 1.0 : 0.3 + 0.01 * i); // the newest is loud
    // Repeats the height formula for a 22 point icon, so the checks below can be written in terms
    // of levels.
    const auto heightOf
        = [](double level) { return (22 - 4.8 - 2.3) * StatusItemImages::waveformHeightFactor(level) + 2.3; };
    // Half-way through a scroll step (7.7 steps a second) bar 13 reads between samples 13 and 14.
    const auto bars = StatusItemImages::recordingWaveformBars(0.5 / 7.7, samples, 22);
    // The two levels are averaged before the curve is applied, here 0.43 and 0.44 to 0.435. The
    // curve is not straight, so averaging two finished heights would miss by more than the
    // tolerance.
    EXPECT_NEAR(bars[13].rect.height(), heightOf((samples[13] + samples[14]) / 2), 1e-6);
    EXPECT_NEAR(bars[0].rect.height(), heightOf((samples[0] + samples[1]) / 2), 1e-6);
    // Just before a step ends the last bar has moved almost wholly to sample 14. Had it blended
    // towards the loud sample 15 instead, it would rise past this bound.
    for (const WaveformBar &bar : StatusItemImages::recordingWaveformBars(0.99 / 7.7, samples, 22))
        EXPECT_LT(bar.rect.height(), heightOf(0.9));
}

TEST(StatusItemImages, HoldPieFillsClockwiseFromTwelve)
{
    const StatusItemImages images(2.0);
    // y-down pixels at half the radius in each quadrant, away from the wedge's edges.
    const qreal r = 0.43 * 20 / 2; // half the radius
    // Takes an offset from the centre (10, 11) in points, with y upwards, and gives the pixel at
    // scale 2.
    const auto pixel = [&](double dx, double dyUp) { return QPoint(int((10 + dx) * 2), int((11 - dyUp) * 2)); };
    const QPoint upperRight = pixel(r * 0.7, r * 0.7), lowerRight = pixel(r * 0.7, -r * 0.7),
                 lowerLeft = pixel(-r * 0.7, -r * 0.7), upperLeft = pixel(-r * 0.7, r * 0.7);
    struct Case {
        double progress;
        bool filled[4]; // upper right, lower right, lower left, upper left
    };
    // Progress above 1 and NaN both draw a full pie.
    const Case cases[] = {
        { 0, { false, false, false, false } },
        { 0.25, { true, false, false, false } },
        { 0.5, { true, true, false, false } },
        { 1, { true, true, true, true } },
        { 7, { true, true, true, true } },
        { std::nan(""), { true, true, true, true } },
    };
    for (const Case &c : cases) {
        const QImage image = images.holdDelayIndicatorImage(c.progress);
        const QPoint points[] = { upperRight, lowerRight, lowerLeft, upperLeft };
        for (int q = 0; q < 4; ++q) {
            const int alpha = image.pixelColor(points[q]).alpha();
            if (c.filled[q])
                EXPECT_EQ(alpha, 255) << c.progress << " quadrant " << q;
            else
                EXPECT_NEAR(alpha, 51, 2) << c.progress << " quadrant " << q; // the faint disc
        }
    }
}

// The inputs contradict each other on purpose, so a case passes only if the source that should win
// does: the dark scheme is paired with a black tray colour and light backgrounds, yet must give
// ink readable on a dark panel.
TEST(StatusItemImages, InkFollowsTheSchemeThenTheTrayThenThePalette)
{
    const QColor light(0xdc, 0xda, 0xd5), dark(0x20, 0x20, 0x20);
    struct Case {
        const char *why;
        std::optional<bool> desktopDark;
        std::optional<QColor> tray;
        std::optional<QColor> trayBackground;
        QColor paletteWindow;
        QColor panel;
    };
    const Case cases[] = {
        { "dark scheme", true, QColor(Qt::black), light, light, dark },
        { "light scheme", false, QColor(Qt::white), dark, dark, light },
        { "no scheme: the tray's colour", std::nullopt, QColor(Qt::white), light, light, dark },
        { "no scheme, no tray colour: the tray's dark background", std::nullopt, std::nullopt, dark, light, dark },
        { "no scheme, no tray colour: the tray's light background", std::nullopt, std::nullopt, light, dark, light },
        { "nothing from the tray: the palette", std::nullopt, std::nullopt, std::nullopt, dark, dark },
        { "light palette", std::nullopt, std::nullopt, std::nullopt, light, light },
    };
    for (const Case &c : cases) {
        const IndicatorInk ink = indicatorInkFor(c.desktopDark, c.tray, c.trayBackground, c.paletteWindow);
        EXPECT_GE(contrastRatio(ink.ink, c.panel), 7) << c.why;
        EXPECT_GT(ink.edge.alpha(), 0) << c.why;
    }
    // A tray colour is used exactly as given, even one that is neither light nor dark.
    EXPECT_EQ(indicatorInkFor(std::nullopt, QColor(200, 40, 40), std::nullopt, Qt::white).ink, QColor(200, 40, 40));
}

// The largest contrast any pixel of `image`, laid on `panel`, has against the panel, among the
// `atLeast` most contrasting pixels (a stray pixel does not count).
static double inkContrastOn(const QImage &image, const QColor &panel, int atLeast = 12)
{
    // The format has no alpha, so each pixel read back is the colour seen on the panel.
    QImage laid(image.size(), QImage::Format_RGB32);
    laid.fill(panel);
    {
        QPainter painter(&laid);
        QImage plain = image;
        // At its own ratio of 2 the image would be painted at half size and cover only a quarter
        // of the panel. The change is made on a copy.
        plain.setDevicePixelRatio(1);
        painter.drawImage(0, 0, plain);
    }
    std::vector<double> ratios;
    for (int y = 0; y < laid.height(); ++y)
        for (int x = 0; x < laid.width(); ++x)
            ratios.push_back(contrastRatio(laid.pixelColor(x, y), panel));
    // Sorting through reverse iterators puts the largest ratio first, so index atLeast - 1 holds a
    // contrast that at least that many pixels reach. The image must have that many pixels.
    std::sort(ratios.rbegin(), ratios.rend());
    return ratios[size_t(atLeast - 1)];
}

TEST(StatusItemImages, IdleMascotReadsOnBothPanelsWhicheverInkWasChosen)
{
    const QColor light(0xdc, 0xda, 0xd5), dark(0x22, 0x22, 0x22);
    for (bool darkInk : { false, true }) {
        // The argument says whether the panel is dark, so dark ink comes from asking for a light
        // panel.
        const QImage mascot
            = StatusItemImages(2.0, IndicatorInk::forPanel(!darkInk)).readyMascotIndicatorImage(std::nullopt);
        // The right guess stands out clearly; a wrong one still shows through its edge.
        EXPECT_GE(inkContrastOn(mascot, darkInk ? light : dark), 7) << darkInk;
        EXPECT_GE(inkContrastOn(mascot, darkInk ? dark : light), 3) << darkInk;
    }
    // White alone, as before, is lost on a light panel.
    EXPECT_LT(inkContrastOn(StatusItemImages(2.0).readyMascotIndicatorImage(std::nullopt), light), 1.5);
}

TEST(StatusItemImages, BadgesKeepTheirColoursWhateverTheInk)
{
    const QImage dark
        = StatusItemImages(2.0, IndicatorInk::forPanel(false)).readyMascotIndicatorImage(MascotBadgeKind::warning);
    // This is pixel (37, 41) again, the spot the badge colour test samples, now drawn with the
    // dark ink.
    const QColor drawn = dark.pixelColor(int(18.75 * 2), int((22 - 1.25) * 2));
    EXPECT_NEAR(drawn.red(), 255, 3);
    EXPECT_NEAR(drawn.green(), 77, 3);
    EXPECT_NEAR(drawn.blue(), 79, 3);
}
