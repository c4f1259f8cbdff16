/*
 * Approximates a gradient fill by slicing the filled region into pieces of one flat colour each.
 * The polygons become one even-odd painter path, measured along axes turned by the gradient angle.
 * That path is intersected with concentric rings or parallel strips, depending on the gradient
 * name, and each piece takes a mix of the two end colours. A region with no extent in either
 * direction yields no bands.
 */
#include "cad/db/HatchGradient.h"

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace cad::db::hatchgradient {

namespace impl {

uint32_t mix(uint32_t a, uint32_t b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [&](int shift) {
        const double ca = double((a >> shift) & 0xFF), cb = double((b >> shift) & 0xFF);
        return uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

enum class Shape { kLinear, kCylinder, kSpherical, kHemispherical, kCurved };

// INV is stripped before the shape is matched, so INVCURVED gives kCurved with inverted set, while
// a bare INV leaves an empty name and ends as linear.
Shape shapeOf(QString name, bool& inverted)
{
    name = name.trimmed().toUpper();
    inverted = name.startsWith(QLatin1String("INV"));
    if (inverted)
        name = name.mid(3);
    if (name == QLatin1String("CYLINDER"))
        return Shape::kCylinder;
    if (name == QLatin1String("SPHERICAL"))
        return Shape::kSpherical;
    if (name == QLatin1String("HEMISPHERICAL"))
        return Shape::kHemispherical;
    if (name == QLatin1String("CURVED"))
        return Shape::kCurved;
    return Shape::kLinear;
}

std::vector<std::vector<ge::Point2d>> loopsOf(const QPainterPath& path)
{
    std::vector<std::vector<ge::Point2d>> loops;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        std::vector<ge::Point2d> loop;
        for (const QPointF& p : poly)
            loop.emplace_back(p.x(), p.y());
        if (loop.size() > 1 && loop.front().isEqualTo(loop.back()))
            loop.pop_back();
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    return loops;
}

} // namespace impl

uint32_t oneColorPartner(uint32_t rgb, double tint)
{
    tint = std::clamp(tint, 0.0, 1.0);
    return tint < 0.5 ? impl::mix(0x000000, rgb, tint * 2.0) : impl::mix(rgb, 0xFFFFFF, (tint - 0.5) * 2.0);
}

std::vector<Band> bands(const std::vector<std::vector<ge::Point2d>>& polygons, const QString& name, double angle,
                        double shift, uint32_t color1, uint32_t color2, int steps)
{
    using impl::Shape;
    std::vector<Band> out;
    QPainterPath boundary;
    boundary.setFillRule(Qt::OddEvenFill);
    for (const auto& poly : polygons) {
        if (poly.size() < 3)
            continue;
        QPolygonF q;
        for (const ge::Point2d& p : poly)
            q << QPointF(p.x, p.y);
        // Repeating the first point closes the subpath; the size check above guarantees there is
        // one.
        q << q.front();
        boundary.addPolygon(q);
    }
    if (boundary.isEmpty())
        return out;
    bool inverted = false;
    const Shape shape = impl::shapeOf(name, inverted);
    // Swapping here lets the shapes below ignore the inversion.
    if (inverted)
        std::swap(color1, color2);
    steps = std::clamp(steps, 2, 256);

    // The gradient's own axes: u along its direction, v across.
    const double c = std::cos(angle), s = std::sin(angle);
    double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
    for (const auto& poly : polygons)
        for (const ge::Point2d& p : poly) {
            const double u = p.x * c + p.y * s, v = -p.x * s + p.y * c;
            umin = std::min(umin, u), umax = std::max(umax, u);
            vmin = std::min(vmin, v), vmax = std::max(vmax, v);
        }
    const double half = (umax - umin) / 2.0;
    // Written as negations so that a NaN extent is refused too.
    if (!(half > 0.0) || !(vmax > vmin))
        return out;
    auto toXY = [&](double u, double v) { return QPointF(u * c - v * s, u * s + v * c); };
    // With u from 0 to 10 and shift 0.5, mid is 5 + 0.5 * 5 = 7.5.
    const double mid = (umin + umax) / 2.0 + std::clamp(shift, -1.0, 1.0) * half;

    // Pieces that miss the region add nothing, so the result can hold fewer bands than steps.
    auto addBand = [&](const QPainterPath& piece, double t) {
        QPainterPath part = boundary.intersected(piece);
        if (part.isEmpty())
            return;
        Band b;
        b.loops = impl::loopsOf(part);
        b.rgb = impl::mix(color1, color2, t);
        if (!b.loops.empty())
            out.push_back(std::move(b));
    };

    if (shape == Shape::kSpherical || shape == Shape::kHemispherical) {
        // Rings about the middle (the middle of the bottom edge for a hemisphere).
        const double vc = shape == Shape::kSpherical ? (vmin + vmax) / 2.0 : vmin;
        // The farthest vertex sets the outer radius, so the rings still reach the whole region
        // when shift moves the centre.
        double rmax = 0.0;
        for (const auto& poly : polygons)
            for (const ge::Point2d& p : poly) {
                const double u = p.x * c + p.y * s, v = -p.x * s + p.y * c;
                rmax = std::max(rmax, std::hypot(u - mid, v - vc));
            }
        const QPointF centre = toXY(mid, vc);
        for (int k = 0; k < steps; ++k) {
            // The outer radius is stretched by 0.01 % so that neighbouring rings overlap instead
            // of leaving hairline gaps.
            const double r0 = rmax * k / steps, r1 = rmax * (k + 1) / steps * 1.0001;
            QPainterPath ring;
            ring.setFillRule(Qt::OddEvenFill);
            ring.addEllipse(centre, r1, r1);
            // The second circle cuts a hole through the odd-even rule; the innermost piece stays a
            // full disc.
            if (k > 0)
                ring.addEllipse(centre, r0, r0);
            // Colour 2 in the middle, colour 1 at the rim.
            addBand(ring, 1.0 - (k + 0.5) / steps);
        }
        return out;
    }
    // Strips across u.
    const double pad = (vmax - vmin) * 0.01 + 1e-9;
    for (int k = 0; k < steps; ++k) {
        const double u0 = umin + (umax - umin) * k / steps;
        const double u1 = umin + (umax - umin) * (k + 1) / steps;
        const double um = (u0 + u1) / 2.0;
        double t = 0.0;
        switch (shape) {
        // Two straight ramps joined at mid: for u from 0 to 10 and mid 7.5, um = 3.75 gives 0.25
        // and um = 8.75 gives 0.75.
        case Shape::kLinear:
            // The middle of the gradient (half of each colour) at mid.
            t = um <= mid ? 0.5 * (um - umin) / std::max(1e-300, mid - umin)
                          : 0.5 + 0.5 * (um - mid) / std::max(1e-300, umax - mid);
            break;
        case Shape::kCurved: {
            const double lin = um <= mid ? 0.5 * (um - umin) / std::max(1e-300, mid - umin)
                                         : 0.5 + 0.5 * (um - mid) / std::max(1e-300, umax - mid);
            // Eases out with both ends kept in place: 0.5 becomes 0.75, so colour 2 takes over
            // sooner.
            t = 1.0 - (1.0 - lin) * (1.0 - lin);
            break;
        }
        default: {
            // Cylinder: colour 1 at both edges, colour 2 along the middle.
            const double d =
                um <= mid ? (mid - um) / std::max(1e-300, mid - umin) : (um - mid) / std::max(1e-300, umax - mid);
            // d is 0 at mid and 1 at either edge; halfway out, t is still 0.75.
            t = 1.0 - d * d;
            break;
        }
        }
        QPainterPath strip;
        // Widening each strip by e on both sides makes neighbours overlap, as the rings do.
        const double e = (umax - umin) * 1e-4;
        QPolygonF q;
        q << toXY(u0 - e, vmin - pad) << toXY(u1 + e, vmin - pad) << toXY(u1 + e, vmax + pad)
          << toXY(u0 - e, vmax + pad) << toXY(u0 - e, vmin - pad);
        strip.addPolygon(q);
        addBand(strip, t);
    }
    return out;
}

} // namespace cad::db::hatchgradient
