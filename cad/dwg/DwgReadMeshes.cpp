// Polyface and polygon meshes of a DWG file and their points and faces.

#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/dwg/DwgReaderImpl.h"

namespace cad::dwg {

// Reads the mesh records of a drawing: vertices, faces and the two mesh headers. Each method takes
// the values from the data stream in their stored order, and the handles follow through a shared
// helper or readHandles. Order matters, since a value left unread would shift all that follow.
void DwgReader::Impl::readPolyFaceMeshVertex(DwgRecordRead& rec, db::PolyFaceMeshVertex& e)
{
    db::PolyFaceMeshVertexData d;
    readPointVertex(rec, d.flags, d.position);
    e.setData(d);
}

void DwgReader::Impl::readFaceRecord(DwgRecordRead& rec, db::FaceRecord& e)
{
    db::FaceRecordData d;
    // The cast brings back the sign of an index: a stored 65535 becomes -1.
    for (int16_t& i : d.indices)
        i = int16_t(rec.s.dat.BS());
    e.setData(d);
    readHandles(rec);
}

void DwgReader::Impl::readPolygonMeshVertex(DwgRecordRead& rec, db::PolygonMeshVertex& e)
{
    db::PolygonMeshVertexData d;
    readPointVertex(rec, d.flags, d.position);
    e.setData(d);
}

void DwgReader::Impl::readPolyFaceMesh(DwgRecordRead& rec, db::PolyFaceMesh&)
{
    rec.s.dat.BS(); // number of points
    rec.s.dat.BS(); // number of faces
    readVertexOwner(rec);
}

void DwgReader::Impl::readPolygonMesh(DwgRecordRead& rec, db::PolygonMesh& e)
{
    BitReader& r = rec.s.dat;
    e.setPolyFlags(r.BS());
    const int curve = r.BS();
    using M = db::PolygonMesh;
    // A curve value other than these three is read as a simple mesh.
    e.setPolyMeshType(curve == M::kQuadSurfaceMesh || curve == M::kCubicSurfaceMesh || curve == M::kBezierSurfaceMesh
                          ? M::PolyMeshType(curve)
                          : M::kSimpleMesh);
    const int m = r.BS();
    const int n = r.BS();
    e.setSize(m, n);
    const int md = r.BS();
    const int nd = r.BS();
    e.setSurfaceDensity(md, nd);
    readVertexOwner(rec);
}

} // namespace cad::dwg
