#pragma once

#include "cad/ge/Point3d.h"

namespace cad::ge {

// Unbounded line through a point along a direction.
class Line3d {
public:
    Line3d() = default;
    Line3d(const Point3d& p, const Vector3d& dir) : m_point(p), m_dir(dir) {}
    // Line through two points.
    static Line3d through(const Point3d& a, const Point3d& b) { return Line3d(a, b - a); }

    const Point3d& pointOnLine() const { return m_point; }
    const Vector3d& direction() const { return m_dir; }
    void set(const Point3d& p, const Vector3d& dir)
    {
        m_point = p;
        m_dir = dir;
    }

    Point3d closestPointTo(const Point3d& p) const;
    double distanceTo(const Point3d& p) const { return p.distanceTo(closestPointTo(p)); }
    bool isOn(const Point3d& p, const Tol& tol = gTol) const { return distanceTo(p) <= tol.equalPoint; }
    bool isParallelTo(const Line3d& l, const Tol& tol = gTol) const { return m_dir.isParallelTo(l.m_dir, tol); }
    // Intersection with another line; false when they are parallel or skew.
    bool intersectWith(const Line3d& l, Point3d& result, const Tol& tol = gTol) const;

private:
    Point3d m_point;
    Vector3d m_dir{1.0, 0.0, 0.0};
};

// Bounded line segment.
class LineSeg3d {
public:
    LineSeg3d() = default;
    LineSeg3d(const Point3d& s, const Point3d& e) : m_start(s), m_end(e) {}

    const Point3d& startPoint() const { return m_start; }
    const Point3d& endPoint() const { return m_end; }
    Point3d midPoint() const { return ge::midPoint(m_start, m_end); }
    double length() const { return m_start.distanceTo(m_end); }
    Vector3d direction() const { return m_end - m_start; }
    Line3d line() const { return Line3d(m_start, m_end - m_start); }

    Point3d closestPointTo(const Point3d& p) const;
    double distanceTo(const Point3d& p) const { return p.distanceTo(closestPointTo(p)); }
    bool isOn(const Point3d& p, const Tol& tol = gTol) const { return distanceTo(p) <= tol.equalPoint; }
    // Parameter of the point's projection, 0 at the start and 1 at the end.
    double paramOf(const Point3d& p) const;
    // Intersection of two segments; false when they do not meet in one point.
    bool intersectWith(const LineSeg3d& s, Point3d& result, const Tol& tol = gTol) const;

private:
    Point3d m_start;
    Point3d m_end;
};

} // namespace cad::ge
