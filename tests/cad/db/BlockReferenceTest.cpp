/*
 * Exercises block references: extents, transformations, exploding, walks into nested blocks,
 * snaps, grips, arrayed inserts and cloning. The fixture builds a small block and a second one
 * holding two references to it, so results can be worked out by adding offsets. References from
 * its helper stay outside the database until a test appends them, which the walk needs because its
 * paths are made of ids.
 */
#include "cad/db/BlockReference.h"
#include "cad/db/Arc.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/IdMapping.h"
#include "cad/db/Line.h"
#include "cad/db/SymbolTables.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;
using ge::Point3d;
using ge::Vector3d;

// Blocks are filled from the inside out, because a reference needs the id of the block it shows.
// The braces close each record before the work goes on. Model space stays empty until a test
// appends to it, and gtest builds the fixture anew for each test.
class BlockFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::create();
        // Block "unit": a line (0,0)-(10,0) and a circle at (5,5) r 1, base point (0,0).
        inner = makeBlock("unit");
        {
            auto b = inner.open<BlockTableRecord>(kForWrite);
            auto l = Line::createObject();
            l->setStartPoint(Point3d(0, 0, 0));
            l->setEndPoint(Point3d(10, 0, 0));
            lineId = b->appendEntity(l);
            auto c = Circle::createObject();
            c->setCenter(Point3d(5, 5, 0));
            c->setRadius(1);
            circleId = b->appendEntity(c);
        }
        // Block "pair": two references of "unit", the second moved by (100, 0).
        outer = makeBlock("pair");
        {
            auto b = outer.open<BlockTableRecord>(kForWrite);
            nestedA = b->appendEntity(reference(inner, Point3d(0, 0, 0)));
            nestedB = b->appendEntity(reference(inner, Point3d(100, 0, 0)));
        }
    }

    ObjectId makeBlock(const QString& name)
    {
        auto table = db->getBlockTableId().open<BlockTable>(kForWrite);
        auto rec = BlockTableRecord::createObject();
        rec->setName(name);
        return table->add(rec);
    }

    // The reference is returned unattached, with rotation and scale as created. The block must
    // already be in the table, since it is named by its id.
    ObjectPtr<BlockReference> reference(const ObjectId& block, const Point3d& at)
    {
        auto r = BlockReference::createObject();
        r->setBlockTableRecord(block);
        r->setPosition(at);
        return r;
    }

    ObjectId appendToModel(const EntityPtr& e)
    {
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        return ms->appendEntity(e);
    }

    DatabasePtr db;
    // The line and the circle lie in "unit", the two nested references in "pair"; the expected
    // paths of the walk are put together from these ids.
    ObjectId inner, outer, lineId, circleId, nestedA, nestedB;
};

namespace {

bool near(const Point3d& a, const Point3d& b, double tol = 1e-9) { return a.distanceTo(b) <= tol; }

} // namespace

TEST_F(BlockFixture, ExtentsOfTransformedContents)
{
    struct Case {
        const char* name;
        double rotation;
        ge::Scale3d scale;
        Point3d min, max;
    };
    // In block coordinates the contents span (0, 0) to (10, 6), the 6 being the top of the circle.
    // Scaled by (2, 3) that is 20 by 18, so from (10, 20) it reaches (30, 38). Mirrored in x it
    // lies left of the insertion point, from 0 to 10.
    const Case cases[] = {
        {"plain", 0.0, ge::Scale3d(1, 1, 1), {10, 20, 0}, {20, 26, 0}},
        {"scaled", 0.0, ge::Scale3d(2, 3, 1), {10, 20, 0}, {30, 38, 0}},
        {"mirrored x", 0.0, ge::Scale3d(-1, 1, 1), {0, 20, 0}, {10, 26, 0}},
        // Quarter turn: the line runs up the y axis, the circle sits at (-5, 5).
        {"rotated", ge::kHalfPi, ge::Scale3d(1, 1, 1), {4, 20, 0}, {10, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = reference(inner, Point3d(10, 20, 0));
        r->setRotation(c.rotation);
        r->setScaleFactors(c.scale);
        ge::Extents3d e;
        ASSERT_TRUE(r->getGeomExtents(e));
        EXPECT_TRUE(near(e.minPoint(), c.min, 1e-9)) << e.minPoint().x << "," << e.minPoint().y;
        EXPECT_TRUE(near(e.maxPoint(), c.max, 1e-9)) << e.maxPoint().x << "," << e.maxPoint().y;
    }
    // Nested references add up.
    auto pair = reference(outer, Point3d(0, 0, 0));
    ge::Extents3d e;
    ASSERT_TRUE(pair->getGeomExtents(e));
    // The second reference sits 100 to the right, so the far end is at 100 + 10 = 110, and the
    // height stays 6.
    EXPECT_TRUE(near(e.maxPoint(), Point3d(110, 6, 0)));
}

TEST_F(BlockFixture, TransformsComposeWithTheBlockTransform)
{
    struct Case {
        const char* name;
        ge::Matrix3d m;
        bool mirrored;
    };
    // Mirroring in a plane reverses handedness, which shows up as a negative x scale. Mirroring in
    // a line is a half turn in space and leaves the scales positive.
    const Case cases[] = {
        {"move", ge::Matrix3d::translation(Vector3d(3, 4, 0)), false},
        {"rotate", ge::Matrix3d::rotation(0.6, Vector3d::kZAxis(), Point3d(2, 2, 0)), false},
        {"scale", ge::Matrix3d::scaling(3.0, Point3d(1, 0, 0)), false},
        {"plane mirror", ge::Matrix3d::mirroring(ge::Plane(Point3d(0, 7, 0), Vector3d(0.3, 1, 0))), true},
        {"line mirror", ge::Matrix3d::mirroring(ge::Line3d::through(Point3d(0, 7, 0), Point3d(5, 9, 0))), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = reference(inner, Point3d(10, 20, 0));
        r->setRotation(0.3);
        r->setScaleFactors(ge::Scale3d(2, 2, 2));
        // Taken before transformBy, which changes the reference. The new matrix stands on the left
        // because it acts after the block transform.
        ge::Matrix3d expected = c.m * r->blockTransform();
        r->transformBy(c.m);
        EXPECT_TRUE(r->blockTransform().isEqualTo(expected, ge::Tol(1e-9, 1e-9)));
        EXPECT_EQ(r->scaleFactors().sx < 0.0, c.mirrored);
        EXPECT_GT(r->scaleFactors().sy, 0.0);
        // Exploded contents sit where the reference shows them.
        EntityPtrArray parts;
        r->explode(parts);
        ASSERT_EQ(parts.size(), 2u);
        auto line = ObjectPtr<Line>::cast(parts[0]);
        ASSERT_TRUE(line);
        EXPECT_TRUE(near(line->endPoint(), expected * Point3d(10, 0, 0)));
        auto circle = ObjectPtr<Circle>::cast(parts[1]);
        ASSERT_TRUE(circle);
        EXPECT_TRUE(near(circle->center(), expected * Point3d(5, 5, 0)));
        // The block scale of 2 times the length a unit vector has after the matrix: 6 for the
        // scaling by 3, and 2 for the move, the turn and the mirrors.
        EXPECT_NEAR(circle->radius(), 2.0 * (c.m * Vector3d(1, 0, 0)).length(), 1e-9);
    }
    // Skewing transformations are refused.
    auto r = reference(inner, Point3d());
    // The turn matters: stretching along x leaves the axes of an unrotated block square to each
    // other, but axes at 0.5 radians would no longer be perpendicular.
    r->setRotation(0.5);
    EXPECT_THROW(r->transformBy(ge::Matrix3d::scaling(ge::Scale3d(2, 1, 1))), Error);
}

TEST_F(BlockFixture, NestedWalkReportsPathsOutward)
{
    ObjectId top = appendToModel(reference(outer, Point3d(1000, 0, 0)));
    auto ref = top.open<BlockReference>();
    std::vector<std::pair<ObjectIdArray, Point3d>> seen;
    // The walk reports the lines and circles, not the references around them. The matrix it passes
    // leads from the entity's block all the way out, so the second line's end is at 10 + 100 +
    // 1000 = 1110.
    walkNested(*ref, [&](const NestedEntity& n) {
        Point3d p;
        if (auto l = dynamic_cast<const Line*>(n.entity))
            p = n.xform * l->endPoint();
        else if (auto c = dynamic_cast<const Circle*>(n.entity))
            p = n.xform * c->center();
        seen.emplace_back(n.path, p);
        return true;
    });
    ASSERT_EQ(seen.size(), 4u);
    // A path starts at the entity and ends at the outermost reference. Contents come in the order
    // they were appended, with the first nested reference finished before the second starts.
    EXPECT_EQ(seen[0].first, (ObjectIdArray{lineId, nestedA, top}));
    EXPECT_EQ(seen[1].first, (ObjectIdArray{circleId, nestedA, top}));
    EXPECT_EQ(seen[2].first, (ObjectIdArray{lineId, nestedB, top}));
    EXPECT_EQ(seen[3].first, (ObjectIdArray{circleId, nestedB, top}));
    EXPECT_TRUE(near(seen[2].second, Point3d(1110, 0, 0)));
    EXPECT_TRUE(near(seen[3].second, Point3d(1105, 5, 0)));

    int visits = 0;
    // A callback that returns false ends the walk, and the walk then returns false itself. Here
    // visit 1 answers true and visit 2 false, so the other two entities are not reached.
    EXPECT_FALSE(walkNested(*ref, [&](const NestedEntity&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
}

TEST_F(BlockFixture, SnapThroughNestedReferences)
{
    auto pair = reference(outer, Point3d(0, 50, 0));
    pair->setRotation(ge::kHalfPi);
    struct Case {
        OsnapMode mode;
        Point3d pick;
        Point3d expected;
    };
    // Rotated a quarter turn about (0,50): block point (x, y) goes to (-y, 50 + x).
    const Case cases[] = {
        {kOsModeIns, {}, {0, 50, 0}},  {kOsModeEnd, {}, {0, 160, 0}},         {kOsModeCen, {}, {-5, 155, 0}},
        {kOsModeMid, {}, {0, 155, 0}}, {kOsModeNear, {3, 57, 0}, {0, 57, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ge::Point3dArray pts;
        pair->getOsnapPoints(c.mode, 0, c.pick, Point3d(), ge::Matrix3d(), pts);
        // One mode can yield several points, such as the ends of both lines, so it is enough that
        // the expected one is among them. The far end (110, 0) lands at (0, 160). The pick (3, 57)
        // drops square onto the first line, which runs up x = 0 from 50 to 60.
        bool found = false;
        for (const Point3d& p : pts)
            found = found || near(p, c.expected, 1e-9);
        EXPECT_TRUE(found);
    }
    ge::Point3dArray grips;
    pair->getGripPoints(grips);
    ASSERT_EQ(grips.size(), 1u);
    pair->moveGripPointsAt({0}, Vector3d(1, 1, 0));
    EXPECT_TRUE(near(pair->position(), Point3d(1, 51, 0)));
}

TEST_F(BlockFixture, MInsertCellsAndDeepClone)
{
    auto m = MInsertBlock::createObject();
    m->setBlockTableRecord(inner);
    m->setColumns(3);
    m->setRows(2);
    m->setColumnSpacing(20);
    m->setRowSpacing(10);
    ge::Extents3d e;
    ASSERT_TRUE(m->getGeomExtents(e));
    // Two column steps of 20 plus the width of 10 give 50; one row step of 10 plus the height of 6
    // gives 16.
    EXPECT_TRUE(near(e.maxPoint(), Point3d(50, 16, 0)));
    EntityPtrArray refs;
    m->explode(refs);
    ASSERT_EQ(refs.size(), 6u);
    // The last of the 3 by 2 cells: two steps of 20 across and one of 10 up.
    EXPECT_TRUE(near(ObjectPtr<BlockReference>::cast(refs[5])->position(), Point3d(40, 10, 0)));

    ObjectId id = appendToModel(m);
    IdMapping map;
    db->deepCloneObjects({id}, db->getModelSpaceId(), map);
    ObjectId cloned = map.lookup(id);
    ASSERT_TRUE(cloned.isValid());
    auto copy = cloned.open<MInsertBlock>();
    EXPECT_EQ(copy->columns(), 3);
    // The clone stays in the same database, so it shares the block instead of getting a copy.
    EXPECT_EQ(copy->blockTableRecord(), inner);
}
