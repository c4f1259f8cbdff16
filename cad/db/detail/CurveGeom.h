#pragma once

// Geometry shared by the entity kinds: outlines as pieces (segments, rays, lines and
// circular arcs) in world coordinates, intersections of pieces, and helpers of the
// object coordinate system of planar entities.

#include "cad/db/Entity.h"
#include "cad/ge/CircArc3d.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Matrix3d.h"

#include <vector>

namespace cad::db::detail {

struct GeomPiece {
    enum Kind { Segment, Ray, XLine, Arc };
    Kind kind = Segment;
    ge::Point3d a;     // segment start, ray and line base
    ge::Point3d b;     // segment end, a point further along rays and lines
    ge::CircArc3d arc; // arcs and circles

    static GeomPiece segment(const ge::Point3d& s, const ge::Point3d& e)
    {
        GeomPiece p;
        p.kind = Segment;
        p.a = s;
        p.b = e;
        return p;
    }
    static GeomPiece circArc(const ge::CircArc3d& c)
    {
        GeomPiece p;
        p.kind = Arc;
        p.arc = c;
        return p;
    }
};
using GeomPieces = std::vector<GeomPiece>;

// Outline pieces of an entity in world coordinates (curved kinds other than arcs are
// sampled finely). False when the kind has no outline.
bool entityPieces(const Entity* e, GeomPieces& out);
// Intersections of two pieces; extendA/extendB take segments as unbounded lines and
// arcs as full circles.
void intersectPieces(const GeomPiece& a, const GeomPiece& b, bool extendA, bool extendB, ge::Point3dArray& out);
// Intersections of two entities through their pieces.
void intersectEntities(const Entity* a, const Entity* b, Intersect type, ge::Point3dArray& out);

// Axes of the object coordinate system of a normal.
struct Ocs {
    ge::Vector3d x, y, z;
    explicit Ocs(const ge::Vector3d& normal);
    ge::Point3d toWorld(const ge::Point2d& p, double elevation) const
    {
        return ge::Point3d() + x * p.x + y * p.y + z * elevation;
    }
    ge::Point3d toWorld(const ge::Point3d& p) const { return ge::Point3d() + x * p.x + y * p.y + z * p.z; }
    ge::Point3d toOcs(const ge::Point3d& w) const
    {
        ge::Vector3d v = w.asVector();
        return {v.dotProduct(x), v.dotProduct(y), v.dotProduct(z)};
    }
    // Angle of a direction measured in the OCS plane from its x axis.
    double angleOf(const ge::Vector3d& v) const;
};

// Normal of a planar entity after a transformation (unit; the old one when degenerate).
ge::Vector3d transformNormal(const ge::Matrix3d& x, const ge::Vector3d& n);
// Raises cad::Error(NotApplicable) unless the transformation keeps shapes (uniform scale).
void requireUniform(const ge::Matrix3d& x, const char* kind);
// Scale factor of a uniformly scaled transformation.
double uniformScale(const ge::Matrix3d& x);

// Object snap helpers over pieces (all world coordinates).
void pieceOsnap(const GeomPiece& p, OsnapMode mode, const ge::Point3d& pick, const ge::Point3d& last,
                ge::Point3dArray& pts, bool ends = true);
// Closest point of a set of pieces.
bool closestOnPieces(const GeomPieces& pieces, const ge::Point3d& p, ge::Point3d& best);
// Extents of pieces.
ge::Extents3d piecesExtents(const GeomPieces& pieces);

// Bulge of an arc segment from a to b that passes through the arc of given sweep
// (sweep > 0 counter-clockwise).
inline double bulgeFromSweep(double sweep) { return std::tan(sweep / 4.0); }
// Circular arc of a polyline segment in its OCS plane (world coordinates).
ge::CircArc3d bulgeArc(const ge::Point2d& a, const ge::Point2d& b, double bulge, const Ocs& ocs, double elevation);

} // namespace cad::db::detail
