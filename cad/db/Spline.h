#pragma once

#include "cad/db/Entity.h"

namespace cad::db {

// Spline as stored in drawings: NURBS data (degree, knots, control points, weights) and
// the fit data it was made from (fit points, end tangents, tolerance). Display samples
// the NURBS curve, or a smooth curve through the fit points when only those exist.
class Spline : public Curve {
    CAD_DB_DECLARE_MEMBERS(Spline)
public:
    Spline() = default;

    // NURBS data. Weights are empty for non-rational splines; knots number
    // control points + degree + 1.
    void setNurbsData(int degree, bool rational, bool closed, bool periodic, const ge::Point3dArray& controlPoints,
                      const std::vector<double>& knots, const std::vector<double>& weights, double controlPtTol = 1e-10,
                      double knotTol = 1e-10);
    int degree() const { return m_degree; }
    bool isRational() const { return m_rational; }
    bool isClosedFlag() const { return m_closed; }
    bool isPeriodicFlag() const { return m_periodic; }
    const ge::Point3dArray& controlPoints() const { return m_ctrl; }
    const std::vector<double>& knots() const { return m_knots; }
    const std::vector<double>& weights() const { return m_weights; }
    double controlPointTolerance() const { return m_ctrlTol; }
    double knotTolerance() const { return m_knotTol; }
    int numControlPoints() const { return int(m_ctrl.size()); }
    void setControlPointAt(int index, const ge::Point3d& p);

    // Fit data (kept as is; a zero tangent means none). A spline without control points of
    // its own takes those of the cubic through the fit points: its parameters grow by the
    // chord lengths (their square roots, or by one, as knotParameterization() says), its ends
    // have the tangents given (a tangent is the derivative by that parameter), or none where
    // none is given (no curvature there).
    void setFitData(const ge::Point3dArray& fitPoints, int degree, double fitTolerance,
                    const ge::Vector3d& startTangent, const ge::Vector3d& endTangent);
    bool hasFitData() const { return !m_fit.empty(); }
    const ge::Point3dArray& fitPoints() const { return m_fit; }
    double fitTolerance() const { return m_fitTol; }
    ge::Vector3d startFitTangent() const { return m_startTangent; }
    ge::Vector3d endFitTangent() const { return m_endTangent; }
    void purgeFitData();

    // Flags of newer files (1: made from fit points), kept for round trip.
    int splineFlags() const { return m_splineFlags; }
    void setSplineFlags(int f);
    // 0 chord length, 1 square root of it, 2 uniform; 15 custom (no fit data).
    int knotParameterization() const { return m_knotParam; }
    void setKnotParameterization(int k);
    // Whether the control points are those of the fit points (then they follow them).
    bool controlPointsFromFit() const { return m_ctrlFromFit; }
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);

    // Curve
    bool isClosed() const override;
    bool isPeriodic() const override { return m_periodic; }
    double getStartParam() const override;
    double getEndParam() const override;
    ge::Point3d getStartPoint() const override;
    ge::Point3d getEndPoint() const override;
    ge::Point3d getPointAtParam(double param) const override;
    double getParamAtPoint(const ge::Point3d& p) const override;
    ge::Point3d getClosestPointTo(const ge::Point3d& p, bool extend = false) const override;
    ge::Point3dArray samplePoints(double deviation) const override;

    // Entity
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grips: the control points, or the fit points of a spline without control points.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    void intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    bool hasNurbs() const;
    void fitNurbs();

    int m_degree = 3;
    bool m_rational = false;
    bool m_closed = false;
    bool m_periodic = false;
    ge::Point3dArray m_ctrl;
    std::vector<double> m_knots;
    std::vector<double> m_weights;
    double m_ctrlTol = 1e-10;
    double m_knotTol = 1e-10;
    ge::Point3dArray m_fit;
    double m_fitTol = 0.0;
    ge::Vector3d m_startTangent;
    ge::Vector3d m_endTangent;
    int m_splineFlags = 0;
    int m_knotParam = 0;
    bool m_ctrlFromFit = false;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
};

} // namespace cad::db
