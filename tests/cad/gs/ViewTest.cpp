// Views: the camera, its matrices between world, eye and pixels, the field tied to the
// window's aspect, navigation, extents, and the regeneration hint.

#include "GsTestSupport.h"

#include "cad/db/Ellipse.h"
#include "cad/gs/Device.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace gstest;

namespace {

// Points, vectors and matrices are compared within 1e-7, since the trips through the matrices
// leave rounding errors.
const ge::Tol kTight(1e-7, 1e-7);

// The field is what a case asks for, not what the view shows: the window's aspect may enlarge one
// side. "wide" asks for 10 by 10 and gets 20 by 10 in its window of 300 by 150.
struct CameraCase {
    const char* name;
    int width, height;
    ge::Point3d position, target;
    ge::Vector3d up;
    double fieldWidth, fieldHeight;
};

class GsViewMatrices : public ::testing::TestWithParam<CameraCase> {};

TEST_P(GsViewMatrices, PixelToWorldToPixel)
{
    const CameraCase& c = GetParam();
    Scene s(0, c.width, c.height);
    gs::View* v = s.view();
    v->setView(c.position, c.target, c.up, c.fieldWidth, c.fieldHeight);
    // Two opposite corners, a point between pixels and one near the top edge, so that a flipped
    // axis or a shifted origin cannot pass by symmetry.
    for (auto [x, y] : std::vector<std::pair<double, double>>{
             {0, 0}, {double(c.width), double(c.height)}, {17.5, 33.25}, {c.width / 2.0, 1.0}}) {
        ge::Point3d w = v->deviceToWorld(x, y);
        // On the plane through the target, across the viewing direction.
        EXPECT_NEAR((w - c.target).dotProduct((c.position - c.target).normal()), 0.0, 1e-7) << c.name;
        ge::Point3d back = v->worldToDevice(w);
        EXPECT_NEAR(back.x, x, 1e-7) << c.name;
        EXPECT_NEAR(back.y, y, 1e-7) << c.name;
    }
    // The matrices compose and invert.
    EXPECT_TRUE(
        v->worldToDeviceMatrix().isEqualTo(v->screenMatrix() * v->projectionMatrix() * v->viewingMatrix(), kTight));
    // The right-hand matrix acts first: a point goes from world to eye and back again.
    EXPECT_TRUE((v->eyeToWorldMatrix() * v->viewingMatrix()).isIdentity(kTight));
    // The target is in the middle of the window, the up vector points up the screen.
    ge::Point3d t = v->worldToDevice(c.target);
    EXPECT_NEAR(t.x, c.width / 2.0, 1e-7);
    EXPECT_NEAR(t.y, c.height / 2.0, 1e-7);
    // The point may lie far outside the window and must still be mapped without clipping: "far"
    // shows 0.5 units over 480 pixels, so ten units end 9600 pixels above the centre. Device y
    // grows downward, hence the smaller y expected below.
    ge::Point3d u = v->worldToDevice(c.target + c.up.normal() * 10.0);
    EXPECT_NEAR(u.x, t.x, 1e-6) << c.name;
    EXPECT_LT(u.y, t.y);
    // Pixels per unit agree with the field as shown.
    EXPECT_NEAR(v->pixelsPerUnit() * v->fieldWidth(), double(c.width), 1e-7);
    EXPECT_NEAR(v->getNumPixelsInUnitSquare().y * v->fieldHeight(), double(c.height), 1e-7);
}

// A case's name becomes the test's suffix, so it must be unique and made of letters and digits.
// "twisted" leans the up vector by 45 degrees, "iso" looks along a slanted direction, and "far"
// sets coordinates in the millions against a field of half a unit, where lost digits would show.
INSTANTIATE_TEST_SUITE_P(
    Cameras, GsViewMatrices,
    ::testing::Values(CameraCase{"plan", 200, 200, {50, 50, 1}, {50, 50, 0}, {0, 1, 0}, 100, 100},
                      CameraCase{"wide", 300, 150, {-20, 1000, 5}, {-20, 1000, 0}, {0, 1, 0}, 10, 10},
                      CameraCase{"tall", 150, 301, {0, 0, 7}, {0, 0, 0}, {0, 1, 0}, 1000, 10},
                      CameraCase{"twisted", 200, 120, {3, 4, 10}, {3, 4, 0}, {1, 1, 0}, 50, 20},
                      CameraCase{"iso", 256, 256, {100, -100, 100}, {0, 0, 0}, {-1, 1, 2}, 80, 80},
                      CameraCase{"far", 640, 480, {1e6, 2e6, 1}, {1e6, 2e6, 0}, {0, 1, 0}, 0.5, 0.5}),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

TEST(GsView, FieldFollowsTheWindowsAspect)
{
    Scene s(0, 200, 100);
    gs::View* v = s.view();
    v->setView(ge::Point3d(0, 0, 1), ge::Point3d(), ge::Vector3d::kYAxis(), 100, 100);
    EXPECT_DOUBLE_EQ(v->fieldWidth(), 200.0);
    EXPECT_DOUBLE_EQ(v->fieldHeight(), 100.0);
    // The sides come as left, right, bottom, top, so the window is now 100 wide and 200 high. The
    // field is worked out again from the 100 by 100 asked for; fitted around the 200 by 100 last
    // shown, it would become 200 by 400.
    s.device->onSize(gs::DCRect(0, 100, 200, 0));
    EXPECT_DOUBLE_EQ(v->fieldWidth(), 100.0);
    EXPECT_DOUBLE_EQ(v->fieldHeight(), 200.0);
    v->zoom(2.0);
    EXPECT_DOUBLE_EQ(v->fieldWidth(), 50.0);
    EXPECT_DOUBLE_EQ(v->fieldHeight(), 100.0);
}

TEST(GsView, NavigationMovesTheCamera)
{
    Scene s;
    gs::View* v = s.view();
    // A dolly shifts position and target together, so the viewing direction stays the same.
    v->dolly(10, -5, 0);
    EXPECT_TRUE(v->target().isEqualTo(ge::Point3d(60, 45, 0), kTight));
    EXPECT_TRUE(v->position().isEqualTo(ge::Point3d(60, 45, 1), kTight));
    // Orbiting keeps the distance to the target and turns the view direction.
    double d = v->position().distanceTo(v->target());
    // The camera stands one unit above the target. A turn of 45 degrees about the screen's
    // horizontal axis gives its offset a y part of about 0.71 in size, well over the half tested
    // below, and the up vector must turn along to stay at right angles.
    v->orbit(ge::kHalfPi / 2, 0.0);
    EXPECT_NEAR(v->position().distanceTo(v->target()), d, 1e-12);
    EXPECT_GT(std::fabs((v->position() - v->target()).y), 0.5 * d);
    EXPECT_NEAR((v->position() - v->target()).dotProduct(v->upVector()), 0.0, 1e-12);
    v->roll(ge::kHalfPi);
    EXPECT_NEAR(v->upVector().x, -1.0, 1e-12);
}

TEST(GsView, ZoomToExtentsWithMargin)
{
    // The window is twice as wide as high, so the line's box of 100 by 20 needs a field of 100 by
    // 50, and the margin of 1.02 makes it 102 by 51.
    Scene s(0, 200, 100);
    s.line(-30, 10, 70, 30);
    gs::View* v = s.view();
    ASSERT_TRUE(v->zoomToExtents(1.02));
    EXPECT_TRUE(v->target().isEqualTo(ge::Point3d(20, 20, 0), kTight));
    // 100 wide, 20 high: the width decides.
    EXPECT_NEAR(v->fieldWidth(), 102.0, 1e-9);
    EXPECT_NEAR(v->fieldHeight(), 51.0, 1e-9);
    // A drawable that draws nothing for extents does not count.
    struct Axis : gi::Drawable {
        bool worldDraw(gi::WorldDraw* wd) const override
        {
            // Returning early keeps the axis out of the extents; counted, its 2000 units would
            // push the field far beyond the 100 expected below.
            if (wd->regenType() == gi::kForExtents)
                return true;
            ge::Point3d p[2] = {ge::Point3d(-1000, 0, 0), ge::Point3d(1000, 0, 0)};
            wd->geometry().polyline(2, p);
            return true;
        }
    } axis;
    v->add(&axis);
    ASSERT_TRUE(v->zoomToExtents(1.0));
    EXPECT_NEAR(v->fieldWidth(), 100.0, 1e-9);
    v->erase(&axis);
    // An empty drawing has no extents.
    Scene empty;
    EXPECT_FALSE(empty.view()->zoomToExtents(1.02));
    // A world box whole, without margin.
    v->zoomExtents(ge::Point3d(0, 0, 0), ge::Point3d(10, 40, 0));
    EXPECT_NEAR(v->fieldHeight(), 40.0, 1e-9);
    EXPECT_NEAR(v->fieldWidth(), 80.0, 1e-9);
}

TEST(GsView, RegenerationHintAfterZoomingIn)
{
    Scene s;
    auto e = s.make<db::Ellipse>();
    e->set(ge::Point3d(50, 50, 0), ge::Vector3d::kZAxis(), ge::Vector3d(40, 0, 0), 0.5);
    s.add(db::EntityPtr(e));
    e.reset();
    s.frame();
    const QString coef = QStringLiteral("RegenCoef");
    ASSERT_TRUE(s.device->hasProperty(coef));
    EXPECT_LT(s.device->property(coef).toDouble(), 1.0);
    // No frame is drawn between the zoom and the next check: the hint has to rise from the zoom
    // alone, and only the invalidated, redrawn frame brings it below 1 again.
    s.view()->zoom(1000.0);
    EXPECT_GT(s.device->property(coef).toDouble(), 1.0);
    s.model()->invalidate(gs::kInvalidateAll);
    s.frame();
    EXPECT_LT(s.device->property(coef).toDouble(), 1.0);
    // Drawings without sampled curves never ask.
    Scene lines;
    lines.line(0, 0, 10, 10);
    lines.frame();
    lines.view()->zoom(1e6);
    EXPECT_EQ(lines.device->property(coef).toDouble(), 0.0);
}

TEST(GsView, ViewportOnPartOfTheDevice)
{
    Scene s(0, 400, 200);
    gs::View* v = s.view();
    // The corners are fractions of the device: 0.5 to 1.0 of 400 pixels is the right half, so the
    // target lands at 200 + 100 = 300 across.
    v->setViewport(ge::Point2d(0.5, 0.0), ge::Point2d(1.0, 1.0));
    EXPECT_EQ(v->deviceRect(), QRect(200, 0, 200, 200));
    ge::Point3d t = v->worldToDevice(v->target());
    EXPECT_NEAR(t.x, 300.0, 1e-9);
    EXPECT_NEAR(t.y, 100.0, 1e-9);
    s.line(10, 50.25, 90, 50.25, 1);
    const QImage& img = s.frame();
    EXPECT_GT(countColor(img, QRect(200, 0, 200, 200), qRgb(255, 0, 0)), 100);
    // The left half lies outside the viewport and must stay free of the line.
    EXPECT_EQ(countColor(img, QRect(0, 0, 200, 200), qRgb(255, 0, 0)), 0);
}

} // namespace
