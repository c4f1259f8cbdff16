#pragma once

#include "cad/db/Entity.h"

namespace cad::db {

// A line through a base point along a unit direction, without end along it (a ray) or
// either way (an xline). The parameter is the distance from the base point.
class UnboundedLine : public Curve {
public:
    ge::Point3d basePoint() const { return m_base; }
    void setBasePoint(const ge::Point3d& p);
    ge::Vector3d unitDir() const { return m_dir; }
    // Raises cad::Error for a zero direction; the direction is stored normalised.
    void setUnitDir(const ge::Vector3d& d);
    ge::Point3d secondPoint() const { return m_base + m_dir; }
    void setSecondPoint(const ge::Point3d& p) { setUnitDir(p - m_base); }

    double getStartParam() const override { return m_bothWays ? -1e99 : 0.0; }
    double getEndParam() const override { return 1e99; }
    ge::Point3d getStartPoint() const override { return m_bothWays ? m_base - m_dir * 1e99 : m_base; }
    ge::Point3d getEndPoint() const override { return m_base + m_dir * 1e99; }
    ge::Point3d getPointAtParam(double param) const override { return m_base + m_dir * param; }
    double getParamAtPoint(const ge::Point3d& p) const override { return (p - m_base).dotProduct(m_dir); }
    double getDistAtParam(double param) const override { return param; }
    double getParamAtDist(double dist) const override { return dist; }
    ge::Vector3d getFirstDeriv(double) const override { return m_dir; }
    ge::Point3d getClosestPointTo(const ge::Point3d& p, bool extend = false) const override;
    ge::Point3dArray samplePoints(double) const override { return {m_base, m_base + m_dir}; }

    // No extents: the line is unbounded.
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grips: base point, a point one unit along.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    void intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

protected:
    explicit UnboundedLine(bool bothWays) : m_bothWays(bothWays) {}

private:
    ge::Point3d m_base;
    ge::Vector3d m_dir{1.0, 0.0, 0.0};
    bool m_bothWays;
};

// Half-infinite line from its base point.
class Ray : public UnboundedLine {
    CAD_DB_DECLARE_MEMBERS(Ray)
public:
    Ray() : UnboundedLine(false) {}
};

// Infinite construction line through its base point.
class Xline : public UnboundedLine {
    CAD_DB_DECLARE_MEMBERS(Xline)
public:
    Xline() : UnboundedLine(true) {}
};

} // namespace cad::db
