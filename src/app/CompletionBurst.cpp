/*
 * Computes and paints a short burst of stars as a function of the time since it began.
 * makeParticles draws the random part once; frameAt then derives a star's look from its particle
 * and the elapsed time, and paint asks it for each star. No clock or progress is kept here, so
 * frames may be skipped or repeated, but the caller must pass the same particles throughout a
 * burst.
 */
#include "app/CompletionBurst.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmot {
namespace {

constexpr double minDistance = 11, maxDistance = 18;
constexpr double minFontSize = 8, maxFontSize = 10.5;
// Radians to either side: about 20 degrees at the start and 69 at the end.
constexpr double startRotationRange = 0.35, endRotationRange = 1.2;

double uniform(QRandomGenerator &random, double low, double high)
{
    return low + (high - low) * random.generateDouble();
}

// The ease-out timing curve: a cubic Bézier from (0, 0) to (1, 1) with control points
// (0, 0) and (0.58, 1), solved for x by bisection (x grows monotonically with the parameter).
double easeOut(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    const auto bezier = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double low = 0, high = 1, t = x;
    // Forty halvings narrow the parameter to about 1e-12. For x = 0.5 it settles near 0.626 and
    // the result is about 0.68, so a star covers most of its way early.
    for (int i = 0; i < 40; ++i) {
        t = (low + high) / 2;
        if (bezier(t, 0.0, 0.58) < x)
            low = t;
        else
            high = t;
    }
    return bezier(t, 0.0, 1.0);
}

// Straight lines between key frames at the given fractions of the animation.
double keyFrames(double fraction, const std::initializer_list<std::pair<double, double>> &frames)
{
    // Needs at least one frame, in ascending order of fraction; outside their range the first or
    // last value holds. With the fade's frames, 0.6 falls between 0.2 and 1 and gives 1 - 0.4 /
    // 0.8 = 0.5.
    const auto *previous = frames.begin();
    if (fraction <= previous->first)
        return previous->second;
    for (const auto *next = previous + 1; next != frames.end(); previous = next++) {
        if (fraction <= next->first) {
            const double span = std::max(next->first - previous->first, 1e-9);
            return previous->second + (next->second - previous->second) * (fraction - previous->first) / span;
        }
    }
    return previous->second;
}

// The "✦" outline at a size of 100, centred on the origin; empty where no font has the glyph.
const QPainterPath &starGlyph()
{
    // Built on first use and then kept, so the GUI application must exist by that time. Centring
    // the outline lets paint turn and scale it in place.
    static const QPainterPath glyph = [] {
        QFont font;
        font.setPixelSize(100);
        font.setWeight(QFont::DemiBold);
        QPainterPath path;
        path.addText(0, 0, font, QString(QChar(0x2726)));
        return path.translated(-path.boundingRect().center());
    }();
    return glyph;
}

} // namespace

const QList<QColor> &CompletionBurst::colors()
{
    static const QList<QColor> list
        = { QColor(255, 204, 0), QColor(255, 149, 0), QColor(0, 199, 190), QColor(50, 173, 230), QColor(Qt::white) };
    return list;
}

QList<CompletionParticle> CompletionBurst::makeParticles(QRandomGenerator &random)
{
    QList<CompletionParticle> particles;
    particles.reserve(particleCount);
    for (int i = 0; i < particleCount; ++i) {
        CompletionParticle particle;
        particle.distance = uniform(random, minDistance, maxDistance);
        particle.fontSize = uniform(random, minFontSize, maxFontSize);
        particle.color = colors().at(i % colors().size());
        // The cast avoids an integer division, which would give 0 for each particle. Particle 3
        // gets 3 / 12 × 2π − π/2 = 0 and flies right; neighbours are 30 degrees apart.
        particle.direction = double(i) / particleCount * 2 * std::numbers::pi - std::numbers::pi / 2;
        particle.startRotation = uniform(random, -startRotationRange, startRotationRange);
        particle.endRotation = uniform(random, -endRotationRange, endRotationRange);
        particles.append(particle);
    }
    return particles;
}

CompletionParticleFrame CompletionBurst::frameAt(const CompletionParticle &particle, double elapsed)
{
    CompletionParticleFrame frame;
    // A NaN or infinite time ends here too, before it can reach the painter's transform.
    if (!std::isfinite(elapsed) || elapsed >= duration)
        return frame; // at rest in the centre, transparent
    const double t = std::max(elapsed, 0.0);
    const double fraction = t / duration;
    // The flight ends a little before the fade: the star stays where it arrived.
    const double travelled = particle.distance * easeOut(t / travelDuration);
    frame.offset = QPointF(travelled * std::cos(particle.direction), travelled * std::sin(particle.direction));
    // When the flight ends at 0.45 s the fraction is 0.9 and the opacity 1 - 0.7 / 0.8 = 0.125, so
    // the star rests only while nearly gone.
    frame.opacity = keyFrames(fraction, { { 0, 0 }, { 0.2, 1 }, { 1, 0 } });
    frame.scale = keyFrames(fraction, { { 0, 0.2 }, { 0.35, 1.0 }, { 1, 0.6 } });
    frame.rotation = particle.startRotation + (particle.endRotation - particle.startRotation) * easeOut(fraction);
    return frame;
}

// With the present limits this is 18 + 1.414 × 12.5 / 2, about 26.8 points.
double CompletionBurst::reach()
{
    // The farthest flight plus half the diagonal of the largest star's box.
    return maxDistance + std::sqrt(2.0) * (maxFontSize + 2) / 2;
}

void CompletionBurst::paint(
    QPainter &painter, const QList<CompletionParticle> &particles, double elapsed, QPointF centre, qreal unit)
{
    if (!isVisible(elapsed))
        return;
    const QPainterPath &glyph = starGlyph();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const CompletionParticle &particle : particles) {
        const CompletionParticleFrame frame = frameAt(particle, elapsed);
        if (frame.opacity <= 0)
            continue;
        // Without a save for each star, the transforms would add up from one to the next.
        painter.save();
        // Moving comes before turning and scaling, so that a star spins about its own centre and
        // not the burst's. The y offset is negated because it grows upwards and the painter's
        // downwards.
        painter.translate(centre + QPointF(frame.offset.x(), -frame.offset.y()) * unit);
        painter.rotate(-frame.rotation * 180 / std::numbers::pi); // counter-clockwise on screen
        // The outline is 100 units in size: a 10-point star at full scale with a unit of 2 gets 10
        // × 1 × 2 / 100 = 0.2.
        const qreal size = particle.fontSize * frame.scale * unit / 100;
        painter.scale(size, size);
        painter.setOpacity(frame.opacity);
        painter.setBrush(particle.color);
        painter.drawPath(glyph);
        painter.restore();
    }
    painter.restore();
}

} // namespace quillmot
