#pragma once

#include "cad/ge/Point2d.h"
#include "cad/ge/Vector3d.h"
#include <vector>

namespace cad::ge {

class Matrix3d;
class Plane;

class Point3d {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Point3d() = default;
    constexpr Point3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    constexpr Point3d(const Point2d& p, double zz = 0.0) : x(p.x), y(p.y), z(zz) {}

    static constexpr Point3d kOrigin() { return {}; }

    double distanceTo(const Point3d& p) const { return (*this - p).length(); }
    bool isEqualTo(const Point3d& p, const Tol& tol = gTol) const { return distanceTo(p) <= tol.equalPoint; }
    constexpr Vector3d asVector() const { return {x, y, z}; }
    constexpr Point2d convert2d() const { return {x, y}; }
    Point3d& transformBy(const Matrix3d& m);
    Point3d orthoProject(const Plane& plane) const;
    // The point moved along dir onto the plane; itself when dir is parallel to the plane.
    Point3d project(const Plane& plane, const Vector3d& dir) const;
    Point3d rotateBy(double angle, const Vector3d& axis) const;
    Point3d rotateBy(double angle, const Vector3d& axis, const Point3d& center) const;

    constexpr Point3d operator+(const Vector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Point3d operator-(const Vector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vector3d operator-(const Point3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    constexpr Point3d& operator+=(const Vector3d& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr Point3d& operator-=(const Vector3d& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr bool operator==(const Point3d& p) const { return x == p.x && y == p.y && z == p.z; }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

using Point3dArray = std::vector<Point3d>;

// Midpoint of two points.
constexpr Point3d midPoint(const Point3d& a, const Point3d& b)
{
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

} // namespace cad::ge
