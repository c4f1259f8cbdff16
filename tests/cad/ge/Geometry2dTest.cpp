// Plane geometry: 2-D transforms, segments and the arcs of polyline bulges.

#include "cad/Error.h"
#include "cad/ge/CircArc2d.h"
#include "cad/ge/Line2d.h"
#include "cad/ge/Matrix2d.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cad::ge;

namespace {
// Compares by distance and prints both points, since the distance alone would not show which
// coordinate is off.
void expectSame2d(const Point2d& a, const Point2d& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.distanceTo(b), 0.0, tol) << "(" << a.x << "," << a.y << ") vs (" << b.x << "," << b.y << ")";
}
} // namespace

TEST(Matrix2d, TransformsPointsAndInverts)
{
    // mirror tells whether the transform reverses orientation. In the plane a reflection through a
    // point is a half turn, so that row expects false.
    struct Case {
        const char* name;
        Matrix2d m;
        Point2d in, out;
        bool mirror;
    };
    // For the rotation, (2, 0) lies (1, 0) from the centre; a quarter turn makes that (0, 1),
    // giving (1, 1). For the coordinate system, one step along the new x axis (0, 1) from the
    // origin (10, 0) gives (10, 1).
    const Case cases[] = {
        {"translation", Matrix2d::translation(Vector2d(1, -2)), {1, 1}, {2, -1}, false},
        {"rotation about a point", Matrix2d::rotation(kHalfPi, Point2d(1, 0)), {2, 0}, {1, 1}, false},
        {"scaling about a point", Matrix2d::scaling(2.0, Point2d(1, 1)), {2, 2}, {3, 3}, false},
        {"mirror about a diagonal", Matrix2d::mirroring(Point2d(1, 1), Point2d(3, 3)), {2, 0}, {0, 2}, true},
        {"mirror about a vertical", Matrix2d::mirroring(Point2d(5, 0), Point2d(5, 1)), {7, 3}, {3, 3}, true},
        {"point reflection", Matrix2d::mirroring(Point2d(1, 1)), {3, 2}, {-1, 0}, false},
        {"coordinate system",
         Matrix2d::coordSystem(Point2d(10, 0), Vector2d(0, 1), Vector2d(-1, 0)),
         {1, 0},
         {10, 1},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame2d(c.m * c.in, c.out);
        expectSame2d(c.m.inverse() * c.out, c.in);
        EXPECT_EQ(c.m.isMirror(), c.mirror);
        EXPECT_TRUE((c.m * c.m.inverse()).isIdentity(Tol(1e-12, 1e-12)));
    }
    // Scaling by 0 maps the plane to one point and can't be undone; two equal points give a mirror
    // line no direction.
    EXPECT_THROW(Matrix2d::scaling(0.0).inverse(), cad::Error);
    EXPECT_THROW(Matrix2d::mirroring(Point2d(1, 1), Point2d(1, 1)), cad::Error);
}

TEST(Segments2d, IntersectionsAndDistances)
{
    // at is read only when meet is true, so the rows without a meeting point leave it empty.
    struct Case {
        const char* name;
        LineSeg2d a, b;
        bool meet;
        Point2d at;
    };
    // In "lines cross outside" the full lines cross at (1.5, 1.5), past the ends of both segments.
    // Collinear segments that overlap share more than one point, so no intersection is reported.
    const Case cases[] = {
        {"crossing", {{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, true, {1, 1}},
        {"touching at an end", {{0, 0}, {1, 0}}, {{1, 0}, {1, 5}}, true, {1, 0}},
        {"T junction", {{0, 0}, {4, 0}}, {{2, 0}, {2, 3}}, true, {2, 0}},
        {"lines cross outside", {{0, 0}, {1, 1}}, {{3, 0}, {2, 1}}, false, {}},
        {"parallel", {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, false, {}},
        {"collinear overlap", {{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}, false, {}},
        {"large coordinates",
         {{1e6, 1e6}, {1e6 + 10, 1e6 + 10}},
         {{1e6, 1e6 + 10}, {1e6 + 10, 1e6}},
         true,
         {1e6 + 5, 1e6 + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point2d r;
        EXPECT_EQ(c.a.intersectWith(c.b, r), c.meet);
        if (c.meet) {
            // The tolerance is wider than the default because doubles near 1e6 are about 1e-10
            // apart, and the calculation adds to that error.
            expectSame2d(r, c.at, 1e-6);
        }
    }
    LineSeg2d s({0, 0}, {10, 0});
    // The foot of the perpendicular from (5, 3) is inside the segment, so the distance is 3. (13,
    // 4) is past the end, so it is measured to (10, 0): sides 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(s.distanceTo({5, 3}), 3.0);
    EXPECT_DOUBLE_EQ(s.distanceTo({13, 4}), 5.0);
    // The parameter is the fraction along the segment of the point's projection, 2.5 / 10; the
    // offset of 7 does not matter.
    EXPECT_DOUBLE_EQ(s.paramOf({2.5, 7}), 0.25);
    expectSame2d(s.midPoint(), {5, 0});
    // Positive is left of the line's direction. The line has no ends, so (30, 0) counts as on it
    // although it is past the segment.
    EXPECT_EQ(s.line().side({3, 1}), 1);
    EXPECT_EQ(s.line().side({3, -1}), -1);
    EXPECT_EQ(s.line().side({30, 0}), 0);
    // The ends are in mixed order, so the smallest and largest values must be picked for each
    // coordinate separately.
    Extents2d box = LineSeg2d({3, -1}, {-2, 4}).boundBlock();
    expectSame2d(box.minPoint(), {-2, -1});
    expectSame2d(box.maxPoint(), {3, 4});
}

TEST(Arcs2d, FromBulge)
{
    struct Case {
        const char* name;
        Point2d p1, p2;
        double bulge;
        Point2d center;
        double radius;
        Point2d mid; // the arc's middle point
    };
    // A bulge is the tangent of a quarter of the swept angle, positive for counter-clockwise. A
    // quarter circle gives tan(22.5°), about 0.414; three quarters give tan(67.5°), which is its
    // reciprocal, about 2.414.
    const double q = std::tan(kPi / 8.0); // a quarter circle
    // In the shallow row half the chord is 5, so the arc's height is 0.1 * 5 = 0.5 and the radius
    // (25 + 0.25) / (2 * 0.5) = 25.25. The centre lies 24.75 above the chord and the arc passes
    // below it.
    const Case cases[] = {
        {"half circle counter-clockwise", {1, 0}, {-1, 0}, 1.0, {0, 0}, 1.0, {0, 1}},
        {"half circle clockwise", {1, 0}, {-1, 0}, -1.0, {0, 0}, 1.0, {0, -1}},
        {"quarter counter-clockwise", {1, 0}, {0, 1}, q, {0, 0}, 1.0, {std::sqrt(0.5), std::sqrt(0.5)}},
        {"quarter clockwise", {0, 1}, {1, 0}, -q, {0, 0}, 1.0, {std::sqrt(0.5), std::sqrt(0.5)}},
        {"three quarters", {1, 0}, {0, -1}, 1.0 / q, {0, 0}, 1.0, {-std::sqrt(0.5), std::sqrt(0.5)}},
        {"shallow", {0, 0}, {10, 0}, 0.1, {5, 24.75}, 25.25, {5, -0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CircArc2d a = CircArc2d::fromBulge(c.p1, c.p2, c.bulge);
        expectSame2d(a.center(), c.center);
        EXPECT_NEAR(a.radius(), c.radius, 1e-9);
        expectSame2d(a.startPoint(), c.p1);
        expectSame2d(a.endPoint(), c.p2);
        expectSame2d(a.midPoint(), c.mid);
        EXPECT_NEAR(a.bulge(), c.bulge, 1e-12);
        EXPECT_EQ(a.isClockWise(), c.bulge < 0.0);
        EXPECT_TRUE(a.isOn(c.mid));
        EXPECT_NEAR(a.length(), c.radius * 4.0 * std::atan(std::fabs(c.bulge)), 1e-9);
        // Sampled points run from the start to the end, all on the arc.
        Point2dArray pts = a.samplePoints(0.01);
        expectSame2d(pts.front(), c.p1);
        expectSame2d(pts.back(), c.p2);
        for (const Point2d& p : pts)
            EXPECT_NEAR(p.distanceTo(c.center), c.radius, 1e-9);
    }
    // A bulge of 0 is a straight segment without a finite radius, and equal end points leave no
    // chord to build on.
    EXPECT_THROW(CircArc2d::fromBulge({0, 0}, {1, 0}, 0.0), cad::Error);
    EXPECT_THROW(CircArc2d::fromBulge({1, 1}, {1, 1}, 0.5), cad::Error);
}

TEST(Arcs2d, ThreePointsBoundsAndMirror)
{
    // The points are start, a point on the way, and end; the way they turn sets the direction, so
    // the same points in reverse order below give a clockwise arc.
    CircArc2d ccw({1, 0}, {0, 1}, {-1, 0});
    EXPECT_FALSE(ccw.isClockWise());
    EXPECT_NEAR(ccw.sweep(), kPi, 1e-12);
    CircArc2d cw({-1, 0}, {0, 1}, {1, 0});
    EXPECT_TRUE(cw.isClockWise());
    expectSame2d(cw.midPoint(), {0, 1});
    EXPECT_NEAR(cw.bulge(), -1.0, 1e-12);
    EXPECT_THROW(CircArc2d({0, 0}, {1, 1}, {2, 2}), cad::Error);

    // Bounds include the quadrant points inside the sweep only.
    CircArc2d a({0, 0}, 2.0, -kHalfPi / 2, kPi); // from -45 to 135 degrees
    // The sweep passes 0 and 90 degrees, so the right and upper limits are the full radius 2. The
    // other two come from the ends, (√2, -√2) and (-√2, √2).
    Extents2d b = a.boundBlock();
    EXPECT_NEAR(b.maxPoint().x, 2.0, 1e-12);
    EXPECT_NEAR(b.maxPoint().y, 2.0, 1e-12);
    EXPECT_NEAR(b.minPoint().x, -std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(b.minPoint().y, -std::sqrt(2.0), 1e-12);
    EXPECT_FALSE(a.isOn({-2, 0}));
    // The point lies at about 181 degrees, outside the sweep, and is nearer to the end at 135
    // degrees than to the start at -45.
    expectSame2d(a.closestPointTo({-5, -0.1}), a.endPoint());
    // The point at 90 degrees is 135 of the 180 swept degrees from the start: 0.75.
    EXPECT_NEAR(a.paramOf(Point2d(0, 2)), 0.75, 1e-12);

    // A mirror reverses the direction and keeps the points on the image.
    Matrix2d m = Matrix2d::mirroring(Point2d(0, 0), Point2d(0, 1));
    CircArc2d img = ccw;
    img.transformBy(m);
    EXPECT_TRUE(img.isClockWise());
    expectSame2d(img.startPoint(), m * ccw.startPoint());
    expectSame2d(img.endPoint(), m * ccw.endPoint());
    expectSame2d(img.midPoint(), m * ccw.midPoint());
    CircArc2d turned = ccw;
    // The right-hand factor acts first: the middle point (0, 1) is scaled to (0, 2), then turned
    // to (-2, 0).
    turned.transformBy(Matrix2d::rotation(kHalfPi) * Matrix2d::scaling(2.0));
    EXPECT_FALSE(turned.isClockWise());
    expectSame2d(turned.midPoint(), {-2, 0});
    EXPECT_NEAR(turned.radius(), 2.0, 1e-12);
}
