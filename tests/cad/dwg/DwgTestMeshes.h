#pragma once

// Meshes the program makes from data only, for the save and read tests.

#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"

namespace dwgtestmeshes {

// A polygon mesh of m by n points on a sloping grid: 1000 apart in x, 800 in y, rising 10
// with each step of either.
inline cad::db::ObjectPtr<cad::db::PolygonMesh> gridMesh(int m, int n)
{
    auto grid = cad::db::PolygonMesh::createObject();
    grid->setSize(m, n);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            grid->appendVertexData({cad::ge::Point3d(j * 1000.0, i * 800.0, (i + j) * 10.0)});
    return grid;
}

// A polyface mesh of four points and two triangles; the edge from the third point of the
// first triangle is hidden.
inline cad::db::ObjectPtr<cad::db::PolyFaceMesh> twoTriangleMesh()
{
    auto mesh = cad::db::PolyFaceMesh::createObject();
    for (const cad::ge::Point3d& p : {cad::ge::Point3d(0, 0, 0), cad::ge::Point3d(500, 0, 0),
                                      cad::ge::Point3d(500, 500, 0), cad::ge::Point3d(0, 500, 300)})
        mesh->appendVertexData({p});
    mesh->appendFaceData({{1, 2, -3, 0}});
    mesh->appendFaceData({{3, 4, 1, 0}});
    return mesh;
}

} // namespace dwgtestmeshes
