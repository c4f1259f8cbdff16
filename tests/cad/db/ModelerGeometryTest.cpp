#include "cad/db/ModelerGeometry.h"
#include "RecordingDraw.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Region.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;
using ge::Point3d;

namespace {

// Two vertices joined by a straight edge and by a half circle about (5,0,0), the half
// chosen by the edge's sense.
QByteArray modelerHalfDisk(const char* sense)
{
    return QByteArray("400 0 1 0\n"
                      "16 Autodesk AutoCAD 19 ASM 223.0.1.1930 NT 24 Wed Mar 18 07:23:29 2020\n"
                      "1 9.999999999999999547e-07 1.000000000000000036e-10\n"
                      "body $-1 $-1 $-1 $-1 #\n"
                      "point $-1 0 0 0 #\n"
                      "point $-1 10 0 0 #\n"
                      "vertex $-1 $-1 $1 #\n"
                      "vertex $-1 $-1 $2 #\n"
                      "straight-curve $-1 0 0 0 1 0 0 I I #\n"
                      "edge $-1 $3 $4 $-1 $5 forward #\n"
                      "ellipse-curve $-1 5 0 0 0 0 1 5 0 0 1 I I #\n"
                      "edge $-1 $3 $4 $-1 $7 ")
           + sense + " #\nEnd-of-ACIS-data\n";
}

} // namespace

// The body's edges give the drawing and the extents; an arc runs the way its edge's
// sense says.
TEST(ModelerGeometry, EdgesOfTheBodyDrawAndBound)
{
    struct Case {
        const char* sense;
        double minY, maxY;
    } cases[] = {{"forward", -5.0, 0.0}, {"reversed", 0.0, 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sense);
        auto s = Solid3d::createObject();
        s->setModelerData(modelerHalfDisk(c.sense), false);
        ge::Extents3d e;
        ASSERT_TRUE(s->getGeomExtents(e));
        EXPECT_TRUE(e.minPoint().isEqualTo(Point3d(0, c.minY, 0), ge::Tol(1e-9, 1e-9)));
        EXPECT_TRUE(e.maxPoint().isEqualTo(Point3d(10, c.maxY, 0), ge::Tol(1e-9, 1e-9)));
        RecordingDraw rd;
        s->worldDraw(&rd);
        EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 2);
    }
}

// Moving a body moves what it draws and bounds; the stored body stays as read and the
// move is kept beside it. Copies carry both.
TEST(ModelerGeometry, TransformIsKeptBesideTheBody)
{
    auto s = Solid3d::createObject();
    const QByteArray body = modelerHalfDisk("reversed");
    s->setModelerData(body, false);
    s->transformBy(ge::Matrix3d::translation(ge::Vector3d(100, 0, 0)));
    s->transformBy(ge::Matrix3d::mirroring(ge::Plane(Point3d(0, 0, 0), ge::Vector3d::kYAxis())));
    EXPECT_EQ(s->modelerData(), body);
    EXPECT_FALSE(s->modelerTransform().isIdentity(ge::Tol(0.0, 0.0)));
    ge::Extents3d e;
    ASSERT_TRUE(s->getGeomExtents(e));
    EXPECT_TRUE(e.minPoint().isEqualTo(Point3d(100, -5, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(e.maxPoint().isEqualTo(Point3d(110, 0, 0), ge::Tol(1e-9, 1e-9)));

    DatabasePtr db = Database::create();
    const ObjectId id = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(s);
    auto copy = ObjectPtr<Solid3d>::cast(id.open<Solid3d>()->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->modelerData(), body);
    ASSERT_TRUE(copy->getGeomExtents(e));
    EXPECT_TRUE(e.maxPoint().isEqualTo(Point3d(110, 0, 0), ge::Tol(1e-9, 1e-9)));
}

// A body that cannot be read draws the wires the file kept and has no extents; a body
// without data neither draws nor bounds.
TEST(ModelerGeometry, UnreadableBodyFallsBackToItsWires)
{
    auto b = Body::createObject();
    b->setModelerData(QByteArray("ACIS BinaryFile\x01", 16), true, 2);
    ModelerWireframe wf;
    wf.present = true;
    ModelerWire w;
    w.points = {Point3d(0, 0, 0), Point3d(1, 1, 0)};
    wf.wires.push_back(w);
    b->setWireframe(wf);
    ge::Extents3d e;
    EXPECT_FALSE(b->getGeomExtents(e));
    RecordingDraw rd;
    b->worldDraw(&rd);
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 1);

    auto empty = Region::createObject();
    EXPECT_FALSE(empty->getGeomExtents(e));
    RecordingDraw none;
    empty->worldDraw(&none);
    EXPECT_TRUE(none.prims.empty());
}
