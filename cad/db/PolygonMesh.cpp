#include "cad/db/PolygonMesh.h"

#include "cad/db/detail/OwnedVertices.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(PolygonMeshVertex, Entity, "AcDbPolygonMeshVertex", "VERTEX")
CAD_DB_DEFINE_MEMBERS(PolygonMesh, Entity, "AcDbPolygonMesh", "POLYLINE")

CAD_DB_SETTER(PolygonMeshVertex, setData, const PolygonMeshVertexData&, m_data)
CAD_DB_SETTER(PolygonMeshVertex, setPosition, const ge::Point3d&, m_data.position)
CAD_DB_SETTER(PolygonMesh, setSeqendId, const ObjectId&, m_seqend)
CAD_DB_SETTER(PolygonMesh, setPolyFlags, int, m_flags)
CAD_DB_SETTER(PolygonMesh, setPolyMeshType, PolyMeshType, m_type)

ObjectId PolygonMesh::appendVertex(const ObjectPtr<PolygonMeshVertex>& vertex)
{
    assertWriteEnabled();
    ObjectId id = detail::ownedVertexAppend(this, vertex, m_vertexIds);
    m_vertices.push_back(vertex->data());
    return id;
}

void PolygonMesh::appendVertexData(const PolygonMeshVertexData& d)
{
    assertWriteEnabled();
    m_vertices.push_back(d);
    m_vertexIds.push_back(ObjectId());
}

void PolygonMesh::setVertexData(unsigned index, const PolygonMeshVertexData& d)
{
    if (index >= m_vertices.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("vertex %1").arg(index));
    assertWriteEnabled();
    m_vertices[index] = d;
    syncSubEntities();
}

void PolygonMesh::setSubEntityIds(const ObjectIdArray& ids)
{
    assertWriteEnabled();
    m_vertices.clear();
    m_vertexIds.clear();
    for (const ObjectId& id : ids) {
        if (auto v = id.tryOpen<PolygonMeshVertex>(kForRead, true)) {
            m_vertices.push_back(v->data());
            m_vertexIds.push_back(id);
        }
    }
}

void PolygonMesh::setSize(int m, int n)
{
    if (m < 0 || n < 0)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("mesh size %1 x %2").arg(m).arg(n));
    assertWriteEnabled();
    m_mSize = m;
    m_nSize = n;
}

void PolygonMesh::setSurfaceDensity(int m, int n)
{
    if (m < 0 || n < 0)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("surface density %1 x %2").arg(m).arg(n));
    assertWriteEnabled();
    m_mDensity = m;
    m_nDensity = n;
}

void PolygonMesh::setMClosed(bool closed)
{
    assertWriteEnabled();
    m_flags = closed ? (m_flags | kClosedM) : (m_flags & ~kClosedM);
}

void PolygonMesh::setNClosed(bool closed)
{
    assertWriteEnabled();
    m_flags = closed ? (m_flags | kClosedN) : (m_flags & ~kClosedN);
}

void PolygonMesh::syncSubEntities()
{
    if (isDatabaseResident())
        detail::ownedVertexSync<PolygonMeshVertex>(m_vertexIds, m_vertices);
}

ge::Point3dArray PolygonMesh::displayGrid(int& rows, int& columns) const
{
    ge::Point3dArray control, fit;
    for (const PolygonMeshVertexData& v : m_vertices)
        (v.flags & kVertexSplineFit ? fit : control).push_back(v.position);
    rows = columns = 0;
    auto fills = [](const ge::Point3dArray& p, int m, int n) {
        return m > 0 && n > 0 && size_t(m) * size_t(n) <= p.size();
    };
    if ((m_flags & kSurfaceFit) && fills(fit, m_mDensity, m_nDensity)) {
        rows = m_mDensity;
        columns = m_nDensity;
        fit.resize(size_t(rows) * size_t(columns));
        return fit;
    }
    if (!fills(control, m_mSize, m_nSize))
        return {};
    rows = m_mSize;
    columns = m_nSize;
    control.resize(size_t(rows) * size_t(columns));
    return control;
}

bool PolygonMesh::getGeomExtents(ge::Extents3d& extents) const
{
    if (m_vertices.empty())
        return false;
    extents = ge::Extents3d();
    for (const PolygonMeshVertexData& v : m_vertices)
        extents.addPoint(v.position);
    return true;
}

void PolygonMesh::transformBy(const ge::Matrix3d& x)
{
    assertWriteEnabled();
    for (PolygonMeshVertexData& v : m_vertices)
        v.position = x * v.position;
    syncSubEntities();
}

bool PolygonMesh::worldDraw(gi::WorldDraw* wd) const
{
    int rows = 0, columns = 0;
    const ge::Point3dArray grid = displayGrid(rows, columns);
    ge::Point3dArray line;
    auto draw = [&]() {
        if (line.size() >= 2)
            wd->geometry().polyline(int(line.size()), line.data());
        line.clear();
    };
    // Lines along N (one per row), then along M (one per column).
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j)
            line.push_back(grid[size_t(i) * size_t(columns) + size_t(j)]);
        if (isNClosed() && columns > 2)
            line.push_back(grid[size_t(i) * size_t(columns)]);
        draw();
    }
    for (int j = 0; j < columns; ++j) {
        for (int i = 0; i < rows; ++i)
            line.push_back(grid[size_t(i) * size_t(columns) + size_t(j)]);
        if (isMClosed() && rows > 2)
            line.push_back(grid[size_t(j)]);
        draw();
    }
    return true;
}

void PolygonMesh::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    for (ObjectId& id : m_vertexIds)
        v.visit(id, ReferenceKind::HardOwner);
    v.visit(m_seqend, ReferenceKind::HardOwner);
}

void PolygonMesh::subErase(bool erasing) { detail::ownedVertexErase(this, {&m_vertexIds}, m_seqend, erasing); }

} // namespace cad::db
