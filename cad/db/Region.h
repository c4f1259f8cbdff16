#pragma once

#include "cad/db/ModelerGeometry.h"
#include "cad/db/detail/CurveGeom.h"

namespace cad::db {

// Planar region. A region read from a file keeps its modeler body; a region made from
// curves keeps its boundary loops, from which it draws its outline, reports extents and
// area and explodes.
class Region : public ModelerGeometry {
    CAD_DB_DECLARE_MEMBERS(Region)
public:
    using Loop = std::vector<detail::GeomPiece>;

    Region() = default;

    // One region per closed curve (closed polylines, circles, closed ellipses and
    // splines) and per closed chain of open lines, arcs and polylines meeting end to
    // end. Curves that close nothing are left out; the count of regions tells.
    static void createFromCurves(const EntityPtrArray& curves, std::vector<ObjectPtr<Region>>& regions);

    // Boundary loops (world coordinates).
    const std::vector<Loop>& loops() const { return m_loops; }
    void setLoops(const std::vector<Loop>& loops, const ge::Vector3d& normal);
    void getPieces(std::vector<detail::GeomPiece>& out) const;
    ge::Vector3d normal() const { return m_normal; }
    // Area inside the outer loop less the holes (from the loops; 0 without them).
    double getArea() const;
    double getPerimeter() const;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    void intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const override;
    // Lines and arcs of the loops.
    void explode(EntityPtrArray& entities) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    std::vector<Loop> m_loops;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
};

} // namespace cad::db
