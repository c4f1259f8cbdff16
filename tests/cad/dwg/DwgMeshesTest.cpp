// Polyface and polygon meshes: read from every example version as their DXF exports show
// them, and written back with their points, faces and end markers.

#include "DwgOracle.h"
#include "DwgTestMeshes.h"
#include "DxfTestReader.h"
#include "support/TestPaths.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace dwg_meshes_test {

// Checks polyface and polygon meshes along two paths. Sample drawings are read, saved in memory
// and read again, and both databases are compared with the DXF export of the sample; meshes built
// by the program are saved twice, to show that the objects made by the first save keep their
// handles. A last test writes a sample with added meshes to a file and asks two other DWG readers
// what they find. Handles link the database to the export and are compared as upper-case
// hexadecimal text, where a null id becomes an empty string.
QString hex(const ObjectId& id) { return id.isNull() ? QString() : id.getHandle().ascii(); }

// Finds the entities of a type whose group 330 names the owner, in file order. The owner must be
// given in upper case, because just the export's side is converted. The pointers lead into
// x.entities, so x has to outlive the result.
std::vector<const dxftest::Entity*> ownedBy(const dxftest::File& x, const QString& owner, const char* type)
{
    std::vector<const dxftest::Entity*> out;
    for (const dxftest::Entity& e : x.entities) {
        auto it = e.groups.find(330);
        if (e.type == QLatin1String(type) && it != e.groups.end() && it->second.toUpper() == owner)
            out.push_back(&e);
    }
    return out;
}

// A missing code reads as 0. For a face this is the wanted value: a triangle without a group 74
// gets 0 as its fourth corner, the same as in the face data.
double num(const dxftest::Entity& e, int code)
{
    auto it = e.groups.find(code);
    return it == e.groups.end() ? 0.0 : it->second.toDouble();
}

// The mesh as the DXF export holds it: points and faces with their handles, the end marker.
void expectLikeDxf(const PolyFaceMesh* m, const dxftest::File& x, const dxftest::Entity& header)
{
    const QString h = m->getHandle().ascii();
    EXPECT_EQ(int(m->numVertices()), int(num(header, 71)));
    EXPECT_EQ(int(m->numFaces()), int(num(header, 72)));
    // Points and faces come mixed in one list of VERTEX entities, so each kind has its own running
    // index into the mesh.
    unsigned points = 0, faces = 0;
    for (const dxftest::Entity* v : ownedBy(x, h, "VERTEX")) {
        const int flags = int(num(*v, 70));
        // In a polyface mesh both kinds of VERTEX carry bit 128, but a point also has bit 64: 192
        // is a point, 128 alone is a face.
        if (flags & 64) {
            // A failed ASSERT leaves this function before the index runs out of range, but the
            // calling test carries on with its next checks.
            ASSERT_LT(points, m->numVertices());
            EXPECT_EQ(hex(m->vertexIds()[points]), v->handle.toUpper());
            const PolyFaceMeshVertexData& d = m->vertexData()[points];
            EXPECT_EQ(d.flags, flags);
            EXPECT_NEAR(d.position.x, num(*v, 10), 1e-9);
            EXPECT_NEAR(d.position.y, num(*v, 20), 1e-9);
            EXPECT_NEAR(d.position.z, num(*v, 30), 1e-9);
            ++points;
        } else {
            ASSERT_LT(faces, m->numFaces());
            EXPECT_EQ(hex(m->faceIds()[faces]), v->handle.toUpper());
            // Codes 71 to 74 are the four corners here, while in the mesh header 71 and 72 are the
            // counts. The sign is compared too, as it marks a hidden edge.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(m->faceData()[faces].indices[size_t(k)], int(num(*v, 71 + k))) << "face " << faces;
            ++faces;
        }
    }
    // The loop stops at entries too many in the export; these two lines catch entries too few.
    EXPECT_EQ(points, m->numVertices());
    EXPECT_EQ(faces, m->numFaces());
    const auto seqends = ownedBy(x, h, "SEQEND");
    ASSERT_EQ(seqends.size(), 1u);
    EXPECT_EQ(hex(m->seqendId()), seqends.front()->handle.toUpper());
}

class DwgMeshExamples : public ::testing::TestWithParam<const char*> {};

// Every version holds the same polyface mesh; it reads as a mesh (not kept data), and a save
// as AC1021 brings it back the same, with the handles of its points, faces and end marker.
TEST_P(DwgMeshExamples, PolyfaceMeshMatchesTheDxfExportBeforeAndAfterASave)
{
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam());
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP() << "no samples";
    const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
    std::vector<const dxftest::Entity*> meshes;
    for (const dxftest::Entity& e : x.entities)
        if (e.type == QLatin1String("POLYLINE") && (int(num(e, 70)) & 64))
            meshes.push_back(&e);
    ASSERT_EQ(meshes.size(), 1u);

    DatabasePtr a = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const QByteArray bytes = dwg::writeDwgData(a.get());
    DatabasePtr b = dwg::readDwgData(bytes);
    // The first database is checked after it has been written, so this also shows that saving
    // leaves its mesh unchanged.
    for (Database* d : {a.get(), b.get()}) {
        SCOPED_TRACE(d == a.get() ? "read" : "saved");
        const ObjectId id = d->getObjectId(Handle(meshes.front()->handle.toULongLong(nullptr, 16)), false);
        auto m = id.tryOpen<PolyFaceMesh>();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->ownerId(), d->getModelSpaceId());
        expectLikeDxf(m.get(), x, *meshes.front());
        for (const ObjectId& v : m->vertexIds())
            EXPECT_EQ(v.open<PolyFaceMeshVertex>()->ownerId(), id);
        EXPECT_FALSE(m->visibleEdges().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DwgMeshExamples,
                         ::testing::Values("r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018"));

// Meshes the program made (data without objects): a polygon mesh closed in N and smoothed,
// and a polyface mesh with a hidden edge.
void addMeshes(Database* db)
{
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    auto grid = dwgtestmeshes::gridMesh(3, 4);
    // The two densities differ, and just one direction is closed, so that mixing up M and N would
    // show after the read.
    grid->setSurfaceDensity(6, 7);
    grid->setNClosed(true);
    // Added to the flags already set; a plain assignment would drop those.
    grid->setPolyFlags(grid->polyFlags() | PolygonMesh::kSurfaceFit);
    grid->setPolyMeshType(PolygonMesh::kCubicSurfaceMesh);
    ms->appendEntity(grid);
    ms->appendEntity(dwgtestmeshes::twoTriangleMesh());
}

DatabasePtr meshDrawing()
{
    DatabasePtr db = Database::create(true, kMetric);
    addMeshes(db.get());
    return db;
}

TEST(DwgMeshes, MeshesOfTheProgramRoundTrip)
{
    DatabasePtr a = meshDrawing();
    DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    DatabasePtr c = dwg::readDwgData(dwg::writeDwgData(b.get()));
    // The first database is left out because its meshes are still data without objects; the ids
    // checked below come with the save.
    for (Database* d : {b.get(), c.get()}) {
        SCOPED_TRACE(d == b.get() ? "first save" : "second save");
        std::vector<ObjectPtr<PolygonMesh>> grids;
        std::vector<ObjectPtr<PolyFaceMesh>> meshes;
        for (const ObjectId& id : d->getModelSpaceId().open<BlockTableRecord>()->entityIds()) {
            if (auto g = id.tryOpen<PolygonMesh>())
                grids.push_back(g);
            if (auto m = id.tryOpen<PolyFaceMesh>())
                meshes.push_back(m);
        }
        ASSERT_EQ(grids.size(), 1u);
        ASSERT_EQ(meshes.size(), 1u);
        const PolygonMesh* g = grids.front().get();
        EXPECT_EQ(g->mSize(), 3);
        EXPECT_EQ(g->nSize(), 4);
        EXPECT_EQ(g->mSurfaceDensity(), 6);
        EXPECT_EQ(g->nSurfaceDensity(), 7);
        EXPECT_TRUE(g->isNClosed());
        EXPECT_FALSE(g->isMClosed());
        EXPECT_EQ(g->polyMeshType(), PolygonMesh::kCubicSurfaceMesh);
        ASSERT_EQ(g->numVertices(), 12u);
        // With 4 points in N, index 6 is 1 * 4 + 2: the third point of the second row.
        EXPECT_EQ(g->vertexData()[6].position, ge::Point3d(2000, 800, 30));
        EXPECT_EQ(g->vertexIds().size(), 12u);
        EXPECT_FALSE(g->seqendId().isNull());
        const PolyFaceMesh* m = meshes.front().get();
        ASSERT_EQ(m->numVertices(), 4u);
        ASSERT_EQ(m->numFaces(), 2u);
        EXPECT_EQ(m->vertexData()[3].position, ge::Point3d(0, 500, 300));
        EXPECT_EQ(m->faceData()[0], (FaceRecordData{{1, 2, -3, 0}}));
        EXPECT_EQ(m->faceData()[1], (FaceRecordData{{3, 4, 1, 0}}));
        // A negative corner hides the edge that starts there, and 0 means no fourth corner. Face
        // 1, 2, -3 shows 1-2 and 2-3 but hides 3-1; face 3, 4, 1 shows all three of its edges,
        // which makes 2 + 3 = 5.
        EXPECT_EQ(m->visibleEdges().size(), 5u);
    }
    // The objects the first save made keep their handles in the second.
    auto handles = [](Database* d) {
        QStringList out;
        for (const ObjectId& id : d->getModelSpaceId().open<BlockTableRecord>()->entityIds())
            if (auto m = id.tryOpen<PolyFaceMesh>())
                for (const ObjectId& f : m->faceIds())
                    out << hex(f);
        return out;
    };
    EXPECT_EQ(handles(b.get()), handles(c.get()));
    // Without this, two empty lists would pass the comparison above.
    EXPECT_EQ(handles(b.get()).size(), 2);
}

// The outside readers read the meshes of a saved drawing. libdxfrw finds no vertex objects
// the writer makes for data without objects (the same with 2-D polylines), so it is asked
// about the mesh from the file only.
TEST(DwgMeshes, IndependentReadersReadOurMeshes)
{
    const QString sample = testpaths::samplesDir() + QStringLiteral("/examples/example_2000.dwg");
    if (!QFile::exists(sample))
        GTEST_SKIP() << "no samples";
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed";
    DatabasePtr a = dwg::readDwgFile(sample, nullptr);
    addMeshes(a.get());
    const QString path = testpaths::tempDir() + QStringLiteral("/meshes.dwg");
    dwg::writeDwgFile(a.get(), path);

    const QJsonObject full = dwgoracle::read(path, QStringLiteral("libredwg"));
    ASSERT_FALSE(full.isEmpty());
    EXPECT_TRUE(full[QLatin1String("ok")].toBool());
    const QJsonObject counts = full[QLatin1String("modelSpace")][QLatin1String("countsByType")].toObject();
    // One polyface mesh is the sample's own and one comes from addMeshes(), which also adds the
    // polygon mesh. The 3-D polyline below belongs to the sample.
    EXPECT_EQ(counts[QLatin1String("POLYLINE_PFACE")].toInt(), 2);
    EXPECT_EQ(counts[QLatin1String("POLYLINE_MESH")].toInt(), 1);
    EXPECT_EQ(counts[QLatin1String("POLYLINE_3D")].toInt(), 1);

    const QJsonObject other = dwgoracle::read(path, QStringLiteral("libdxfrw"));
    ASSERT_FALSE(other.isEmpty());
    bool found = false;
    for (const QJsonValue& p : other[QLatin1String("polylines")].toArray())
        if (p[QLatin1String("handle")].toString() == QLatin1String("4E4")) {
            found = true;
            EXPECT_TRUE(p[QLatin1String("mesh")].toBool());
            EXPECT_GT(p[QLatin1String("vertexCount")].toInt(), 0);
        }
    // Guards the checks inside the loop, which would be skipped unnoticed if no polyline had the
    // handle of the sample's mesh.
    EXPECT_TRUE(found);
}

} // namespace dwg_meshes_test
