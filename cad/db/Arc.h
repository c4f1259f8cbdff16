#pragma once

#include "cad/db/Entity.h"
#include "cad/ge/CircArc3d.h"

namespace cad::db {

// Circular arc: centre (world), radius, normal, and start and end angles measured
// counter-clockwise about the normal from the x axis of the normal's object
// coordinate system. The parameter of the curve is that angle.
class Arc : public Curve {
    CAD_DB_DECLARE_MEMBERS(Arc)
public:
    Arc() = default;

    ge::Point3d center() const { return m_center; }
    void setCenter(const ge::Point3d& c);
    double radius() const { return m_radius; }
    void setRadius(double r);
    double startAngle() const { return m_startAngle; }
    void setStartAngle(double a);
    double endAngle() const { return m_endAngle; }
    void setEndAngle(double a);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    // Swept angle, in (0, 2pi].
    double totalAngle() const;

    // Takes centre, radius, normal and angles from a geometric arc. With a normal given
    // the arc keeps that normal (the turning direction is expressed against it).
    void setFromGeCurve(const ge::CircArc3d& arc, const ge::Vector3d* normal = nullptr, const ge::Tol& tol = ge::gTol);
    ge::CircArc3d getGeCurve() const;

    // Curve
    double getStartParam() const override { return m_startAngle; }
    double getEndParam() const override { return m_startAngle + totalAngle(); }
    ge::Point3d getStartPoint() const override;
    ge::Point3d getEndPoint() const override;
    ge::Point3d getPointAtParam(double param) const override;
    double getParamAtPoint(const ge::Point3d& p) const override;
    double getDistAtParam(double param) const override { return (param - m_startAngle) * m_radius; }
    double getParamAtDist(double dist) const override
    {
        return m_radius == 0.0 ? m_startAngle : m_startAngle + dist / m_radius;
    }
    ge::Vector3d getFirstDeriv(double param) const override;
    double getArea() const override;
    ge::Point3d getClosestPointTo(const ge::Point3d& p, bool extend = false) const override;
    ge::Point3dArray samplePoints(double deviation) const override;

    // Entity
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grips: start, middle, end, centre.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    void intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    ge::Point3d m_center;
    double m_radius = 1.0;
    double m_startAngle = 0.0;
    double m_endAngle = ge::kPi;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
    double m_thickness = 0.0;
};

} // namespace cad::db
