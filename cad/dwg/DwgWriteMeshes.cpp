// Polyface and polygon meshes of an AC1021 file, with their points and faces.

#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

// Writes a mesh as a parent record with counts and child handles, followed where needed by records
// for its points, faces and end marker. Children that exist as objects have writers of their own
// here, while children that exist only as data inside the mesh get new handles and are written
// straight after the parent. Both routes share the same helpers for the record body, so the two
// forms come out alike.
void DwgWriter::Impl::writeMeshPoint(int flags, const ge::Point3d& position)
{
    dat.RC(uint8_t(flags));
    dat.BD3(position);
}

// The indices are written signed, so a negative index keeps its sign.
void DwgWriter::Impl::writeFaceIndices(const db::FaceRecordData& d)
{
    for (int16_t i : d.indices)
        dat.BSs(i);
}

template <class MeshVertex>
void DwgWriter::Impl::writeMeshVertex(const MeshVertex& v)
{
    writeMeshPoint(v.data().flags, v.data().position);
    commonEntityHandles(&v);
}

void DwgWriter::Impl::writeFaceRecord(const db::FaceRecord& f)
{
    writeFaceIndices(f.data());
    commonEntityHandles(&f);
}

void DwgWriter::Impl::writePolyFaceMesh(const db::PolyFaceMesh* m)
{
    const uint64_t handle = m->getHandle().value();
    std::vector<uint64_t> points = liveHandles(m->vertexIds());
    std::vector<uint64_t> faces = liveHandles(m->faceIds());
    // Data without objects (made by the program) gets objects of its own.
    const bool own = points.size() != m->numVertices() || faces.size() != m->numFaces();
    // One missing child is enough to renumber the whole mesh: with 8 vertices of which 7 are live,
    // the 7 handles are discarded and 8 new ones made, so that handles and stored data match index
    // by index.
    if (own) {
        points.clear();
        faces.clear();
        for (unsigned i = 0; i < m->numVertices(); ++i)
            points.push_back(newHandle());
        for (unsigned i = 0; i < m->numFaces(); ++i)
            faces.push_back(newHandle());
    }
    // The end marker's handle must be known before the parent is written, because the parent lists
    // it last among its children.
    const uint64_t seqend = subSeqend(m, m->seqendId());
    beginEntity(kTypePolylinePface, m);
    dat.BS(uint16_t(m->numVertices()));
    dat.BS(uint16_t(m->numFaces()));
    dat.BL(uint32_t(points.size() + faces.size()));
    commonEntityHandles(m);
    for (uint64_t h : points)
        H(kHardOwner, h);
    for (uint64_t h : faces)
        H(kHardOwner, h);
    H(kHardOwner, seqend);
    // The parent has to be closed before the first child opens, since records are built one at a
    // time in shared buffers.
    endEntity(m);
    if (own) {
        for (unsigned i = 0; i < m->numVertices(); ++i) {
            beginEntity(kTypeVertexPface, m, points[i], handle, true);
            writeMeshPoint(m->vertexData()[i].flags, m->vertexData()[i].position);
            commonEntityHandles(m);
            endEntity(m);
        }
        for (unsigned i = 0; i < m->numFaces(); ++i) {
            beginEntity(kTypeVertexPfaceFace, m, faces[i], handle, true);
            writeFaceIndices(m->faceData()[i]);
            commonEntityHandles(m);
            endEntity(m);
        }
    }
    if (!isLive(m->seqendId()))
        writeSeqend(m, seqend, handle);
}

void DwgWriter::Impl::writePolygonMesh(const db::PolygonMesh* m)
{
    const uint64_t handle = m->getHandle().value();
    std::vector<uint64_t> points = liveHandles(m->vertexIds());
    // Same rule as for the polyface mesh, with points only.
    const bool own = points.size() != m->numVertices();
    if (own) {
        points.clear();
        for (unsigned i = 0; i < m->numVertices(); ++i)
            points.push_back(newHandle());
    }
    const uint64_t seqend = subSeqend(m, m->seqendId());
    beginEntity(kTypePolylineMesh, m);
    dat.BSs(m->polyFlags());
    dat.BSs(int(m->polyMeshType()));
    dat.BS(uint16_t(m->mSize()));
    dat.BS(uint16_t(m->nSize()));
    dat.BS(uint16_t(m->mSurfaceDensity()));
    dat.BS(uint16_t(m->nSurfaceDensity()));
    dat.BL(uint32_t(points.size()));
    commonEntityHandles(m);
    for (uint64_t h : points)
        H(kHardOwner, h);
    H(kHardOwner, seqend);
    endEntity(m);
    if (own) {
        for (unsigned i = 0; i < m->numVertices(); ++i) {
            beginEntity(kTypeVertexMesh, m, points[i], handle, true);
            writeMeshPoint(m->vertexData()[i].flags, m->vertexData()[i].position);
            commonEntityHandles(m);
            endEntity(m);
        }
    }
    if (!isLive(m->seqendId()))
        writeSeqend(m, seqend, handle);
}

// The template body is visible only in this source, so the two vertex types used elsewhere are
// instantiated here.
template void DwgWriter::Impl::writeMeshVertex(const db::PolyFaceMeshVertex&);
template void DwgWriter::Impl::writeMeshVertex(const db::PolygonMeshVertex&);

} // namespace cad::dwg
