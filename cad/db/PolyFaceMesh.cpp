#include "cad/db/PolyFaceMesh.h"

#include "cad/db/detail/OwnedVertices.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <cstdlib>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(PolyFaceMeshVertex, Entity, "AcDbPolyFaceMeshVertex", "VERTEX")
CAD_DB_DEFINE_MEMBERS(FaceRecord, Entity, "AcDbFaceRecord", "VERTEX")
CAD_DB_DEFINE_MEMBERS(PolyFaceMesh, Entity, "AcDbPolyFaceMesh", "POLYLINE")

CAD_DB_SETTER(PolyFaceMeshVertex, setData, const PolyFaceMeshVertexData&, m_data)
CAD_DB_SETTER(PolyFaceMeshVertex, setPosition, const ge::Point3d&, m_data.position)
CAD_DB_SETTER(FaceRecord, setData, const FaceRecordData&, m_data)
CAD_DB_SETTER(PolyFaceMesh, setSeqendId, const ObjectId&, m_seqend)

namespace polyface_mesh {

void checkCorner(unsigned i)
{
    if (i > 3)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("face corner %1").arg(i));
}

// Number of corners in use: up to the first 0.
unsigned cornerCount(const FaceRecordData& f)
{
    unsigned n = 0;
    while (n < 4 && f.indices[n] != 0)
        ++n;
    return n;
}

} // namespace polyface_mesh

using namespace polyface_mesh;

// ---- face record ---------------------------------------------------------------------

int16_t FaceRecord::getVertexAt(unsigned i) const
{
    checkCorner(i);
    return int16_t(std::abs(m_data.indices[i]));
}

void FaceRecord::setVertexAt(unsigned i, int16_t vertex)
{
    checkCorner(i);
    assertWriteEnabled();
    const bool hidden = m_data.indices[i] < 0;
    const int16_t v = int16_t(std::abs(vertex));
    m_data.indices[i] = hidden ? int16_t(-v) : v;
}

bool FaceRecord::isEdgeVisibleAt(unsigned i) const
{
    checkCorner(i);
    return m_data.indices[i] >= 0;
}

void FaceRecord::makeEdgeVisibleAt(unsigned i)
{
    checkCorner(i);
    assertWriteEnabled();
    m_data.indices[i] = int16_t(std::abs(m_data.indices[i]));
}

void FaceRecord::makeEdgeInvisibleAt(unsigned i)
{
    checkCorner(i);
    assertWriteEnabled();
    m_data.indices[i] = int16_t(-std::abs(m_data.indices[i]));
}

// ---- mesh ----------------------------------------------------------------------------

ObjectId PolyFaceMesh::appendVertex(const ObjectPtr<PolyFaceMeshVertex>& vertex)
{
    assertWriteEnabled();
    ObjectId id = detail::ownedVertexAppend(this, vertex, m_vertexIds);
    m_vertices.push_back(vertex->data());
    return id;
}

ObjectId PolyFaceMesh::appendFaceRecord(const ObjectPtr<FaceRecord>& face)
{
    assertWriteEnabled();
    ObjectId id = detail::ownedVertexAppend(this, face, m_faceIds);
    m_faces.push_back(face->data());
    return id;
}

void PolyFaceMesh::appendVertexData(const PolyFaceMeshVertexData& d)
{
    assertWriteEnabled();
    m_vertices.push_back(d);
    m_vertexIds.push_back(ObjectId());
}

void PolyFaceMesh::appendFaceData(const FaceRecordData& d)
{
    assertWriteEnabled();
    m_faces.push_back(d);
    m_faceIds.push_back(ObjectId());
}

void PolyFaceMesh::setVertexData(unsigned index, const PolyFaceMeshVertexData& d)
{
    if (index >= m_vertices.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("vertex %1").arg(index));
    assertWriteEnabled();
    m_vertices[index] = d;
    syncSubEntities();
}

void PolyFaceMesh::setFaceData(unsigned index, const FaceRecordData& d)
{
    if (index >= m_faces.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("face %1").arg(index));
    assertWriteEnabled();
    m_faces[index] = d;
    syncSubEntities();
}

void PolyFaceMesh::setSubEntityIds(const ObjectIdArray& ids)
{
    assertWriteEnabled();
    m_vertices.clear();
    m_faces.clear();
    m_vertexIds.clear();
    m_faceIds.clear();
    for (const ObjectId& id : ids) {
        if (auto v = id.tryOpen<PolyFaceMeshVertex>(kForRead, true)) {
            m_vertices.push_back(v->data());
            m_vertexIds.push_back(id);
        } else if (auto f = id.tryOpen<FaceRecord>(kForRead, true)) {
            m_faces.push_back(f->data());
            m_faceIds.push_back(id);
        }
    }
}

void PolyFaceMesh::syncSubEntities()
{
    if (!isDatabaseResident())
        return;
    detail::ownedVertexSync<PolyFaceMeshVertex>(m_vertexIds, m_vertices);
    detail::ownedVertexSync<FaceRecord>(m_faceIds, m_faces);
}

std::vector<std::pair<ge::Point3d, ge::Point3d>> PolyFaceMesh::visibleEdges() const
{
    std::vector<std::pair<ge::Point3d, ge::Point3d>> out;
    const size_t nv = m_vertices.size();
    for (const FaceRecordData& f : m_faces) {
        const unsigned n = cornerCount(f);
        if (n < 2)
            continue;
        // A face of two corners is one edge, not the same edge twice.
        const unsigned edges = n == 2 ? 1 : n;
        for (unsigned k = 0; k < edges; ++k) {
            if (f.indices[k] < 0)
                continue;
            const size_t a = size_t(std::abs(f.indices[k]));
            const size_t b = size_t(std::abs(f.indices[(k + 1) % n]));
            if (a > nv || b > nv)
                continue;
            out.emplace_back(m_vertices[a - 1].position, m_vertices[b - 1].position);
        }
    }
    return out;
}

bool PolyFaceMesh::getGeomExtents(ge::Extents3d& extents) const
{
    if (m_vertices.empty())
        return false;
    extents = ge::Extents3d();
    for (const PolyFaceMeshVertexData& v : m_vertices)
        extents.addPoint(v.position);
    return true;
}

void PolyFaceMesh::transformBy(const ge::Matrix3d& x)
{
    assertWriteEnabled();
    for (PolyFaceMeshVertexData& v : m_vertices)
        v.position = x * v.position;
    syncSubEntities();
}

bool PolyFaceMesh::worldDraw(gi::WorldDraw* wd) const
{
    // Runs of visible edges that meet end to start become one polyline.
    ge::Point3dArray run;
    auto flush = [&]() {
        if (run.size() >= 2)
            wd->geometry().polyline(int(run.size()), run.data());
        run.clear();
    };
    for (const auto& [a, b] : visibleEdges()) {
        if (run.empty() || !run.back().isEqualTo(a)) {
            flush();
            run.push_back(a);
        }
        run.push_back(b);
    }
    flush();
    return true;
}

void PolyFaceMesh::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    for (ObjectId& id : m_vertexIds)
        v.visit(id, ReferenceKind::HardOwner);
    for (ObjectId& id : m_faceIds)
        v.visit(id, ReferenceKind::HardOwner);
    v.visit(m_seqend, ReferenceKind::HardOwner);
}

void PolyFaceMesh::subErase(bool erasing)
{
    detail::ownedVertexErase(this, {&m_vertexIds, &m_faceIds}, m_seqend, erasing);
}

} // namespace cad::db
