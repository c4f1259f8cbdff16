#pragma once

#include "cad/db/Polyline2d.h"

namespace cad::db {

struct PolygonMeshVertexData {
    ge::Point3d position; // world
    int flags = kVertexMesh;
    bool operator==(const PolygonMeshVertexData& o) const = default;
};

// Point of a polygon mesh (an object of its own, owned by the mesh).
class PolygonMeshVertex : public Entity {
    CAD_DB_DECLARE_MEMBERS(PolygonMeshVertex)
public:
    PolygonMeshVertex() = default;
    const PolygonMeshVertexData& data() const { return m_data; }
    void setData(const PolygonMeshVertexData& d);
    ge::Point3d position() const { return m_data.position; }
    void setPosition(const ge::Point3d& p);

private:
    PolygonMeshVertexData m_data;
};

// Grid of M by N points, row by row (point (i, j) is number i * N + j), drawn as its
// lines in both directions, each direction open or closed. A smoothed mesh also holds
// the points of its surface (M density by N density, flagged as fit points after the
// control points); those are drawn instead of the control grid.
class PolygonMesh : public Entity {
    CAD_DB_DECLARE_MEMBERS(PolygonMesh)
public:
    enum PolyMeshType { kSimpleMesh = 0, kQuadSurfaceMesh = 5, kCubicSurfaceMesh = 6, kBezierSurfaceMesh = 8 };
    enum Flags { kClosedM = 1, kSurfaceFit = 4, kPolygonMeshFlag = 16, kClosedN = 32 };

    PolygonMesh() = default;

    ObjectId appendVertex(const ObjectPtr<PolygonMeshVertex>& vertex);
    void appendVertexData(const PolygonMeshVertexData& data);
    const std::vector<PolygonMeshVertexData>& vertexData() const { return m_vertices; }
    void setVertexData(unsigned index, const PolygonMeshVertexData& data);
    const ObjectIdArray& vertexIds() const { return m_vertexIds; }
    // For readers: the points already in the database, in file order (their data is copied).
    void setSubEntityIds(const ObjectIdArray& ids);
    ObjectId seqendId() const { return m_seqend; }
    void setSeqendId(const ObjectId& id);
    unsigned numVertices() const { return unsigned(m_vertices.size()); }

    int polyFlags() const { return m_flags; }
    void setPolyFlags(int f);
    PolyMeshType polyMeshType() const { return m_type; }
    void setPolyMeshType(PolyMeshType t);
    int mSize() const { return m_mSize; }
    int nSize() const { return m_nSize; }
    void setSize(int m, int n);
    int mSurfaceDensity() const { return m_mDensity; }
    int nSurfaceDensity() const { return m_nDensity; }
    void setSurfaceDensity(int m, int n);
    bool isMClosed() const { return m_flags & kClosedM; }
    bool isNClosed() const { return m_flags & kClosedN; }
    void setMClosed(bool closed);
    void setNClosed(bool closed);

    // The drawn grid: its points row by row and its size (0 x 0 when the points do not
    // fill it).
    ge::Point3dArray displayGrid(int& rows, int& columns) const;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

protected:
    void subErase(bool erasing) override;

private:
    void syncSubEntities();

    int m_flags = kPolygonMeshFlag;
    PolyMeshType m_type = kSimpleMesh;
    int m_mSize = 0, m_nSize = 0;
    int m_mDensity = 0, m_nDensity = 0;
    std::vector<PolygonMeshVertexData> m_vertices;
    ObjectIdArray m_vertexIds;
    ObjectId m_seqend;
};

} // namespace cad::db
