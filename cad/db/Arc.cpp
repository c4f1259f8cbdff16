/*
 * Keeps a circular arc as centre, radius, normal and two angles, and answers curve queries from
 * them. Points, tangents and parameters are worked out in the axes that detail::Ocs derives from
 * the normal; extents, sampling, snapping and transforms go through a geometric arc made by
 * getGeCurve. Transforms and reshaping by grips bring their result back through setFromGeCurve,
 * which leaves the thickness alone.
 */
#include "cad/db/Arc.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Arc, Curve, "AcDbArc", "ARC")

CAD_DB_SETTER(Arc, setCenter, const ge::Point3d&, m_center)
CAD_DB_SETTER(Arc, setThickness, double, m_thickness)

void Arc::setRadius(double r)
{
    // Written as !(r > 0.0) so that NaN is refused too. The test comes before any change, so a
    // refused radius leaves the arc as it was.
    if (!(r > 0.0) || !std::isfinite(r))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("arc radius must be positive"));
    assertWriteEnabled();
    m_radius = r;
}

void Arc::setStartAngle(double a)
{
    assertWriteEnabled();
    m_startAngle = ge::normalizeAngle(a);
}

void Arc::setEndAngle(double a)
{
    assertWriteEnabled();
    m_endAngle = ge::normalizeAngle(a);
}

void Arc::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

double Arc::totalAngle() const
{
    double s = m_endAngle - m_startAngle;
    // An end angle not past the start means the arc runs through the zero direction: from 270 to
    // 90 degrees gives -180 + 360 = 180. Equal angles give a full turn, not an empty arc.
    if (s <= 0.0)
        s += ge::k2Pi;
    return s;
}

ge::CircArc3d Arc::getGeCurve() const
{
    detail::Ocs ocs(m_normal);
    return ge::CircArc3d(m_center, m_normal, ocs.x, m_radius, m_startAngle, m_startAngle + totalAngle());
}

void Arc::setFromGeCurve(const ge::CircArc3d& arc, const ge::Vector3d* normal, const ge::Tol&)
{
    ge::Vector3d n = arc.normal();
    ge::Point3d s = arc.startPoint(), e = arc.endPoint();
    // Counter-clockwise about one normal is clockwise about its opposite, so turning the normal
    // round swaps the ends. The caller may pass the arc's own m_normal: it is read here, before
    // the fields are written.
    if (normal && !normal->isZeroLength() && normal->dotProduct(n) < 0.0) {
        n = normal->normal();
        std::swap(s, e);
    }
    detail::Ocs ocs(n);
    assertWriteEnabled();
    m_center = arc.center();
    m_radius = arc.radius();
    m_normal = n.normal();
    if (arc.isClosed()) {
        // One angle is stored twice because two computed separately could differ by rounding, and
        // totalAngle could then give a tiny sweep instead of a full turn.
        double a = ocs.angleOf(s - m_center);
        m_startAngle = a;
        m_endAngle = a; // a full turn
        return;
    }
    m_startAngle = ocs.angleOf(s - m_center);
    m_endAngle = ocs.angleOf(e - m_center);
}

ge::Point3d Arc::getPointAtParam(double param) const
{
    detail::Ocs ocs(m_normal);
    return m_center + (ocs.x * std::cos(param) + ocs.y * std::sin(param)) * m_radius;
}

ge::Point3d Arc::getStartPoint() const { return getPointAtParam(m_startAngle); }
ge::Point3d Arc::getEndPoint() const { return getPointAtParam(m_startAngle + totalAngle()); }

double Arc::getParamAtPoint(const ge::Point3d& p) const
{
    detail::Ocs ocs(m_normal);
    double a = ocs.angleOf(p - m_center);
    // Counted on from the start angle, so parameters do not jump at zero: with the start at 270
    // degrees a point at 10 gives 270 + 100 = 370.
    double rel = ge::normalizeAngle(a - m_startAngle);
    return m_startAngle + rel;
}

ge::Vector3d Arc::getFirstDeriv(double param) const
{
    detail::Ocs ocs(m_normal);
    return (ocs.x * -std::sin(param) + ocs.y * std::cos(param)) * m_radius;
}

double Arc::getArea() const
{
    double t = totalAngle();
    // Area between the arc and its chord, sector less triangle: a half circle of radius 2 gives
    // 0.5 * 4 * (pi - 0), about 6.28. Past a half turn the sine is negative, which adds the
    // triangle.
    return 0.5 * m_radius * m_radius * (t - std::sin(t));
}

ge::Point3d Arc::getClosestPointTo(const ge::Point3d& p, bool extend) const
{
    if (extend)
        return ge::CircArc3d(m_center, m_normal, m_radius).closestPointTo(p);
    return getGeCurve().closestPointTo(p);
}

ge::Point3dArray Arc::samplePoints(double deviation) const { return getGeCurve().samplePoints(deviation); }

bool Arc::getGeomExtents(ge::Extents3d& extents) const
{
    extents = getGeCurve().boundBlock();
    if (m_thickness != 0.0) {
        ge::Extents3d top = extents;
        top.expandBy(m_normal * m_thickness);
        extents.addExt(top);
    }
    return true;
}

void Arc::transformBy(const ge::Matrix3d& x)
{
    detail::requireUniform(x, "an arc");
    ge::CircArc3d a = getGeCurve();
    a.transformBy(x);
    double s = detail::uniformScale(x);
    assertWriteEnabled();
    // The transformed arc keeps its turning direction against the transformed normal.
    setFromGeCurve(a);
    m_thickness *= s;
}

void Arc::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last, const ge::Matrix3d&,
                         ge::Point3dArray& pts) const
{
    detail::pieceOsnap(detail::GeomPiece::circArc(getGeCurve()), mode, pick, last, pts);
}

void Arc::getGripPoints(ge::Point3dArray& g) const
{
    ge::CircArc3d a = getGeCurve();
    // The order fixes the indices that moveGripPointsAt takes: 0 start, 1 middle, 2 end, 3 centre.
    g.push_back(a.startPoint());
    g.push_back(a.midPoint());
    g.push_back(a.endPoint());
    g.push_back(m_center);
}

void Arc::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    ge::CircArc3d a = getGeCurve();
    ge::Point3d pts[3] = {a.startPoint(), a.midPoint(), a.endPoint()};
    bool center = false;
    bool moved[3] = {false, false, false};
    for (int i : indices) {
        // Flags make a repeated index count once; numbers outside 0..3 are ignored.
        if (i >= 0 && i < 3)
            moved[i] = true;
        else if (i == 3)
            center = true;
    }
    assertWriteEnabled();
    if (center || (moved[0] && moved[1] && moved[2])) {
        m_center += offset;
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (moved[i])
            pts[i] += offset;
    try {
        ge::CircArc3d b(pts[0], pts[1], pts[2]);
        // Dragging the middle across the chord reverses the turning direction; passing m_normal
        // keeps the normal on its side and swaps the ends instead.
        setFromGeCurve(b, &m_normal);
    } catch (const Error&) {
        // Collinear points: the arc keeps its shape.
    }
}

void Arc::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

bool Arc::worldDraw(gi::WorldDraw* wd) const
{
    detail::Ocs ocs(m_normal);
    ge::Vector3d start = ocs.x * std::cos(m_startAngle) + ocs.y * std::sin(m_startAngle);
    wd->geometry().circularArc(m_center, m_radius, m_normal, start, totalAngle());
    if (m_thickness != 0.0) {
        ge::Vector3d t = m_normal * m_thickness;
        wd->geometry().circularArc(m_center + t, m_radius, m_normal, start, totalAngle());
        // Straight edges join the ends of the two arcs, closing the outline of the extruded strip.
        ge::Point3d s1[2] = {getStartPoint(), getStartPoint() + t};
        ge::Point3d s2[2] = {getEndPoint(), getEndPoint() + t};
        wd->geometry().polyline(2, s1);
        wd->geometry().polyline(2, s2);
    }
    return true;
}

} // namespace cad::db
