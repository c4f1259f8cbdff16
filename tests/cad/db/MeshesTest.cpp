/*
 * Checks two kinds of mesh: one made of numbered points and faces, and one that is a grid of rows
 * and columns. Most tests fill a mesh outside any database with plain vertex and face data and
 * look at the edges or polylines it yields. The last test puts both kinds in a drawing, where
 * points and faces are objects of their own, and follows these through transforms, cloning and
 * erasing. Face corners are 1-based numbers whose sign carries the visibility of an edge, while
 * the vertex arrays count from 0.
 */
#include "RecordingDraw.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/IdMapping.h"
#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;
using ge::Point3d;
using ge::Vector3d;

namespace meshes_test {

// Unit square at z = 0 and its centre raised, as points 1..5.
ObjectPtr<PolyFaceMesh> pyramid()
{
    // The mesh is in no database, so its points are added as plain data. Faces refer to them by
    // their order here: 1 to 4 go round the square and 5 is the raised centre.
    auto m = PolyFaceMesh::createObject();
    for (const Point3d& p :
         {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0), Point3d(0, 1, 0), Point3d(0.5, 0.5, 1)})
        m->appendVertexData({p});
    return m;
}

TEST(PolyFaceMesh, VisibleEdgesFollowTheSignsOfTheFaceNumbers)
{
    struct Case {
        FaceRecordData face;
        std::vector<std::pair<int, int>> edges; // 1-based point numbers
    };
    // A minus sign hides the edge that starts at that corner: in {1, -2, 5, 0} the edge 2-5 goes,
    // while 1-2 and 5-1 stay. A 0 ends the list, so {1, 0, 3, 4} has a single corner and no edge.
    // In {1, 2, 9, 0} both edges that touch point 9 are dropped and 1-2 remains.
    const Case cases[] = {
        {{{1, 2, 3, 4}}, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}},
        {{{1, 2, 5, 0}}, {{1, 2}, {2, 5}, {5, 1}}},
        {{{1, -2, 5, 0}}, {{1, 2}, {5, 1}}}, // the edge from 2 is hidden
        {{{-1, -2, -3, -4}}, {}},
        {{{3, 4, 0, 0}}, {{3, 4}}}, // two corners: one edge
        {{{2, 0, 0, 0}}, {}},
        {{{1, 0, 3, 4}}, {}},       // 0 ends the face
        {{{1, 2, 9, 0}}, {{1, 2}}}, // a number beyond the points is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.face.indices));
        auto m = pyramid();
        m->appendFaceData(c.face);
        const auto edges = m->visibleEdges();
        ASSERT_EQ(edges.size(), c.edges.size());
        for (size_t i = 0; i < edges.size(); ++i) {
            // Less one, because the face numbers start at 1 and the vertex array at 0.
            EXPECT_EQ(edges[i].first, m->vertexData()[size_t(c.edges[i].first - 1)].position);
            EXPECT_EQ(edges[i].second, m->vertexData()[size_t(c.edges[i].second - 1)].position);
        }
    }
}

TEST(PolyFaceMesh, DrawsEdgeRunsAsPolylines)
{
    auto m = pyramid();
    m->appendFaceData({{1, 2, 3, 4}});
    m->appendFaceData({{1, -2, 5, 0}});
    RecordingDraw d;
    m->worldDraw(&d);
    // The square, closed, goes on with the next face's first edge; the hidden edge breaks.
    ASSERT_EQ(d.count(RecordingDraw::Primitive::Polyline), 2);
    EXPECT_EQ(d.prims[0].points, (std::vector<Point3d>{Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0),
                                                       Point3d(0, 1, 0), Point3d(0, 0, 0), Point3d(1, 0, 0)}));
    EXPECT_EQ(d.prims[1].points, (std::vector<Point3d>{Point3d(0.5, 0.5, 1), Point3d(0, 0, 0)}));
}

TEST(FaceRecord, CornersKeepTheirEdgeVisibility)
{
    auto f = FaceRecord::createObject();
    f->setData({{1, -2, 3, 0}});
    // The number is returned without its sign; visibility is asked for separately.
    EXPECT_EQ(f->getVertexAt(1), 2);
    EXPECT_FALSE(f->isEdgeVisibleAt(1));
    f->setVertexAt(1, 7);
    // Giving a corner another point keeps the sign it had, so 7 is stored as -7 and the edge stays
    // hidden.
    EXPECT_EQ(f->data().indices[1], -7);
    f->makeEdgeVisibleAt(1);
    f->makeEdgeInvisibleAt(2);
    EXPECT_EQ(f->data(), (FaceRecordData{{1, 7, -3, 0}}));
    // A face has four corners, 0 to 3, so 4 is the first index refused.
    EXPECT_THROW(f->getVertexAt(4), Error);
}

TEST(PolygonMesh, DrawsItsGridOpenOrClosed)
{
    // A closed direction repeats its first point at the end. With 3 rows of 4 points, closing N
    // makes a row 4 + 1 = 5 points long, and closing M makes a column 3 + 1 = 4.
    struct Case {
        bool mClosed, nClosed;
        size_t rowPoints, columnPoints;
    };
    for (const Case& c :
         {Case{false, false, 4, 3}, Case{false, true, 5, 3}, Case{true, false, 4, 4}, Case{true, true, 5, 4}}) {
        SCOPED_TRACE(testing::Message() << c.mClosed << c.nClosed);
        auto g = PolygonMesh::createObject();
        g->setSize(3, 4);
        g->setMClosed(c.mClosed);
        g->setNClosed(c.nClosed);
        // Points are added row by row, with the N index running fastest. Swapping the loops would
        // scramble the grid.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                g->appendVertexData({Point3d(j, i, 0)});
        RecordingDraw d;
        g->worldDraw(&d);
        // One polyline for each of the 3 rows and then one for each of the 4 columns, so column j
        // is found at index 3 + j.
        ASSERT_EQ(d.prims.size(), 7u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d.prims[size_t(i)].points.size(), c.rowPoints);
            EXPECT_EQ(d.prims[size_t(i)].points[1], Point3d(1, i, 0));
        }
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(d.prims[size_t(3 + j)].points.size(), c.columnPoints);
            EXPECT_EQ(d.prims[size_t(3 + j)].points[2], Point3d(j, 2, 0));
        }
    }
}

TEST(PolygonMesh, SmoothedMeshDrawsItsSurfacePointsAndTooFewPointsDrawNothing)
{
    auto g = PolygonMesh::createObject();
    g->setSize(2, 2);
    // The surface has its own size: 3 by 2 makes six fitted points, apart from the 2 by 2 control
    // points.
    g->setSurfaceDensity(3, 2);
    // Control points lie at y = 0 and surface points at y = 10, so the coordinates tell which set
    // was used.
    for (int i = 0; i < 4; ++i)
        g->appendVertexData({Point3d(i, 0, 0), kVertexMesh | kVertexSplineFrame});
    for (int i = 0; i < 6; ++i)
        g->appendVertexData({Point3d(i, 10, 0), kVertexMesh | kVertexSplineFit});
    int rows = 0, columns = 0;
    EXPECT_EQ(g->displayGrid(rows, columns).size(), 4u); // not flagged as smoothed
    // The flag alone switches the grid from the four control points to the six surface points; the
    // vertices stay as they were.
    g->setPolyFlags(g->polyFlags() | PolygonMesh::kSurfaceFit);
    const ge::Point3dArray grid = g->displayGrid(rows, columns);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(grid.back(), Point3d(5, 10, 0));
    // Now 3 by 3 and 4 by 4 points would be needed, but there are only 4 and 6. The mesh must draw
    // nothing rather than read past its points.
    g->setSize(3, 3);
    g->setSurfaceDensity(4, 4);
    RecordingDraw d;
    g->worldDraw(&d);
    EXPECT_TRUE(d.prims.empty());
    EXPECT_THROW(g->setSize(-1, 2), Error);
}

// Both kinds in a database: their point and face objects follow moves and mirrors, go with
// an erase and come along in a deep clone, owned by the copy.
TEST(Meshes, SubEntitiesFollowTransformsErasesAndClones)
{
    DatabasePtr db = Database::create();
    ObjectId meshId, gridId;
    {
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        auto m = PolyFaceMesh::createObject();
        // The mesh is put in model space before its points and faces, so these are added to a mesh
        // that already has an id and can own them.
        meshId = ms->appendEntity(m);
        for (const Point3d& p : {Point3d(0, 0, 0), Point3d(10, 0, 0), Point3d(10, 10, 5)}) {
            auto v = PolyFaceMeshVertex::createObject();
            v->setPosition(p);
            m->appendVertex(v);
        }
        auto f = FaceRecord::createObject();
        f->setData({{1, 2, -3, 0}});
        m->appendFaceRecord(f);
        auto g = PolygonMesh::createObject();
        gridId = ms->appendEntity(g);
        g->setSize(2, 2);
        for (const Point3d& p : {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(1, 1, 2)}) {
            auto v = PolygonMeshVertex::createObject();
            v->setPosition(p);
            g->appendVertex(v);
        }
    }
    {
        auto m = meshId.open<PolyFaceMesh>(kForWrite);
        // By now the mesh has been closed and opened again, so this reads what was stored.
        ASSERT_EQ(m->vertexIds().size(), 3u);
        EXPECT_EQ(m->faceIds()[0].open<FaceRecord>()->ownerId(), meshId);
        // Mirroring at the plane x = 0 turns (10,10,5) into (-10,10,5), so the extents run from x
        // = -10 to 0. The position is read from the vertex object itself, not from the mesh.
        m->transformBy(ge::Matrix3d::mirroring(ge::Plane(Point3d(0, 0, 0), Vector3d(1, 0, 0))));
        EXPECT_EQ(m->vertexIds()[2].open<PolyFaceMeshVertex>()->position(), Point3d(-10, 10, 5));
        ge::Extents3d e;
        ASSERT_TRUE(m->getGeomExtents(e));
        EXPECT_EQ(e.minPoint(), Point3d(-10, 0, 0));
        EXPECT_EQ(e.maxPoint(), Point3d(0, 10, 5));
        auto g = gridId.open<PolygonMesh>(kForWrite);
        g->transformBy(ge::Matrix3d::translation(Vector3d(0, 0, 100)));
        EXPECT_EQ(g->vertexIds()[3].open<PolygonMeshVertex>()->position(), Point3d(1, 1, 102));
    }

    IdMapping map;
    db->deepCloneObjects({meshId, gridId}, db->getModelSpaceId(), map);
    const ObjectId copyId = map.lookup(meshId);
    ASSERT_FALSE(copyId.isNull());
    auto copy = copyId.open<PolyFaceMesh>(kForWrite);
    ASSERT_EQ(copy->vertexIds().size(), 3u);
    ASSERT_EQ(copy->faceIds().size(), 1u);
    // The copy must have point objects of its own; sharing them would let a change to one mesh
    // alter the other.
    EXPECT_NE(copy->vertexIds()[0], meshId.open<PolyFaceMesh>()->vertexIds()[0]);
    EXPECT_EQ(copy->vertexIds()[0].open<PolyFaceMeshVertex>()->ownerId(), copyId);
    // The face still reads 1, 2, -3: its numbers count within the mesh, so they need no
    // translation, and the hidden edge is kept.
    EXPECT_EQ(copy->faceIds()[0].open<FaceRecord>()->data(), (FaceRecordData{{1, 2, -3, 0}}));
    // The clone was made after the mirroring, so the second point is at x = -10 and not 10.
    EXPECT_EQ(copy->vertexData()[1].position, Point3d(-10, 0, 0));
    const ObjectId gridCopy = map.lookup(gridId);
    ASSERT_FALSE(gridCopy.isNull());
    EXPECT_EQ(gridCopy.open<PolygonMesh>()->vertexIds()[3].open<PolygonMeshVertex>()->ownerId(), gridCopy);

    // Into another drawing, with the points' layer.
    DatabasePtr other = Database::create(true, kMetric);
    IdMapping wmap;
    // The target must be set before the call, because the mapping is what tells the clone which
    // drawing the new ids belong to.
    wmap.setDestDb(other.get());
    db->wblockCloneObjects({meshId}, other->getModelSpaceId(), wmap, kDrcIgnore);
    const ObjectId outId = wmap.lookup(meshId);
    ASSERT_FALSE(outId.isNull());
    auto out = outId.open<PolyFaceMesh>();
    ASSERT_EQ(out->vertexIds().size(), 3u);
    EXPECT_EQ(out->vertexIds()[0].database(), other.get());
    EXPECT_EQ(out->faceIds()[0].open<FaceRecord>()->ownerId(), outId);
    // The face's layer must be one of the target drawing, not a reference back to the source.
    EXPECT_EQ(out->faceIds()[0].open<FaceRecord>()->layerId().database(), other.get());

    copy->erase();
    // The second argument allows an erased object to be opened, which is needed to see that the
    // points and faces went with their mesh.
    EXPECT_TRUE(copy->vertexIds()[0].open<PolyFaceMeshVertex>(kForRead, true)->isErased());
    EXPECT_TRUE(copy->faceIds()[0].open<FaceRecord>(kForRead, true)->isErased());
    // The source mesh keeps its points, which again shows that the two meshes share none.
    EXPECT_FALSE(meshId.open<PolyFaceMesh>()->vertexIds()[0].open<PolyFaceMeshVertex>()->isErased());
}

} // namespace meshes_test
