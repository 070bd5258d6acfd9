#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

class QPainter;
class QRandomGenerator;

namespace quillmot {

// One star of the success burst. Geometry in points, angles in radians, y growing upwards.
struct CompletionParticle {
    QColor color;
    double distance = 0; // how far it flies from the centre
    double fontSize = 0; // the size of its "✦"
    double direction = 0; // 0 toward +x, π/2 toward +y
    double startRotation = 0; // counter-clockwise
    double endRotation = 0;
};

// How a particle looks at one moment: its offset from the centre (y up), opacity, scale, rotation.
struct CompletionParticleFrame {
    QPointF offset;
    double opacity = 0;
    double scale = 1;
    double rotation = 0;
};

// The success burst over the tray icon: twelve stars fly out in a ring from the centre, growing,
// spinning and fading within half a second, and stay invisible until they are removed.
class CompletionBurst {
public:
    static constexpr int particleCount = 12;
    static constexpr double duration = 0.5; // seconds, the whole animation
    static constexpr double travelDuration = 0.45; // seconds, the flight
    static constexpr int cleanupDelayMs = 700;

    // The colours in the order the particles take them, one after another.
    static const QList<QColor> &colors();
    // Twelve particles: particle i flies toward (i / 12) × 2π − π/2 and takes colour i mod 5; the
    // distances, sizes and rotations are drawn from `random`.
    static QList<CompletionParticle> makeParticles(QRandomGenerator &random);
    // A particle at `elapsed` seconds after the burst began; invisible from `duration` on.
    static CompletionParticleFrame frameAt(const CompletionParticle &particle, double elapsed);
    // The farthest any part of a star reaches from the centre, in points.
    static double reach();
    // Paints the particles as they are at `elapsed` around `centre` (the painter's own y-down
    // coordinates), `unit` painter units to the point.
    static void paint(
        QPainter &painter, const QList<CompletionParticle> &particles, double elapsed, QPointF centre, qreal unit);
    // True while some particle may still be seen.
    static bool isVisible(double elapsed) { return elapsed < duration; }
};

} // namespace quillmot
