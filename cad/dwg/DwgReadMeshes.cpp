// Polyface and polygon meshes of a DWG file and their points and faces.

#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgUtil.h"

namespace cad::dwg {

using db::ObjectPtr;

bool DwgReader::Impl::readMesh(DwgStreams& s, int type, uint64_t handle, DwgObjectInfo& oi, ObjectPtr<db::Object>& out)
{
    BitReader& r = s.dat;
    DwgEntityFlags f;
    switch (type) {
    case kTypeVertexPface: {
        auto e = db::PolyFaceMeshVertex::createObject();
        db::PolyFaceMeshVertexData d;
        readPointVertex(s, e.get(), oi, d.flags, d.position);
        e->setData(d);
        out = e;
        return true;
    }
    case kTypeVertexPfaceFace: {
        auto e = db::FaceRecord::createObject();
        readEntityCommon(s, e.get(), f);
        db::FaceRecordData d;
        for (int16_t& i : d.indices)
            i = int16_t(r.BS());
        e->setData(d);
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case kTypeVertexMesh: {
        auto e = db::PolygonMeshVertex::createObject();
        db::PolygonMeshVertexData d;
        readPointVertex(s, e.get(), oi, d.flags, d.position);
        e->setData(d);
        out = e;
        return true;
    }
    case kTypePolylinePface:
    case kTypePolylineMesh:
        break;
    default:
        return false;
    }

    ObjectPtr<db::Entity> e;
    if (type == kTypePolylinePface) {
        auto p = db::PolyFaceMesh::createObject();
        readEntityCommon(s, p.get(), f);
        r.BS(); // number of points
        r.BS(); // number of faces
        e = p;
    } else {
        auto p = db::PolygonMesh::createObject();
        readEntityCommon(s, p.get(), f);
        p->setPolyFlags(r.BS());
        const int curve = r.BS();
        using M = db::PolygonMesh;
        p->setPolyMeshType(curve == M::kQuadSurfaceMesh || curve == M::kCubicSurfaceMesh || curve == M::kBezierSurfaceMesh
                               ? M::PolyMeshType(curve)
                               : M::kSimpleMesh);
        const int m = r.BS();
        const int n = r.BS();
        p->setSize(m, n);
        const int md = r.BS();
        const int nd = r.BS();
        p->setSurfaceDensity(md, nd);
        e = p;
    }
    uint32_t numOwned = 0;
    if (s.r2004())
        numOwned = r.BL();
    readEntityHandles(s, e.get(), oi, f);
    readSubEntities(s, handle, numOwned, "too many vertices");
    out = e;
    return true;
}

} // namespace cad::dwg
