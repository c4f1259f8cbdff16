/*
 * Checks the basic 3-D geometry on values small enough to work out by hand: boxes, transforms,
 * arcs, planes and lines. Each test builds its own objects and shares no state with the others.
 * Computed points go through expectNear, which allows for rounding, while stored values are
 * compared exactly. Input without an answer shows up in two ways: a singular matrix or collinear
 * arc points raise cad::Error, whereas an intersection that does not exist is reported by a false
 * result.
 */
#include "cad/Error.h"
#include "cad/ge/CircArc3d.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

using namespace cad::ge;

namespace {
// Compares each coordinate separately, so a failure names the axis that is off.
void expectNear(const Point3d& a, const Point3d& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
} // namespace

TEST(Extents, EmptyStateIsTheKitsSentinel)
{
    // The empty box has its lower corner far above its upper one, so the first point added
    // replaces both corners and no separate flag is needed.
    Extents3d e;
    EXPECT_FALSE(e.isValidExtents());
    EXPECT_EQ(e.minPoint(), Point3d(1e20, 1e20, 1e20));
    EXPECT_EQ(e.maxPoint(), Point3d(-1e20, -1e20, -1e20));
    e.addPoint(Point3d(1, 2, 3));
    EXPECT_TRUE(e.isValidExtents());
    EXPECT_EQ(e.minPoint(), e.maxPoint());
    Extents3d other;
    e.addExt(other); // adding an empty box changes nothing
    EXPECT_EQ(e.minPoint(), Point3d(1, 2, 3));
}

// Each row is used in both directions, in to out and back through the inverse, so m must be
// invertible.
struct XformCase {
    const char* name;
    Matrix3d m;
    Point3d in;
    Point3d out;
};

TEST(Matrix, TransformsPoints)
{
    const XformCase cases[] = {
        {"translation", Matrix3d::translation(Vector3d(1, 2, 3)), {1, 1, 1}, {2, 3, 4}},
        {"rotation about a point",
         Matrix3d::rotation(kHalfPi, Vector3d::kZAxis(), Point3d(1, 0, 0)),
         {2, 0, 0},
         {1, 1, 0}},
        {"scaling about a point", Matrix3d::scaling(2.0, Point3d(1, 1, 0)), {2, 2, 0}, {3, 3, 0}},
        {"mirror about the y axis",
         Matrix3d::mirroring(Line3d::through(Point3d(0, 0, 0), Point3d(0, 1, 0))),
         {3, 1, 0},
         {-3, 1, 0}},
        {"mirror about a diagonal",
         Matrix3d::mirroring(Line3d::through(Point3d(0, 0, 0), Point3d(1, 1, 0))),
         {2, 0, 0},
         {0, 2, 0}},
        {"mirror about a plane",
         Matrix3d::mirroring(Plane(Point3d(5, 0, 0), Vector3d::kXAxis())),
         {4, 7, 1},
         {6, 7, 1}},
        {"coordinate system",
         Matrix3d::coordSystem(Point3d(10, 0, 0), Vector3d::kYAxis(), -Vector3d::kXAxis(), Vector3d::kZAxis()),
         {1, 0, 0},
         {10, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.m * c.in, c.out);
        expectNear(c.m.inverse() * c.out, c.in);
    }
}

TEST(Matrix, InverseOfSingularRaises)
{
    // A scale of 0 in y flattens space onto a plane, so different points share one image and no
    // inverse exists.
    Matrix3d m = Matrix3d::scaling(Scale3d(1, 0, 1));
    EXPECT_THROW(m.inverse(), cad::Error);
    // The axis (1, 2, 3) is not of unit length; the rotation must normalise it or lengths would
    // change.
    EXPECT_TRUE(Matrix3d::rotation(0.3, Vector3d(1, 2, 3)).isUniScaledOrtho());
    EXPECT_FALSE(Matrix3d::scaling(Scale3d(1, 2, 1)).isUniScaledOrtho());
}

TEST(CircArc, ThreePointsGiveNormalByTurningDirection)
{
    // The arc runs counter-clockwise about its normal. These points turn left seen from +z, so the
    // normal is +z; the reversed order below gives -z for the same half circle.
    CircArc3d ccw(Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(-1, 0, 0));
    EXPECT_TRUE(ccw.normal().isEqualTo(Vector3d::kZAxis()));
    EXPECT_NEAR(ccw.radius(), 1.0, 1e-12);
    expectNear(ccw.center(), Point3d());
    expectNear(ccw.startPoint(), Point3d(1, 0, 0));
    expectNear(ccw.endPoint(), Point3d(-1, 0, 0));
    EXPECT_TRUE(ccw.isOn(Point3d(0, 1, 0)));
    // (0, -1, 0) is on the full circle but outside the swept half.
    EXPECT_FALSE(ccw.isOn(Point3d(0, -1, 0)));

    CircArc3d cw(Point3d(-1, 0, 0), Point3d(0, 1, 0), Point3d(1, 0, 0));
    EXPECT_TRUE(cw.normal().isEqualTo(-Vector3d::kZAxis()));
    EXPECT_TRUE(cw.isOn(Point3d(0, 1, 0)));
    expectNear(cw.startPoint(), Point3d(-1, 0, 0));
    expectNear(cw.endPoint(), Point3d(1, 0, 0));
}

TEST(CircArc, CollinearPointsRaise)
{
    // Points on one line, or two equal ones, fix no single circle.
    EXPECT_THROW(CircArc3d(Point3d(0, 0, 0), Point3d(1, 1, 0), Point3d(2, 2, 0)), cad::Error);
    EXPECT_THROW(CircArc3d(Point3d(0, 0, 0), Point3d(0, 0, 0), Point3d(2, 2, 0)), cad::Error);
}

TEST(CircArc, MirrorKeepsTheSweptPoints)
{
    // A quarter circle from (2, 0) to (0, 2) around the origin.
    CircArc3d a(Point3d(0, 0, 0), Vector3d::kZAxis(), Vector3d::kXAxis(), 2.0, 0.0, kHalfPi);
    // Both transforms move points of the XY plane alike, but the first is a true reflection and
    // the second a half turn about the y axis.
    for (const Matrix3d& m : {Matrix3d::mirroring(Plane(Point3d(), Vector3d::kXAxis())),
                              Matrix3d::mirroring(Line3d::through(Point3d(), Point3d(0, 1, 0)))}) {
        CircArc3d b = a;
        b.transformBy(m);
        // The mirrored quarter runs from (0,2) to (-2,0), through the image of the middle.
        Point3d s = b.startPoint(), e = b.endPoint();
        // Either order of the ends is accepted, since an arc may keep its points under a
        // reflection by swapping start and end or by turning its normal.
        bool ends =
            (s.isEqualTo(Point3d(0, 2, 0), Tol(1e-9, 1e-9)) && e.isEqualTo(Point3d(-2, 0, 0), Tol(1e-9, 1e-9)))
            || (e.isEqualTo(Point3d(0, 2, 0), Tol(1e-9, 1e-9)) && s.isEqualTo(Point3d(-2, 0, 0), Tol(1e-9, 1e-9)));
        EXPECT_TRUE(ends);
        EXPECT_TRUE(b.isOn(m * a.midPoint(), Tol(1e-9, 1e-9)));
        EXPECT_NEAR(b.sweep(), kHalfPi, 1e-12);
    }
}

TEST(Plane, IntersectsLines)
{
    Plane p(Point3d(0, 0, 5), Vector3d::kZAxis());
    Point3d r;
    // The vertical line meets the plane z = 5 right above its start; the horizontal one below runs
    // parallel to the plane and misses it.
    ASSERT_TRUE(p.intersectWith(Line3d(Point3d(1, 1, 0), Vector3d(0, 0, 1)), r));
    expectNear(r, Point3d(1, 1, 5));
    EXPECT_FALSE(p.intersectWith(Line3d(Point3d(1, 1, 0), Vector3d(1, 0, 0)), r));
}

TEST(Lines, SegmentsIntersectOnlyInside)
{
    Point3d r;
    // The diagonals cross at (1, 1). In the second pair the full lines would cross at (1.5, 1.5),
    // past the ends of both segments, so the result is false.
    EXPECT_TRUE(
        LineSeg3d(Point3d(0, 0, 0), Point3d(2, 2, 0)).intersectWith(LineSeg3d(Point3d(0, 2, 0), Point3d(2, 0, 0)), r));
    expectNear(r, Point3d(1, 1, 0));
    EXPECT_FALSE(
        LineSeg3d(Point3d(0, 0, 0), Point3d(1, 1, 0)).intersectWith(LineSeg3d(Point3d(3, 0, 0), Point3d(2, 1, 0)), r));
}
