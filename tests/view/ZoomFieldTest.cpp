#include "ViewTestSupport.h"

#include "cad/db/Point.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace viewtest;
using cad::ge::Point3d;

namespace zoomfieldtest {

// The world rectangle the view shows is finite and at least w by h, and not much more.
void expectField(cad::gs::View* view, double w, double h)
{
    const double fw = view->fieldWidth(), fh = view->fieldHeight();
    ASSERT_TRUE(std::isfinite(fw) && std::isfinite(fh));
    EXPECT_GE(fw, w * 0.999);
    EXPECT_GE(fh, h * 0.999);
    // One side fits, the other follows the window's shape.
    EXPECT_TRUE(std::fabs(fw - w) < w * 0.05 || std::fabs(fh - h) < h * 0.05) << fw << " x " << fh;
}

cad::db::ObjectId addPoint(const cad::db::DatabasePtr& db, const Point3d& at)
{
    auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
    auto point = cad::db::Point::createObject();
    point->setPosition(at);
    return ms->appendEntity(point);
}

} // namespace zoomfieldtest

using namespace zoomfieldtest;

TEST(ZoomField, EmptyDrawingShowsAHallSizedWindow)
{
    ViewWindow w;
    const auto db = cad::db::Database::create(true, cad::db::kMetric);
    w.attach(db);
    expectField(w.gsView(), 100000, 70000);
    // The origin is the lower left corner.
    EXPECT_NEAR(w.gsView()->target().x, 50000, 1e-6);
    EXPECT_NEAR(w.gsView()->target().y, 35000, 1e-6);

    // Everything erased: ZOOM goes back to that window, not to a tiny field.
    const cad::db::ObjectId line = addLine(db, Point3d(0, 0, 0), Point3d(5, 5, 0));
    w.view->zoomExtents();
    ASSERT_LT(w.gsView()->fieldWidth(), 100);
    line.open<cad::db::Entity>(cad::db::kForWrite)->erase();
    w.view->zoomExtents();
    expectField(w.gsView(), 100000, 70000);

    // In inches the same hall.
    const auto imperial = cad::db::Database::create(true, cad::db::kEnglish);
    w.attach(imperial);
    expectField(w.gsView(), 100000 / 25.4, 70000 / 25.4);
}

TEST(ZoomField, FlatObjectsArePadded)
{
    ViewWindow w;
    const auto db = cad::db::Database::create(true, cad::db::kMetric);
    const cad::db::ObjectId horizontal = addLine(db, Point3d(1000, 500, 0), Point3d(9000, 500, 0));
    const cad::db::ObjectId vertical = addLine(db, Point3d(-300, 0, 0), Point3d(-300, 2000, 0));
    const cad::db::ObjectId point = addPoint(db, Point3d(4000, 4000, 0));
    w.attach(db);
    const double aspect = double(w.view->width()) / w.view->height();

    w.view->zoomToEntity(horizontal);
    expectField(w.gsView(), 8000, 8000 / aspect);
    EXPECT_NEAR(w.gsView()->target().x, 5000, 1e-6);
    EXPECT_NEAR(w.gsView()->target().y, 500, 1e-6);

    w.view->zoomToEntity(vertical);
    expectField(w.gsView(), 2000 * aspect, 2000);
    EXPECT_NEAR(w.gsView()->target().x, -300, 1e-6);

    w.view->zoomToEntity(point);
    expectField(w.gsView(), 1000 * aspect, 1000);
    EXPECT_NEAR(w.gsView()->target().x, 4000, 1e-6);
    EXPECT_NEAR(w.gsView()->target().y, 4000, 1e-6);

    // A drawing of one point: the hall window about it.
    const auto single = cad::db::Database::create(true, cad::db::kMetric);
    addPoint(single, Point3d(-20, 30, 0));
    w.attach(single);
    expectField(w.gsView(), 100000, 70000);
    EXPECT_NEAR(w.gsView()->target().x, -20, 1e-6);
}
