#pragma once

#include "cad/ge/Extents3d.h"
#include "cad/ge/Point3d.h"

#include <QList>
#include <functional>

struct GEOSContextHandle_HS;
struct GEOSGeom_t;

// Planar questions about outlines (booth outlines): unions, containment, overlap,
// contact, and the outward side of an edge. Only x and y of the points count; an outline
// may or may not repeat its first point at the end. Before every test and union the
// x and y coordinates of the outlines within 1e-6 of each other are made one, vertices
// of different outlines within 1.5e-6 of each other are made one and an edge passing
// that close to another outline's vertex is split there, the points are snapped to a
// grid of 1e-6 drawing units and duplicate and collinear vertices are dropped, so edges
// that differ by rounding noise coincide at any angle. An outline that
// is not a simple polygon after that (fewer than three corners, no area, crossing or
// touching itself) is refused: predicates answer false, unions give nothing. Errors of
// the geometry library are answered the same way.
class PolygonTool {
public:
    PolygonTool();
    ~PolygonTool();
    PolygonTool(const PolygonTool&) = delete;
    PolygonTool& operator=(const PolygonTool&) = delete;

    // Closed, counter-clockwise outline of the union when it is one polygon without holes
    // (first point repeated at the end, no duplicate or collinear vertices); empty when
    // the outlines do not merge into one (apart, touching only at corners, around a hole)
    // or one of them is refused.
    cad::ge::Point3dArray unite(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b);
    // The same for all non-empty outlines; empty when fewer than two are given. With
    // united, the outlines are united in groups of neighbours and united(n) is told each
    // time n of them are in; false from it stops the union (empty).
    cad::ge::Point3dArray uniteAll(const QList<cad::ge::Point3dArray>& outlines,
                                   const std::function<bool(qsizetype)>& united = {});

    bool contains(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b);
    bool containsExtents(const cad::ge::Point3dArray& a, const cad::ge::Extents3d& extents);
    bool containsPoint(const cad::ge::Point3dArray& a, double x, double y);
    // b inside a, or the interiors overlap; shared edges and corners do not count.
    bool overlaps(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b);
    bool overlapsExtents(const cad::ge::Point3dArray& a, const cad::ge::Extents3d& extents);
    // The outlines touch or overlap: the interiors share an area or the boundaries share
    // an edge of positive length (a shared corner alone does not count).
    bool meets(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b);

    // Probes 0.5 from the midpoint of edge i (point i to i + 1) in +x, -x, -y, +y; the
    // first probe inside settles the side (0, 1, 2, 3) and point becomes the midpoint
    // moved by distance away from the inside. False, with side unchanged and point the
    // plain midpoint, when no probe lies inside or the outline is refused; false, point
    // unchanged, for a bad index.
    bool outwardSide(const cad::ge::Point3dArray& outline, int i, cad::ge::Point3d& point, int& side, double distance);

    // The closed five-point outline of a box.
    static cad::ge::Point3dArray extentsOutline(const cad::ge::Extents3d& extents);
    // The outline is a simple polygon once snapped to the grid (what every operation
    // asks of it).
    bool isUsableOutline(const cad::ge::Point3dArray& outline) const;

private:
    enum class Predicate { Contains, Overlaps, Meets };
    bool test(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b, Predicate p);
    // The snapped, cleaned polygon of an outline; null when it is refused.
    GEOSGeom_t* polygon(const cad::ge::Point3dArray& outline) const;
    GEOSGeom_t* ringPolygon(const cad::ge::Point3dArray& ring) const;

    GEOSContextHandle_HS* m_ctx;
};
