// How the drawing view puts frames on the screen: with QPainter a cursor move repaints
// only the cursor's pixels, and every pixel that changed among them; a pan moves the kept scene by whole pixels; OpenGL
// and QPainter show the same drawing.

#include "ViewTestSupport.h"

#include "cad/gs/Model.h"
#include "cad/gs/PainterDevice.h"
#include "view/ViewFrame.h"

#include <QDialog>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

using namespace viewtest;
using cad::ge::Point3d;

namespace viewframetest {

// Views made within its life use the given renderer.
struct RendererScope {
    explicit RendererScope(ViewFrame::Renderer r) { ViewFrame::setRenderer(r); }
    ~RendererScope() { ViewFrame::setRenderer(ViewFrame::kAuto); }
};

// The regions of the view's paint events.
class PaintRegions : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

int area(const QRegion& r)
{
    int a = 0;
    for (const QRect& rect : r)
        a += rect.width() * rect.height();
    return a;
}

bool lit(const QImage& img, const QPoint& p) { return QColor(img.pixel(p)).lightness() > 100; }

// A lit pixel within two of p (a line's pixel row may round either way).
bool litAround(const QImage& img, const QPoint& p)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (img.rect().contains(p + QPoint(dx, dy)) && lit(img, p + QPoint(dx, dy)))
                return true;
    return false;
}

cad::db::DatabasePtr drawing()
{
    auto db = cad::db::Database::create(true, cad::db::kMetric);
    addLine(db, Point3d(-200, -50, 0), Point3d(300, 150, 0));
    addCircle(db, Point3d(0, 0, 0), 40);
    return db;
}

} // namespace viewframetest

using namespace viewframetest;

TEST(ViewFrame, CursorMoveRepaintsOnlyTheCursorsPixels)
{
    RendererScope painter(ViewFrame::kPainter);
    ViewWindow w;
    ASSERT_FALSE(w.view->isOpenGL());
    w.attach(drawing());
    PaintRegions regions;
    w.view->installEventFilter(&regions);
    const QPoint first(150, 150), second(420, 330);
    w.move(first);
    w.settle();
    const QImage before = w.view->grabFramebuffer();
    EXPECT_TRUE(litAround(before, first + QPoint(60, 0)));

    auto* device = dynamic_cast<cad::gs::PainterDevice*>(w.view->device()->underlyingDevice());
    ASSERT_TRUE(device);
    const size_t vectorized = w.view->device()->gsModel()->vectorizeCount();
    regions.painted = QRegion();
    w.move(second);
    w.settle();
    const QImage after = w.view->grabFramebuffer();
    // The four lines of the two cross-hairs, a few pixels wide, not their squares.
    EXPECT_GT(area(regions.painted), 0);
    EXPECT_LT(area(regions.painted), 4 * 210 * 5);
    EXPECT_TRUE(device->lastUpdatedRects().empty());
    EXPECT_EQ(w.view->device()->gsModel()->vectorizeCount(), vectorized);
    // Every pixel that changed was repainted: no trace of the cursor stays where it was.
    ASSERT_EQ(before.size(), after.size());
    int stale = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            stale += before.pixel(x, y) != after.pixel(x, y) && !regions.painted.contains(QPoint(x, y));
    EXPECT_EQ(stale, 0);
    EXPECT_TRUE(litAround(after, second + QPoint(60, 0)));
    EXPECT_TRUE(litAround(after, second + QPoint(0, 60)));
    EXPECT_FALSE(litAround(after, first + QPoint(60, 0)));
    EXPECT_FALSE(litAround(after, first + QPoint(0, -60)));
    w.view->removeEventFilter(&regions);
}

TEST(ViewFrame, PanMovesTheKeptSceneByWholePixels)
{
    RendererScope painter(ViewFrame::kPainter);
    ViewWindow w;
    w.attach(drawing());
    const QPoint from(300, 300), to(337, 281);
    w.move(from);
    w.press(from, Qt::MiddleButton);
    w.move(to, Qt::MiddleButton);
    w.release(to, Qt::MiddleButton);
    // Far from the cursor, so that only the scene is compared.
    w.move(QPoint(5, 5));
    auto* device = dynamic_cast<cad::gs::PainterDevice*>(w.view->device()->underlyingDevice());
    ASSERT_TRUE(device);
    const QImage panned = w.view->grabFramebuffer();
    // Only the strips that came into sight were drawn.
    int drawn = 0;
    for (const QRect& r : device->lastUpdatedRects())
        drawn += r.width() * r.height();
    EXPECT_LT(drawn, 40 * w.view->height() + 20 * w.view->width());
    w.gsView()->invalidate();
    const QImage fresh = w.view->grabFramebuffer();
    ASSERT_EQ(panned.size(), fresh.size());
    int differing = 0;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x)
            differing += panned.pixel(x, y) != fresh.pixel(x, y);
    EXPECT_LE(differing, 8);
    EXPECT_GT(std::count_if(fresh.bits(), fresh.bits() + fresh.sizeInBytes(), [](uchar c) { return c > 100; }), 200);
}

TEST(ViewFrame, OpenGLAndQPainterShowTheSameDrawing)
{
    QImage images[2];
    const ViewFrame::Renderer renderers[2] = {ViewFrame::kOpenGL, ViewFrame::kPainter};
    for (int i = 0; i < 2; ++i) {
        RendererScope scope(renderers[i]);
        ViewWindow w;
        EXPECT_EQ(w.view->isOpenGL(), i == 0);
        w.attach(drawing());
        w.move(QPoint(5, 5));
        images[i] = w.view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    ASSERT_EQ(images[0].size(), images[1].size());
    // Lit pixels of one frame have a lit pixel of the other next to them.
    auto litNear = [](const QImage& img, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.rect().contains(x + dx, y + dy) && lit(img, QPoint(x + dx, y + dy)))
                    return true;
        return false;
    };
    int litCount[2] = {0, 0}, unmatched[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < images[k].height(); ++y)
            for (int x = 0; x < images[k].width(); ++x)
                if (lit(images[k], QPoint(x, y))) {
                    ++litCount[k];
                    unmatched[k] += !litNear(images[1 - k], x, y);
                }
    EXPECT_GT(litCount[0], 500);
    EXPECT_GT(litCount[1], 500);
    EXPECT_LT(unmatched[0], litCount[0] / 50);
    EXPECT_LT(unmatched[1], litCount[1] / 50);
}

namespace viewframetest {

// The view's pixels as the screen shows them (not drawn afresh for the grab).
QImage onScreen(ViewWindow& w)
{
    // Windows of tests running beside this one share the display: be on top of them.
    w.container->raise();
    w.settle();
    QTest::qWait(50);
    w.settle();
    const QPoint at = w.view->mapTo(w.container.get(), QPoint(0, 0));
    return w.container->screen()
        ->grabWindow(w.container->winId(), at.x(), at.y(), w.view->width(), w.view->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace viewframetest

// An erase typed in the view, its undo and redo, and an erase made by a command while its
// dialog is open each show on the screen at once, without a mouse move, in both renderers.
TEST(ViewFrame, ChangesOfTheDrawingShowAtOnce)
{
    for (const ViewFrame::Renderer renderer : {ViewFrame::kPainter, ViewFrame::kOpenGL}) {
        SCOPED_TRACE(renderer == ViewFrame::kOpenGL ? "OpenGL" : "QPainter");
        RendererScope scope(renderer);
        ViewWindow w;
        auto db = cad::db::Database::create(true, cad::db::kMetric);
        const cad::db::ObjectId line = addLine(db, Point3d(-300, 100, 0), Point3d(300, 100, 0));
        addLine(db, Point3d(-300, -200, 0), Point3d(300, -200, 0));
        w.attach(db);
        w.showUnitPixels(Point3d(0, 0, 0));
        w.move(QPoint(5, 5));
        const QPoint onLine = w.toPixel(Point3d(120, 100, 0));
        ASSERT_TRUE(litAround(onScreen(w), onLine));

        ScopedCommand erase(QStringLiteral("vterase"), 0,
                            [&](cad::ed::CommandContext*) { line.open<cad::db::Entity>(cad::db::kForWrite)->erase(); });
        w.type("vterase");
        w.enter();
        EXPECT_FALSE(litAround(onScreen(w), onLine)) << "erased";
        db->undo();
        w.view->redraw();
        EXPECT_TRUE(litAround(onScreen(w), onLine)) << "undone";
        db->redo();
        w.view->redraw();
        EXPECT_FALSE(litAround(onScreen(w), onLine)) << "redone";
        db->undo();
        w.view->redraw();

        bool shownUnderDialog = true;
        ScopedCommand underDialog(QStringLiteral("vtdialog"), 0, [&](cad::ed::CommandContext*) {
            QDialog dialog(w.container.get());
            ViewWindow::later(
                [&] {
                    line.open<cad::db::Entity>(cad::db::kForWrite)->erase();
                    ViewWindow::later(
                        [&] {
                            shownUnderDialog = litAround(onScreen(w), onLine);
                            dialog.reject();
                        },
                        100);
                },
                100);
            dialog.exec();
        });
        w.type("vtdialog");
        w.enter();
        EXPECT_FALSE(shownUnderDialog) << "erased while the dialog was open";
    }
}
