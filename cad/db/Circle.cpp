#include "cad/db/Circle.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/ge/CircArc3d.h"
#include "cad/gi/WorldDraw.h"

#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Circle, Curve, "AcDbCircle", "CIRCLE")

CAD_DB_SETTER(Circle, setCenter, const ge::Point3d&, m_center)
CAD_DB_SETTER(Circle, setThickness, double, m_thickness)

void Circle::setRadius(double r)
{
    if (!(r > 0.0) || !std::isfinite(r))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("circle radius must be positive"));
    assertWriteEnabled();
    m_radius = r;
}

void Circle::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

double Circle::getEndParam() const { return ge::k2Pi; }

static ge::CircArc3d asArc(const ge::Point3d& c, const ge::Vector3d& n, double r)
{
    return ge::CircArc3d(c, n, n.perpVector(), r, 0.0, ge::k2Pi);
}

ge::Point3d Circle::getPointAtParam(double param) const { return asArc(m_center, m_normal, m_radius).evalPoint(param); }

double Circle::getParamAtPoint(const ge::Point3d& p) const { return asArc(m_center, m_normal, m_radius).angleOf(p); }

double Circle::getArea() const { return ge::kPi * m_radius * m_radius; }

ge::Point3d Circle::getClosestPointTo(const ge::Point3d& p, bool) const
{
    return asArc(m_center, m_normal, m_radius).closestPointTo(p);
}

ge::Point3dArray Circle::samplePoints(double deviation) const
{
    return asArc(m_center, m_normal, m_radius).samplePoints(deviation);
}

bool Circle::getGeomExtents(ge::Extents3d& extents) const
{
    extents = asArc(m_center, m_normal, m_radius).boundBlock();
    if (m_thickness != 0.0) {
        ge::Extents3d top = extents;
        top.expandBy(m_normal * m_thickness);
        extents.addExt(top);
    }
    return true;
}

void Circle::transformBy(const ge::Matrix3d& x)
{
    if (!x.isUniScaledOrtho())
        throw Error(ErrorCode::NotApplicable, QStringLiteral("a circle takes only uniform scaling"));
    assertWriteEnabled();
    m_center = x * m_center;
    ge::Vector3d n = x * m_normal;
    double s = n.length();
    m_radius *= s;
    m_thickness *= s;
    m_normal = n / s;
}

void Circle::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                            const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    ge::CircArc3d a = asArc(m_center, m_normal, m_radius);
    switch (mode) {
    case kOsModeCen: pts.push_back(m_center); break;
    case kOsModeQuad:
        for (int i = 0; i < 4; ++i)
            pts.push_back(a.evalPoint(i * ge::kHalfPi));
        break;
    case kOsModeNear: pts.push_back(a.closestPointTo(pick)); break;
    case kOsModePerp:
        if (!last.isEqualTo(m_center))
            pts.push_back(a.closestPointTo(last));
        break;
    case kOsModeTan: {
        ge::Vector3d d = last - m_center;
        double dist = d.length();
        if (dist > m_radius) {
            double ang = std::acos(m_radius / dist);
            double base = a.angleOf(last);
            pts.push_back(a.evalPoint(base + ang));
            pts.push_back(a.evalPoint(base - ang));
        }
        break;
    }
    default: break;
    }
}

void Circle::getGripPoints(ge::Point3dArray& g) const
{
    ge::CircArc3d a = asArc(m_center, m_normal, m_radius);
    g.push_back(m_center);
    for (int i = 0; i < 4; ++i)
        g.push_back(a.evalPoint(i * ge::kHalfPi));
}

void Circle::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    assertWriteEnabled();
    for (int i : indices) {
        if (i == 0) {
            m_center += offset;
        } else if (i >= 1 && i <= 4) {
            ge::Point3d q = getPointAtParam((i - 1) * ge::kHalfPi) + offset;
            double r = q.distanceTo(m_center);
            if (r > 0.0)
                m_radius = r;
        }
    }
}

void Circle::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

bool Circle::worldDraw(gi::WorldDraw* wd) const
{
    wd->geometry().circle(m_center, m_radius, m_normal);
    return true;
}

} // namespace cad::db
