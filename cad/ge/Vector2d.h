#pragma once

#include "cad/ge/Tol.h"
#include <cmath>

namespace cad::ge {

class Vector2d {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr Vector2d() = default;
    constexpr Vector2d(double xx, double yy) : x(xx), y(yy) {}

    static constexpr Vector2d kXAxis() { return {1.0, 0.0}; }
    static constexpr Vector2d kYAxis() { return {0.0, 1.0}; }

    double length() const { return std::hypot(x, y); }
    constexpr double lengthSqrd() const { return x * x + y * y; }
    constexpr double dotProduct(const Vector2d& v) const { return x * v.x + y * v.y; }
    constexpr double crossProduct(const Vector2d& v) const { return x * v.y - y * v.x; }
    // Angle from the x axis, in [0, 2pi).
    double angle() const
    {
        double a = std::atan2(y, x);
        return a < 0.0 ? a + k2Pi : a;
    }
    // Signed angle from this vector to v, in (-pi, pi].
    double angleTo(const Vector2d& v) const { return std::atan2(crossProduct(v), dotProduct(v)); }
    Vector2d normal(const Tol& tol = gTol) const
    {
        double l = length();
        return l <= tol.equalVector ? Vector2d() : Vector2d(x / l, y / l);
    }
    Vector2d& normalize(const Tol& tol = gTol) { return *this = normal(tol); }
    constexpr Vector2d perpVector() const { return {-y, x}; }
    Vector2d rotateBy(double angle) const
    {
        double c = std::cos(angle), s = std::sin(angle);
        return {x * c - y * s, x * s + y * c};
    }
    bool isZeroLength(const Tol& tol = gTol) const { return length() <= tol.equalVector; }
    bool isEqualTo(const Vector2d& v, const Tol& tol = gTol) const { return (*this - v).length() <= tol.equalVector; }

    constexpr Vector2d operator-() const { return {-x, -y}; }
    constexpr Vector2d operator+(const Vector2d& v) const { return {x + v.x, y + v.y}; }
    constexpr Vector2d operator-(const Vector2d& v) const { return {x - v.x, y - v.y}; }
    constexpr Vector2d operator*(double s) const { return {x * s, y * s}; }
    constexpr Vector2d operator/(double s) const { return {x / s, y / s}; }
    constexpr Vector2d& operator+=(const Vector2d& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    constexpr Vector2d& operator-=(const Vector2d& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    constexpr Vector2d& operator*=(double s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vector2d& v) const { return x == v.x && y == v.y; }
};

constexpr Vector2d operator*(double s, const Vector2d& v) { return v * s; }

} // namespace cad::ge
