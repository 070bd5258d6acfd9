/*
 * Checks the burst's particles in two stages: what makeParticles draws from a seeded generator,
 * then how frameAt moves, turns, scales and fades one particle over time. Random values are held
 * to ranges, while colours and headings follow from the index and are compared exactly. A last
 * step paints whole bursts into an image and counts the touched pixels.
 */
#include "app/CompletionBurst.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quillmot;

TEST(CompletionBurst, TwelveParticlesInColourOrderFlyingRoundTheRing)
{
    QRandomGenerator random(7);
    const QList<CompletionParticle> particles = CompletionBurst::makeParticles(random);
    ASSERT_EQ(particles.size(), 12);
    const QColor yellow(255, 204, 0), orange(255, 149, 0), mint(0, 199, 190), cyan(50, 173, 230), white(Qt::white);
    // Five colours repeat by index, so particle 10 is yellow again (10 % 5 = 0) and particle 11
    // orange.
    const QColor expected[] = { yellow, orange, mint, cyan, white, yellow, orange, mint, cyan, white, yellow, orange };
    for (int i = 0; i < 12; ++i) {
        const CompletionParticle &p = particles[i];
        EXPECT_EQ(p.color, expected[i]) << i;
        EXPECT_GE(p.distance, 11);
        EXPECT_LE(p.distance, 18);
        EXPECT_GE(p.fontSize, 8);
        EXPECT_LE(p.fontSize, 10.5);
        EXPECT_LE(std::abs(p.startRotation), 0.35);
        EXPECT_LE(std::abs(p.endRotation), 1.2);
    }
    // Where each flies (y up): 0 down, 3 right, 6 up, 9 left.
    const std::pair<int, QPointF> headings[] = { { 0, { 0, -1 } }, { 3, { 1, 0 } }, { 6, { 0, 1 } }, { 9, { -1, 0 } } };
    // Three indices make a quarter turn, so neighbours lie 30 degrees apart. At the end of the
    // travel the offset is the unit heading times the particle's own distance.
    for (const auto &[i, unit] : headings) {
        const QPointF end = CompletionBurst::frameAt(particles[i], CompletionBurst::travelDuration).offset;
        EXPECT_NEAR(end.x(), unit.x() * particles[i].distance, 1e-6) << i;
        EXPECT_NEAR(end.y(), unit.y() * particles[i].distance, 1e-6) << i;
    }
}

TEST(CompletionBurst, GrowsFadesAndIsGoneAfterHalfASecond)
{
    CompletionParticle p;
    p.distance = 12;
    p.fontSize = 9;
    p.startRotation = 0.2;
    p.endRotation = -1;
    struct Case {
        double t, opacity, scale;
    };
    // Opacity climbs to 1 by 0.1 s, then falls evenly over 0.4 s: at 0.3 it is 1 - 0.2 / 0.4 =
    // 0.5. Scale grows from 0.2 to 1 by 0.175 s, then shrinks towards 0.6.
    const Case cases[] = {
        { 0, 0, 0.2 },
        { 0.1, 1, 0.2 + 0.8 * 0.1 / 0.175 },
        { 0.175, 1 - 0.075 / 0.4, 1.0 },
        { 0.3, 0.5, 1.0 - 0.4 * 0.125 / 0.325 },
        { 0.5, 0, 1 }, // at rest, invisible
        { 3, 0, 1 },
    };
    for (const Case &c : cases) {
        const CompletionParticleFrame frame = CompletionBurst::frameAt(p, c.t);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(frame.scale, c.scale, 1e-9) << c.t;
    }
    EXPECT_NEAR(CompletionBurst::frameAt(p, 0).rotation, 0.2, 1e-9);
    EXPECT_NEAR(CompletionBurst::frameAt(p, 0.4999).rotation, -1, 1e-3);
    // Ease-out: more than half the way after half the flight, and it stays where it arrived.
    EXPECT_GT(
        std::hypot(CompletionBurst::frameAt(p, 0.225).offset.x(), CompletionBurst::frameAt(p, 0.225).offset.y()), 6.5);
    EXPECT_NEAR(CompletionBurst::frameAt(p, 0.48).offset.y(), 0, 1e-9);
    EXPECT_NEAR(CompletionBurst::frameAt(p, 0.48).offset.x(), 12, 1e-9);

    // Painted: coloured stars mid-flight, nothing once spent.
    QRandomGenerator random(3);
    const auto particles = CompletionBurst::makeParticles(random);
    const auto painted = [&](double t) {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which the count below would pick up.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CompletionBurst::paint(painter, particles, t, QPointF(32, 32), 1.0);
        painter.end();
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    EXPECT_GT(painted(0.15), 100);
    EXPECT_EQ(painted(0.5), 0);
}
