// The OpenGL device in a QOpenGLWidget (under Xvfb on Mesa's software renderer): drawn
// pixels read back with grabFramebuffer.

#include "../GsTestSupport.h"

#include "cad/db/BlockReference.h"
#include "cad/db/Hatch.h"
#include "cad/db/Text.h"
#include "cad/dwg/DwgIo.h"
#include "cad/gs/qt/GLWidget.h"
#include "support/ImageDrawing.h"
#include "support/ShapeCompiler.h"
#include "support/TestPaths.h"

#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace cad;
using namespace gstest;

namespace {

// The colours that the tests expect for the colour indices 1, 4 and 2, in this order.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kYellow = qRgb(255, 255, 0);

// A widget and a QPainter scene over one drawing: the widget's views are set up on the builder's
// context, so whatever the builder adds shows in both, and a test can compare their pixels.
struct GLScene {
    db::DatabasePtr db = db::Database::create();
    gi::ContextForDbDatabase context{db.get()};
    gs::GLWidget widget;
    RefPtr<gs::LayoutHelper> helper;
    Scene builder; // the same drawing through the QPainter device, to compare with

    // The window is shown and exposed before the views are set up, because a QOpenGLWidget gets
    // its context only when it is first shown. The camera then puts 100 units on 200 pixels, two
    // pixels a unit, with (50, 50) in the middle.
    GLScene()
    {
        widget.resize(200, 200);
        widget.show();
        // EXPECT and not ASSERT, since a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
        helper = gs::setupActiveLayoutViews(widget.device(), &builder.context);
        widget.device()->setBackgroundColor(0);
        widget.device()->onSize(gs::DCRect(0, 200, 200, 0));
        view()->setView(ge::Point3d(50, 50, 1), ge::Point3d(50, 50, 0), ge::Vector3d::kYAxis(), 100.0, 100.0);
    }
    gs::View* view() const { return helper->activeView(); }
    // grabFramebuffer renders a frame before it reads the pixels, so each call also brings the
    // widget up to date. RGB32 drops the alpha, which lets the tests compare with plain qRgb
    // values.
    QImage grab()
    {
        QImage img = widget.grabFramebuffer();
        return img.convertToFormat(QImage::Format_RGB32);
    }
};

TEST(GsOpenGL, DrawsTheDrawingIntoTheWidget)
{
    GLScene s;
    // At two pixels a unit, y = 50.25 falls on 200 - 100.5 = 99.5, the middle of pixel row 99. The
    // line therefore fills one row instead of wavering between two; the .25 in the other tests
    // serves the same end.
    db::ObjectId line = s.builder.line(10, 50.25, 90, 50.25, 1);
    auto h = s.builder.make<db::Hatch>();
    h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
    h->appendLoop(db::Hatch::kPolyline, {{10, 10}, {40, 10}, {40, 40}, {10, 40}}, {0, 0, 0, 0});
    h->setColorIndex(4);
    s.builder.add(db::EntityPtr(h));
    // The pointer is let go before a frame is drawn, so the test does not hold the hatch while the
    // devices read it.
    h.reset();
    auto t = s.builder.make<db::Text>();
    t->setTextString(QStringLiteral("展位 A1"));
    t->setHeight(8.0);
    t->setPosition(ge::Point3d(55, 20, 0));
    t->setColorIndex(2);
    s.builder.add(db::EntityPtr(t));
    t.reset();

    QImage img = s.grab();
    ASSERT_EQ(img.size(), QSize(200, 200));
    EXPECT_TRUE(hasColorNear(img, pixelOf(50, 50.25), kRed, 0));
    EXPECT_TRUE(hasColorNear(img, pixelOf(12, 50.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(img, pixelOf(50, 60), kRed, 3));
    EXPECT_TRUE(hasColorNear(img, pixelOf(25, 25), kCyan, 0));
    EXPECT_FALSE(hasColorNear(img, pixelOf(45, 25), kCyan, 2));
    // The text is 8 units high on a baseline at 20, which is 16 pixels up from row 160. The
    // rectangle starts at row 142 and covers it with a little room. Only a rough count is asked
    // for, as glyph shapes depend on the fonts at hand.
    EXPECT_GT(countNear(img, QRect(pixelOf(55, 29).x(), pixelOf(55, 29).y(), 80, 20), kYellow), 30);

    // The same pixels as the QPainter device, give or take the text's edges.
    const QImage& ref = s.builder.frame();
    QRect lineRow(0, pixelOf(0, 50.25).y(), 200, 1);
    EXPECT_NEAR(countColor(img, lineRow, kRed), countColor(ref, lineRow, kRed), 2);
    QRect square(pixelOf(10, 40).x(), pixelOf(10, 40).y(), 60, 60);
    // The square has 60 by 60 pixels. Two rasterizers may disagree on one row and one column of
    // its edge, 3600 - 59 * 59 = 119 pixels, which 130 allows.
    EXPECT_NEAR(countColor(img, square, kCyan), countColor(ref, square, kCyan), 130);

    // A change shows at the next frame by itself.
    {
        // The inner block ends the write access before the next grab. Nothing invalidates the
        // device by hand: the change to the database alone must get the line drawn again.
        db::ObjectPtr<db::Line> l = line.open<db::Line>(db::kForWrite);
        l->setStartPoint(ge::Point3d(10, 70.25, 0));
        l->setEndPoint(ge::Point3d(90, 70.25, 0));
    }
    QImage moved = s.grab();
    EXPECT_TRUE(hasColorNear(moved, pixelOf(50, 70.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(moved, pixelOf(50, 50.25), kRed, 0));
    EXPECT_FALSE(s.widget.device()->lastUpdatedRects().empty());
}

TEST(GsOpenGL, OverlaysOverTheKeptScene)
{
    // Returning false from worldDraw leaves the drawing to viewportDraw, which knows the scale of
    // the view and can keep the box at a fixed size in pixels.
    struct Box : gi::Drawable {
        ge::Point3d at{50, 50, 0};
        bool worldDraw(gi::WorldDraw*) const override { return false; }
        void viewportDraw(gi::ViewportDraw* vd) const override
        {
            // Half the side is five pixels turned into units: 5 / 2 = 2.5 at this scale, so the
            // box covers 10 by 10 pixels.
            double h = 5.0 / vd->viewport().getNumPixelsInUnitSquare(at).x;
            ge::Point3d p[4] = {at + ge::Vector3d(-h, -h, 0), at + ge::Vector3d(h, -h, 0), at + ge::Vector3d(h, h, 0),
                                at + ge::Vector3d(-h, h, 0)};
            vd->subEntityTraits().setColor(2);
            vd->subEntityTraits().setFillType(gi::kFillAlways);
            vd->geometry().polygon(4, p);
        }
    } box;
    GLScene s;
    s.builder.line(10, 50.25, 90, 50.25, 1);
    // This frame draws the scene without the overlay and leaves it to be kept for the frames
    // below.
    s.grab();
    s.view()->add(&box);
    box.at = ge::Point3d(30, 80, 0);
    QImage img = s.grab();
    // No updated rectangles means that the scene itself was not drawn again: the box went over the
    // kept pixels.
    EXPECT_TRUE(s.widget.device()->lastUpdatedRects().empty());
    // 100 pixels are expected; a row and a column more or less gives 121 or 81, both within 22.
    EXPECT_NEAR(countColor(img, QRect(0, 0, 200, 100), kYellow), 100, 22);
    EXPECT_TRUE(hasColorNear(img, pixelOf(50, 50.25), kRed, 0));
    // The view is not told of the move. The next grab has to ask the box afresh and also restore
    // the scene where the box was.
    box.at = ge::Point3d(70, 80, 0);
    img = s.grab();
    EXPECT_TRUE(hasColorNear(img, pixelOf(70, 80), kYellow, 0));
    EXPECT_FALSE(hasColorNear(img, pixelOf(30, 80), kYellow, 3));
    s.view()->erase(&box);
}

TEST(GsOpenGL, HeldSceneShowsTheKeptFrameWithItsOverlays)
{
    struct Dot : gi::Drawable {
        bool worldDraw(gi::WorldDraw*) const override { return false; }
        void viewportDraw(gi::ViewportDraw* vd) const override
        {
            const ge::Point3d p[2] = {ge::Point3d(10, 80.25, 0), ge::Point3d(90, 80.25, 0)};
            vd->subEntityTraits().setColor(2);
            vd->geometry().polyline(2, p);
        }
    } overlay;
    GLScene s;
    const db::ObjectId line = s.builder.line(10, 50.25, 90, 50.25, 1);
    // A frame has to exist before the scene is held, or there would be nothing to keep showing.
    s.grab();
    // While held, the device leaves changes of the drawing aside but still draws overlays. The
    // line moved below stays at its old place until the hold ends, and then the pending change
    // shows without a further edit.
    s.widget.device()->setSceneHeld(true);
    {
        db::ObjectPtr<db::Line> l = line.open<db::Line>(db::kForWrite);
        l->setStartPoint(ge::Point3d(10, 20.25, 0));
        l->setEndPoint(ge::Point3d(90, 20.25, 0));
    }
    s.view()->add(&overlay);
    QImage held = s.grab();
    EXPECT_TRUE(hasColorNear(held, pixelOf(50, 50.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(held, pixelOf(50, 20.25), kRed, 0));
    EXPECT_TRUE(hasColorNear(held, pixelOf(50, 80.25), kYellow, 0));
    // The grab with the new overlay must not have touched the held scene.
    EXPECT_TRUE(s.widget.device()->lastUpdatedRects().empty());
    s.widget.device()->setSceneHeld(false);
    QImage after = s.grab();
    EXPECT_FALSE(hasColorNear(after, pixelOf(50, 50.25), kRed, 0));
    EXPECT_TRUE(hasColorNear(after, pixelOf(50, 20.25), kRed, 0));
    EXPECT_TRUE(hasColorNear(after, pixelOf(50, 80.25), kYellow, 0));
    s.view()->erase(&overlay);
}

TEST(GsOpenGL, HighlightAndLayers)
{
    GLScene s;
    db::ObjectId layer = s.builder.layer(QStringLiteral("L"), 1);
    // Colour 256 takes the colour of the layer, so the line turns red only through layer "L" with
    // its index 1.
    db::ObjectId line = s.builder.line(10, 50.25, 90, 50.25, 256);
    line.open<db::Entity>(db::kForWrite)->setLayer(layer);
    // The line runs from x = 10 to 90, which is 160 pixels on one row; 155 leaves some room at its
    // ends.
    QRect row(pixelOf(10, 50.25).x(), pixelOf(10, 50.25).y(), 160, 1);
    int plain = countColor(s.grab(), row, kRed);
    EXPECT_GE(plain, 155);
    s.helper->gsModel()->highlight(line);
    int dashed = countColor(s.grab(), row, kRed);
    // The highlight shows as dashes: with 160 red pixels before, between 41 and 119 may remain.
    // The lower bound makes sure that the line has not vanished.
    EXPECT_LT(dashed, plain * 3 / 4);
    EXPECT_GT(dashed, plain / 4);
    layer.open<db::LayerTableRecord>(db::kForWrite)->setIsFrozen(true);
    // Frozen, the layer hides the line even though it is highlighted: nothing but the background
    // of 0 remains.
    EXPECT_EQ(countNot(s.grab(), QRect(0, 0, 200, 200), 0), 0);
}

// Pixels that differ by more than a little in some channel.
int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    // The loops run over the size of a, so b must be at least as large.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A difference of 2 still counts as equal, 3 does not: 253 matches 255 and 252
            // differs. A pixel counts once, however many channels are off.
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2
                || std::abs(qBlue(p) - qBlue(q)) > 2)
                ++n;
        }
    return n;
}

// Frames after pans and redraws at one scale (drawn from kept vertices and kept pixels)
// look as frames drawn afresh by a new widget at the same view.
TEST(GsOpenGL, KeptFramesMatchFreshFrames)
{
    GLScene s;
    db::ObjectId blk = s.builder.block(QStringLiteral("Booth"));
    {
        auto h = s.builder.make<db::Hatch>();
        h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
        h->appendLoop(db::Hatch::kPolyline, {{0, 0}, {12, 0}, {12, 9}, {0, 9}}, {0, 0, 0, 0});
        h->setColorIndex(30);
        s.builder.add(db::EntityPtr(h), blk);
        s.builder.line(0, 0, 12, 0, 7, blk);
        s.builder.line(12, 0, 12, 9, 7, blk);
        auto t = s.builder.make<db::Text>();
        t->setTextString(QStringLiteral("A12 展位"));
        t->setHeight(2.5);
        t->setPosition(ge::Point3d(1, 4, 0));
        t->setColorIndex(2);
        s.builder.add(db::EntityPtr(t), blk);
    }
    for (int i = 0; i < 24; ++i) {
        auto r = s.builder.make<db::BlockReference>();
        r->setBlockTableRecord(blk);
        // Three rows of eight. The first column starts at -20.3, outside the view of 0 to 100, so
        // that a pan can bring it into sight, and the odd fractions keep the edges off the pixel
        // grid.
        r->setPosition(ge::Point3d(-20.3 + 15.1 * (i % 8), 5.7 + 30.3 * (i / 8), 0));
        if (i == 5)
            r->setRotation(0.3);
        s.builder.add(db::EntityPtr(r));
    }
    s.builder.line(-50, 47.5, 150, 52.5, 1);
    // Draws the same drawing in a new widget with the camera that s has at the time of the call.
    // That widget has no earlier frame to reuse, so its image is the measure for the kept ones.
    auto fresh = [&]() {
        gs::GLWidget w;
        w.resize(200, 200);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        RefPtr<gs::LayoutHelper> h = gs::setupActiveLayoutViews(w.device(), &s.builder.context);
        w.device()->setBackgroundColor(0);
        w.device()->onSize(gs::DCRect(0, 200, 200, 0));
        gs::View* v = s.view();
        h->activeView()->setView(v->position(), v->target(), v->upVector(), v->fieldWidth(), v->fieldHeight());
        return w.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    };
    // The first pan needs a frame whose pixels it can move.
    s.grab();
    // Adds up the rectangles drawn in the last frame. Where two overlap, their common part counts
    // twice.
    auto areaDrawn = [&]() {
        int n = 0;
        for (const QRect& r : s.widget.device()->lastUpdatedRects())
            n += r.width() * r.height();
        return n;
    };
    // One step of the camera. The steps add up, since the view is not set back between them.
    struct Pan {
        const char* name;
        double dx, dy; // pixels
        int drawn;     // pixels drawn again
    };
    // Whole pixels move the kept pixels and draw what comes into sight.
    for (const Pan& pan :
         {Pan{"whole pixels", 17, -9, 17 * 200 + 9 * 200}, Pan{"back", -17, 9, 17 * 200 + 9 * 200},
          Pan{"a fraction", 0.37, 0.0, 200 * 200}, Pan{"far", -230, 40, 200 * 200}, Pan{"one pixel", 1, 0, 200}}) {
        // 17 pixels across and 9 down expose a strip of 17 * 200 and one of 9 * 200, 5200 in all
        // with the shared corner counted twice. A shift of 0.37 pixels cannot reuse whole pixels,
        // and one of 230 leaves nothing of the 200 in sight, so both draw all 40000.
        SCOPED_TRACE(pan.name);
        // dolly takes units, so the pixels are divided by the scale: 17 pixels are 8.5 units.
        double ppu = s.view()->pixelsPerUnit();
        s.view()->dolly(pan.dx / ppu, pan.dy / ppu, 0.0);
        QImage panned = s.grab();
        EXPECT_EQ(areaDrawn(), pan.drawn);
        QImage expected = fresh();
        EXPECT_LE(differingPixels(panned, expected), 8);
        // Forces a full redraw at the same camera, which checks the kept vertices where the grab
        // before checked the moved pixels.
        s.widget.device()->invalidate();
        EXPECT_LE(differingPixels(s.grab(), expected), 8);
    }
    // A change at the same scale shows; the rest stays.
    db::ObjectId blue = s.builder.line(-50, 30.25, 150, 30.25, 5);
    QImage changed = s.grab();
    // After the pans the view ends near x = -14.3 and the line starts at -50, so about 71 of its
    // pixels are in sight.
    EXPECT_GT(countColor(changed, changed.rect(), qRgb(0, 0, 255)), 50);
    EXPECT_LE(differingPixels(changed, fresh()), 8);
    // Erasing has to bring back what lay under the line, not just stop drawing it.
    blue.open<db::Entity>(db::kForWrite)->erase();
    EXPECT_LE(differingPixels(s.grab(), fresh()), 8);
}

TEST(GsOpenGL, SampleDrawingInTheWidget)
{
    QString path = testpaths::samplesDir() + QStringLiteral("/examples/example_2018.dwg");
    // Without the sample, or when it cannot be read, the test is skipped and does not fail.
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "no samples";
    db::DatabasePtr db;
    try {
        db = dwg::readDwgFile(path, nullptr);
    } catch (const Error& e) {
        GTEST_SKIP() << e.what();
    }
    gi::ContextForDbDatabase context(db.get());
    gs::GLWidget widget;
    widget.resize(320, 240);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(widget.device(), &context);
    widget.device()->onSize(gs::DCRect(0, 320, 240, 0));
    ASSERT_TRUE(helper->activeView()->zoomToExtents(1.02));
    QImage img = widget.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(countNot(img, img.rect(), 0), 200);
}

// Raster images show their picture as the QPainter device draws it: the same pixels of each
// quarter's colour, in the first frame and in frames that draw the kept scene again.
TEST(GsOpenGL, DrawsThePicturesOfRasterImages)
{
    const QString path = imagetest::copyOfLeader("2010");
    if (path.isEmpty())
        GTEST_SKIP() << "no further samples";
    // The picture is put in place before the drawing is read, so both devices find it from the
    // first frame on.
    ASSERT_TRUE(imagetest::putPicture(path, imagetest::quarteredPicture()));
    db::DatabasePtr db = dwg::readDwgFile(path, nullptr);
    gi::ContextForDbDatabase context(db.get());
    const ge::Point3d target(25.73, 7.87, 0.0);
    // Position and target shift together, so the camera slides sideways without turning. 18 by 15
    // units on 360 by 300 pixels give the 20 pixels a unit.
    auto setView = [&](gs::View* v, double dx) {
        v->setView(target + ge::Vector3d(dx, 0, 1), target + ge::Vector3d(dx, 0, 0), ge::Vector3d::kYAxis(), 18.0,
                   15.0);
    };
    RefPtr<gs::PainterDevice> painter = gs::PainterDevice::create();
    RefPtr<gs::LayoutHelper> painterHelper = gs::setupActiveLayoutViews(painter.get(), &context);
    painter->setBackgroundColor(0);
    painter->onSize(gs::DCRect(0, 360, 300, 0));
    gs::GLWidget widget;
    widget.resize(360, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(widget.device(), &context);
    widget.device()->setBackgroundColor(0);
    widget.device()->onSize(gs::DCRect(0, 360, 300, 0));
    // Then moved by whole pixels (20 a unit): the scene kept is drawn again.
    for (double dx : {0.0, 0.5, 0.0}) {
        SCOPED_TRACE(dx);
        setView(helper->activeView(), dx);
        setView(painterHelper->activeView(), dx);
        // The painter device draws only when told to, whereas grabFramebuffer renders by itself.
        painter->update();
        const QImage expected = painter->image().convertToFormat(QImage::Format_RGB32);
        const QImage got = widget.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        for (QRgb c : imagetest::kQuarters) {
            const int want = countColor(expected, expected.rect(), c);
            EXPECT_GT(want, 2000);
            // Two percent either way: 40 pixels of 2000.
            EXPECT_NEAR(countColor(got, got.rect(), c), want, want / 50);
        }
        // Pixel by pixel: the picture the same way up.
        int pictured = 0, same = 0;
        // Equal counts would also pass for a mirrored or upside-down picture, so the places are
        // compared too.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (imagetest::isQuarterColor(expected.pixel(x, y))) {
                    ++pictured;
                    same += got.pixel(x, y) == expected.pixel(x, y) ? 1 : 0;
                }
        // The strict comparison also fails when no pixel of the picture was found, as 0 > 0 is
        // false.
        EXPECT_GT(same, pictured * 97 / 100);
    }
}

TEST(GsOpenGL, ShapeFontTextDrawsItsStrokes)
{
    // 国 of the test big font: a box (10, 10)-(50, 50) around a box (22, 22)-(38, 38).
    const QString dir = testpaths::tempDir();
    // The fonts are written before the style names them, since the text needs the files when it is
    // drawn.
    ASSERT_TRUE(shapecompiler::writeFont(dir + QStringLiteral("/lat.shx"), shapecompiler::latinSource()));
    ASSERT_TRUE(shapecompiler::writeFont(dir + QStringLiteral("/big.shx"), shapecompiler::bigSource()));
    GLScene s;
    db::ObjectPtr<db::TextStyleTable> styles =
        s.builder.db->getTextStyleTableId().open<db::TextStyleTable>(db::kForWrite);
    auto style = db::TextStyleTableRecord::createObject();
    style->setName(QStringLiteral("shapes"));
    style->setFileName(dir + QStringLiteral("/lat.shx"));
    style->setBigFontFileName(dir + QStringLiteral("/big.shx"));
    const db::ObjectId styleId = styles->add(db::ObjectPtr<db::SymbolTableRecord>(style));
    // The table is let go before the text that uses the new style is made.
    styles.reset();
    auto t = s.builder.make<db::Text>();
    t->setTextStyle(styleId);
    t->setTextString(QStringLiteral("\u56FD"));
    t->setHeight(40.0);
    t->setPosition(ge::Point3d(10, 10, 0));
    t->setColorIndex(4);
    s.builder.add(db::EntityPtr(t));
    t.reset();
    QImage img = s.grab();
    // Points on the left and the top edge of the outer box, then of the inner one. One pixel of
    // slack around each allows for rounding.
    for (auto [x, y] : {std::pair{10.0, 30.0}, {30.0, 50.0}, {22.0, 30.0}, {30.0, 38.0}})
        EXPECT_TRUE(countNear(img, QRect(pixelOf(x, y) - QPoint(1, 1), QSize(3, 3)), kCyan) > 0) << x << "," << y;
    // The middle of the inner box and the gaps to its left and right must stay black, which shows
    // that the glyph is stroked and not filled. Each point is at least 6 units, 12 pixels, from a
    // stroke.
    for (auto [x, y] : {std::pair{30.0, 30.0}, {16.0, 30.0}, {44.0, 30.0}})
        EXPECT_EQ(countNot(img, QRect(pixelOf(x, y) - QPoint(2, 2), QSize(5, 5)), 0), 0) << x << "," << y;
}

} // namespace
