// Shortcuts of the QPainter canvas and the renderer give the pixels of the plain path:
// thin upright lines and outlines as rows and columns of pixels, primitives out of sight
// left out, kept images of entities placed after a pan.

#include "GsTestSupport.h"

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Hatch.h"
#include "cad/db/Text.h"
#include "cad/gs/PainterCanvas.h"
#include "cad/gs/detail/DrawTables.h"
#include "cad/gs/detail/ModelScene.h"
#include "cad/gs/detail/Render.h"
#include "cad/gs/detail/Vectorizer.h"

#include <QPainter>
#include <QPen>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

using namespace cad;
using namespace gstest;

namespace drawshortcut_test {

const QRect kClip(6, 5, 50, 52);
const uint32_t kArgb = 0xFF40C0E0u;

QImage blankImage()
{
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

int pixelsApart(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

// A thin polyline drawn by the canvas.
QImage lineByCanvas(const std::vector<QPointF>& pts, bool closed)
{
    QImage img = blankImage();
    QPainter p(&img);
    gs::PainterCanvas c(p);
    c.setColor(kArgb);
    c.setLineWidth(1.0);
    c.setClipRect(&kClip);
    c.drawPolyline(pts.data(), int(pts.size()), closed);
    return img;
}

// The same by the cosmetic pen the canvas uses for thin lines.
QImage lineByPen(std::vector<QPointF> pts, bool closed)
{
    QImage img = blankImage();
    QPainter p(&img);
    p.setClipRect(kClip);
    p.setPen(QPen(QColor::fromRgba(kArgb), 0.0, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    if (closed)
        pts.push_back(pts.front());
    p.drawPolyline(pts.data(), int(pts.size()));
    return img;
}

std::vector<QPointF> outline(double x0, double y0, double x1, double y1, bool repeatFirst)
{
    std::vector<QPointF> pts{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (repeatFirst)
        pts.push_back(pts.front());
    return pts;
}

struct ThinCase {
    const char* name;
    std::vector<QPointF> points;
    bool closed;
};

void PrintTo(const ThinCase& c, std::ostream* os) { *os << c.name; }

class GsThinUpright : public testing::TestWithParam<ThinCase> {};

TEST_P(GsThinUpright, MatchesThePen)
{
    const ThinCase& c = GetParam();
    QImage canvas = lineByCanvas(c.points, c.closed), pen = lineByPen(c.points, c.closed);
    EXPECT_GT(pixelsApart(pen, blankImage()), 0) << "the case draws nothing";
    EXPECT_EQ(pixelsApart(canvas, pen), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GsThinUpright,
                         testing::Values(
                             // Ends in the upper half of their pixels: the pen takes the pixel they are in.
                             ThinCase{"RowFromTheUpperHalfOfAPixel", {{10.6, 20.3}, {40.7, 20.3}}, false},
                             ThinCase{"RowBackwardsAtHalves", {{40.5, 12.5}, {10.5, 12.5}}, false},
                             ThinCase{"ColumnFromTheUpperHalfOfAPixel", {{30.7, 8.6}, {30.7, 50.9}}, false},
                             ThinCase{"ColumnAcrossTheClip", {{20.3, -10.4}, {20.3, 80.6}}, false},
                             ThinCase{"RowShorterThanAPixel", {{10.2, 7.5}, {10.9, 7.5}}, false},
                             ThinCase{"OutlineEndingWhereItStarts", outline(10.3, 8.6, 50.7, 40.2, true), false},
                             ThinCase{"ClosedOutlineAtHalves", outline(48.5, 44.5, 12.5, 9.5, false), true},
                             ThinCase{"OutlineOverTheClipsEdge", outline(20.2, 30.4, 70.6, 80.1, true), false},
                             ThinCase{"OutlineOnTheClipsEdge", outline(6.0, 5.0, 55.0, 56.0, false), true},
                             ThinCase{"OutlineNarrowerThanAPixel", outline(30.1, 10.2, 30.8, 40.6, false), true}),
                         [](const testing::TestParamInfo<ThinCase>& info) { return std::string(info.param.name); });

// Many lines and outlines at random places, a quarter of their coordinates at whole and
// half pixels.
TEST(GsThinUpright, RandomLinesAndOutlinesMatchThePen)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-12.0, 76.0);
    std::uniform_int_distribution<int> kind(0, 7);
    auto value = [&]() {
        double v = coord(rng);
        switch (kind(rng)) {
        case 0: return std::floor(v);
        case 1: return std::floor(v) + 0.5;
        default: return v;
        }
    };
    int apart = 0;
    std::string first;
    for (int i = 0; i < 1500; ++i) {
        double a = value(), b = value(), c = value(), d = value();
        std::vector<QPointF> pts;
        bool closed = false;
        switch (i % 4) {
        case 0: pts = {{a, c}, {b, c}}; break;
        case 1: pts = {{c, a}, {c, b}}; break;
        case 2: pts = outline(a, c, b, d, true); break;
        default: pts = outline(a, c, b, d, false), closed = true; break;
        }
        int n = pixelsApart(lineByCanvas(pts, closed), lineByPen(pts, closed));
        if (n && first.empty()) {
            std::ostringstream os;
            os << "case " << i << ":";
            for (const QPointF& q : pts)
                os << " (" << q.x() << ", " << q.y() << ")";
            first = os.str();
        }
        apart += n != 0;
    }
    EXPECT_EQ(apart, 0) << first;
}

// Geometry made by hand: polylines, fills, arcs and points with one set of traits each.
struct HandGeometry {
    gs::detail::EntityGeometry g;
    uint32_t rgb = 0x40C0E0;
    uint16_t traits(int16_t lineWeight)
    {
        gs::detail::PrimTraits t;
        t.color = gs::detail::CacheColor::rgb(rgb);
        t.lineWeight = lineWeight;
        g.traits.push_back(t);
        return uint16_t(g.traits.size() - 1);
    }
    void polyline(const std::vector<QPointF>& pts, int16_t lineWeight = 0)
    {
        gs::detail::Prim p;
        p.kind = gs::detail::PrimKind::Polyline;
        p.traits = traits(lineWeight);
        p.first = uint32_t(g.points.size());
        p.count = uint32_t(pts.size());
        for (const QPointF& q : pts)
            add(q);
        g.prims.push_back(p);
    }
    void fill(const std::vector<QPointF>& loop)
    {
        gs::detail::Prim p;
        p.kind = gs::detail::PrimKind::Fill;
        p.traits = traits(0);
        p.first = uint32_t(g.points.size());
        p.count = 1;
        p.loops = uint32_t(g.loopSizes.size());
        g.loopSizes.push_back(int(loop.size()));
        for (const QPointF& q : loop)
            add(q);
        g.prims.push_back(p);
    }
    void arc(QPointF centre, double radius, double start, double sweep)
    {
        gs::detail::Prim p;
        p.kind = gs::detail::PrimKind::Arc;
        p.traits = traits(0);
        p.first = uint32_t(g.arcs.size());
        gs::detail::ArcData a;
        a.center = ge::Point3d(centre.x(), centre.y(), 0);
        a.xAxis = ge::Vector3d(std::cos(start), std::sin(start), 0) * radius;
        a.yAxis = ge::Vector3d(-std::sin(start), std::cos(start), 0) * radius;
        a.sweep = sweep;
        g.arcs.push_back(a);
        g.box.addPoint(ge::Point3d(centre.x() - radius, centre.y() - radius, 0));
        g.box.addPoint(ge::Point3d(centre.x() + radius, centre.y() + radius, 0));
        g.prims.push_back(p);
    }
    void point(QPointF q, int16_t lineWeight)
    {
        gs::detail::Prim p;
        p.kind = gs::detail::PrimKind::Point;
        p.traits = traits(lineWeight);
        p.first = uint32_t(g.points.size());
        p.count = 1;
        add(q);
        g.prims.push_back(p);
    }
    void add(QPointF q)
    {
        g.points.emplace_back(q.x(), q.y(), 0.0);
        g.box.addPoint(ge::Point3d(q.x(), q.y(), 0.0));
    }
};

// Counts what reaches the canvas.
class CountingCanvas final : public gs::Canvas {
public:
    explicit CountingCanvas(gs::Canvas& inner) : m_inner(inner) {}
    int drawn = 0;
    void setColor(uint32_t argb) override { m_inner.setColor(argb); }
    void setLineWidth(double pixels) override { m_inner.setLineWidth(pixels); }
    void setHighlight(bool on) override { m_inner.setHighlight(on); }
    void drawPolyline(const QPointF* points, int n, bool closed) override
    {
        ++drawn;
        m_inner.drawPolyline(points, n, closed);
    }
    void drawPoint(const QPointF& point) override
    {
        ++drawn;
        m_inner.drawPoint(point);
    }
    void fillLoops(const QPointF* points, const int* loopSizes, int nLoops, const std::vector<uint32_t>* triangles,
                   uint32_t indexBase) override
    {
        ++drawn;
        m_inner.fillLoops(points, loopSizes, nLoops, triangles, indexBase);
    }
    void drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t runId) override
    {
        ++drawn;
        m_inner.drawGlyphs(runs, fontToDevice, runId);
    }
    void setClipRect(const QRect* rect) override { m_inner.setClipRect(rect); }
    void clearRect(const QRect& rect, uint32_t rgb) override { m_inner.clearRect(rect, rgb); }

private:
    gs::Canvas& m_inner;
};

// The geometry drawn on a blank image clipped to kClip, leaving out with cull what lies
// wholly outside it; adds the primitives that reached the canvas to drawn.
QImage drawClipped(gs::detail::RenderParams params, const gs::detail::EntityGeometry& g, bool cull, int& drawn)
{
    QImage img = blankImage();
    QPainter p(&img);
    gs::PainterCanvas canvas(p);
    CountingCanvas counting(canvas);
    counting.setClipRect(&kClip);
    params.cullRect = cull ? QRectF(kClip) : QRectF();
    gs::detail::GeometryRenderer r(params);
    r.draw(g, counting);
    drawn += counting.drawn;
    return img;
}

// Primitives near and across the edges of the clip, drawn with and without leaving out
// those wholly outside it (device = world here).
TEST(GsCulling, LeavingOutWhatIsOutOfSightChangesNoPixel)
{
    HandGeometry h;
    // Under the rest: a fill around the view with every corner outside it.
    h.rgb = 0x203040;
    h.fill({{-40.0, -40.0}, {110.0, -30.0}, {100.0, 100.0}, {-30.0, 110.0}});
    // A dashed column far longer than the view.
    h.rgb = 0x40C0E0;
    for (double y = -400.25; y < 400; y += 5.0)
        h.polyline({{30.3, y}, {30.3, y + 3.0}});
    // Wide lines beyond the right and bottom edges whose width reaches in (7.5 px), and one
    // too far.
    h.rgb = 0xE0C040;
    h.polyline({{58.5, 10.2}, {58.5, 40.7}}, 200);
    h.polyline({{8.4, 59.5}, {30.2, 59.5}}, 200);
    h.polyline({{70.5, 10.2}, {70.5, 40.7}}, 200);
    // A large arc whose centre is far off but whose curve crosses the view; a small one off it.
    h.rgb = 0xF04080;
    h.arc({-200.0, 30.0}, 240.0, -0.3, 0.6);
    h.arc({90.0, 90.0}, 10.0, 0.0, 6.0);
    // A triangle reaching in, one off the view.
    h.rgb = 0x80F040;
    h.fill({{-20.0, 70.0}, {20.0, 30.0}, {-30.0, 20.0}});
    h.fill({{60.0, -20.0}, {90.0, -20.0}, {90.0, 3.0}});
    // Wide points just outside the top edge and far away.
    h.rgb = 0xFFFFFF;
    h.point({40.5, 2.5}, 200);
    h.point({-50.0, -50.0}, 200);

    gs::detail::RenderParams params;
    params.palette = &gs::darkBackgroundPalette();
    params.lineweights = true;
    int all = 0, left = 0;
    QImage plain = drawClipped(params, h.g, false, all), culled = drawClipped(params, h.g, true, left);
    EXPECT_EQ(pixelsApart(culled, plain), 0);
    EXPECT_EQ(all, int(h.g.prims.size()));
    // About a tenth of the dashes are in sight, and the other primitives but three.
    EXPECT_LT(left, 30);
    EXPECT_GT(left, 10);
}

// Texts stepped across each edge of the clip (upright, turned, mirrored, large), each
// drawn with and without leaving out those wholly outside it.
TEST(GsCulling, TextsNearTheEdgesDrawAlike)
{
    db::DatabasePtr db = db::Database::create();
    gs::detail::DrawTables tables(db.get());
    gs::detail::Vectorizer vec(&tables, nullptr, nullptr, gi::kForDisplay);
    // World y up, device y down.
    gs::detail::RenderParams params;
    params.palette = &gs::darkBackgroundPalette();
    params.tables = &tables;
    params.worldToDevice.entry[1][1] = -1.0;
    params.worldToDevice.entry[1][3] = 64.0;
    struct Placed {
        double x, y, height, rotation;
        bool mirrored;
    };
    std::vector<Placed> texts;
    for (double x = -70.0; x < 12.0; x += 1.7)
        texts.push_back({x, 30.0, 6.0, 0.0, false});
    for (double x = 40.0; x < 64.0; x += 1.3)
        texts.push_back({x, 20.0, 6.0, 0.3, false});
    for (double y = -12.0; y < 12.0; y += 1.1)
        texts.push_back({20.0, y, 5.0, 0.0, true});
    for (double y = 50.0; y < 75.0; y += 1.9)
        texts.push_back({10.0, y, 7.0, -0.4, false});
    texts.push_back({-30.0, -20.0, 60.0, 0.5, false});
    int all = 0, left = 0, apart = 0;
    for (const Placed& t : texts) {
        auto text = db::Text::createObject();
        text->setDatabaseDefaults(db.get());
        text->setTextString(QStringLiteral("Jy 展位"));
        text->setHeight(t.height);
        text->setRotation(t.rotation);
        text->setPosition(ge::Point3d(t.x, t.y, 0));
        text->setColorIndex(2);
        if (t.mirrored)
            text->mirrorInX(true);
        gs::detail::EntityGeometry g;
        vec.vectorize(text.get(), g);
        apart += pixelsApart(drawClipped(params, g, true, left), drawClipped(params, g, false, all)) != 0;
    }
    EXPECT_EQ(apart, 0);
    EXPECT_LT(left, all);
    EXPECT_GT(left, all / 4);
}

// An entity's kept image is made whole while part of it is out of sight, and a pan by whole
// pixels moves it: the entity shows as drawn afresh there.
TEST(GsKeptImages, FollowAPanByWholePixelsAndShowWhatWasOutOfSight)
{
    Scene s;
    db::ObjectId blk = s.block(QStringLiteral("Kiosk"));
    {
        auto h = s.make<db::Hatch>();
        h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
        h->appendLoop(db::Hatch::kPolyline, {{0, 0}, {30, 0}, {30, 20}, {0, 20}}, std::vector<double>(4, 0.0));
        h->setColorIndex(30);
        s.add(db::EntityPtr(h), blk);
        // Parts that lie wholly out of sight at first.
        s.line(1.2, 2.3, 6.1, 17.4, 1, blk);
        s.line(2.4, 15.2, 8.3, 15.2, 3, blk);
        s.text(QStringLiteral("K1 展位"), 4.0, ge::Point3d(12, 8, 0), 2, blk);
    }
    auto r = s.make<db::BlockReference>();
    r->setBlockTableRecord(blk);
    r->setPosition(ge::Point3d(-12.3, 40.6, 0));
    s.add(db::EntityPtr(r));
    r.reset();
    // Drawn alike twice: the second frame keeps an image.
    for (int i = 0; i < 3; ++i) {
        s.device->invalidate();
        s.frame();
    }
    // 20 units are 40 pixels: the kiosk comes into sight whole.
    s.view()->dolly(-20.0, 0.0, 0.0);
    const QImage& panned = s.frame();
    RefPtr<gs::PainterDevice> dev = gs::PainterDevice::create();
    RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(dev.get(), &s.context);
    dev->onSize(gs::DCRect(0, 200, 200, 0));
    gs::View* v = s.view();
    helper->activeView()->setView(v->position(), v->target(), v->upVector(), v->fieldWidth(), v->fieldHeight());
    QImage fresh(200, 200, QImage::Format_RGB32);
    dev->setPaintDevice(&fresh);
    dev->update();
    int apart = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            QRgb a = panned.pixel(x, y), b = fresh.pixel(x, y);
            apart += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                     || std::abs(qBlue(a) - qBlue(b)) > 2;
        }
    EXPECT_EQ(apart, 0);
    // The red line that was out of sight shows (world x + 20, at 2 pixels a unit).
    EXPECT_GT(countColor(panned, QRect(17, 83, 12, 33), qRgb(255, 0, 0)), 5);
}

// A booth-like block (a solid floor, its outline, a number and a name) placed smaller than
// the box size draws as the box of its lines and fills, in one or two primitives, with
// the pixels of its full drawing (its texts do not show at that size); from that size on
// it is drawn in full.
TEST(GsSmallBlocks, DrawAsTheBoxOfTheirLinesWithThePixelsOfTheirFullDrawing)
{
    Scene s;
    db::ObjectId blk = s.block(QStringLiteral("Booth"));
    {
        auto h = s.make<db::Hatch>();
        h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
        h->appendLoop(db::Hatch::kPolyline, {{0, 0}, {30, 0}, {30, 30}, {0, 30}}, std::vector<double>(4, 0.0));
        h->setColorIndex(30);
        s.add(db::EntityPtr(h), blk);
        s.line(0, 0, 30, 0, 3, blk);
        s.line(30, 0, 30, 30, 3, blk);
        s.line(30, 30, 0, 30, 3, blk);
        s.line(0, 30, 0, 0, 3, blk);
        for (const char* text : {"A12", "展商 12"}) {
            s.text(QString::fromUtf8(text), 5.0, ge::Point3d(3, text[0] == 'A' ? 22 : 10, 0), 2, blk);
        }
    }
    auto ref = s.make<db::BlockReference>();
    ref->setBlockTableRecord(blk);
    ref->setPosition(ge::Point3d(0, 0, 0));
    gs::detail::DrawTables tables(s.db.get());
    gs::detail::Vectorizer vec(&tables, nullptr, nullptr, gi::kForDisplay);
    gs::detail::EntityGeometry g;
    vec.vectorize(ref.get(), g);
    ASSERT_GT(g.paths.size(), 1u);
    ASSERT_GE(g.texts.size(), 2u);
    // The same geometry told apart from a block reference: drawn primitive by primitive.
    gs::detail::EntityGeometry plain = g;
    plain.paths.resize(1);
    for (const double pixels : {1.5, 2.6, 3.3, 3.9, 4.2, 9.0}) {
        SCOPED_TRACE(pixels);
        gs::detail::RenderParams params;
        params.palette = &gs::darkBackgroundPalette();
        params.tables = &tables;
        // 30 units are that many pixels, y down, at a fraction of a pixel.
        params.worldToDevice.entry[0][0] = pixels / 30.0;
        params.worldToDevice.entry[1][1] = -pixels / 30.0;
        params.worldToDevice.entry[0][3] = 20.3;
        params.worldToDevice.entry[1][3] = 40.6;
        int asBox = 0, full = 0;
        const QImage box = drawClipped(params, g, false, asBox);
        const QImage whole = drawClipped(params, plain, false, full);
        EXPECT_EQ(pixelsApart(box, whole), 0);
        EXPECT_GT(countNot(box, QRect(0, 0, 64, 64), qRgb(0, 0, 0)), 0);
        if (pixels < gs::detail::GeometryRenderer::kBoxPixels)
            EXPECT_EQ(asBox, 2) << "the floor and the outline";
        else
            EXPECT_EQ(asBox, full);
    }
}

// A large block's references are built without their texts: far away they draw as they do
// with them, and once a view shows them large enough to read, their texts come (the
// picture and the entity's box as if they had been there from the start).
TEST(GsSmallBlocks, TextsOfManyReferencesComeWhenTheyCanBeRead)
{
    struct Restore {
        ~Restore() { gs::detail::ModelScene::setLeaveOutTextsFrom(50000); }
    } restore;
    auto fill = [](Scene& s) {
        db::ObjectId blk = s.block(QStringLiteral("Stand"));
        s.line(0, 0, 10, 0, 3, blk);
        s.line(10, 0, 10, 10, 3, blk);
        s.line(10, 10, 0, 10, 3, blk);
        s.line(0, 10, 0, 0, 3, blk);
        s.text(QStringLiteral("S1 展位"), 2.0, ge::Point3d(1, 6, 0), 2, blk);
        std::vector<db::ObjectId> refs;
        for (int i = 0; i < 6; ++i) {
            auto r = s.make<db::BlockReference>();
            r->setBlockTableRecord(blk);
            r->setPosition(ge::Point3d(20 + 14 * (i % 3), 30 + 14 * (i / 3), 0));
            refs.push_back(s.add(db::EntityPtr(r)));
        }
        return refs;
    };
    Scene coarse, full;
    const std::vector<db::ObjectId> refs = fill(coarse), fullRefs = fill(full);
    auto geometry = [&](const db::ObjectId& id) -> const gs::detail::EntityGeometry& {
        return coarse.model()->scene(coarse.db->getModelSpaceId())->find(id)->geom;
    };
    // Far: a stand is a pixel and a half, its letters a tenth of one.
    for (Scene* s : {&coarse, &full})
        s->view()->setView(ge::Point3d(40, 40, 1), ge::Point3d(40, 40, 0), ge::Vector3d::kYAxis(), 1300.0, 1300.0);
    gs::detail::ModelScene::setLeaveOutTextsFrom(1);
    const QImage farCoarse = coarse.frame().copy();
    gs::detail::ModelScene::setLeaveOutTextsFrom(SIZE_MAX);
    const QImage farFull = full.frame().copy();
    EXPECT_EQ(pixelsApart(farCoarse, farFull), 0);
    EXPECT_TRUE(geometry(refs[0]).texts.empty());
    EXPECT_GT(geometry(refs[0]).leftOutLetter, 0.0);
    EXPECT_GT(countNot(farCoarse, QRect(0, 0, 200, 200), qRgb(0, 0, 0)), 0);
    // Near: 4 pixels a unit, the letters 8 high.
    for (Scene* s : {&coarse, &full})
        s->view()->setView(ge::Point3d(40, 40, 1), ge::Point3d(40, 40, 0), ge::Vector3d::kYAxis(), 50.0, 50.0);
    const QImage nearCoarse = coarse.frame().copy();
    const QImage nearFull = full.frame().copy();
    EXPECT_EQ(pixelsApart(nearCoarse, nearFull), 0);
    EXPECT_GT(countNear(nearCoarse, QRect(0, 0, 200, 200), qRgb(255, 255, 0)), 20) << "the yellow texts show";
    int completed = 0;
    for (size_t i = 0; i < refs.size(); ++i) {
        const gs::detail::EntityGeometry& g = geometry(refs[i]);
        if (g.leftOutLetter > 0.0)
            continue; // not in sight, still without its texts
        ++completed;
        const gs::detail::EntityGeometry& whole =
            full.model()->scene(full.db->getModelSpaceId())->find(fullRefs[i])->geom;
        EXPECT_FALSE(g.texts.empty());
        EXPECT_EQ(g.box.minPoint(), whole.box.minPoint());
        EXPECT_EQ(g.box.maxPoint(), whole.box.maxPoint());
    }
    EXPECT_GT(completed, 0);
    // A view of the aisle beside a stand, where only the mark it has out there shows.
    for (Scene* s : {&coarse, &full}) {
        db::ObjectId mark = s->block(QStringLiteral("Marked"));
        s->line(0, 0, 10, 0, 3, mark);
        s->text(QStringLiteral("3"), 1.0, ge::Point3d(11.5, 4.5, 0), 2, mark);
        auto r = s->make<db::BlockReference>();
        r->setBlockTableRecord(mark);
        r->setPosition(ge::Point3d(100, 100, 0));
        s->add(db::EntityPtr(r));
        s->model()->invalidate(gs::kInvalidateAll);
        s->view()->setView(ge::Point3d(100, 100, 1), ge::Point3d(100, 100, 0), ge::Vector3d::kYAxis(), 1300.0, 1300.0);
    }
    gs::detail::ModelScene::setLeaveOutTextsFrom(1);
    coarse.frame();
    gs::detail::ModelScene::setLeaveOutTextsFrom(SIZE_MAX);
    full.frame();
    for (Scene* s : {&coarse, &full})
        s->view()->setView(ge::Point3d(112, 105, 1), ge::Point3d(112, 105, 0), ge::Vector3d::kYAxis(), 2.0, 2.0);
    const QImage aisleCoarse = coarse.frame().copy();
    const QImage aisleFull = full.frame().copy();
    EXPECT_GT(countNear(aisleFull, QRect(0, 0, 200, 200), qRgb(255, 255, 0)), 20);
    EXPECT_EQ(pixelsApart(aisleCoarse, aisleFull), 0);
}

// With no time for more than one completion a frame, the stands whose texts come into
// sight are completed one a frame: each frame but the last says it is unfinished and leaves
// the view to draw again; the last gives the pixels of a full build.
TEST(GsSmallBlocks, TextsComingIntoSightAreCompletedOverFrames)
{
    struct Restore {
        ~Restore()
        {
            gs::detail::ModelScene::setLeaveOutTextsFrom(50000);
            gs::detail::ModelScene::setCompleteWithin(60);
        }
    } restore;
    auto fill = [](Scene& s) {
        db::ObjectId blk = s.block(QStringLiteral("Stand"));
        s.line(0, 0, 10, 0, 3, blk);
        s.line(10, 0, 10, 10, 3, blk);
        s.text(QStringLiteral("S1 展位"), 2.0, ge::Point3d(1, 6, 0), 2, blk);
        for (int i = 0; i < 4; ++i) {
            auto r = s.make<db::BlockReference>();
            r->setBlockTableRecord(blk);
            r->setPosition(ge::Point3d(20 + 14 * (i % 2), 30 + 14 * (i / 2), 0));
            s.add(db::EntityPtr(r));
        }
    };
    Scene coarse, full;
    fill(coarse);
    fill(full);
    for (Scene* s : {&coarse, &full})
        s->view()->setView(ge::Point3d(40, 40, 1), ge::Point3d(40, 40, 0), ge::Vector3d::kYAxis(), 1300.0, 1300.0);
    gs::detail::ModelScene::setLeaveOutTextsFrom(1);
    coarse.frame();
    gs::detail::ModelScene::setLeaveOutTextsFrom(SIZE_MAX);
    full.frame();
    gs::detail::ModelScene::setCompleteWithin(0);
    for (Scene* s : {&coarse, &full})
        s->view()->setView(ge::Point3d(34, 37, 1), ge::Point3d(34, 37, 0), ge::Vector3d::kYAxis(), 50.0, 50.0);
    const QImage nearFull = full.frame().copy();
    int frames = 0;
    QImage last;
    do {
        last = coarse.frame().copy();
        ++frames;
        EXPECT_EQ(coarse.model()->frameUnfinished(), frames < 4) << frames;
        if (frames < 4) {
            EXPECT_FALSE(coarse.view()->isValid()) << frames;
        }
    } while (coarse.model()->frameUnfinished() && frames < 10);
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(pixelsApart(last, nearFull), 0);
}

// Texts left out by the quick test of their letters' height are those the exact test
// leaves out: around the hidden size, upright, turned, and in views that stretch one
// direction more than the other.
TEST(GsSmallTexts, TheQuickTestLeavesOutOnlyWhatTheExactTestDoes)
{
    db::DatabasePtr db = db::Database::create();
    gs::detail::DrawTables tables(db.get());
    gs::detail::Vectorizer vec(&tables, nullptr, nullptr, gi::kForDisplay);
    const struct {
        const char* name;
        double xx, xy, yx, yy;
    } views[] = {
        {"upright", 1.0, 0.0, 0.0, -1.0},
        {"turned", 0.8, -0.6, -0.6, -0.8},
        {"wide", 3.0, 0.0, 0.0, -1.0},
        {"tall", 0.5, 0.0, 0.0, -2.0},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        int drawnQuick = 0, drawnExact = 0, apart = 0, shown = 0;
        for (double height = 0.5; height < 4.0; height += 0.125)
            for (const double rotation : {0.0, 1.1}) {
                auto text = db::Text::createObject();
                text->setDatabaseDefaults(db.get());
                text->setTextString(QStringLiteral("B7 展位"));
                text->setHeight(height);
                text->setRotation(rotation);
                text->setPosition(ge::Point3d(2, 20, 0));
                text->setColorIndex(2);
                gs::detail::EntityGeometry g;
                vec.vectorize(text.get(), g);
                ASSERT_FALSE(g.texts.empty());
                gs::detail::EntityGeometry exact = g;
                for (gs::detail::TextData& t : exact.texts) {
                    ASSERT_GE(t.letter, 0.0);
                    t.letter = -1.0;
                }
                gs::detail::RenderParams params;
                params.palette = &gs::darkBackgroundPalette();
                params.tables = &tables;
                params.greekPixels = 0.0; // glyphs from the hidden size on
                params.worldToDevice.entry[0][0] = v.xx;
                params.worldToDevice.entry[0][1] = v.xy;
                params.worldToDevice.entry[1][0] = v.yx;
                params.worldToDevice.entry[1][1] = v.yy;
                params.worldToDevice.entry[0][3] = 12.0;
                params.worldToDevice.entry[1][3] = 50.0;
                int quick = 0, all = 0;
                const QImage a = drawClipped(params, g, false, quick);
                const QImage b = drawClipped(params, exact, false, all);
                apart += pixelsApart(a, b) != 0;
                drawnQuick += quick;
                drawnExact += all;
                shown += countNot(b, QRect(0, 0, 64, 64), qRgb(0, 0, 0)) > 0;
            }
        EXPECT_EQ(apart, 0);
        EXPECT_EQ(drawnQuick, drawnExact);
        // Some are left out and some drawn.
        EXPECT_GT(shown, 0);
        EXPECT_LT(shown, 56);
    }
}

} // namespace drawshortcut_test
