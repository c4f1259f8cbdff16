#include "cad/ge/Extents3d.h"

#include "cad/ge/Matrix3d.h"

#include <algorithm>

namespace cad::ge {

void Extents3d::comparingSet(const Point3d& a, const Point3d& b)
{
    m_min = Point3d(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    m_max = Point3d(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

Extents3d& Extents3d::addPoints(const Point3dArray& pts)
{
    for (const Point3d& p : pts)
        addPoint(p);
    return *this;
}

Extents3d& Extents3d::addExt(const Extents3d& e)
{
    if (e.isValidExtents()) {
        addPoint(e.m_min);
        addPoint(e.m_max);
    }
    return *this;
}

Extents3d& Extents3d::expandBy(const Vector3d& v)
{
    if (isValidExtents()) {
        addPoint(m_min + v);
        addPoint(m_max + v);
    }
    return *this;
}

Extents3d& Extents3d::transformBy(const Matrix3d& m)
{
    if (!isValidExtents())
        return *this;
    Extents3d r;
    for (int i = 0; i < 8; ++i)
        r.addPoint(m.apply(corner(i)));
    return *this = r;
}

bool Extents3d::contains(const Point3d& p, const Tol& tol) const
{
    double t = tol.equalPoint;
    return p.x >= m_min.x - t && p.x <= m_max.x + t && p.y >= m_min.y - t && p.y <= m_max.y + t && p.z >= m_min.z - t
           && p.z <= m_max.z + t;
}

bool Extents3d::contains(const Extents3d& e, const Tol& tol) const
{
    return e.isValidExtents() && contains(e.m_min, tol) && contains(e.m_max, tol);
}

bool Extents3d::intersects(const Extents3d& e, const Tol& tol) const
{
    if (!isValidExtents() || !e.isValidExtents())
        return false;
    double t = tol.equalPoint;
    return m_min.x <= e.m_max.x + t && e.m_min.x <= m_max.x + t && m_min.y <= e.m_max.y + t && e.m_min.y <= m_max.y + t
           && m_min.z <= e.m_max.z + t && e.m_min.z <= m_max.z + t;
}

Extents2d& Extents2d::addPoint(const Point2d& p)
{
    m_min.x = std::min(m_min.x, p.x);
    m_min.y = std::min(m_min.y, p.y);
    m_max.x = std::max(m_max.x, p.x);
    m_max.y = std::max(m_max.y, p.y);
    return *this;
}

Extents2d& Extents2d::addExt(const Extents2d& e)
{
    if (e.isValidExtents()) {
        addPoint(e.m_min);
        addPoint(e.m_max);
    }
    return *this;
}

} // namespace cad::ge
