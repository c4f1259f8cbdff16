#include "cad/ge/CircArc2d.h"

#include "cad/Error.h"
#include "cad/ge/CircArc3d.h"
#include "cad/ge/Matrix2d.h"

#include <algorithm>
#include <cmath>

namespace cad::ge {

CircArc2d::CircArc2d(const Point2d& center, double radius, double startAngle, double sweep)
    : m_center(center), m_radius(radius), m_start(normalizeAngle(startAngle)), m_sweep(std::clamp(sweep, -k2Pi, k2Pi))
{
}

CircArc2d::CircArc2d(const Point2d& a, const Point2d& b, const Point2d& c)
{
    Vector2d ab = b - a, ac = c - a;
    double cross = ab.crossProduct(ac);
    double scale = std::max({ab.length(), ac.length(), c.distanceTo(b)});
    if (scale <= gTol.equalPoint || std::fabs(cross) <= 1e-12 * scale * scale)
        throw Error(ErrorCode::Degenerate, QStringLiteral("arc through collinear points"));
    double d = 2.0 * cross;
    double ux = (ac.y * ab.lengthSqrd() - ab.y * ac.lengthSqrd()) / d;
    double uy = (ab.x * ac.lengthSqrd() - ac.x * ab.lengthSqrd()) / d;
    m_center = Point2d(a.x + ux, a.y + uy);
    m_radius = std::hypot(ux, uy);
    m_start = (a - m_center).angle();
    double toEnd = normalizeAngle((c - m_center).angle() - m_start);
    if (toEnd == 0.0)
        toEnd = k2Pi;
    // Counter-clockwise when b lies to the left of a->c.
    m_sweep = cross > 0.0 ? toEnd : toEnd - k2Pi;
}

CircArc2d CircArc2d::fromBulge(const Point2d& p1, const Point2d& p2, double bulge)
{
    double chord = p1.distanceTo(p2);
    if (bulge == 0.0 || !std::isfinite(bulge) || chord <= gTol.equalPoint)
        throw Error(ErrorCode::Degenerate, QStringLiteral("arc segment without bulge or length"));
    double sweep = 4.0 * std::atan(bulge);
    double radius = chord / (2.0 * std::fabs(std::sin(sweep / 2.0)));
    // Centre: from the chord's midpoint along its left normal (right for clockwise arcs).
    Vector2d dir = (p2 - p1) / chord;
    double h = chord / 2.0 * (1.0 - bulge * bulge) / (2.0 * bulge); // signed apothem
    Point2d mid((p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0);
    Point2d center = mid + dir.perpVector() * h;
    return CircArc2d(center, radius, (p1 - center).angle(), sweep);
}

bool CircArc2d::isClosed() const { return std::fabs(std::fabs(m_sweep) - k2Pi) <= 1e-12; }

double CircArc2d::bulge() const { return std::tan(m_sweep / 4.0); }

Point2d CircArc2d::evalPoint(double angle) const
{
    return {m_center.x + m_radius * std::cos(angle), m_center.y + m_radius * std::sin(angle)};
}

double CircArc2d::length() const { return m_radius * std::fabs(m_sweep); }

double CircArc2d::paramOf(const Point2d& p) const
{
    if (m_sweep == 0.0)
        return 0.0;
    double a = (p - m_center).angle();
    double rel = m_sweep > 0.0 ? normalizeAngle(a - m_start) : normalizeAngle(m_start - a);
    return rel / std::fabs(m_sweep);
}

bool CircArc2d::angleInside(double angle) const
{
    double rel = m_sweep >= 0.0 ? normalizeAngle(angle - m_start) : normalizeAngle(m_start - angle);
    return rel <= std::fabs(m_sweep) + 1e-12;
}

bool CircArc2d::isOn(const Point2d& p, const Tol& tol) const
{
    if (std::fabs(p.distanceTo(m_center) - m_radius) > tol.equalPoint)
        return false;
    return angleInside((p - m_center).angle()) || p.distanceTo(startPoint()) <= tol.equalPoint
           || p.distanceTo(endPoint()) <= tol.equalPoint;
}

Point2d CircArc2d::closestPointTo(const Point2d& p) const
{
    Vector2d v = p - m_center;
    if (!v.isZeroLength() && angleInside(v.angle()))
        return evalPoint(v.angle());
    Point2d s = startPoint(), e = endPoint();
    return p.distanceTo(s) <= p.distanceTo(e) ? s : e;
}

Extents2d CircArc2d::boundBlock() const
{
    Extents2d e;
    e.addPoint(startPoint());
    e.addPoint(endPoint());
    for (int q = 0; q < 4; ++q)
        if (angleInside(q * kHalfPi))
            e.addPoint(evalPoint(q * kHalfPi));
    return e;
}

Point2dArray CircArc2d::samplePoints(double deviation) const
{
    double sw = std::fabs(m_sweep);
    int n = 4;
    if (m_radius > 0.0 && deviation > 0.0 && deviation < m_radius)
        n = std::max(4, int(std::ceil(sw / (2.0 * std::acos(1.0 - deviation / m_radius)))));
    n = std::min(n, 4096);
    Point2dArray pts;
    pts.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        pts.push_back(evalPoint(m_start + m_sweep * i / n));
    return pts;
}

CircArc2d& CircArc2d::transformBy(const Matrix2d& m)
{
    Point2d s = m.apply(startPoint());
    m_center = m.apply(m_center);
    m_radius *= m.scale();
    m_start = (s - m_center).angle();
    if (m.isMirror())
        m_sweep = -m_sweep;
    return *this;
}

} // namespace cad::ge
