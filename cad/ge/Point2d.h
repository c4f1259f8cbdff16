#pragma once

#include "cad/ge/Vector2d.h"
#include <vector>

namespace cad::ge {

class Point2d {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr Point2d() = default;
    constexpr Point2d(double xx, double yy) : x(xx), y(yy) {}

    static constexpr Point2d kOrigin() { return {}; }

    double distanceTo(const Point2d& p) const { return std::hypot(x - p.x, y - p.y); }
    bool isEqualTo(const Point2d& p, const Tol& tol = gTol) const { return distanceTo(p) <= tol.equalPoint; }
    constexpr Vector2d asVector() const { return {x, y}; }

    constexpr Point2d operator+(const Vector2d& v) const { return {x + v.x, y + v.y}; }
    constexpr Point2d operator-(const Vector2d& v) const { return {x - v.x, y - v.y}; }
    constexpr Vector2d operator-(const Point2d& p) const { return {x - p.x, y - p.y}; }
    constexpr Point2d& operator+=(const Vector2d& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    constexpr Point2d& operator-=(const Vector2d& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    constexpr bool operator==(const Point2d& p) const { return x == p.x && y == p.y; }
};

using Point2dArray = std::vector<Point2d>;

} // namespace cad::ge
