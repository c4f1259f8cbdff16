/*
 * Tests hatches from the pattern file up to drawing: parsing pattern definitions, filling loops,
 * and following the boundary objects. Most tests set a pattern, append loops, call evaluateHatch
 * and then compare area, extents or segments with values worked out by hand. RecordingDraw
 * collects what worldDraw emits, so the drawn primitives can be counted. Two helpers serve the
 * geometry: one builds a closed rectangle to hatch, the other decides whether a point of a pattern
 * segment lies inside an outline.
 */
#include "RecordingDraw.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Hatch.h"
#include "cad/db/Polyline.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;
using ge::Point2d;
using ge::Point3d;
using ge::Vector3d;

namespace {

// With positive w and h the corners run counter-clockwise from (x, y), so vertex 2 is the far
// corner (x + w, y + h). The associative test relies on that index when it moves a corner.
ObjectPtr<Polyline> hatchTestRect(double x, double y, double w, double h)
{
    auto p = Polyline::createObject();
    for (const Point2d& c : {Point2d(x, y), Point2d(x + w, y), Point2d(x + w, y + h), Point2d(x, y + h)})
        p->addVertexAt(p->numVerts(), c);
    p->setClosed(true);
    return p;
}

// Even-odd test: each edge crossed by a ray going right from p flips the answer. Points within tol
// of an edge return early, because clipped segments end on the outline, where rounding could tip
// the crossing count either way. Neighbouring points of poly must differ, as the edge length is a
// divisor.
bool insidePolygon(const std::vector<Point2d>& poly, const Point2d& p, double tol)
{
    // On an edge counts as inside.
    bool in = false;
    // j trails i by one and starts at the last point, so the closing edge is tested too.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point2d& a = poly[i];
        const Point2d& b = poly[j];
        ge::Vector2d ab = b - a;
        // Clamping keeps the nearest point on the edge itself; without it, points on the edge's
        // extension would count as on the edge.
        double t = std::clamp((p - a).dotProduct(ab) / ab.lengthSqrd(), 0.0, 1.0);
        if ((a + ab * t).distanceTo(p) <= tol)
            return true;
        // The strict comparison on both ends counts a vertex at the height of p for one side only,
        // and skips horizontal edges, so the division never meets b.y == a.y.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

} // namespace

TEST(HatchPatternFile, ParsesHeadersLinesAndDashes)
{
    // The text mixes good and bad input: a comment line, a trailing comment, a line that is no
    // pattern line, and a header with nothing after it. The bad line must neither raise nor add to
    // Stripe, and EMPTY must still come out as a pattern.
    auto pats = HatchPatternFile::parse(QStringLiteral("; comment\n*Stripe, Two lines\n0, 0,0, 0,2\n"
                                                       "90, 1,0.5, 0,4, 1.5,-0.5,0 ; tail\n"
                                                       "bad, line\n*EMPTY\n"));
    ASSERT_EQ(pats.size(), 2u);
    EXPECT_EQ(pats[0].name, QStringLiteral("STRIPE"));
    EXPECT_EQ(pats[0].description, QStringLiteral("Two lines"));
    ASSERT_EQ(pats[0].lines.size(), 2u);
    // The file gives angles in degrees, the parsed line holds radians: 90 becomes half pi.
    EXPECT_NEAR(pats[0].lines[1].angle, ge::kHalfPi, 1e-15);
    EXPECT_EQ(pats[0].lines[1].base, Point2d(1, 0.5));
    EXPECT_EQ(pats[0].lines[1].dashes, (std::vector<double>{1.5, -0.5, 0}));
    EXPECT_TRUE(pats[1].lines.empty());
    // The shipped file defines the predefined patterns.
    EXPECT_NE(HatchPatternFile::findPredefined(QStringLiteral("ansi31"), nullptr), nullptr);
    EXPECT_NE(HatchPatternFile::findPredefined(QStringLiteral("BRICK"), nullptr), nullptr);
}

TEST(Hatch, SolidPolygonHatch)
{
    auto h = Hatch::createObject();
    h->setPattern(Hatch::kPreDefined, QStringLiteral("SOLID"));
    EXPECT_TRUE(h->isSolidFill());
    h->appendLoop(Hatch::kPolyline, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 0, 0, 0});
    h->appendLoop(Hatch::kDefault, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}, {});
    h->evaluateHatch();
    // The inner 2 by 2 loop is a hole: 100 - 4 = 96.
    EXPECT_NEAR(h->getArea(), 96.0, 1e-9);
    ge::Extents3d e;
    ASSERT_TRUE(h->getGeomExtents(e));
    EXPECT_EQ(e.maxPoint(), Point3d(10, 10, 0));
    RecordingDraw rd;
    h->worldDraw(&rd);
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Shell), 1);
    EXPECT_TRUE(rd.prims[0].filled);
    // Both loops go into one shell, 4 + 4 points.
    EXPECT_EQ(rd.prims[0].points.size(), 8u);
    // An unknown name raises here and leaves the solid fill in place, whereas setPatternAsRead
    // accepts such a name.
    EXPECT_THROW(h->setPattern(Hatch::kPreDefined, QStringLiteral("NO_SUCH_PATTERN")), Error);
    EXPECT_TRUE(h->isSolidFill());
}

TEST(Hatch, PatternLinesStayInsideTheBoundary)
{
    auto h = Hatch::createObject();
    h->setPattern(Hatch::kPreDefined, QStringLiteral("ANSI31"));
    h->setPatternScale(2.0);
    // An L shape with a bulged side.
    std::vector<Point2d> outline = {{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 50}, {0, 50}};
    // No bulges are passed, so the sides are straight and the same outline can serve for the
    // inside checks.
    h->appendLoop(Hatch::kExternal | Hatch::kPolyline, outline, {});
    h->evaluateHatch();
    const auto& segs = h->patternSegments();
    // Makes sure the loop below has something to check.
    ASSERT_GT(segs.size(), 8u);
    for (const auto& [a, b] : segs) {
        EXPECT_TRUE(insidePolygon(outline, a, 1e-6));
        EXPECT_TRUE(insidePolygon(outline, b, 1e-6));
        // Both ends can lie on the outline while the segment crosses the notch of the L, so the
        // middle is checked as well.
        EXPECT_TRUE(insidePolygon(outline, Point2d(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)), 1e-6));
        // 45-degree lines.
        EXPECT_NEAR(std::fabs(b.x - a.x), std::fabs(b.y - a.y), 1e-9);
    }
    // Spacing 3.2 at scale 2: neighbouring lines 6.4 apart across their direction.
    EXPECT_NEAR(h->patternDefinition().at(0).offset.length(), 6.4, 1e-9);
    RecordingDraw rd;
    h->worldDraw(&rd);
    EXPECT_EQ(size_t(rd.count(RecordingDraw::Primitive::Polyline)), segs.size());
}

// A drawing's pattern is kept as read, whether or not acad.pat knows its name; acad.pat only
// gives the lines of one that has none.
TEST(Hatch, PatternAsReadKeepsItsLinesAndTakesMissingOnesFromThePatternFile)
{
    HatchPatternLine vertical;
    vertical.angle = ge::kHalfPi;
    vertical.offset = ge::Vector2d(-5.0, 0.0);
    vertical.dashes = {3.0, -2.0};
    const struct {
        const char* name;
        Hatch::HatchPatternType type;
        std::vector<HatchPatternLine> lines;
        bool fromFile; // lines expected from acad.pat
    } cases[] = {
        {"HSBDR3E0", Hatch::kCustomDefined, {vertical}, false}, // a name acad.pat does not know
        {"ANSI31", Hatch::kPreDefined, {vertical}, false},      // a known name with lines of its own
        {"ANSI31", Hatch::kPreDefined, {}, true},
        {"NO_SUCH_PATTERN", Hatch::kPreDefined, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = Hatch::createObject();
        // The name alone must never raise here, not even when neither the file nor the drawing has
        // lines for it; the definition then stays empty.
        ASSERT_NO_THROW(h->setPatternAsRead(c.type, QLatin1String(c.name), false, 0.0, 2.0, false, c.lines));
        EXPECT_FALSE(h->isSolidFill());
        EXPECT_EQ(h->patternName(), QLatin1String(c.name));
        EXPECT_EQ(h->patternType(), c.type);
        EXPECT_DOUBLE_EQ(h->patternScale(), 2.0);
        if (c.fromFile) {
            // ANSI31: one family of 45-degree lines 3.2 apart, scaled by 2.
            ASSERT_EQ(h->patternDefinition().size(), 1u);
            EXPECT_NEAR(h->patternDefinition()[0].offset.length(), 6.4, 1e-9);
        } else {
            ASSERT_EQ(h->patternDefinition().size(), c.lines.size());
            if (!c.lines.empty()) {
                // Lines that come with the drawing are not scaled again: at scale 2 the dashes are
                // still 3 and -2.
                EXPECT_EQ(h->patternDefinition()[0].dashes, vertical.dashes);
                // Drawn from those lines: vertical dashes inside a square.
                h->appendLoop(Hatch::kExternal | Hatch::kPolyline, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {});
                h->evaluateHatch();
                ASSERT_FALSE(h->patternSegments().empty());
                for (const auto& [a, b] : h->patternSegments()) {
                    EXPECT_NEAR(a.x, b.x, 1e-9);
                    // A dash may be shorter than 3 where the square cuts it, but never longer.
                    EXPECT_LE(std::fabs(b.y - a.y), 3.0 + 1e-9);
                }
            }
        }
    }
}

TEST(Hatch, AssociativeHatchFollowsAMovedBoundaryVertex)
{
    DatabasePtr db = Database::create();
    ObjectId plId, hatchId;
    {
        // The inner scope closes the block, the hatch and their write access before the ids are
        // opened again below.
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        plId = ms->appendEntity(hatchTestRect(0, 0, 10, 10));
        auto h = Hatch::createObject();
        hatchId = ms->appendEntity(h);
        h->setNormal(Vector3d::kZAxis());
        h->setAssociative(true);
        h->setPattern(Hatch::kPreDefined, QStringLiteral("SOLID"));
        h->appendLoop(Hatch::kExternal, {plId});
        h->evaluateHatch();
    }
    EXPECT_TRUE(plId.open<Polyline>()->hasPersistentReactor(hatchId));
    EXPECT_NEAR(hatchId.open<Hatch>()->getArea(), 100.0, 1e-9);
    EXPECT_EQ(hatchId.open<Hatch>()->getAssocObjIds(), ObjectIdArray{plId});

    db->startUndoRecord();
    // Stretches the square to a trapezoid with parallel sides of 10 and 20 and a height of 10: (10
    // + 20) / 2 * 10 = 150. The temporary pointer closes at the end of the statement, and the
    // hatch must have followed by then without a call to evaluateHatch.
    plId.open<Polyline>(kForWrite)->setPointAt(2, Point2d(20, 10));
    {
        auto h = hatchId.open<Hatch>();
        EXPECT_NEAR(h->getArea(), 150.0, 1e-9);
        ge::Extents3d e;
        ASSERT_TRUE(h->getGeomExtents(e));
        EXPECT_EQ(e.maxPoint(), Point3d(20, 10, 0));
    }
    // One undo takes back the vertex move and, with it, the area of the hatch that followed.
    db->undo();
    EXPECT_NEAR(hatchId.open<Hatch>()->getArea(), 100.0, 1e-9);

    // A circle boundary, then dropping the association.
    ObjectId circleId;
    {
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        auto c = Circle::createObject();
        c->setRadius(2);
        c->setCenter(Point3d(5, 5, 0));
        circleId = ms->appendEntity(c);
    }
    // The circle lies inside the square and so cuts a hole: about 100 - 12.57 = 87.43 at radius 2,
    // and 71.73 once the radius is 3.
    hatchId.open<Hatch>(kForWrite)->appendLoop(Hatch::kDefault, ObjectIdArray{circleId});
    EXPECT_NEAR(hatchId.open<Hatch>()->getArea(), 100.0 - ge::kPi * 4.0, 1e-2);
    circleId.open<Circle>(kForWrite)->setRadius(3);
    EXPECT_NEAR(hatchId.open<Hatch>()->getArea(), 100.0 - ge::kPi * 9.0, 1e-2);
    // Drops the link but keeps the loops as they last were, so the vertex move that follows leaves
    // the area at 71.73.
    hatchId.open<Hatch>(kForWrite)->removeAssocObjIds();
    EXPECT_FALSE(plId.open<Polyline>()->hasPersistentReactor(hatchId));
    plId.open<Polyline>(kForWrite)->setPointAt(2, Point2d(30, 10));
    EXPECT_NEAR(hatchId.open<Hatch>()->getArea(), 100.0 - ge::kPi * 9.0, 1e-2);
}

TEST(Hatch, MirrorKeepsAreaAndMirrorsExtents)
{
    auto h = Hatch::createObject();
    h->setPattern(Hatch::kPreDefined, QStringLiteral("ANSI37"));
    // Bulge 1 on vertex 1 turns the side from (10, 0) to (10, 4) into a half circle of radius 2
    // pointing outwards. It adds 2 pi to the area of 40 and reaches x = 12.
    h->appendLoop(Hatch::kPolyline, {{0, 0}, {10, 0}, {10, 4}, {0, 4}}, {0, 1.0, 0, 0});
    h->evaluateHatch();
    double area = h->getArea();
    EXPECT_NEAR(area, 40.0 + ge::kPi * 2.0, 1e-2);
    // Mirrors in the plane x = 0, so the extents go from 0..12 to -12..0 while the area stays the
    // same. The pattern lines must still be there without evaluating again.
    h->transformBy(ge::Matrix3d::mirroring(ge::Plane(Point3d(), Vector3d(1, 0, 0))));
    EXPECT_NEAR(h->getArea(), area, 1e-6);
    ge::Extents3d e;
    ASSERT_TRUE(h->getGeomExtents(e));
    EXPECT_NEAR(e.minPoint().x, -12.0, 1e-3);
    EXPECT_NEAR(e.maxPoint().x, 0.0, 1e-9);
    EXPECT_FALSE(h->patternSegments().empty());
}
