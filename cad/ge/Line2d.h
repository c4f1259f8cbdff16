#pragma once

#include "cad/ge/Extents3d.h"
#include "cad/ge/Point2d.h"

namespace cad::ge {

class Matrix2d;

// Unbounded line in the plane through a point along a direction.
class Line2d {
public:
    Line2d() = default;
    Line2d(const Point2d& p, const Vector2d& dir) : m_point(p), m_dir(dir) {}
    static Line2d through(const Point2d& a, const Point2d& b) { return Line2d(a, b - a); }

    const Point2d& pointOnLine() const { return m_point; }
    const Vector2d& direction() const { return m_dir; }

    Point2d closestPointTo(const Point2d& p) const;
    double distanceTo(const Point2d& p) const { return p.distanceTo(closestPointTo(p)); }
    bool isOn(const Point2d& p, const Tol& tol = gTol) const { return distanceTo(p) <= tol.equalPoint; }
    // Which side of the line a point lies on: > 0 left, < 0 right, 0 on it (within tol).
    int side(const Point2d& p, const Tol& tol = gTol) const;
    bool isParallelTo(const Line2d& l, const Tol& tol = gTol) const;
    // Intersection point; false for parallel lines.
    bool intersectWith(const Line2d& l, Point2d& result, const Tol& tol = gTol) const;

private:
    Point2d m_point;
    Vector2d m_dir{1.0, 0.0};
};

// Line segment in the plane.
class LineSeg2d {
public:
    LineSeg2d() = default;
    LineSeg2d(const Point2d& s, const Point2d& e) : m_start(s), m_end(e) {}

    const Point2d& startPoint() const { return m_start; }
    const Point2d& endPoint() const { return m_end; }
    void set(const Point2d& s, const Point2d& e)
    {
        m_start = s;
        m_end = e;
    }
    Point2d midPoint() const { return {(m_start.x + m_end.x) * 0.5, (m_start.y + m_end.y) * 0.5}; }
    Vector2d direction() const { return m_end - m_start; }
    double length() const { return m_start.distanceTo(m_end); }
    Line2d line() const { return Line2d(m_start, m_end - m_start); }

    // Parameter of the point's projection: 0 at the start, 1 at the end.
    double paramOf(const Point2d& p) const;
    Point2d evalPoint(double t) const { return m_start + (m_end - m_start) * t; }
    Point2d closestPointTo(const Point2d& p) const;
    double distanceTo(const Point2d& p) const { return p.distanceTo(closestPointTo(p)); }
    bool isOn(const Point2d& p, const Tol& tol = gTol) const { return distanceTo(p) <= tol.equalPoint; }
    // The one intersection point of two segments; false when they miss, are parallel or overlap.
    bool intersectWith(const LineSeg2d& s, Point2d& result, const Tol& tol = gTol) const;
    Extents2d boundBlock() const;
    LineSeg2d& transformBy(const Matrix2d& m);

private:
    Point2d m_start;
    Point2d m_end;
};

} // namespace cad::ge
