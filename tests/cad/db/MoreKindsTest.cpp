/*
 * Checks point, solid, leader, viewport, proxy, region and heavy polyline entities by building
 * them in memory, changing them through their public calls and comparing the numbers that come
 * back. Drawing is checked by handing a RecordingDraw to worldDraw and counting the primitives it
 * collected, while getGeomExtents gives the bounds to compare. The leader and the heavy polyline
 * go into model space, because ids, ownership and cloning need a database. Those two tests append
 * inside an inner block, so that the write opens end before the entity is opened again by its id.
 */
#include "RecordingDraw.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/IdMapping.h"
#include "cad/db/Leader.h"
#include "cad/db/Line.h"
#include "cad/db/Point.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/Region.h"
#include "cad/db/Solid.h"
#include "cad/db/Viewport.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace cad;
using namespace cad::db;
using ge::Point2d;
using ge::Point3d;
using ge::Vector3d;

TEST(PointEntity, DisplayFigureFollowsPdmode)
{
    auto p = Point::createObject();
    p->setPosition(Point3d(5, 5, 0));
    struct Case {
        int pdmode;
        size_t lines;
        size_t circles;
    };
    // Values from 32 up combine a base figure with surrounds: 32 adds a circle, 64 a square drawn
    // as one line. So 99 = 64 + 32 + 3 gives the two strokes of figure 3 plus the square, three
    // lines, and one circle; 65 = 64 + 1 leaves just the square, since 1 draws nothing.
    const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {2, 2, 0}, {3, 2, 0}, {4, 1, 0}, {34, 2, 1}, {99, 3, 1}, {65, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdmode);
        std::vector<ge::Point3dArray> lines;
        std::vector<std::pair<Point3d, double>> circles;
        p->displayFigure(c.pdmode, 2.0, lines, circles);
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(circles.size(), c.circles);
        // The radius is half the size passed in, 2.0 / 2.
        for (const auto& [centre, r] : circles)
            EXPECT_DOUBLE_EQ(r, 1.0);
    }
    // An absolute PDSIZE draws in the world draw.
    DatabasePtr db = Database::create();
    db->setSysVar(QStringLiteral("PDMODE"), ResBuf(70, 3));
    db->setSysVar(QStringLiteral("PDSIZE"), ResBuf(40, 4.0));
    // The point is never appended to the database, so this call is what lets worldDraw find the
    // PDMODE and PDSIZE set above.
    p->setDatabaseDefaults(db.get());
    RecordingDraw rd;
    EXPECT_TRUE(p->worldDraw(&rd));
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 2);
    // Size 4 reaches 2 to each side of (5,5), so the first stroke of the X starts at (3,3).
    EXPECT_TRUE(rd.prims[0].points[0].isEqualTo(Point3d(3, 3, 0)));
    ge::Point3dArray node;
    p->getOsnapPoints(kOsModeNode, 0, Point3d(), Point3d(), ge::Matrix3d(), node);
    EXPECT_EQ(node, ge::Point3dArray{Point3d(5, 5, 0)});
}

TEST(SolidEntity, CornersOutlineAndMirror)
{
    auto s = Solid::createObject();
    s->setPointAt(0, Point3d(0, 0, 0));
    s->setPointAt(1, Point3d(10, 0, 0));
    s->setPointAt(2, Point3d(0, 5, 0));
    s->setPointAt(3, Point3d(10, 5, 0));
    ge::Point3dArray o = s->outline();
    ASSERT_EQ(o.size(), 4u);
    // Corners are stored in a Z order, so the outline visits 0, 1, 3, 2 and its third point is
    // corner 3. Taken in stored order, two sides would cross like a bow tie.
    EXPECT_EQ(o[2], Point3d(10, 5, 0));
    // The plane passes through the origin with its normal along X, so x changes sign and y stays:
    // (10,0) becomes (-10,0), which is also the new minimum.
    s->transformBy(ge::Matrix3d::mirroring(ge::Plane(Point3d(), Vector3d(1, 0, 0))));
    EXPECT_TRUE(s->getPointAt(1).isEqualTo(Point3d(-10, 0, 0)));
    ge::Extents3d e;
    ASSERT_TRUE(s->getGeomExtents(e));
    EXPECT_EQ(e.minPoint(), Point3d(-10, 0, 0));
    RecordingDraw rd;
    s->worldDraw(&rd);
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Polygon), 1);
    EXPECT_TRUE(rd.prims[0].filled);
}

TEST(LeaderEntity, ArrowheadAndAnnotationReference)
{
    DatabasePtr db = Database::create();
    ObjectId lineId, leaderId;
    {
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        // A plain line serves as the annotation; what matters below is its id, not its kind.
        lineId = ms->appendEntity(Line::createObject());
        auto l = Leader::createObject();
        l->appendVertex(Point3d(0, 0, 0));
        l->appendVertex(Point3d(10, 0, 0));
        l->appendVertex(Point3d(15, 5, 0));
        l->setArrowSize(2.0);
        l->attachAnnotation(lineId, Leader::kBlockRef);
        leaderId = ms->appendEntity(l);
    }
    auto l = leaderId.open<Leader>(kForWrite);
    RecordingDraw rd;
    l->worldDraw(&rd);
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Polygon), 1);
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 1);
    ge::Extents3d e;
    ASSERT_TRUE(l->getGeomExtents(e));
    EXPECT_EQ(e.maxPoint(), Point3d(15, 5, 0));
    ge::Point3dArray g;
    l->getGripPoints(g);
    EXPECT_EQ(g.size(), 3u);
    // Scaling reaches the arrow size as well as the vertices: 2 becomes 4 and (15,5) becomes
    // (30,10). The annotation id is a reference and comes through unchanged.
    l->transformBy(ge::Matrix3d::scaling(2.0));
    EXPECT_DOUBLE_EQ(l->arrowSize(), 4.0);
    EXPECT_EQ(l->vertexAt(2), Point3d(30, 10, 0));
    EXPECT_EQ(l->annotationObjId(), lineId);
    // Ends the write open before the leader is cloned.
    l.reset();

    // Copies keep the reference translated to the copied annotation.
    IdMapping map;
    // The leader is listed ahead of the line it refers to, so the reference has to come out right
    // in that order too. A copy still holding lineId would point at the original line.
    db->deepCloneObjects({leaderId, lineId}, db->getModelSpaceId(), map);
    auto copy = map.lookup(leaderId).open<Leader>();
    EXPECT_EQ(copy->annotationObjId(), map.lookup(lineId));
}

TEST(ViewportEntity, BorderGripsAndTransform)
{
    auto v = Viewport::createObject();
    v->setCenterPoint(Point3d(100, 50, 0));
    v->setWidth(40);
    v->setHeight(20);
    v->setViewHeight(2000);
    // Border height over view height: 20 / 2000 = 0.01.
    EXPECT_DOUBLE_EQ(v->customScale(), 0.01);
    ge::Extents3d e;
    ASSERT_TRUE(v->getGeomExtents(e));
    EXPECT_EQ(e.minPoint(), Point3d(80, 40, 0));
    // Grip 2 is the upper right corner, at (120,60). It moves to (130,70) while the opposite
    // corner stays at (80,40), so the width becomes 50, the height 30 and the centre (105,55).
    v->moveGripPointsAt({2}, Vector3d(10, 10, 0));
    EXPECT_EQ(v->centerPoint(), Point3d(105, 55, 0));
    EXPECT_DOUBLE_EQ(v->width(), 50);
    v->transformBy(ge::Matrix3d::scaling(2.0));
    EXPECT_DOUBLE_EQ(v->height(), 60);
    // A centre, a width and a height cannot express a turned rectangle, so a rotation throws,
    // whereas the scaling above simply took the height from 30 to 60.
    EXPECT_THROW(v->transformBy(ge::Matrix3d::rotation(0.5, Vector3d::kZAxis())), Error);
    RecordingDraw rd;
    v->worldDraw(&rd);
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 1);
    // Four corners, and the first again to close the border.
    EXPECT_EQ(rd.prims[0].points.size(), 5u);
}

namespace {

// Appends the bytes as they lie in memory, so numbers keep the byte order of the host.
void moreKindsAppend(QByteArray& b, const void* p, int n) { b.append(static_cast<const char*>(p), n); }

// Builds a header and one record, each starting with a byte size that counts itself. The record
// takes 4 bytes for its size, 4 for the type, 4 for the point count and 2 * 3 * 8 = 48 for the
// coordinates, 60 in all; the header adds 8, so total is 68. A change to the points must be
// carried into n, size and the copied length.
QByteArray moreKindsGraphics()
{
    // One polyline record of two points.
    QByteArray rec;
    int32_t op = 6, n = 2;
    double pts[6] = {1, 2, 0, 11, 7, 0};
    int32_t size = 8 + 4 + 48;
    moreKindsAppend(rec, &size, 4);
    moreKindsAppend(rec, &op, 4);
    moreKindsAppend(rec, &n, 4);
    moreKindsAppend(rec, pts, 48);
    QByteArray g;
    int32_t total = 8 + rec.size(), count = 1;
    moreKindsAppend(g, &total, 4);
    moreKindsAppend(g, &count, 4);
    return g + rec;
}

} // namespace

TEST(ProxyEntityTest, ShowsItsGraphics)
{
    auto p = ProxyEntity::createObject();
    ProxyData d;
    d.className = QStringLiteral("AcDbCustomThing");
    d.graphics = moreKindsGraphics();
    p->setProxyData(d);
    ge::Extents3d e;
    ASSERT_TRUE(p->getGeomExtents(e));
    EXPECT_EQ(e.minPoint(), Point3d(1, 2, 0));
    EXPECT_EQ(e.maxPoint(), Point3d(11, 7, 0));
    RecordingDraw rd;
    p->worldDraw(&rd);
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 1);
    EXPECT_THROW(p->transformBy(ge::Matrix3d::translation(Vector3d(1, 0, 0))), Error);
    EXPECT_FALSE(ProxyEntity::createObject()->getGeomExtents(e));
}

// A kept raster image draws from what the file reader decoded, needing nothing of its
// record: its frame, unless the drawing keeps graphics of it.
TEST(ProxyEntityTest, DrawsTheFrameOfADecodedImage)
{
    auto p = ProxyEntity::createObject();
    ProxyData d;
    d.dxfName = QStringLiteral("IMAGE");
    KeptImage image;
    image.origin = Point3d(10, 20, 0);
    // u and v are the steps of one pixel, so the image spans 40 * 0.5 = 20 by 8 * 0.25 = 2, and
    // from (10,20) its far corner is (30,22).
    image.u = Vector3d(0.5, 0, 0);
    image.v = Vector3d(0, 0.25, 0);
    image.width = 40;
    image.height = 8;
    d.image = image;
    p->setProxyData(d);
    ge::Extents3d e;
    ASSERT_TRUE(p->getGeomExtents(e));
    EXPECT_EQ(e.minPoint(), Point3d(10, 20, 0));
    EXPECT_EQ(e.maxPoint(), Point3d(30, 22, 0));
    RecordingDraw frame;
    p->worldDraw(&frame);
    EXPECT_EQ(frame.count(RecordingDraw::Primitive::Polyline), 1);

    // The image is still set here, yet the bounds switch to those of the two-point polyline: kept
    // graphics win over the frame.
    d.graphics = moreKindsGraphics();
    p->setProxyData(d);
    ASSERT_TRUE(p->getGeomExtents(e));
    EXPECT_EQ(e.minPoint(), Point3d(1, 2, 0));
    EXPECT_EQ(e.maxPoint(), Point3d(11, 7, 0));

    // With neither graphics nor image there is nothing to bound.
    d.graphics.clear();
    d.image.reset();
    p->setProxyData(d);
    EXPECT_FALSE(p->getGeomExtents(e));
}

TEST(RegionEntity, FromCurves)
{
    auto rect = Polyline::createObject();
    for (const Point2d& c : {Point2d(0, 0), Point2d(10, 0), Point2d(10, 5), Point2d(0, 5)})
        rect->addVertexAt(rect->numVerts(), c);
    rect->setClosed(true);
    auto circle = Circle::createObject();
    circle->setRadius(2);
    circle->setCenter(Point3d(20, 0, 0));
    // Three lines closing a triangle, out of order and one reversed.
    auto l1 = Line::createObject(), l2 = Line::createObject(), l3 = Line::createObject();
    // Joined up, l1 runs from (0,10) to (4,10), l2 taken backwards goes on to (0,13) and l3
    // returns to (0,10). The legs are 4 and 3, hence the area of 6 below.
    l1->setStartPoint(Point3d(0, 10, 0));
    l1->setEndPoint(Point3d(4, 10, 0));
    l2->setStartPoint(Point3d(0, 13, 0));
    l2->setEndPoint(Point3d(4, 10, 0));
    l3->setStartPoint(Point3d(0, 13, 0));
    l3->setEndPoint(Point3d(0, 10, 0));
    auto open = Line::createObject();
    open->setEndPoint(Point3d(1, 1, 0));

    std::vector<ObjectPtr<Region>> regions;
    Region::createFromCurves({rect, circle, l1, l3, l2, open}, regions);
    // Rectangle, circle and triangle give one region apiece, in the order their curves were
    // passed; the open line closes no loop and is left out without an error.
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_NEAR(regions[0]->getArea(), 50.0, 1e-9);
    EXPECT_NEAR(regions[1]->getArea(), ge::kPi * 4.0, 1e-9);
    EXPECT_NEAR(regions[2]->getArea(), 6.0, 1e-9);
    ge::Extents3d e;
    ASSERT_TRUE(regions[1]->getGeomExtents(e));
    EXPECT_TRUE(e.minPoint().isEqualTo(Point3d(18, -2, 0), ge::Tol(1e-9, 1e-9)));
    regions[0]->transformBy(ge::Matrix3d::translation(Vector3d(5, 5, 0)));
    ASSERT_TRUE(regions[0]->getGeomExtents(e));
    EXPECT_EQ(e.maxPoint(), Point3d(15, 10, 0));
    EntityPtrArray parts;
    regions[0]->explode(parts);
    EXPECT_EQ(parts.size(), 4u);
    RecordingDraw rd;
    regions[1]->worldDraw(&rd);
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Arc), 1);

    // Modeler data from a file is kept; its vertices give the extents.
    auto r = Region::createObject();
    r->setModelerData(QByteArray("400 0 1 0\npoint $-1 -1 $-1 1 2 0 #\npoint $-1 -1 $-1 7 -3 0 #\n"), false);
    ASSERT_TRUE(r->getGeomExtents(e));
    // Each coordinate is bounded separately, so a corner need not be one of the points: (1,2) and
    // (7,-3) give (1,-3) and (7,2).
    EXPECT_EQ(e.minPoint(), Point3d(1, -3, 0));
    EXPECT_EQ(e.maxPoint(), Point3d(7, 2, 0));
}

TEST(HeavyPolylines, VerticesFromObjectsAndClonesStaySeparate)
{
    DatabasePtr db = Database::create();
    ObjectId plId;
    {
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        auto pl = Polyline2d::createObject();
        // The polyline enters the database before it gets vertices, which then become database
        // objects with ids of their own and the polyline as owner.
        plId = ms->appendEntity(pl);
        for (const Point3d& p : {Point3d(0, 0, 0), Point3d(10, 0, 0), Point3d(10, 10, 0)}) {
            auto v = Vertex2d::createObject();
            Vertex2dData d;
            d.position = p;
            v->setData(d);
            pl->appendVertex(v);
        }
        pl->setClosed(true);
    }
    auto pl = plId.open<Polyline2d>(kForWrite);
    ASSERT_EQ(pl->vertexIds().size(), 3u);
    EXPECT_EQ(pl->vertexIds()[1].open<Vertex2d>()->ownerId(), plId);
    EXPECT_NEAR(pl->getArea(), 50.0, 1e-9);
    // A moved copy leaves the vertex objects of the original alone.
    EntityPtr copy = pl->getTransformedCopy(ge::Matrix3d::translation(Vector3d(100, 0, 0)));
    EXPECT_EQ(pl->vertexIds()[1].open<Vertex2d>()->position(), Point3d(10, 0, 0));
    EXPECT_EQ(ObjectPtr<Polyline2d>::cast(copy)->displayPoints()[1], Point3d(110, 0, 0));
    // Moving the resident polyline updates its vertex objects.
    pl->moveGripPointsAt({2}, Vector3d(0, 5, 0));
    EXPECT_EQ(pl->vertexIds()[2].open<Vertex2d>()->position(), Point3d(10, 15, 0));
    EntityPtrArray parts;
    pl->explode(parts);
    // Three vertices give two segments, and the closing side is the third.
    EXPECT_EQ(parts.size(), 3u);
    pl->erase();
    // Erasing the polyline erases its vertices too; the second argument allows an erased object to
    // be opened, so that it can be asked.
    EXPECT_TRUE(pl->vertexIds()[0].open<Vertex2d>(kForRead, true)->isErased());
}
