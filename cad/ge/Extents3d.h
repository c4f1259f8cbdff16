#pragma once

#include "cad/ge/Point3d.h"

namespace cad::ge {

class Matrix3d;

// Axis-aligned box. The empty box is (1e20, 1e20, 1e20) - (-1e20, -1e20, -1e20).
class Extents3d {
public:
    static constexpr double kBig = 1e20;

    constexpr Extents3d() = default;
    constexpr Extents3d(const Point3d& mn, const Point3d& mx) : m_min(mn), m_max(mx) {}

    static constexpr Extents3d kInvalid() { return {}; }

    const Point3d& minPoint() const { return m_min; }
    const Point3d& maxPoint() const { return m_max; }
    void set(const Point3d& mn, const Point3d& mx)
    {
        m_min = mn;
        m_max = mx;
    }
    // Sets from two arbitrary corners.
    void comparingSet(const Point3d& a, const Point3d& b);

    bool isValidExtents() const { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; }
    void reset() { *this = Extents3d(); }

    Extents3d& addPoint(const Point3d& p)
    {
        m_min.x = p.x < m_min.x ? p.x : m_min.x;
        m_min.y = p.y < m_min.y ? p.y : m_min.y;
        m_min.z = p.z < m_min.z ? p.z : m_min.z;
        m_max.x = m_max.x < p.x ? p.x : m_max.x;
        m_max.y = m_max.y < p.y ? p.y : m_max.y;
        m_max.z = m_max.z < p.z ? p.z : m_max.z;
        return *this;
    }
    Extents3d& addPoints(const Point3dArray& pts);
    Extents3d& addExt(const Extents3d& e);
    Extents3d& expandBy(const Vector3d& v);
    Extents3d& transformBy(const Matrix3d& m);

    Point3d center() const { return midPoint(m_min, m_max); }
    // Corner i of 8: bit 0 takes the maximum x, bit 1 the maximum y, bit 2 the maximum z.
    Point3d corner(int i) const
    {
        return {(i & 1) ? m_max.x : m_min.x, (i & 2) ? m_max.y : m_min.y, (i & 4) ? m_max.z : m_min.z};
    }
    Vector3d diagonal() const { return m_max - m_min; }
    bool contains(const Point3d& p, const Tol& tol = gTol) const;
    bool contains(const Extents3d& e, const Tol& tol = gTol) const;
    bool intersects(const Extents3d& e, const Tol& tol = gTol) const;
    bool isDisjoint(const Extents3d& e, const Tol& tol = gTol) const { return !intersects(e, tol); }

    bool operator==(const Extents3d& e) const { return m_min == e.m_min && m_max == e.m_max; }

private:
    Point3d m_min{kBig, kBig, kBig};
    Point3d m_max{-kBig, -kBig, -kBig};
};

// 2-D box with the same empty state.
class Extents2d {
public:
    constexpr Extents2d() = default;
    constexpr Extents2d(const Point2d& mn, const Point2d& mx) : m_min(mn), m_max(mx) {}
    const Point2d& minPoint() const { return m_min; }
    const Point2d& maxPoint() const { return m_max; }
    bool isValidExtents() const { return m_min.x <= m_max.x && m_min.y <= m_max.y; }
    Extents2d& addPoint(const Point2d& p);
    Extents2d& addExt(const Extents2d& e);
    bool contains(const Point2d& p) const
    {
        return p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y;
    }
    bool intersects(const Extents2d& e) const
    {
        return isValidExtents() && e.isValidExtents() && m_min.x <= e.m_max.x && e.m_min.x <= m_max.x
               && m_min.y <= e.m_max.y && e.m_min.y <= m_max.y;
    }

private:
    Point2d m_min{Extents3d::kBig, Extents3d::kBig};
    Point2d m_max{-Extents3d::kBig, -Extents3d::kBig};
};

} // namespace cad::ge
