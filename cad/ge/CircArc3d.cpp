#include "cad/ge/CircArc3d.h"

#include "cad/Error.h"
#include "cad/ge/Matrix3d.h"

#include <algorithm>
#include <cmath>

namespace cad::ge {

double normalizeAngle(double a)
{
    if (!std::isfinite(a))
        return 0.0;
    a = std::fmod(a, k2Pi);
    if (a < 0.0)
        a += k2Pi;
    if (a >= k2Pi)
        a = 0.0;
    return a;
}

CircArc3d::CircArc3d(const Point3d& center, const Vector3d& normal, double radius) : m_center(center), m_radius(radius)
{
    setAxes(normal, normal.perpVector());
}

CircArc3d::CircArc3d(const Point3d& center, const Vector3d& normal, const Vector3d& refVec, double radius,
                     double startAngle, double endAngle)
    : m_center(center), m_radius(radius)
{
    setAxes(normal, refVec);
    setAngles(startAngle, endAngle);
}

CircArc3d::CircArc3d(const Point3d& a, const Point3d& b, const Point3d& c)
{
    Vector3d ab = b - a, bc = c - b, ac = c - a;
    Vector3d n = ab.crossProduct(bc);
    double scale = std::max({ab.length(), bc.length(), ac.length()});
    if (scale <= gTol.equalPoint || n.length() <= 1e-12 * scale * scale)
        throw Error(ErrorCode::Degenerate, QStringLiteral("arc through collinear points"));
    n = n.normal();
    // Circumcentre.
    Vector3d abXac = ab.crossProduct(ac);
    Vector3d toCenter = (abXac.crossProduct(ab) * ac.lengthSqrd() + ac.crossProduct(abXac) * ab.lengthSqrd())
                        / (2.0 * abXac.lengthSqrd());
    m_center = a + toCenter;
    m_radius = toCenter.length();
    setAxes(n, (a - m_center).normal());
    m_startAng = 0.0;
    m_endAng = angleOf(c);
    if (m_endAng <= 0.0)
        m_endAng = k2Pi;
}

double CircArc3d::sweep() const
{
    double s = m_endAng - m_startAng;
    if (s <= 0.0)
        s += k2Pi;
    return s;
}

bool CircArc3d::isClosed() const { return std::fabs(sweep() - k2Pi) <= 1e-12; }

void CircArc3d::setAxes(const Vector3d& normal, const Vector3d& refVec)
{
    m_normal = normal.normal();
    if (m_normal.isZeroLength())
        m_normal = Vector3d::kZAxis();
    // Keep the reference direction in the plane.
    Vector3d r = refVec - m_normal * refVec.dotProduct(m_normal);
    m_refVec = r.isZeroLength() ? m_normal.perpVector() : r.normal();
}

void CircArc3d::setAngles(double startAngle, double endAngle)
{
    m_startAng = startAngle;
    m_endAng = endAngle;
    if (m_endAng <= m_startAng)
        m_endAng += k2Pi * std::ceil((m_startAng - m_endAng) / k2Pi + (m_startAng == m_endAng ? 1.0 : 0.0));
}

Point3d CircArc3d::evalPoint(double angle) const
{
    Vector3d y = m_normal.crossProduct(m_refVec);
    return m_center + (m_refVec * std::cos(angle) + y * std::sin(angle)) * m_radius;
}

double CircArc3d::angleOf(const Point3d& p) const
{
    Vector3d v = p - m_center;
    Vector3d y = m_normal.crossProduct(m_refVec);
    return normalizeAngle(std::atan2(v.dotProduct(y), v.dotProduct(m_refVec)));
}

bool CircArc3d::isAngleInside(double angle) const
{
    double rel = normalizeAngle(angle - m_startAng);
    return rel <= sweep() + 1e-12;
}

bool CircArc3d::isOn(const Point3d& p, const Tol& tol) const
{
    Vector3d v = p - m_center;
    if (std::fabs(v.dotProduct(m_normal)) > tol.equalPoint)
        return false;
    if (std::fabs(v.length() - m_radius) > tol.equalPoint)
        return false;
    return isAngleInside(angleOf(p));
}

Point3d CircArc3d::closestPointTo(const Point3d& p) const
{
    double a = angleOf(p);
    if (isAngleInside(a))
        return evalPoint(a);
    Point3d s = startPoint(), e = endPoint();
    return p.distanceTo(s) <= p.distanceTo(e) ? s : e;
}

Extents3d CircArc3d::boundBlock() const
{
    Extents3d ext;
    ext.addPoint(startPoint());
    ext.addPoint(endPoint());
    // Extreme points along each world axis inside the sweep.
    Vector3d y = m_normal.crossProduct(m_refVec);
    for (int axis = 0; axis < 3; ++axis) {
        double cx = m_refVec[axis], cy = y[axis];
        if (std::hypot(cx, cy) <= 1e-15)
            continue;
        double a0 = std::atan2(cy, cx);
        for (double a : {a0, a0 + kPi})
            if (isAngleInside(normalizeAngle(a)))
                ext.addPoint(evalPoint(a));
    }
    return ext;
}

CircArc3d& CircArc3d::transformBy(const Matrix3d& m)
{
    // Point at angle t: c + r (ref cos t + (n x ref) sin t). A proper transform keeps the
    // angles with the transformed axes; an improper one (det < 0) maps n x ref onto
    // -(n' x ref'), which negates the angles: the sweep runs from -end to -start.
    Vector3d ref = m.apply(m_refVec);
    Vector3d n = m.apply(m_normal);
    double scale = ref.length();
    bool closed = isClosed();
    double s = m_startAng, e = m_endAng;
    m_center = m.apply(m_center);
    m_radius *= scale;
    m_normal = n.normal();
    m_refVec = ref.normal();
    if (m.isMirror() && !closed) {
        m_startAng = normalizeAngle(-e);
        setAngles(m_startAng, m_startAng + (e - s));
    }
    return *this;
}

Point3dArray CircArc3d::samplePoints(double deviation) const
{
    double sw = sweep();
    int n = 4;
    if (m_radius > 0.0 && deviation > 0.0 && deviation < m_radius) {
        double step = 2.0 * std::acos(1.0 - deviation / m_radius);
        n = std::max(4, int(std::ceil(sw / step)));
    }
    n = std::min(n, 4096);
    Point3dArray pts;
    pts.reserve(n + 1);
    for (int i = 0; i <= n; ++i)
        pts.push_back(evalPoint(m_startAng + sw * i / n));
    return pts;
}

} // namespace cad::ge
