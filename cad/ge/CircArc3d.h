#pragma once

#include "cad/ge/Extents3d.h"
#include "cad/ge/Point3d.h"

namespace cad::ge {

class Matrix3d;

// Circular arc (or full circle) in 3-D: centre, normal, radius, a reference
// direction in its plane and the start and end angles measured from it
// counter-clockwise about the normal.
class CircArc3d {
public:
    CircArc3d() = default;
    CircArc3d(const Point3d& center, const Vector3d& normal, double radius);
    CircArc3d(const Point3d& center, const Vector3d& normal, const Vector3d& refVec, double radius, double startAngle,
              double endAngle);
    // Arc from start through a point on the arc to the end. The normal follows the
    // turning direction of the three points: counter-clockwise in the XY plane gives
    // (0,0,1), clockwise gives (0,0,-1). Collinear or coincident points raise cad::Error.
    CircArc3d(const Point3d& start, const Point3d& pointOnArc, const Point3d& end);

    const Point3d& center() const { return m_center; }
    const Vector3d& normal() const { return m_normal; }
    const Vector3d& refVec() const { return m_refVec; }
    double radius() const { return m_radius; }
    double startAng() const { return m_startAng; }
    double endAng() const { return m_endAng; }
    // Swept angle, in (0, 2pi].
    double sweep() const;
    bool isClosed() const;

    void setCenter(const Point3d& c) { m_center = c; }
    void setRadius(double r) { m_radius = r; }
    void setAxes(const Vector3d& normal, const Vector3d& refVec);
    void setAngles(double startAngle, double endAngle);

    Point3d evalPoint(double angle) const;
    Point3d startPoint() const { return evalPoint(m_startAng); }
    Point3d endPoint() const { return evalPoint(m_endAng); }
    Point3d midPoint() const { return evalPoint(m_startAng + 0.5 * sweep()); }
    // Angle of a point's projection, measured as the arc's angles are.
    double angleOf(const Point3d& p) const;
    bool isOn(const Point3d& p, const Tol& tol = gTol) const;
    bool isAngleInside(double angle) const;
    Point3d closestPointTo(const Point3d& p) const;
    double length() const { return m_radius * sweep(); }
    Extents3d boundBlock() const;
    CircArc3d& transformBy(const Matrix3d& m);

    // Points along the arc, enough for the given chord deviation.
    Point3dArray samplePoints(double deviation) const;

private:
    Point3d m_center;
    Vector3d m_normal{0.0, 0.0, 1.0};
    Vector3d m_refVec{1.0, 0.0, 0.0};
    double m_radius = 1.0;
    double m_startAng = 0.0;
    double m_endAng = k2Pi;
};

// Normalises an angle into [0, 2pi).
double normalizeAngle(double a);

} // namespace cad::ge
