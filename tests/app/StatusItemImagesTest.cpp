#include "app/StatusItemImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmot;

TEST(StatusItemImages, BadgeGeometryForATwentyByTwentyTwoIcon)
{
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
    const QPoint pixel(int(inBadgeUp.x() * 2), int((22 - inBadgeUp.y()) * 2));
    struct Case {
        MascotBadgeKind kind;
        QColor colour;
    };
    for (const Case &c : { Case { MascotBadgeKind::update, QColor(59, 130, 246) },
             Case { MascotBadgeKind::warning, QColor(255, 77, 79) } }) {
        const QImage image = images.readyMascotIndicatorImage(c.kind);
        const QColor drawn = image.pixelColor(pixel);
        EXPECT_NEAR(drawn.red(), c.colour.red(), 3);
        EXPECT_NEAR(drawn.green(), c.colour.green(), 3);
        EXPECT_NEAR(drawn.blue(), c.colour.blue(), 3);
    }
    // The plain mascot leaves that corner empty.
    EXPECT_EQ(images.readyMascotIndicatorImage(std::nullopt).pixelColor(pixel).alpha(), 0);
}

TEST(StatusItemImages, UnknownSymbolGivesNoImage)
{
    EXPECT_TRUE(StatusItemImages().indicatorImage(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_FALSE(StatusItemImages().indicatorImage(QStringLiteral("doc.text.magnifyingglass")).isNull());
}

TEST(StatusItemImages, PreviewBadgeIsTrimmedAndCaseBlind)
{
    struct Case {
        std::optional<QString> stored;
        StatusItemPreviewBadge badge;
    };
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
    const auto named = renderedStatusText(QStringLiteral("Applying"), QString(), QStringLiteral("  Fix Grammar "));
    EXPECT_EQ(named.title, QStringLiteral("Fix Grammar"));
    EXPECT_EQ(named.detail, QStringLiteral("Applying"));
    const auto plain = renderedStatusText(QStringLiteral("Applying"), QString(), QStringLiteral("  "));
    EXPECT_EQ(plain.title, QStringLiteral("Applying"));
    EXPECT_EQ(plain.detail, QString());
}

TEST(StatusItemImages, WaveformCurvePassesThroughItsPoints)
{
    const std::pair<double, double> points[] = { { 0, 0.04 }, { 0.1, 0.08 }, { 0.28, 0.18 }, { 0.52, 0.42 },
        { 0.76, 0.68 }, { 1, 1 }, { -1, 0.04 }, { 5, 1 } };
    for (const auto &[level, factor] : points)
        EXPECT_NEAR(StatusItemImages::waveformHeightFactor(level), factor, 1e-9) << level;
    EXPECT_EQ(StatusItemImages::waveformHeightFactor(std::nan("")), 1.0);
}
