#pragma once

#include "cad/ge/Point3d.h"

namespace cad::ge {

class Line3d;

// Unbounded plane through a point with a normal. A plane built from an origin and two
// axes keeps them as its coordinate system (in-plane x and y); otherwise the axes follow
// the arbitrary-axis rule of the normal.
class Plane {
public:
    Plane() = default;
    Plane(const Point3d& origin, const Vector3d& normal) { set(origin, normal); }
    // Plane through an origin spanned by two axes; raises cad::Error when they are parallel.
    Plane(const Point3d& origin, const Vector3d& uAxis, const Vector3d& vAxis) { set(origin, uAxis, vAxis); }
    // Plane through three points (origin a, u axis towards b); raises cad::Error when collinear.
    static Plane fromPoints(const Point3d& a, const Point3d& b, const Point3d& c);

    static Plane kXYPlane() { return Plane(); }
    static Plane kYZPlane() { return Plane(Point3d(), Vector3d::kYAxis(), Vector3d::kZAxis()); }
    static Plane kZXPlane() { return Plane(Point3d(), Vector3d::kZAxis(), Vector3d::kXAxis()); }

    const Point3d& pointOnPlane() const { return m_origin; }
    const Point3d& origin() const { return m_origin; }
    const Vector3d& normal() const { return m_normal; }
    // Unit in-plane axes; u x v = normal.
    const Vector3d& uAxis() const { return m_u; }
    const Vector3d& vAxis() const { return m_v; }
    void getCoordSystem(Point3d& origin, Vector3d& uAxis, Vector3d& vAxis) const;
    void set(const Point3d& origin, const Vector3d& normal);
    void set(const Point3d& origin, const Vector3d& uAxis, const Vector3d& vAxis);

    double signedDistanceTo(const Point3d& p) const { return (p - m_origin).dotProduct(m_normal); }
    double distanceTo(const Point3d& p) const;
    Point3d closestPointTo(const Point3d& p) const { return p - m_normal * signedDistanceTo(p); }
    bool isOn(const Point3d& p, const Tol& tol = gTol) const { return distanceTo(p) <= tol.equalPoint; }
    bool isParallelTo(const Plane& other, const Tol& tol = gTol) const
    {
        return m_normal.isParallelTo(other.m_normal, tol);
    }
    bool isCoplanarTo(const Plane& other, const Tol& tol = gTol) const
    {
        return isParallelTo(other, tol) && isOn(other.m_origin, tol);
    }
    // Intersection with a line; false when the line is parallel to the plane.
    bool intersectWith(const Line3d& line, Point3d& result, const Tol& tol = gTol) const;
    // Point where the line from p along dir meets the plane (projection along a direction).
    bool project(const Point3d& p, const Vector3d& dir, Point3d& result, const Tol& tol = gTol) const;
    // Coordinates of a point in the plane's system (x along u, y along v; the distance is dropped).
    Point2d paramOf(const Point3d& p) const;
    Point3d evalPoint(const Point2d& uv) const { return m_origin + m_u * uv.x + m_v * uv.y; }

private:
    Point3d m_origin;
    Vector3d m_normal{0.0, 0.0, 1.0};
    Vector3d m_u{1.0, 0.0, 0.0};
    Vector3d m_v{0.0, 1.0, 0.0};
};

} // namespace cad::ge
