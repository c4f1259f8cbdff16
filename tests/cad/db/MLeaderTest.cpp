/*
 * Builds a small multileader by hand and checks how it draws, measures, transforms and copies,
 * along with the size checks of its style. The shared helper returns a leader that is in no
 * database, so a test reads its context or properties by value, changes the copy and sets it back.
 * Drawing goes into a recorder whose list of primitives is then counted and compared with
 * coordinates worked out from the helper's numbers. The copy test puts the leader in model space
 * first, since cloning works on object ids.
 */
#include "DbTestUtil.h"
#include "RecordingDraw.h"

#include "cad/db/Dictionary.h"
#include "cad/db/IdMapping.h"
#include "cad/db/MLeader.h"
#include "cad/db/MText.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;
using ge::Point3d;
using ge::Vector3d;

namespace mleader_test {

// A style in the drawing's ACAD_MLEADERSTYLE dictionary.
ObjectId addStyle(Database* db, const QString& name)
{
    // Returns the id of the new style. The dictionary is created on first use, so the helper works
    // whether or not a fresh drawing already has one. The name serves as both key and description,
    // which lets a test recognise the style again in another drawing.
    auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
    ObjectId dictId = nod->getAt(QStringLiteral("ACAD_MLEADERSTYLE"));
    if (dictId.isNull())
        dictId = nod->setAt(QStringLiteral("ACAD_MLEADERSTYLE"), Dictionary::createObject());
    auto style = MLeaderStyle::createObject();
    style->setDescription(name);
    return dictId.open<Dictionary>(kForWrite)->setAt(name, style);
}

// One leader from (0,0) to the connection point (10,5), a landing of 2 to the right and a
// text of height 1 after a gap.
ObjectPtr<MLeader> makeLeader()
{
    // The numbers depend on each other: the landing runs from x = 10 over 2 units to x = 12, which
    // is the content base point, and the gap of 1 puts the text at x = 13. With top-left
    // attachment, y = 5.5 centres a line of height 1 on the landing at y = 5. Change one and the
    // expected coordinates in the tests move too.
    auto m = MLeader::createObject();
    MLeader::Context c;
    MLeader::Root r;
    r.connectionPoint = Point3d(10, 5, 0);
    r.direction = Vector3d(1, 0, 0);
    r.landingDistance = 2.0;
    MLeader::Line l;
    l.vertices = {Point3d(0, 0, 0)};
    r.lines.push_back(l);
    c.roots.push_back(r);
    c.arrowSize = 1.0;
    c.textHeight = 1.0;
    c.landingGap = 1.0;
    c.contentBasePoint = Point3d(12, 5, 0);
    c.hasText = true;
    c.text.contents = QStringLiteral("hall A");
    c.text.location = Point3d(13, 5.5, 0);
    c.text.attachment = MText::kTopLeft;
    m->setContext(c);
    MLeader::Properties p;
    // Arrow size and landing length are given here as well as in the context, with equal values,
    // so a test that wants to tell the two sources apart must change one of them.
    p.arrowSize = 1.0;
    p.doglegLength = 2.0;
    m->setProperties(p);
    return m;
}

TEST(MLeaderEntity, DrawsItsLinesArrowheadLandingAndText)
{
    DatabasePtr db = Database::create();
    auto m = makeLeader();
    RecordingDraw rd;
    rd.db = db.get();
    m->worldDraw(&rd);
    std::vector<RecordingDraw::Primitive> lines;
    for (const auto& p : rd.prims)
        if (p.kind == RecordingDraw::Primitive::Polyline)
            lines.push_back(p);
    // One polyline for the leader line and one for the landing, in that order; the checks below
    // index them by position. The count is asserted because they would otherwise read past the
    // end.
    ASSERT_EQ(lines.size(), 2u);
    // The leader line runs from the back of the arrowhead to the connection point.
    EXPECT_NEAR(lines[0].points.front().distanceTo(Point3d(0, 0, 0)), 1.0, 1e-9);
    EXPECT_EQ(lines[0].points.back(), Point3d(10, 5, 0));
    // The landing.
    EXPECT_EQ(lines[1].points.front(), Point3d(10, 5, 0));
    EXPECT_EQ(lines[1].points.back(), Point3d(12, 5, 0));
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Polygon), 1);
    for (const auto& p : rd.prims)
        if (p.kind == RecordingDraw::Primitive::Polygon) {
            // The arrowhead is a filled polygon whose first point is the tip, on the first vertex
            // of the line.
            EXPECT_TRUE(p.filled);
            EXPECT_EQ(p.points[0], Point3d(0, 0, 0));
        }
    EXPECT_GE(rd.count(RecordingDraw::Primitive::Text), 1);

    // Invisible leaders draw neither line nor arrowhead; no dogleg, no landing.
    MLeader::Properties p = m->properties();
    // Both settings are needed to get rid of all polylines: the leader type removes the line and
    // arrowhead, the dogleg flag removes the landing. The text must survive.
    p.leaderType = MLeader::kInvisibleLeader;
    p.doglegEnabled = false;
    m->setProperties(p);
    RecordingDraw bare;
    m->worldDraw(&bare);
    EXPECT_EQ(bare.count(RecordingDraw::Primitive::Polyline), 0);
    EXPECT_EQ(bare.count(RecordingDraw::Primitive::Polygon), 0);
    EXPECT_GE(bare.count(RecordingDraw::Primitive::Text), 1);
}

TEST(MLeaderEntity, DrawsBlockContentAndArrowheadBlocks)
{
    DatabasePtr db = Database::create();
    const ObjectId content = dbtest::addBlock(db.get(), QStringLiteral("tag"));
    dbtest::addCircle(db.get(), Point3d(0, 0, 0), 1.5, content);
    const ObjectId arrow = dbtest::addBlock(db.get(), QStringLiteral("_Dot"));
    // The arrowhead block is one line from (-1,0) to its origin, so after placement the origin
    // shows where the tip went and the other end shows direction and scale.
    dbtest::addLine(db.get(), Point3d(-1, 0, 0), Point3d(0, 0, 0), arrow);

    auto m = makeLeader();
    MLeader::Context c = m->context();
    c.hasText = false;
    c.hasBlock = true;
    c.block.block = content;
    c.block.transform = ge::Matrix3d::translation(Vector3d(14, 5, 0));
    // Changed in the context while the properties keep 1.0. The length of 2.0 expected below
    // therefore shows that the context's size is the one drawn.
    c.arrowSize = 2.0;
    m->setContext(c);
    MLeader::Properties p = m->properties();
    p.contentType = MLeader::kBlockContent;
    p.arrowhead = arrow;
    m->setProperties(p);

    RecordingDraw rd;
    m->worldDraw(&rd);
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Circle), 1);
    // The block takes the place of the built-in filled arrowhead, so no polygon may remain.
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polygon), 0);
    int arrowLines = 0;
    for (const auto& prim : rd.prims) {
        if (prim.kind == RecordingDraw::Primitive::Circle) {
            EXPECT_EQ(prim.xform * prim.points[0], Point3d(14, 5, 0));
        }
        // The leader line and landing are recorded with the identity transform; a polyline with
        // another transform must come from inside the arrowhead block.
        if (prim.kind == RecordingDraw::Primitive::Polyline && prim.xform != ge::Matrix3d()) {
            // The arrowhead block: its origin at the tip, one unit back along the line, scaled
            // to the arrowhead size.
            ASSERT_EQ(prim.points.size(), 2u);
            EXPECT_TRUE((prim.xform * prim.points[1]).isEqualTo(Point3d(0, 0, 0)));
            const Point3d back = prim.xform * prim.points[0];
            EXPECT_NEAR(back.distanceTo(Point3d(0, 0, 0)), 2.0, 1e-9);
            // Both vectors have unit length, so a dot product of 1 means the same direction: the
            // arrowhead's back lies along the line towards (10,5).
            EXPECT_NEAR((back - Point3d(0, 0, 0)).normal().dotProduct(Vector3d(10, 5, 0).normal()), 1.0, 1e-9);
            ++arrowLines;
        }
    }
    // Without this count the checks in the loop would pass even if no arrowhead had been drawn.
    EXPECT_EQ(arrowLines, 1);
    ge::Extents3d e;
    ASSERT_TRUE(m->getGeomExtents(e));
    // The circle has radius 1.5 and is moved to x = 14, hence 14 + 1.5 = 15.5.
    EXPECT_NEAR(e.maxPoint().x, 15.5, 1e-9); // the circle of the content
    EXPECT_NEAR(e.minPoint().x, 0.0, 1e-9);
}

TEST(MLeaderEntity, ExtentsAndTransforms)
{
    auto m = makeLeader();
    ge::Extents3d e;
    ASSERT_TRUE(m->getGeomExtents(e));
    EXPECT_NEAR(e.minPoint().x, 0.0, 1e-9);
    EXPECT_NEAR(e.minPoint().y, 0.0, 1e-9);
    EXPECT_GT(e.maxPoint().x, 13.0); // the text
    ge::Point3dArray grips;
    m->getGripPoints(grips);
    EXPECT_EQ(grips, (ge::Point3dArray{Point3d(0, 0, 0), Point3d(10, 5, 0)}));

    struct Case {
        const char* what;
        ge::Matrix3d x;
        double scale;
    };
    // Under the scaling about (1,1), the connection point (10,5) goes to (19,9) and the landing
    // grows to 4, ending at (23,9), which is also where the base point (12,5) goes. The mirror at
    // x = 20 sends the connection point to (30,5) and turns the direction to (-1,0,0).
    const Case cases[] = {
        {"rotate and move",
         ge::Matrix3d::translation(Vector3d(100, 50, 0))
             * ge::Matrix3d::rotation(M_PI / 2, Vector3d(0, 0, 1), Point3d()),
         1.0},
        {"scale", ge::Matrix3d::scaling(2.0, Point3d(1, 1, 0)), 2.0},
        {"mirror", ge::Matrix3d::mirroring(ge::Plane(Point3d(20, 0, 0), Vector3d(1, 0, 0))), 1.0},
        {"half-turn about a line", ge::Matrix3d::mirroring(ge::Line3d(Point3d(0, 3, 0), Vector3d(1, 0, 0))), 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto t = makeLeader();
        // Taken before the leader is transformed, so that the separate text starts from the same
        // place and can be moved by the same matrix for comparison.
        ObjectPtr<MText> before = t->textAsMText();
        t->transformBy(k.x);
        const MLeader::Context& c = t->context();
        const MLeader::Root& r = c.roots[0];
        EXPECT_TRUE(r.lines[0].vertices[0].isEqualTo(k.x * Point3d(0, 0, 0)));
        EXPECT_TRUE(r.connectionPoint.isEqualTo(k.x * Point3d(10, 5, 0)));
        // The direction stays a unit vector; the scale goes into the landing distance instead.
        EXPECT_TRUE(r.direction.isEqualTo((k.x * Vector3d(1, 0, 0)).normal()));
        EXPECT_NEAR(r.landingDistance, 2.0 * k.scale, 1e-9);
        EXPECT_NEAR(c.arrowSize, 1.0 * k.scale, 1e-9);
        EXPECT_NEAR(c.textHeight, 1.0 * k.scale, 1e-9);
        EXPECT_TRUE(c.contentBasePoint.isEqualTo(k.x * Point3d(12, 5, 0)));
        // The text goes where a multi-line text of its own would go: it stays readable.
        before->transformBy(k.x);
        EXPECT_TRUE(c.text.location.isEqualTo(before->location()));
        EXPECT_TRUE(c.text.direction.isEqualTo(before->direction()));
        EXPECT_TRUE(c.text.normal.isEqualTo(before->normal()));
        // The landing still ends at the content base point.
        EXPECT_TRUE((r.connectionPoint + r.direction * r.landingDistance).isEqualTo(c.contentBasePoint));
    }
}

TEST(MLeaderEntity, CopiesKeepTheirStyleAndContent)
{
    DatabasePtr db = Database::create();
    const ObjectId styleId = addStyle(db.get(), QStringLiteral("Booth"));
    const ObjectId content = dbtest::addBlock(db.get(), QStringLiteral("tag"));
    ObjectId leaderId;
    {
        // The block scope closes the leader before it is cloned.
        auto m = makeLeader();
        m->setStyle(styleId);
        MLeader::Context c = m->context();
        // The block reference is set although the leader shows text, to check that the id is
        // carried along regardless of the content shown.
        c.block.block = content;
        m->setContext(c);
        leaderId = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(m);
    }
    IdMapping same;
    // Within one drawing the style and block are not among the cloned objects, so the copy must
    // keep the very same ids.
    db->deepCloneObjects({leaderId}, db->getModelSpaceId(), same);
    auto copy = same.lookup(leaderId).open<MLeader>();
    EXPECT_EQ(copy->style(), styleId);
    EXPECT_EQ(copy->contents(), QStringLiteral("hall A"));
    EXPECT_EQ(copy->context().block.block, content);
    copy.reset();

    DatabasePtr dest = Database::create();
    IdMapping map;
    map.setDestDb(dest.get());
    db->wblockCloneObjects({leaderId}, dest->getModelSpaceId(), map, kDrcIgnore);
    auto out = map.lookup(leaderId).open<MLeader>();
    // In another drawing the old ids would point back into the source, so style and block must
    // have been brought along and the references translated.
    ASSERT_FALSE(out->style().isNull());
    EXPECT_EQ(out->style().database(), dest.get());
    EXPECT_EQ(out->style().open<MLeaderStyle>()->description(), QStringLiteral("Booth"));
    EXPECT_EQ(out->context().block.block.database(), dest.get());
}

TEST(MLeaderStyleObject, SettersRefuseBadSizesAndKeepTheRest)
{
    auto s = MLeaderStyle::createObject();
    // Zero is refused as a text height but accepted as an arrow size; a negative arrow size is
    // refused.
    EXPECT_THROW(s->setTextHeight(0.0), Error);
    EXPECT_THROW(s->setArrowSize(-1.0), Error);
    s->setTextHeight(2.5);
    s->setArrowSize(0.0);
    EXPECT_DOUBLE_EQ(s->textHeight(), 2.5);
    EXPECT_DOUBLE_EQ(s->arrowSize(), 0.0);
    // Not touched by the setters above, so it must still hold its default.
    EXPECT_DOUBLE_EQ(s->data().landingGap, 2.0);
}

} // namespace mleader_test
