#pragma once

#include "cad/ge/Vector2d.h"
#include <cmath>
#include <vector>

namespace cad::ge {

class Matrix3d;

class Vector3d {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector3d() = default;
    constexpr Vector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

    static constexpr Vector3d kXAxis() { return {1.0, 0.0, 0.0}; }
    static constexpr Vector3d kYAxis() { return {0.0, 1.0, 0.0}; }
    static constexpr Vector3d kZAxis() { return {0.0, 0.0, 1.0}; }
    static constexpr Vector3d kIdentity() { return {0.0, 0.0, 0.0}; }

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr double lengthSqrd() const { return x * x + y * y + z * z; }
    constexpr double dotProduct(const Vector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr Vector3d crossProduct(const Vector3d& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    Vector3d normal(const Tol& tol = gTol) const
    {
        double l = length();
        return l <= tol.equalVector ? Vector3d() : Vector3d(x / l, y / l, z / l);
    }
    Vector3d& normalize(const Tol& tol = gTol) { return *this = normal(tol); }
    // Unsigned angle to v, in [0, pi].
    double angleTo(const Vector3d& v) const
    {
        double c = crossProduct(v).length();
        return std::atan2(c, dotProduct(v));
    }
    // Signed angle to v seen against the reference normal, in [0, 2pi).
    double angleTo(const Vector3d& v, const Vector3d& ref) const
    {
        double a = std::atan2(crossProduct(v).dotProduct(ref.normal()), dotProduct(v));
        return a < 0.0 ? a + k2Pi : a;
    }
    // A vector perpendicular to this one (the arbitrary-axis choice for a plane normal).
    Vector3d perpVector() const;
    bool isZeroLength(const Tol& tol = gTol) const { return length() <= tol.equalVector; }
    bool isUnitLength(const Tol& tol = gTol) const { return std::fabs(length() - 1.0) <= tol.equalVector; }
    bool isEqualTo(const Vector3d& v, const Tol& tol = gTol) const { return (*this - v).length() <= tol.equalVector; }
    bool isParallelTo(const Vector3d& v, const Tol& tol = gTol) const
    {
        Vector3d a = normal(tol), b = v.normal(tol);
        return !a.isZeroLength() && !b.isZeroLength() && a.crossProduct(b).length() <= tol.equalVector;
    }
    bool isCodirectionalTo(const Vector3d& v, const Tol& tol = gTol) const
    {
        return isParallelTo(v, tol) && dotProduct(v) > 0.0;
    }
    bool isPerpendicularTo(const Vector3d& v, const Tol& tol = gTol) const
    {
        Vector3d a = normal(tol), b = v.normal(tol);
        return std::fabs(a.dotProduct(b)) <= tol.equalVector;
    }
    Vector3d rotateBy(double angle, const Vector3d& axis) const;
    // The part of this vector in the plane of the given normal.
    Vector3d orthoProject(const Vector3d& planeNormal) const
    {
        Vector3d n = planeNormal.normal();
        return *this - n * dotProduct(n);
    }
    Vector3d& transformBy(const Matrix3d& m);
    constexpr Vector2d convert2d() const { return {x, y}; }

    constexpr Vector3d operator-() const { return {-x, -y, -z}; }
    constexpr Vector3d operator+(const Vector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Vector3d operator-(const Vector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3d& operator+=(const Vector3d& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr Vector3d& operator-=(const Vector3d& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr Vector3d& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vector3d& operator/=(double s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const Vector3d& v) const { return x == v.x && y == v.y && z == v.z; }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr Vector3d operator*(double s, const Vector3d& v) { return v * s; }

using Vector3dArray = std::vector<Vector3d>;

} // namespace cad::ge
