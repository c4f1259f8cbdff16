#pragma once

#include "cad/db/Entity.h"
#include "cad/ge/CircArc3d.h"
#include "cad/ge/Line3d.h"

namespace cad::db {

namespace detail {
struct GeomPiece;
}

// Lightweight polyline: 2-D vertices in the plane of its normal (object coordinates) at
// an elevation, each with a bulge (tan of a quarter of the segment's sweep, positive
// counter-clockwise) and start and end widths (negative: the constant width).
// The parameter of vertex i is i.
class Polyline : public Curve {
    CAD_DB_DECLARE_MEMBERS(Polyline)
public:
    enum SegType { kLine, kArc, kCoincident, kPoint, kEmpty };

    struct Vertex {
        ge::Point2d point;
        double bulge = 0.0;
        double startWidth = -1.0;
        double endWidth = -1.0;
        int32_t identifier = 0; // vertex identifier stored by newer files
        bool operator==(const Vertex& o) const
        {
            return point == o.point && bulge == o.bulge && startWidth == o.startWidth && endWidth == o.endWidth
                   && identifier == o.identifier;
        }
    };

    Polyline() = default;

    // Vertices
    unsigned numVerts() const { return unsigned(m_vertices.size()); }
    // Inserts a vertex before index (an index at or past the end appends); the vertices
    // from index on move up by one.
    void addVertexAt(unsigned index, const ge::Point2d& point, double bulge = 0.0, double startWidth = -1.0,
                     double endWidth = -1.0, int32_t vertexIdentifier = 0);
    // Raises cad::Error(OutOfRange) for an index past the last vertex.
    void removeVertexAt(unsigned index);
    void reset(bool reuse, unsigned numVerts); // keeps the first numVerts vertices when reuse
    void setPointAt(unsigned index, const ge::Point2d& point);
    void setBulgeAt(unsigned index, double bulge);
    void setWidthsAt(unsigned index, double startWidth, double endWidth);
    void setVertexIdentifierAt(unsigned index, int32_t id);
    // World point of a vertex.
    ge::Point3d getPointAt(unsigned index) const;
    ge::Point2d getPoint2dAt(unsigned index) const;
    double getBulgeAt(unsigned index) const;
    void getWidthsAt(unsigned index, double& startWidth, double& endWidth) const;
    int32_t getVertexIdentifierAt(unsigned index) const;
    const std::vector<Vertex>& vertices() const { return m_vertices; }
    void setVertices(const std::vector<Vertex>& v);

    // Properties
    void setClosed(bool closed);
    bool hasPlinegen() const { return m_plinegen; }
    void setPlinegen(bool on);
    double getConstantWidth() const { return m_constantWidth; }
    void setConstantWidth(double w);
    double elevation() const { return m_elevation; }
    void setElevation(double e);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);
    bool hasBulges() const;
    bool hasWidth() const;
    bool isOnlyLines() const { return !hasBulges(); }

    // Segments (segment i runs from vertex i to vertex i+1, the last one of a closed
    // polyline back to vertex 0).
    unsigned numSegments() const;
    SegType segType(unsigned index) const;
    ge::LineSeg3d getLineSegAt(unsigned index) const;
    // Arc of a segment from its start vertex to its end vertex (the arc's normal is the
    // polyline's for positive bulges, reversed for negative ones).
    ge::CircArc3d getArcSegAt(unsigned index) const;
    void getPieces(std::vector<detail::GeomPiece>& out) const;

    // Curve
    bool isClosed() const override { return m_closed; }
    double getStartParam() const override { return 0.0; }
    double getEndParam() const override { return double(numSegments()); }
    ge::Point3d getStartPoint() const override;
    ge::Point3d getEndPoint() const override;
    ge::Point3d getPointAtParam(double param) const override;
    double getParamAtPoint(const ge::Point3d& p) const override;
    double getDistAtParam(double param) const override;
    double getParamAtDist(double dist) const override;
    ge::Vector3d getFirstDeriv(double param) const override;
    ge::Point3d getClosestPointTo(const ge::Point3d& p, bool extend = false) const override;
    // Area enclosed by the closed outline (bulges included), always positive; open
    // polylines count as closed by a straight segment.
    double getArea() const override;
    ge::Point3dArray samplePoints(double deviation) const override;

    // Entity
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grips: the vertices in order.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    void intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const override;
    // Lines and arcs, one per segment with a length.
    void explode(EntityPtrArray& entities) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    void checkIndex(unsigned index) const;
    double segLength(unsigned index) const;

    std::vector<Vertex> m_vertices;
    bool m_closed = false;
    bool m_plinegen = false;
    double m_constantWidth = 0.0;
    double m_elevation = 0.0;
    double m_thickness = 0.0;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
};

} // namespace cad::db
