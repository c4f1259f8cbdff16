#pragma once

#include "cad/db/Entity.h"

namespace cad::db {

namespace detail {
struct GeomPiece;
}

// Vertex flags as stored.
enum VertexFlags {
    kVertexFitExtra = 1,     // added by curve fitting
    kVertexTangent = 2,      // curve-fit tangent defined
    kVertexSplineFit = 8,    // made by spline fitting
    kVertexSplineFrame = 16, // spline frame control point
    kVertex3dPolyline = 32,
    kVertexMesh = 64,
    kVertexPolyface = 128,
};

// End marker of the vertices of a polyline and of the attributes of a block reference.
class SequenceEnd : public Entity {
    CAD_DB_DECLARE_MEMBERS(SequenceEnd)
public:
    SequenceEnd() = default;
};

struct Vertex2dData {
    ge::Point3d position; // object coordinates of the polyline's normal; z is the elevation
    double startWidth = 0.0;
    double endWidth = 0.0;
    double bulge = 0.0;
    double tangent = 0.0; // curve-fit tangent direction
    int flags = 0;
    int32_t identifier = 0;
    bool operator==(const Vertex2dData& o) const = default;
};

// Vertex of a 2-D polyline, as files store it (an object of its own, owned by the polyline).
class Vertex2d : public Entity {
    CAD_DB_DECLARE_MEMBERS(Vertex2d)
public:
    Vertex2d() = default;
    const Vertex2dData& data() const { return m_data; }
    void setData(const Vertex2dData& d);
    ge::Point3d position() const { return m_data.position; }
    void setPosition(const ge::Point3d& p);
    double bulge() const { return m_data.bulge; }
    void setBulge(double b);

private:
    Vertex2dData m_data;
};

struct Vertex3dData {
    ge::Point3d position; // world
    int flags = kVertex3dPolyline;
    bool operator==(const Vertex3dData& o) const = default;
};

class Vertex3d : public Entity {
    CAD_DB_DECLARE_MEMBERS(Vertex3d)
public:
    Vertex3d() = default;
    const Vertex3dData& data() const { return m_data; }
    void setData(const Vertex3dData& d);
    ge::Point3d position() const { return m_data.position; }
    void setPosition(const ge::Point3d& p);

private:
    Vertex3dData m_data;
};

// Polyline of the older, heavy kind with vertex objects. The polyline keeps the vertex
// data itself (its geometry follows from it, clones included) and the ids of the vertex
// objects a file gave it; while it is in a database, changes are copied to them.
template <class Vertex, class VertexData>
class HeavyPolyline : public Curve {
public:
    // Adds a vertex; when the polyline is in a database the vertex object joins it,
    // owned by the polyline. Set the vertex data before appending.
    ObjectId appendVertex(const ObjectPtr<Vertex>& vertex);
    void appendVertexData(const VertexData& data);
    const std::vector<VertexData>& vertexData() const { return m_vertices; }
    void setVertexData(unsigned index, const VertexData& data);
    const ObjectIdArray& vertexIds() const { return m_vertexIds; }
    // For readers: the vertex objects already in the database, in order (their data is copied).
    void setVertexIds(const ObjectIdArray& ids);
    ObjectId seqendId() const { return m_seqend; }
    void setSeqendId(const ObjectId& id);
    unsigned numVerts() const { return unsigned(m_vertices.size()); }

    int polyFlags() const { return m_flags; }
    void setPolyFlags(int f);
    void setClosed(bool closed);

    // World points of the displayed vertices (spline frame points left out).
    virtual ge::Point3dArray displayPoints() const = 0;

    // Curve (parameter: vertex index of the displayed vertices)
    bool isClosed() const override { return m_flags & 1; }
    double getStartParam() const override { return 0.0; }
    double getEndParam() const override;
    ge::Point3d getStartPoint() const override;
    ge::Point3d getEndPoint() const override;

    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const override;
    void visitReferences(ReferenceVisitor& v) override;

protected:
    explicit HeavyPolyline(int flags) : m_flags(flags) {}
    void subErase(bool erasing) override;
    // Indices of the displayed vertices.
    std::vector<unsigned> displayed() const;
    // Which vertices the grips of the displayed ones move.
    std::vector<bool> movedByGrips(const std::vector<int>& indices) const;
    void syncVertexObjects();

    int m_flags;
    std::vector<VertexData> m_vertices;
    ObjectIdArray m_vertexIds; // parallel to m_vertices; null where no object exists
    ObjectId m_seqend;
};

extern template class HeavyPolyline<Vertex2d, Vertex2dData>;
extern template class HeavyPolyline<Vertex3d, Vertex3dData>;

class Polyline2d : public HeavyPolyline<Vertex2d, Vertex2dData> {
    CAD_DB_DECLARE_MEMBERS(Polyline2d)
public:
    enum CurveType { kSimple = 0, kFitCurve = 1, kQuadSpline = 5, kCubicSpline = 6 };

    Polyline2d() : HeavyPolyline(0) {}

    CurveType curveType() const { return m_curveType; }
    void setCurveType(CurveType t);
    double defaultStartWidth() const { return m_startWidth; }
    double defaultEndWidth() const { return m_endWidth; }
    void setDefaultWidths(double s, double e);
    double elevation() const { return m_elevation; }
    void setElevation(double e);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);

    ge::Point3dArray displayPoints() const override;
    void getPieces(std::vector<detail::GeomPiece>& out) const;

    ge::Point3d getPointAtParam(double param) const override;
    double getArea() const override;
    ge::Point3dArray samplePoints(double deviation) const override;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    void explode(EntityPtrArray& entities) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    CurveType m_curveType = kSimple;
    double m_startWidth = 0.0;
    double m_endWidth = 0.0;
    double m_elevation = 0.0;
    double m_thickness = 0.0;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
};

// 3-D polyline with vertex objects; its vertices are world points.
class Polyline3d : public HeavyPolyline<Vertex3d, Vertex3dData> {
    CAD_DB_DECLARE_MEMBERS(Polyline3d)
public:
    enum CurveType { kSimple = 0, kQuadSpline = 5, kCubicSpline = 6 };

    Polyline3d() : HeavyPolyline(8) {}

    CurveType curveType() const { return m_curveType; }
    void setCurveType(CurveType t);

    ge::Point3dArray displayPoints() const override;

    ge::Point3d getPointAtParam(double param) const override;
    ge::Point3dArray samplePoints(double deviation) const override;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    void explode(EntityPtrArray& entities) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    CurveType m_curveType = kSimple;
};

} // namespace cad::db
