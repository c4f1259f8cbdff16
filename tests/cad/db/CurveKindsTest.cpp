/*
 * Checks the geometry of the database curve classes (arc, circle, line, polyline, ellipse, spline,
 * ray) against hand-worked coordinates. The helpers at the top build curves from points and check
 * that a transformed copy still traces the transformed original; the tests below them cover
 * transforms, vertex edits, undo, snap points, grips, intersections and spline data. The larger
 * tests are tables of cases run through one loop, with SCOPED_TRACE naming the failing row. Point
 * sets are compared by count and by search, so the order in which a curve reports its points is
 * left open unless a test indexes into the array.
 */
#include "cad/db/Arc.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Ellipse.h"
#include "cad/db/Line.h"
#include "cad/db/Polyline.h"
#include "cad/db/RayXline.h"
#include "cad/db/Spline.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cad;
using namespace cad::db;
using ge::Point3d;
using ge::Vector3d;

namespace {

// The order of the points matters: a is the start, c the end, and b only picks which way round the
// circle the arc runs. Swapping a and c gives the same points with the normal turned over.
ObjectPtr<Arc> arcThrough(const Point3d& a, const Point3d& b, const Point3d& c)
{
    auto arc = Arc::createObject();
    arc->setFromGeCurve(ge::CircArc3d(a, b, c));
    return arc;
}

// Appends by inserting at the current vertex count. A bulge belongs to the segment that leaves its
// vertex and is the tangent of a quarter of the arc's angle: 0 is straight, 1 a counter-clockwise
// half circle, -1 a clockwise one.
ObjectPtr<Polyline> polylineOf(const std::vector<std::pair<ge::Point2d, double>>& v, bool closed)
{
    auto p = Polyline::createObject();
    for (const auto& [pt, bulge] : v)
        p->addVertexAt(p->numVerts(), pt, bulge);
    p->setClosed(closed);
    return p;
}

// A linear search that accepts a distance equal to tol and returns false for an empty list.
// Matches are not used up, so two equal expected points could both match one entry; callers check
// the count separately.
bool hasPoint(const ge::Point3dArray& pts, const Point3d& p, double tol = 1e-9)
{
    for (const Point3d& q : pts)
        if (q.distanceTo(p) <= tol)
            return true;
    return false;
}

// Every sample of the original, transformed, lies on the transformed curve, and the
// ends map onto the ends (in either order).
void expectTransformKeepsShape(const Curve& original, const ge::Matrix3d& x)
{
    // The transform goes to a clone because the untouched original is still needed below as the
    // reference.
    EntityPtr copy = original.cloneEntity();
    copy->transformBy(x);
    auto moved = ObjectPtr<Curve>::cast(copy);
    // A fatal assertion leaves this helper only, not the calling test, so the caller's loop goes
    // on to its next combination.
    ASSERT_TRUE(moved);
    for (const Point3d& p : original.samplePoints(1e-3)) {
        Point3d q = x * p;
        // Measures distance to the curve instead of comparing sample by sample, because the copy
        // may run the other way or be parameterized differently. It shows that the copy covers the
        // original; the end checks below add where the copy stops.
        EXPECT_NEAR(moved->getClosestPointTo(q).distanceTo(q), 0.0, 1e-6) << original.isA().name;
    }
    ge::Point3dArray ends = {moved->getStartPoint(), moved->getEndPoint()};
    EXPECT_TRUE(hasPoint(ends, x * original.getStartPoint(), 1e-9)) << original.isA().name;
    EXPECT_TRUE(hasPoint(ends, x * original.getEndPoint(), 1e-9)) << original.isA().name;
    ge::Extents3d e;
    // The box must exist and hold the copy's own samples. This tests containment only; how tight
    // the box is gets checked in the arc and polyline tests.
    ASSERT_TRUE(moved->getGeomExtents(e));
    for (const Point3d& p : moved->samplePoints(1e-3))
        EXPECT_TRUE(e.contains(p, ge::Tol(1e-9, 1e-9)));
}

// The name is used only in the failure trace, next to the name of the curve.
struct NamedXform {
    const char* name;
    ge::Matrix3d m;
};

// Each matrix keeps shape up to one uniform scale, which the curved kinds need in order to accept
// it. The two mirrors differ: the plane mirror reverses orientation, sending the origin to
// (3,3,0), while the line mirror is a half-turn in space and keeps it. The tilted case takes flat
// curves out of the z = 0 plane, so code that assumes a +z normal fails there.
std::vector<NamedXform> standardXforms()
{
    return {
        {"translation", ge::Matrix3d::translation(Vector3d(5, -3, 2))},
        {"rotation", ge::Matrix3d::rotation(0.7, Vector3d::kZAxis(), Point3d(1, 2, 0))},
        {"scale", ge::Matrix3d::scaling(2.5, Point3d(-1, 0, 0))},
        {"plane mirror", ge::Matrix3d::mirroring(ge::Plane(Point3d(3, 0, 0), Vector3d(1, 1, 0)))},
        {"line mirror", ge::Matrix3d::mirroring(ge::Line3d::through(Point3d(0, 1, 0), Point3d(4, 3, 0)))},
        {"tilted", ge::Matrix3d::rotation(0.4, Vector3d(1, 0, 0))},
    };
}

} // namespace

// Both arcs are half circles of radius 10, so radius and angle cannot tell them apart; the
// direction shows only in the normal. Angles are measured counter-clockwise about that normal,
// which keeps totalAngle positive for the clockwise arc too.
TEST(Arc, ThreePointsClockwiseGiveNegativeNormal)
{
    auto cw = arcThrough(Point3d(0, 10, 0), Point3d(10, 0, 0), Point3d(0, -10, 0));
    EXPECT_TRUE(cw->normal().isEqualTo(Vector3d(0, 0, -1)));
    EXPECT_TRUE(cw->getStartPoint().isEqualTo(Point3d(0, 10, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(cw->getEndPoint().isEqualTo(Point3d(0, -10, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_NEAR(cw->radius(), 10.0, 1e-12);
    EXPECT_NEAR(cw->totalAngle(), ge::kPi, 1e-12);

    auto ccw = arcThrough(Point3d(10, 0, 0), Point3d(0, 10, 0), Point3d(-10, 0, 0));
    EXPECT_TRUE(ccw->normal().isEqualTo(Vector3d(0, 0, 1)));
    EXPECT_NEAR(ccw->startAngle(), 0.0, 1e-12);
    EXPECT_NEAR(ccw->endAngle(), ge::kPi, 1e-12);
    ge::Point3dArray mid;
    ccw->getOsnapPoints(kOsModeMid, 0, Point3d(), Point3d(), ge::Matrix3d(), mid);
    // Fatal because mid[0] is read next. The middle of a sweep from 0 to pi lies at pi/2, which is
    // (0,10).
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_TRUE(mid[0].isEqualTo(Point3d(0, 10, 0), ge::Tol(1e-9, 1e-9)));
}

// Two arcs join the mirrored ends (-10,0) and (0,10): the wanted quarter and the three-quarter
// remainder. Mixing up the ends or the normal yields the remainder, so the angle, midpoint and
// extents are each checked against it.
TEST(Arc, MirrorKeepsTheArcOnTheMirroredSide)
{
    // Quarter arc from (10,0) to (0,10) about the origin, counter-clockwise.
    auto arc = arcThrough(Point3d(10, 0, 0), Point3d(7.0710678118654755, 7.0710678118654755, 0), Point3d(0, 10, 0));
    struct Case {
        const char* name;
        ge::Matrix3d m;
        Vector3d normal;
    };
    const Case cases[] = {
        // Mirror in the plane x = 0: the arc turns clockwise in the world, so it runs
        // counter-clockwise from the mirrored end point.
        {"plane", ge::Matrix3d::mirroring(ge::Plane(Point3d(), Vector3d(1, 0, 0))), Vector3d(0, 0, 1)},
        // Half-turn about the y axis: the same points, the normal turned over.
        {"line", ge::Matrix3d::mirroring(ge::Line3d::through(Point3d(), Point3d(0, 1, 0))), Vector3d(0, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so both cases start from the same quarter arc.
        EntityPtr m = arc->getTransformedCopy(c.m);
        auto a = ObjectPtr<Arc>::cast(m);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->normal().isEqualTo(c.normal, ge::Tol(1e-9, 1e-9)));
        EXPECT_NEAR(a->totalAngle(), ge::kHalfPi, 1e-9);
        // The cases run opposite ways between the same points: the plane mirror starts at (0,10)
        // about +z, the line mirror at (-10,0) about -z. Hence the search in either order.
        ge::Point3dArray ends = {a->getStartPoint(), a->getEndPoint()};
        EXPECT_TRUE(hasPoint(ends, Point3d(-10, 0, 0)));
        EXPECT_TRUE(hasPoint(ends, Point3d(0, 10, 0)));
        ge::Point3dArray mid;
        a->getOsnapPoints(kOsModeMid, 0, Point3d(), Point3d(), ge::Matrix3d(), mid);
        ASSERT_EQ(mid.size(), 1u);
        // The remainder would have its middle at (7.07,-7.07) instead.
        EXPECT_TRUE(mid[0].isEqualTo(Point3d(-7.0710678118654755, 7.0710678118654755, 0), ge::Tol(1e-9, 1e-9)));
        ge::Extents3d e;
        ASSERT_TRUE(a->getGeomExtents(e));
        // Extents must follow the sweep, not the full circle: the quarter fills x from -10 to 0
        // and y from 0 to 10, while the remainder would reach x = 10 and y = -10.
        EXPECT_TRUE(e.minPoint().isEqualTo(Point3d(-10, 0, 0), ge::Tol(1e-9, 1e-9)));
        EXPECT_TRUE(e.maxPoint().isEqualTo(Point3d(0, 10, 0), ge::Tol(1e-9, 1e-9)));
    }
}

// Runs six curves through six transforms. The two arcs share their points but have opposite
// normals, so a transform that loses the direction shows up in one of them.
TEST(CurveKinds, TransformsKeepShape)
{
    std::vector<std::pair<const char*, ObjectPtr<Curve>>> curves;
    curves.emplace_back("arc", arcThrough(Point3d(10, 0, 0), Point3d(3, 8, 0), Point3d(-6, 2, 0)));
    curves.emplace_back("cw arc", arcThrough(Point3d(-6, 2, 0), Point3d(3, 8, 0), Point3d(10, 0, 0)));
    // Mixes straight, counter-clockwise and clockwise segments. As the polyline is closed, the
    // last vertex also starts a segment, the straight one from (4,8) back to (0,0).
    curves.emplace_back("polyline", polylineOf({{{0, 0}, 0.0}, {{10, 0}, 0.5}, {{10, 6}, -1.0}, {{4, 8}, 0.0}}, true));
    curves.emplace_back("open polyline", polylineOf({{{0, 0}, 0.3}, {{10, 0}, 0.0}, {{12, 5}, 0.0}}, false));
    auto el = Ellipse::createObject();
    // The last two numbers are ellipse parameters, not angles of the points. From 0.3 to 4.0 the
    // arc sweeps 3.7 radians, more than half a turn, and its tilted major axis matches neither x
    // nor y.
    el->set(Point3d(1, 2, 0), Vector3d::kZAxis(), Vector3d(6, 2, 0), 0.5, 0.3, 4.0);
    curves.emplace_back("elliptical arc", el);
    auto sp = Spline::createObject();
    // The knot count must be control points plus degree plus one, here 5 + 3 + 1 = 9. Four equal
    // knots at each end clamp the cubic to its end control points; the single 0.5 splits it into
    // two spans. The weights stay empty because the spline is not rational.
    sp->setNurbsData(3, false, false, false, {{0, 0, 0}, {2, 5, 0}, {6, 6, 0}, {9, 1, 0}, {12, 3, 0}},
                     {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {});
    curves.emplace_back("spline", sp);
    for (const auto& [name, c] : curves)
        for (const NamedXform& x : standardXforms()) {
            SCOPED_TRACE(std::string(name) + " / " + x.name);
            expectTransformKeepsShape(*c, x.m);
        }
}

// Stretching x by 2 would turn the arc into half an ellipse with half axes 20 and 10, which an Arc
// cannot hold, so it must throw instead of approximating. A polyline is refused only if it has a
// bulge; a straight one just moves its vertices, (10,5) going to (20,5).
TEST(CurveKinds, NonUniformScaleIsRefusedForCurvedKinds)
{
    ge::Matrix3d stretch = ge::Matrix3d::scaling(ge::Scale3d(2, 1, 1));
    auto arc = arcThrough(Point3d(10, 0, 0), Point3d(0, 10, 0), Point3d(-10, 0, 0));
    EXPECT_THROW(arc->transformBy(stretch), Error);
    auto straight = polylineOf({{{0, 0}, 0.0}, {{10, 0}, 0.0}, {{10, 5}, 0.0}}, false);
    straight->transformBy(stretch);
    EXPECT_TRUE(straight->getPointAt(2).isEqualTo(Point3d(20, 5, 0)));
    // One bulged segment is enough to refuse the whole polyline.
    auto bulged = polylineOf({{{0, 0}, 1.0}, {{10, 0}, 0.0}}, false);
    EXPECT_THROW(bulged->transformBy(stretch), Error);
}

TEST(Polyline, InsertingAtZeroShiftsTheOthers)
{
    // The rectangle of the drawing service: each corner inserted at 0.
    auto p = Polyline::createObject();
    const ge::Point2d corners[] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    // Inserting at 0 reverses the order: after two corners the list is (10,0), (0,0), and the last
    // corner added ends up as vertex 0.
    for (const ge::Point2d& c : corners)
        p->addVertexAt(0, c, 0.0, -1.0, -1.0);
    p->setClosed(true);
    ASSERT_EQ(p->numVerts(), 4u);
    EXPECT_EQ(p->getPoint2dAt(0), ge::Point2d(0, 5));
    EXPECT_EQ(p->getPoint2dAt(1), ge::Point2d(10, 5));
    EXPECT_EQ(p->getPoint2dAt(2), ge::Point2d(10, 0));
    EXPECT_EQ(p->getPoint2dAt(3), ge::Point2d(0, 0));
    // The reversed corners run clockwise, for which the shoelace sum is -50, so getArea has to
    // return the magnitude. The length of 30 counts the closing side: 10 + 5 + 10 + 5.
    EXPECT_NEAR(p->getArea(), 50.0, 1e-12);
    EXPECT_NEAR(p->getLength(), 30.0, 1e-12);

    p->addVertexAt(99, ge::Point2d(-1, -1)); // past the end appends
    EXPECT_EQ(p->getPoint2dAt(4), ge::Point2d(-1, -1));
    // Removes the appended point first, then the first corner, so (10,5) moves down to index 0 and
    // three vertices remain.
    p->removeVertexAt(4);
    p->removeVertexAt(0);
    EXPECT_EQ(p->getPoint2dAt(0), ge::Point2d(10, 5));
    EXPECT_EQ(p->numVerts(), 3u);
    // Index 3 equals the count and is already out of range. Removing and setting throw for a bad
    // index, unlike addVertexAt, which appends.
    EXPECT_THROW(p->removeVertexAt(3), Error);
    EXPECT_THROW(p->setPointAt(7, ge::Point2d()), Error);
}

TEST(Polyline, BulgesGiveArcsAreaAndExtents)
{
    // A 10 x 4 slot: two straight sides and two half circles.
    auto p = polylineOf({{{0, 0}, 0.0}, {{10, 0}, 1.0}, {{10, 4}, 0.0}, {{0, 4}, 1.0}}, true);
    // Segment i leaves vertex i, so the bulge of 1 at vertex 1 makes the segment from (10,0) to
    // (10,4) a half circle. Its chord is 4, which gives radius 2 and centre (10,2).
    EXPECT_EQ(p->segType(0), Polyline::kLine);
    EXPECT_EQ(p->segType(1), Polyline::kArc);
    ge::CircArc3d a = p->getArcSegAt(1);
    EXPECT_TRUE(a.center().isEqualTo(Point3d(10, 2, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_NEAR(a.radius(), 2.0, 1e-12);
    EXPECT_TRUE(a.startPoint().isEqualTo(Point3d(10, 0, 0), ge::Tol(1e-9, 1e-9)));
    // The 10 x 4 rectangle plus two half discs of radius 2, which together add one full disc of pi
    // * 4.
    EXPECT_NEAR(p->getArea(), 40.0 + ge::kPi * 4.0, 1e-9);
    ge::Extents3d e;
    ASSERT_TRUE(p->getGeomExtents(e));
    // The vertices span x from 0 to 10 only; the half circles push the box out by their radius, to
    // -2 and 12.
    EXPECT_TRUE(e.minPoint().isEqualTo(Point3d(-2, 0, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(e.maxPoint().isEqualTo(Point3d(12, 4, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_NEAR(p->getLength(), 20.0 + 4.0 * ge::kPi, 1e-9);
    // The whole part of the parameter picks the segment and the fraction the place along it, so
    // 1.5 is the middle of the first half circle.
    EXPECT_TRUE(p->getPointAtParam(1.5).isEqualTo(Point3d(12, 2, 0), ge::Tol(1e-9, 1e-9)));

    // A mirrored copy turns its bulges over and keeps the area.
    EntityPtr m = p->getTransformedCopy(ge::Matrix3d::mirroring(ge::Plane(Point3d(), Vector3d(1, 0, 0))));
    auto mp = ObjectPtr<Polyline>::cast(m);
    // The bulge is read at the same index as before, so mirroring keeps the vertex order and
    // changes the sign.
    EXPECT_NEAR(mp->getBulgeAt(1), -1.0, 1e-12);
    EXPECT_NEAR(mp->getArea(), p->getArea(), 1e-9);

    EntityPtrArray parts;
    p->explode(parts);
    // One part per segment, the closing one included, with its type chosen by the bulge: Line for
    // 0, Arc otherwise.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_TRUE(parts[0]->isKindOf<Line>());
    EXPECT_TRUE(parts[1]->isKindOf<Arc>());
}

// Grip indices equal vertex indices, so the index list given to moveGripPointsAt selects vertices
// directly. Only the listed vertex moves, from (10,0) to (12,3).
TEST(Polyline, GripsAreVerticesAndMoveThem)
{
    auto p = polylineOf({{{0, 0}, 0.0}, {{10, 0}, 0.0}, {{10, 5}, 0.0}}, false);
    ge::Point3dArray g;
    p->getGripPoints(g);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1], Point3d(10, 0, 0));
    p->moveGripPointsAt({1}, Vector3d(2, 3, 0));
    EXPECT_EQ(p->getPoint2dAt(1), ge::Point2d(12, 3));
    EXPECT_EQ(p->getPoint2dAt(0), ge::Point2d(0, 0));
}

TEST(Polyline, InDatabaseUndoRestoresVertices)
{
    DatabasePtr db = Database::create();
    ObjectId id;
    {
        // The inner block ends the life of the write handle on model space before undo recording
        // starts; only the id is carried out.
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        id = ms->appendEntity(polylineOf({{{0, 0}, 0.0}, {{10, 0}, 0.0}}, false));
    }
    // The polyline is appended before this record, so undo takes back the vertex insertion alone
    // and the entity is still there to be opened.
    db->startUndoRecord();
    // The temporary handle is destroyed at the end of this statement, so the read opens that
    // follow do not overlap it.
    id.open<Polyline>(kForWrite)->addVertexAt(0, ge::Point2d(-5, 0));
    EXPECT_EQ(id.open<Polyline>()->numVerts(), 3u);
    db->undo();
    EXPECT_EQ(id.open<Polyline>()->numVerts(), 2u);
    EXPECT_EQ(id.open<Polyline>()->getPoint2dAt(0), ge::Point2d(0, 0));
}

TEST(OsnapPoints, PerKindAndMode)
{
    auto line = Line::createObject();
    line->setStartPoint(Point3d(0, 0, 0));
    line->setEndPoint(Point3d(10, 0, 0));
    auto circle = Circle::createObject();
    circle->setRadius(5);
    circle->setCenter(Point3d(20, 0, 0));
    auto arc = arcThrough(Point3d(10, 0, 0), Point3d(0, 10, 0), Point3d(-10, 0, 0));
    auto rect = polylineOf({{{0, 0}, 0.0}, {{10, 0}, 1.0}, {{10, 4}, 0.0}, {{0, 4}, 0.0}}, true);
    auto el = Ellipse::createObject();
    el->set(Point3d(0, 0, 0), Vector3d::kZAxis(), Vector3d(8, 0, 0), 0.5);
    auto ray = Ray::createObject();
    ray->setBasePoint(Point3d(1, 1, 0));
    ray->setUnitDir(Vector3d(1, 0, 0));

    // The entity pointers are borrowed from the smart pointers above, which must outlive the
    // table. Near snaps depend on pick, while perpendicular and tangent snaps depend on last; rows
    // leave the point they do not need at its default.
    struct Case {
        const char* name;
        const Entity* entity;
        OsnapMode mode;
        Point3d pick;
        Point3d last;
        std::vector<Point3d> expected; // each must be among the snap points
        size_t count;                  // number of snap points
    };
    // A tangent point lies r*r/d from the centre towards the last point. For the circle that is
    // 25/10 = 2.5, giving x = 22.5 and y = ±4.33; for the arc 100/20 = 5, giving y = 5 and x =
    // ±8.66, both on the upper half. Results must lie on the curve itself: the arc loses its
    // quadrant at (0,-10), and the ray has no perpendicular from (-5,3), because the foot (-5,1)
    // is behind its base at x = 1.
    const Case cases[] = {
        {"line end", line.get(), kOsModeEnd, {1, 1, 0}, {}, {{0, 0, 0}, {10, 0, 0}}, 2},
        {"line mid", line.get(), kOsModeMid, {}, {}, {{5, 0, 0}}, 1},
        {"line near", line.get(), kOsModeNear, {3, 2, 0}, {}, {{3, 0, 0}}, 1},
        {"line perp", line.get(), kOsModePerp, {}, {7, -4, 0}, {{7, 0, 0}}, 1},
        {"circle cen", circle.get(), kOsModeCen, {}, {}, {{20, 0, 0}}, 1},
        {"circle quad", circle.get(), kOsModeQuad, {}, {}, {{25, 0, 0}, {20, 5, 0}, {15, 0, 0}, {20, -5, 0}}, 4},
        {"circle tan",
         circle.get(),
         kOsModeTan,
         {},
         {30, 0, 0},
         {{22.5, 4.330127018922193, 0}, {22.5, -4.330127018922193, 0}},
         2},
        {"arc end", arc.get(), kOsModeEnd, {}, {}, {{10, 0, 0}, {-10, 0, 0}}, 2},
        {"arc quad inside sweep", arc.get(), kOsModeQuad, {}, {}, {{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}}, 3},
        {"arc cen", arc.get(), kOsModeCen, {}, {}, {{0, 0, 0}}, 1},
        {"arc perp", arc.get(), kOsModePerp, {}, {0, 20, 0}, {{0, 10, 0}}, 1},
        {"arc tan", arc.get(), kOsModeTan, {}, {0, 20, 0}, {{8.660254037844386, 5, 0}, {-8.660254037844386, 5, 0}}, 2},
        {"polyline end", rect.get(), kOsModeEnd, {}, {}, {{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}}, 4},
        {"polyline mid", rect.get(), kOsModeMid, {}, {}, {{5, 0, 0}, {12, 2, 0}, {5, 4, 0}, {0, 2, 0}}, 4},
        {"polyline cen", rect.get(), kOsModeCen, {}, {}, {{10, 2, 0}}, 1},
        {"polyline near", rect.get(), kOsModeNear, {13, 2, 0}, {}, {{12, 2, 0}}, 1},
        {"ellipse quad", el.get(), kOsModeQuad, {}, {}, {{8, 0, 0}, {0, 4, 0}, {-8, 0, 0}, {0, -4, 0}}, 4},
        {"ellipse cen", el.get(), kOsModeCen, {}, {}, {{0, 0, 0}}, 1},
        {"ellipse near", el.get(), kOsModeNear, {0, 6, 0}, {}, {{0, 4, 0}}, 1},
        {"ray end", ray.get(), kOsModeEnd, {}, {}, {{1, 1, 0}}, 1},
        {"ray perp behind base", ray.get(), kOsModePerp, {}, {-5, 3, 0}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ge::Point3dArray pts;
        c.entity->getOsnapPoints(c.mode, 0, c.pick, c.last, ge::Matrix3d(), pts);
        // In each row the count equals the number of distinct expected points, so count and search
        // together fix the exact set in any order. A wrong count is not fatal, which lets the
        // trace also show the points that are absent.
        EXPECT_EQ(pts.size(), c.count);
        for (const Point3d& e : c.expected)
            EXPECT_TRUE(hasPoint(pts, e, 1e-6)) << e.x << "," << e.y;
    }
}

TEST(GripPoints, PerKind)
{
    auto line = Line::createObject();
    line->setStartPoint(Point3d(0, 0, 0));
    line->setEndPoint(Point3d(10, 0, 0));
    auto arc = arcThrough(Point3d(10, 0, 0), Point3d(0, 10, 0), Point3d(-10, 0, 0));
    auto circle = Circle::createObject();
    circle->setRadius(5);

    ge::Point3dArray g;
    arc->getGripPoints(g);
    // The order start, middle, end, centre is a contract: the moves below address grips by these
    // indices.
    ASSERT_EQ(g.size(), 4u);
    EXPECT_TRUE(g[0].isEqualTo(Point3d(10, 0, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(g[1].isEqualTo(Point3d(0, 10, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(g[2].isEqualTo(Point3d(-10, 0, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(g[3].isEqualTo(Point3d(0, 0, 0), ge::Tol(1e-9, 1e-9)));

    // Moving the middle grip bends the arc through the new middle, ends fixed.
    arc->moveGripPointsAt({1}, Vector3d(0, -5, 0));
    EXPECT_TRUE(arc->getStartPoint().isEqualTo(Point3d(10, 0, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(arc->getEndPoint().isEqualTo(Point3d(-10, 0, 0), ge::Tol(1e-9, 1e-9)));
    // The middle moves from (0,10) to (0,5). The circle through the fixed ends and that point has
    // radius (100 + 25) / 10 = 12.5 and centre (0,-7.5), so both radius and centre change.
    EXPECT_TRUE(arc->getGeCurve().isOn(Point3d(0, 5, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(arc->normal().isEqualTo(Vector3d(0, 0, 1)));
    // The centre grip moves the whole arc.
    arc->moveGripPointsAt({3}, Vector3d(1, 1, 0));
    // The moves build on each other: the centre grip shifts the bent arc by (1,1), putting its
    // ends at (11,1) and (-9,1). The next move then lifts the end to (-9,3).
    EXPECT_TRUE(arc->getStartPoint().isEqualTo(Point3d(11, 1, 0), ge::Tol(1e-9, 1e-9)));
    // Moving an end keeps the other end.
    arc->moveGripPointsAt({2}, Vector3d(0, 2, 0));
    EXPECT_TRUE(arc->getStartPoint().isEqualTo(Point3d(11, 1, 0), ge::Tol(1e-9, 1e-9)));
    EXPECT_TRUE(arc->getEndPoint().isEqualTo(Point3d(-9, 3, 0), ge::Tol(1e-9, 1e-9)));

    // Cleared so that the size check counts the circle's grips only, not the four left from the
    // arc.
    g.clear();
    circle->getGripPoints(g);
    ASSERT_EQ(g.size(), 5u);
    // Grip 1 is on the +x side of the circle, so pulling it outwards by 3 grows the radius from 5
    // to 8.
    circle->moveGripPointsAt({1}, Vector3d(3, 0, 0));
    EXPECT_NEAR(circle->radius(), 8.0, 1e-12);

    g.clear();
    line->getGripPoints(g);
    ASSERT_EQ(g.size(), 3u);
    // Index 1 is the middle of the line, and moving it shifts both ends by the same vector.
    line->moveGripPointsAt({1}, Vector3d(0, 1, 0));
    EXPECT_EQ(line->startPoint(), Point3d(0, 1, 0));
    EXPECT_EQ(line->endPoint(), Point3d(10, 1, 0));
}

TEST(Intersections, BetweenKinds)
{
    auto line = Line::createObject();
    line->setStartPoint(Point3d(-20, 0, 0));
    line->setEndPoint(Point3d(20, 0, 0));
    auto vertical = Line::createObject();
    vertical->setStartPoint(Point3d(3, -1, 0));
    vertical->setEndPoint(Point3d(3, 1, 0));
    // Starts at y = 2, above the horizontal line, so the two meet only once this one is extended.
    auto shortLine = Line::createObject();
    shortLine->setStartPoint(Point3d(3, 2, 0));
    shortLine->setEndPoint(Point3d(3, 5, 0));
    auto circle = Circle::createObject();
    circle->setRadius(5);
    auto arc = arcThrough(Point3d(8, 0, 0), Point3d(4, 4, 0), Point3d(0, 0, 0)); // upper half about (4,0)
    auto rect = polylineOf({{{-1, -1}, 0.0}, {{1, -1}, 0.0}, {{1, 1}, 0.0}, {{-1, 1}, 0.0}}, true);
    auto el = Ellipse::createObject();
    el->set(Point3d(0, 0, 0), Vector3d::kZAxis(), Vector3d(8, 0, 0), 0.5);

    struct Case {
        const char* name;
        const Entity* a;
        const Entity* b;
        Intersect type;
        std::vector<Point3d> expected;
    };
    // kExtendArg extends the second operand and leaves the first as it is. Circle and arc:
    // subtracting x²+y²=25 and (x-4)²+y²=16 gives x = 25/8 = 3.125 and y = 3.903; the matching
    // point below the axis is not on the upper arc, so one result remains. At x = 3 the arc gives
    // y = √(16-1) = 3.873 and the ellipse y = ±4·√(1-9/64) = ±3.708.
    const Case cases[] = {
        {"line line", line.get(), vertical.get(), kOnBothOperands, {{3, 0, 0}}},
        {"line misses short line", line.get(), shortLine.get(), kOnBothOperands, {}},
        {"short line extended", line.get(), shortLine.get(), kExtendArg, {{3, 0, 0}}},
        {"line circle", line.get(), circle.get(), kOnBothOperands, {{5, 0, 0}, {-5, 0, 0}}},
        {"circle arc", circle.get(), arc.get(), kOnBothOperands, {{3.125, 3.903123748998999, 0}}},
        {"arc line", arc.get(), vertical.get(), kExtendArg, {{3, 3.872983346207417, 0}}},
        {"polyline line", rect.get(), line.get(), kOnBothOperands, {{1, 0, 0}, {-1, 0, 0}}},
        {"ellipse line",
         el.get(),
         vertical.get(),
         kExtendArg,
         {{3, 3.7080992435478315, 0}, {3, -3.7080992435478315, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ge::Point3dArray pts;
        // A fresh array per row keeps the count free of earlier results.
        c.a->intersectWith(c.b, c.type, pts);
        EXPECT_EQ(pts.size(), c.expected.size());
        for (const Point3d& e : c.expected)
            EXPECT_TRUE(hasPoint(pts, e, 1e-4)) << e.x << "," << e.y;
    }
}

// The arc is a quarter of an ellipse with half axes 8 and 4. Mirroring in y = 0 keeps (8,0) and
// sends (0,4) to (0,-4); keeping the old parameters without adjusting for the reversed direction
// could select a different part of the ellipse.
TEST(Ellipse, MirrorReversesParameters)
{
    auto el = Ellipse::createObject();
    el->set(Point3d(0, 0, 0), Vector3d::kZAxis(), Vector3d(8, 0, 0), 0.5, 0.0, ge::kHalfPi);
    EXPECT_TRUE(el->getEndPoint().isEqualTo(Point3d(0, 4, 0), ge::Tol(1e-9, 1e-9)));
    el->transformBy(ge::Matrix3d::mirroring(ge::Plane(Point3d(), Vector3d(0, 1, 0))));
    ge::Point3dArray ends = {el->getStartPoint(), el->getEndPoint()};
    EXPECT_TRUE(hasPoint(ends, Point3d(8, 0, 0)));
    EXPECT_TRUE(hasPoint(ends, Point3d(0, -4, 0)));
    // The area between arc and chord: a quarter ellipse, pi * 8 * 4 / 4, less the triangle 8 * 4 /
    // 2 = 16. It stays positive after the mirror.
    EXPECT_NEAR(el->getArea(), ge::kPi * 32.0 / 4.0 - 16.0, 1e-9);
}

TEST(Spline, KeepsItsDataThroughClones)
{
    auto sp = Spline::createObject();
    ge::Point3dArray ctrl = {{0, 0, 0}, {1, 2, 0}, {3, 3, 0}, {5, 0, 0}};
    std::vector<double> knots = {0, 0, 0, 0, 1, 1, 1, 1};
    std::vector<double> weights = {1, 0.5, 2, 1};
    // The explicit control points go in before the fit data, and the copy is expected to hold
    // both, so setFitData must not replace control points that were given directly.
    sp->setNurbsData(3, true, false, false, ctrl, knots, weights, 1e-8, 1e-9);
    sp->setFitData({{0, 0, 0}, {2, 2, 0}, {5, 0, 0}}, 3, 0.01, Vector3d(1, 1, 0), Vector3d(1, -1, 0));
    auto copy = ObjectPtr<Spline>::cast(sp->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->degree(), 3);
    EXPECT_TRUE(copy->isRational());
    // Compared exactly, without a tolerance: cloning has to carry the values over, not recompute
    // them.
    EXPECT_EQ(copy->controlPoints(), ctrl);
    EXPECT_EQ(copy->knots(), knots);
    EXPECT_EQ(copy->weights(), weights);
    EXPECT_EQ(copy->fitPoints().size(), 3u);
    EXPECT_DOUBLE_EQ(copy->fitTolerance(), 0.01);
    EXPECT_TRUE(copy->startFitTangent().isEqualTo(Vector3d(1, 1, 0)));
    // A clamped spline starts and ends at its end control points.
    EXPECT_TRUE(copy->getStartPoint().isEqualTo(ctrl.front(), ge::Tol(1e-12, 1e-12)));
    EXPECT_TRUE(copy->getEndPoint().isEqualTo(ctrl.back(), ge::Tol(1e-12, 1e-12)));
    // Four control points of degree 3 need 4 + 3 + 1 = 8 knots; two are refused with an exception.
    EXPECT_THROW(sp->setNurbsData(3, false, false, false, ctrl, {0, 1}, {}), Error);
}

// The control points fitted to fit points depend on the parameters only, not on whether
// the parameterization was set before or after the fit data, nor on one set earlier: a
// fit that fails (a repeated fit point has no chord length) leaves none, and a later
// parameterization that can fit them does.
TEST(Spline, FitDependsOnTheLastParameterizationOnly)
{
    const ge::Point3dArray plain = {{0, 0, 0}, {2, 3, 0}, {5, 1, 0}, {9, 4, 0}};
    // The second and third points coincide, so the chord between them has length 0 and two fit
    // points would share one parameter. Uniform spacing ignores distance and still separates them.
    const ge::Point3dArray repeated = {{0, 0, 0}, {2, 3, 0}, {2, 3, 0}, {9, 4, 0}};
    const struct {
        const char* name;
        // A reference to one of the two arrays above, which therefore have to be declared before
        // the table and outlive it.
        const ge::Point3dArray& fit;
        int param;
        bool fits;
    } cases[] = {
        {"chord", plain, 0, true},
        {"square root", plain, 1, true},
        {"uniform", plain, 2, true},
        {"repeated point, chord", repeated, 0, false},
        {"repeated point, uniform", repeated, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataFirst = Spline::createObject();
        dataFirst->setFitData(c.fit, 3, 0.0, Vector3d(), Vector3d());
        dataFirst->setKnotParameterization(c.param);
        auto paramFirst = Spline::createObject();
        paramFirst->setKnotParameterization(c.param);
        paramFirst->setFitData(c.fit, 3, 0.0, Vector3d(), Vector3d());
        // Covers every earlier setting, including the wanted one. With the repeated points, going
        // from 2 to 0 must drop a fit that had worked, and going from 0 to 2 must produce one
        // after a failure.
        for (int other = 0; other <= 2; ++other) {
            SCOPED_TRACE(other);
            auto changed = Spline::createObject();
            changed->setKnotParameterization(other);
            changed->setFitData(c.fit, 3, 0.0, Vector3d(), Vector3d());
            changed->setKnotParameterization(c.param);
            // Exact equality is intended: the final parameterization must lead to the same
            // computation whatever came before it.
            EXPECT_EQ(changed->controlPoints(), paramFirst->controlPoints());
            EXPECT_EQ(changed->knots(), paramFirst->knots());
        }
        EXPECT_EQ(dataFirst->controlPoints(), paramFirst->controlPoints());
        EXPECT_EQ(dataFirst->knots(), paramFirst->knots());
        // A failed fit must show in both ways: the flag is false and there are no control points
        // at all, not a stale or partial set.
        EXPECT_EQ(paramFirst->controlPointsFromFit(), c.fits);
        EXPECT_EQ(paramFirst->numControlPoints() > 0, c.fits);
        // Without control points there is no curve to measure distances from.
        if (!c.fits)
            continue;
        // The curve runs through every fit point.
        for (const Point3d& p : c.fit)
            EXPECT_LE(paramFirst->getClosestPointTo(p).distanceTo(p), 1e-9);
    }
}
