#include "cad/db/Line.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/ge/Line3d.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Line, Curve, "AcDbLine", "LINE")

CAD_DB_SETTER(Line, setStartPoint, const ge::Point3d&, m_start)
CAD_DB_SETTER(Line, setEndPoint, const ge::Point3d&, m_end)
CAD_DB_SETTER(Line, setThickness, double, m_thickness)
CAD_DB_SETTER(Line, setNormal, const ge::Vector3d&, m_normal)

ge::Point3d Line::getPointAtParam(double param) const
{
    ge::Vector3d d = (m_end - m_start).normal();
    return m_start + d * param;
}

double Line::getParamAtPoint(const ge::Point3d& p) const
{
    ge::Vector3d d = (m_end - m_start).normal();
    return (p - m_start).dotProduct(d);
}

ge::Point3d Line::getClosestPointTo(const ge::Point3d& p, bool extend) const
{
    if (extend)
        return ge::Line3d::through(m_start, m_end).closestPointTo(p);
    return ge::LineSeg3d(m_start, m_end).closestPointTo(p);
}

bool Line::getGeomExtents(ge::Extents3d& extents) const
{
    ge::Extents3d e;
    e.addPoint(m_start);
    e.addPoint(m_end);
    if (m_thickness != 0.0) {
        e.addPoint(m_start + m_normal * m_thickness);
        e.addPoint(m_end + m_normal * m_thickness);
    }
    extents = e;
    return true;
}

void Line::transformBy(const ge::Matrix3d& x)
{
    assertWriteEnabled();
    m_start = x * m_start;
    m_end = x * m_end;
    ge::Vector3d n = x * m_normal;
    double len = n.length();
    if (len > 0.0) {
        m_thickness *= len;
        m_normal = n / len;
    }
}

void Line::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                          const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    switch (mode) {
    case kOsModeEnd:
        pts.push_back(m_start);
        pts.push_back(m_end);
        break;
    case kOsModeMid: pts.push_back(ge::midPoint(m_start, m_end)); break;
    case kOsModeNear: pts.push_back(ge::LineSeg3d(m_start, m_end).closestPointTo(pick)); break;
    case kOsModePerp: pts.push_back(ge::Line3d::through(m_start, m_end).closestPointTo(last)); break;
    default: break;
    }
}

void Line::getGripPoints(ge::Point3dArray& g) const
{
    g.push_back(m_start);
    g.push_back(ge::midPoint(m_start, m_end));
    g.push_back(m_end);
}

void Line::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    assertWriteEnabled();
    for (int i : indices) {
        if (i == 0)
            m_start += offset;
        else if (i == 1) {
            m_start += offset;
            m_end += offset;
        } else if (i == 2)
            m_end += offset;
    }
}

void Line::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

bool Line::worldDraw(gi::WorldDraw* wd) const
{
    ge::Point3d pts[2] = {m_start, m_end};
    wd->geometry().polyline(2, pts, &m_normal);
    if (m_thickness != 0.0) {
        ge::Vector3d t = m_normal * m_thickness;
        ge::Point3d top[2] = {m_start + t, m_end + t};
        wd->geometry().polyline(2, top);
        ge::Point3d s1[2] = {m_start, m_start + t};
        ge::Point3d s2[2] = {m_end, m_end + t};
        wd->geometry().polyline(2, s1);
        wd->geometry().polyline(2, s2);
    }
    return true;
}

} // namespace cad::db
