#pragma once

#include "cad/db/Polyline2d.h"

#include <array>
#include <utility>

namespace cad::db {

struct PolyFaceMeshVertexData {
    ge::Point3d position; // world
    int flags = kVertexMesh | kVertexPolyface;
    bool operator==(const PolyFaceMeshVertexData& o) const = default;
};

// Point of a polyface mesh (an object of its own, owned by the mesh).
class PolyFaceMeshVertex : public Entity {
    CAD_DB_DECLARE_MEMBERS(PolyFaceMeshVertex)
public:
    PolyFaceMeshVertex() = default;
    const PolyFaceMeshVertexData& data() const { return m_data; }
    void setData(const PolyFaceMeshVertexData& d);
    ge::Point3d position() const { return m_data.position; }
    void setPosition(const ge::Point3d& p);

private:
    PolyFaceMeshVertexData m_data;
};

// Up to four 1-based vertex numbers of a face; 0 ends the face early. A negative number
// hides the edge that starts at that vertex.
struct FaceRecordData {
    std::array<int16_t, 4> indices{0, 0, 0, 0};
    bool operator==(const FaceRecordData& o) const = default;
};

// Face of a polyface mesh (an object of its own, owned by the mesh).
class FaceRecord : public Entity {
    CAD_DB_DECLARE_MEMBERS(FaceRecord)
public:
    FaceRecord() = default;
    const FaceRecordData& data() const { return m_data; }
    void setData(const FaceRecordData& d);
    // Vertex number (1-based, 0 = none) of corner i (0..3), without its edge sign.
    int16_t getVertexAt(unsigned i) const;
    void setVertexAt(unsigned i, int16_t vertex);
    bool isEdgeVisibleAt(unsigned i) const;
    void makeEdgeVisibleAt(unsigned i);
    void makeEdgeInvisibleAt(unsigned i);

private:
    FaceRecordData m_data;
};

// Mesh of points and faces that name them; the faces' visible edges are drawn. Like the
// heavy polylines, the mesh keeps the data of its points and faces itself and the ids of
// the objects a file gave it, and copies changes to them while it is in a database.
class PolyFaceMesh : public Entity {
    CAD_DB_DECLARE_MEMBERS(PolyFaceMesh)
public:
    PolyFaceMesh() = default;

    // Adds a point or a face; when the mesh is in a database the object joins it, owned by
    // the mesh. Set the data before appending.
    ObjectId appendVertex(const ObjectPtr<PolyFaceMeshVertex>& vertex);
    ObjectId appendFaceRecord(const ObjectPtr<FaceRecord>& face);
    void appendVertexData(const PolyFaceMeshVertexData& data);
    void appendFaceData(const FaceRecordData& data);
    const std::vector<PolyFaceMeshVertexData>& vertexData() const { return m_vertices; }
    const std::vector<FaceRecordData>& faceData() const { return m_faces; }
    void setVertexData(unsigned index, const PolyFaceMeshVertexData& data);
    void setFaceData(unsigned index, const FaceRecordData& data);
    const ObjectIdArray& vertexIds() const { return m_vertexIds; }
    const ObjectIdArray& faceIds() const { return m_faceIds; }
    // For readers: the sub-entities already in the database, in file order; points and faces
    // are told apart by class, their data is copied, other objects are left out.
    void setSubEntityIds(const ObjectIdArray& ids);
    ObjectId seqendId() const { return m_seqend; }
    void setSeqendId(const ObjectId& id);
    unsigned numVertices() const { return unsigned(m_vertices.size()); }
    unsigned numFaces() const { return unsigned(m_faces.size()); }

    // Visible edges of all faces, as world point pairs; numbers outside the points are skipped.
    std::vector<std::pair<ge::Point3d, ge::Point3d>> visibleEdges() const;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

protected:
    void subErase(bool erasing) override;

private:
    void syncSubEntities();

    std::vector<PolyFaceMeshVertexData> m_vertices;
    std::vector<FaceRecordData> m_faces;
    ObjectIdArray m_vertexIds; // parallel to m_vertices; null where no object exists
    ObjectIdArray m_faceIds;   // parallel to m_faces
    ObjectId m_seqend;
};

} // namespace cad::db
