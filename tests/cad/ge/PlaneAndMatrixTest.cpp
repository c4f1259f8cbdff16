// Planes built from points and axes, plane coordinate systems and projections, and the
// handedness of the mirror transforms.

#include "cad/Error.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Plane.h"

#include <gtest/gtest.h>

using namespace cad::ge;

namespace {
void expectSamePoint(const Point3d& a, const Point3d& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.distanceTo(b), 0.0, tol)
        << "(" << a.x << "," << a.y << "," << a.z << ") vs (" << b.x << "," << b.y << "," << b.z << ")";
}
} // namespace

TEST(Planes, FromPointsAndAxes)
{
    Plane p = Plane::fromPoints(Point3d(1, 1, 1), Point3d(3, 1, 1), Point3d(1, 5, 1));
    EXPECT_TRUE(p.normal().isEqualTo(Vector3d::kZAxis()));
    EXPECT_TRUE(p.uAxis().isEqualTo(Vector3d::kXAxis()));
    EXPECT_TRUE(p.vAxis().isEqualTo(Vector3d::kYAxis()));
    EXPECT_EQ(p.origin(), Point3d(1, 1, 1));

    // Axes that are not perpendicular: u is kept, v is made perpendicular in the same plane.
    Plane q(Point3d(0, 0, 5), Vector3d(2, 0, 0), Vector3d(1, 1, 0));
    EXPECT_TRUE(q.uAxis().isEqualTo(Vector3d::kXAxis()));
    EXPECT_TRUE(q.vAxis().isEqualTo(Vector3d::kYAxis()));
    EXPECT_TRUE(q.isOn(Point3d(7, -3, 5)));
    EXPECT_NEAR(q.signedDistanceTo(Point3d(0, 0, 2)), -3.0, 1e-12);

    // A plane given by origin and normal uses the arbitrary-axis rule for its axes.
    Plane r(Point3d(), Vector3d(0, 0, -1));
    EXPECT_TRUE(r.uAxis().crossProduct(r.vAxis()).isEqualTo(r.normal()));

    EXPECT_THROW(Plane::fromPoints(Point3d(0, 0, 0), Point3d(1, 1, 1), Point3d(2, 2, 2)), cad::Error);
    EXPECT_THROW(Plane(Point3d(), Vector3d(1, 0, 0), Vector3d(-3, 0, 0)), cad::Error);
    EXPECT_THROW(Plane(Point3d(), Vector3d()), cad::Error);
}

TEST(Planes, CoordinatesProjectionsAndIntersections)
{
    // A tilted plane through (1, 2, 3).
    Plane p(Point3d(1, 2, 3), Vector3d(1, 0, 1), Vector3d(0, 1, 0));
    const Point3d samples[] = {{0, 0, 0}, {5, -2, 7}, {1, 2, 3}, {-4, 9, 0.5}};
    Matrix3d toWorld = Matrix3d::planeToWorld(p), toPlane = Matrix3d::worldToPlane(p);
    EXPECT_TRUE((toWorld * toPlane).isIdentity(Tol(1e-9, 1e-9)));
    for (const Point3d& s : samples) {
        Point3d onPlane = s.orthoProject(p);
        EXPECT_TRUE(p.isOn(onPlane, Tol(1e-9, 1e-9)));
        expectSamePoint(p.evalPoint(p.paramOf(onPlane)), onPlane);
        Point3d local = toPlane * onPlane;
        EXPECT_NEAR(local.z, 0.0, 1e-9);
        EXPECT_NEAR(local.x, p.paramOf(onPlane).x, 1e-9);
        // Projection along a direction lands on the plane and on the line through the point.
        Vector3d dir(0, 0, 1);
        Point3d along = s.project(p, dir);
        EXPECT_TRUE(p.isOn(along, Tol(1e-9, 1e-9)));
        EXPECT_NEAR((along - s).crossProduct(dir).length(), 0.0, 1e-9);
        expectSamePoint(Matrix3d::projection(p, dir) * s, along);
        expectSamePoint(Matrix3d::projection(p) * s, onPlane);
    }
    // A line parallel to the plane does not meet it; the point is then left as it was.
    Point3d r;
    EXPECT_FALSE(p.intersectWith(Line3d(Point3d(0, 0, 0), Vector3d(0, 1, 0)), r));
    EXPECT_EQ(Point3d(9, 9, 9).project(p, Vector3d(0, 1, 0)), Point3d(9, 9, 9));
    EXPECT_THROW(Matrix3d::projection(p, Vector3d(0, 1, 0)), cad::Error);
    EXPECT_TRUE(Vector3d(3, 4, 5).orthoProject(Vector3d(0, 0, 2)).isEqualTo(Vector3d(3, 4, 0)));
}

TEST(Matrices, HandednessOfMirrors)
{
    struct Case {
        const char* name;
        Matrix3d m;
        bool improper;
        Vector3d zImage;
    };
    const Line3d diagonal = Line3d::through(Point3d(1, 1, 0), Point3d(2, 2, 0));
    const Case cases[] = {
        // The reflection through a line is a half-turn about it: proper, z flips.
        {"mirror about a line", Matrix3d::mirroring(diagonal), false, {0, 0, -1}},
        {"mirror about a plane", Matrix3d::mirroring(Plane(Point3d(1, 1, 0), Vector3d(1, -1, 0))), true, {0, 0, 1}},
        {"point reflection", Matrix3d::mirroring(Point3d(1, 1, 1)), true, {0, 0, -1}},
        {"rotation", Matrix3d::rotation(1.0, Vector3d(1, 2, 3), Point3d(4, 5, 6)), false, {}},
        {"negative scale in x", Matrix3d::scaling(Scale3d(-1, 1, 1)), true, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m.isMirror(), c.improper);
        EXPECT_TRUE(c.m.isUniScaledOrtho());
        if (!c.zImage.isZeroLength()) {
            EXPECT_TRUE((c.m * Vector3d::kZAxis()).isEqualTo(c.zImage, Tol(1e-12, 1e-12)));
        }
        EXPECT_TRUE((c.m * c.m.inverse()).isIdentity(Tol(1e-12, 1e-12)));
    }
    // Both mirrors map the XY plane the same way.
    Matrix3d line = Matrix3d::mirroring(diagonal);
    Matrix3d plane = Matrix3d::mirroring(Plane(Point3d(1, 1, 0), Vector3d(1, -1, 0)));
    for (const Point3d& p : {Point3d(3, 0, 0), Point3d(-2, 7, 0), Point3d(1, 1, 0)})
        expectSamePoint(line * p, plane * p);
    expectSamePoint(line * Point3d(3, 0, 0), Point3d(0, 3, 0));
    EXPECT_THROW(Matrix3d::mirroring(Line3d(Point3d(), Vector3d())), cad::Error);
}

TEST(Matrices, CompositionInverseAndCoordinateSystems)
{
    Matrix3d a = Matrix3d::rotation(0.7, Vector3d::kZAxis(), Point3d(2, 0, 0));
    Matrix3d b = Matrix3d::scaling(3.0, Point3d(1, 1, 1));
    Matrix3d c = Matrix3d::translation(Vector3d(-5, 2, 1));
    Matrix3d abc = a * b * c;
    Point3d p(1, 2, 3);
    expectSamePoint(abc * p, a * (b * (c * p)));
    EXPECT_TRUE(abc.inverse().isEqualTo(c.inverse() * b.inverse() * a.inverse(), Tol(1e-12, 1e-12)));
    EXPECT_NEAR(abc.scale(), 3.0, 1e-12);
    EXPECT_NEAR(abc.det(), 27.0, 1e-9);

    // Align one system onto another and read a system back.
    Matrix3d align =
        Matrix3d::alignCoordSys(Point3d(1, 0, 0), Vector3d::kXAxis(), Vector3d::kYAxis(), Vector3d::kZAxis(),
                                Point3d(0, 5, 0), Vector3d::kYAxis(), -Vector3d::kXAxis(), Vector3d::kZAxis());
    expectSamePoint(align * Point3d(1, 0, 0), Point3d(0, 5, 0));
    expectSamePoint(align * Point3d(2, 0, 0), Point3d(0, 6, 0));
    Point3d o;
    Vector3d x, y, z;
    Matrix3d::coordSystem(Point3d(1, 2, 3), Vector3d(0, 1, 0), Vector3d(-1, 0, 0), Vector3d(0, 0, 1))
        .getCoordSystem(o, x, y, z);
    EXPECT_EQ(o, Point3d(1, 2, 3));
    EXPECT_EQ(x, Vector3d(0, 1, 0));
    EXPECT_EQ(y, Vector3d(-1, 0, 0));
    Matrix3d m;
    m(0, 3) = 4.0;
    EXPECT_EQ(m * Point3d(), Point3d(4, 0, 0));

    // The arbitrary-axis system of a normal and its inverse.
    for (const Vector3d& n : {Vector3d(0, 0, 1), Vector3d(0, 0, -1), Vector3d(1, 1, 1), Vector3d(0.01, 0, 1)}) {
        Matrix3d w = Matrix3d::planeToWorld(n);
        EXPECT_TRUE((w * Vector3d::kZAxis()).isEqualTo(n.normal(), Tol(1e-12, 1e-12)));
        EXPECT_TRUE((Matrix3d::worldToPlane(n) * w).isIdentity(Tol(1e-12, 1e-12)));
        EXPECT_FALSE(w.isMirror());
    }
    // The DWG rule: the OCS x axis of the normal (0,0,-1) is (-1,0,0).
    EXPECT_TRUE(Vector3d(0, 0, -1).perpVector().isEqualTo(Vector3d(-1, 0, 0)));
}

TEST(Extents, TransformAndCombine)
{
    Extents3d e(Point3d(0, 0, 0), Point3d(2, 1, 0));
    Extents3d r = e;
    r.transformBy(Matrix3d::rotation(kHalfPi, Vector3d::kZAxis()));
    EXPECT_NEAR(r.minPoint().x, -1.0, 1e-12);
    EXPECT_NEAR(r.maxPoint().y, 2.0, 1e-12);
    Extents3d empty;
    empty.transformBy(Matrix3d::translation(Vector3d(1, 1, 1)));
    EXPECT_FALSE(empty.isValidExtents()); // stays the empty sentinel
    EXPECT_EQ(empty.minPoint(), Point3d(1e20, 1e20, 1e20));
    EXPECT_FALSE(empty.intersects(e));
    EXPECT_TRUE(e.contains(Point3d(1, 1, 0)));
    Extents3d f;
    f.comparingSet(Point3d(5, 5, 5), Point3d(1, 3, -1));
    EXPECT_EQ(f.minPoint(), Point3d(1, 3, -1));
    e.addExt(f);
    EXPECT_EQ(e.maxPoint(), Point3d(5, 5, 5));
}
