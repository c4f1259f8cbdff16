// Clears spared under opaque fills: frames of a window's image match frames drawn afresh
// onto a plain image, whatever the previous frame left in the pixels.

#include "GsTestSupport.h"

#include "cad/db/BlockReference.h"
#include "cad/db/Hatch.h"
#include "cad/gs/PainterCanvas.h"
#include "cad/gs/detail/DrawTables.h"
#include "cad/gs/detail/Render.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace cad;
using namespace gstest;

namespace {

db::ObjectId addSolid(Scene& s, double x0, double y0, double x1, double y1, int color, double rotation = 0.0,
                      db::ObjectId space = db::ObjectId())
{
    auto h = s.make<db::Hatch>();
    h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, c = std::cos(rotation), sn = std::sin(rotation);
    std::vector<ge::Point2d> loop;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        loop.emplace_back(cx + (x - cx) * c - (y - cy) * sn, cy + (x - cx) * sn + (y - cy) * c);
    h->appendLoop(db::Hatch::kPolyline, loop, std::vector<double>(4, 0.0));
    h->setColorIndex(color);
    return s.add(db::EntityPtr(h), space);
}

// The scene's view drawn by a new device onto a plain image (clears are not put off there).
QImage drawnAfresh(Scene& s, gs::ColorRef background, const std::vector<db::ObjectId>& highlighted)
{
    QImage out(200, 200, QImage::Format_RGB32);
    out.fill(Qt::magenta);
    RefPtr<gs::PainterDevice> dev = gs::PainterDevice::create();
    RefPtr<gs::LayoutHelper> h = gs::setupActiveLayoutViews(dev.get(), &s.context);
    dev->setBackgroundColor(background);
    dev->onSize(gs::DCRect(0, 200, 200, 0));
    gs::View* v = s.view();
    h->activeView()->setView(v->position(), v->target(), v->upVector(), v->fieldWidth(), v->fieldHeight());
    h->activeView()->prepareFrame();
    for (const db::ObjectId& id : highlighted)
        EXPECT_TRUE(h->gsModel()->highlight(id));
    dev->setPaintDevice(&out);
    dev->update();
    return out;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                ++n;
    return n;
}

struct Made {
    bool whole = true; // the frame is drawn whole (else only what changed is)
    std::vector<db::ObjectId> highlighted;
};

struct CoverCase {
    const char* name;
    // Makes the drawing; the previous frame's junk goes after it.
    std::function<Made(Scene&)> make;
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class GsOpaqueFill : public testing::TestWithParam<CoverCase> {};

// Every frame first shows junk over the whole view (a yellow fill and lines), which then
// goes: whatever the new frame does not paint must be the background, not the junk.
TEST_P(GsOpaqueFill, FrameMatchesAFreshDrawing)
{
    const gs::ColorRef background = 0x203040;
    Scene s(background);
    s.device->setBackgroundColor(background);
    db::ObjectId junkFill = addSolid(s, -20, -20, 120, 120, 2);
    std::vector<db::ObjectId> junk{junkFill};
    for (int i = 0; i < 10; ++i)
        junk.push_back(s.line(0, i * 10 + 3.25, 100, i * 10 + 3.25, 6));
    s.frame();
    Made made = GetParam().make(s);
    for (const db::ObjectId& id : junk)
        id.open<db::Entity>(db::kForWrite)->erase();
    if (made.whole)
        s.device->invalidate();
    const QImage& kept = s.frame();
    QImage fresh = drawnAfresh(s, background, made.highlighted);
    EXPECT_EQ(differingPixels(kept, fresh), 0);
    // The background shows where nothing is drawn over it.
    EXPECT_GT(countColor(fresh, fresh.rect(), background), 0) << "the case leaves no background";
}

INSTANTIATE_TEST_SUITE_P(Cases, GsOpaqueFill,
                         testing::Values(
                             // A fill beyond every edge of the view, a line over it and a hole-free corner left.
                             CoverCase{"FillOverTheView",
                                       [](Scene& s) {
                                           addSolid(s, -50, 3, 150, 150, 3);
                                           s.line(10, 50.25, 90, 50.25, 1);
                                           return Made{};
                                       }},
                             // Fills over parts of the view, overlapping, one past an edge, one small.
                             CoverCase{"FillsOverParts",
                                       [](Scene& s) {
                                           addSolid(s, 5.2, 5.3, 75.4, 75.6, 3);
                                           addSolid(s, 30, 20, 130, 95, 5);
                                           addSolid(s, 70.3, 5.7, 90.6, 30.1, 1);
                                           return Made{};
                                       }},
                             // A turned fill: no upright rectangle, the clear stays under it.
                             CoverCase{"TurnedFill",
                                       [](Scene& s) {
                                           addSolid(s, 20, 20, 80, 80, 3, 0.4);
                                           return Made{};
                                       }},
                             // A fill on a layer that is off paints nothing.
                             CoverCase{"FillOnALayerOff",
                                       [](Scene& s) {
                                           db::ObjectId layer = s.layer(QStringLiteral("Off"), 3);
                                           layer.open<db::LayerTableRecord>(db::kForWrite)->setIsOff(true);
                                           db::ObjectId id = addSolid(s, -10, -10, 110, 110, 256);
                                           id.open<db::Entity>(db::kForWrite)->setLayer(layer);
                                           s.line(10, 50.25, 90, 50.25, 1);
                                           return Made{};
                                       }},
                             // A highlighted fill is patterned.
                             CoverCase{"HighlightedFill",
                                       [](Scene& s) {
                                           db::ObjectId id = addSolid(s, -10, -10, 110, 60, 3);
                                           s.frame();
                                           EXPECT_TRUE(s.model()->highlight(id));
                                           return Made{true, {id}};
                                       }},
                             // Only what changed is drawn again: the junk's place, a new fill over part of it.
                             CoverCase{"PartOfTheViewDrawnAgain",
                                       [](Scene& s) {
                                           addSolid(s, 10, 10, 80, 80, 4);
                                           return Made{false, {}};
                                       }}),
                         [](const testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

// The canvas itself: a clear put off until the next drawing, with fills announced before it.
struct CanvasCase {
    const char* name;
    uint8_t alpha;
    QRect clip; // null: none
    bool turned;
};

void PrintTo(const CanvasCase& c, std::ostream* os) { *os << c.name; }

class GsDeferredClear : public testing::TestWithParam<CanvasCase> {};

TEST_P(GsDeferredClear, MatchesClearingFirst)
{
    const CanvasCase& c = GetParam();
    gs::detail::EntityGeometry g;
    gs::detail::PrimTraits t;
    t.color = gs::detail::CacheColor::rgb(0x30C060);
    t.alpha = c.alpha;
    g.traits.push_back(t);
    const double a = c.turned ? 0.3 : 0.0;
    for (auto [x, y] :
         std::vector<std::pair<double, double>>{{-30.3, -20.6}, {80.2, -20.6}, {80.2, 70.4}, {-30.3, 70.4}}) {
        double cx = 25, cy = 25;
        g.points.emplace_back(cx + (x - cx) * std::cos(a) - (y - cy) * std::sin(a),
                              cy + (x - cx) * std::sin(a) + (y - cy) * std::cos(a), 0.0);
        g.box.addPoint(ge::Point3d(g.points.back().x, g.points.back().y, 0.0));
    }
    g.loopSizes.push_back(4);
    gs::detail::Prim fill;
    fill.kind = gs::detail::PrimKind::Fill;
    fill.count = 1;
    g.prims.push_back(fill);

    gs::detail::RenderParams params;
    params.palette = &gs::darkBackgroundPalette();
    auto draw = [&](bool defer) {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        {
            QPainter p(&img);
            gs::PainterCanvas canvas(p);
            canvas.setDeferredClears(defer);
            EXPECT_EQ(canvas.defersClears(), defer);
            // The clear is made before the clip (a device's clear, then a view's clip).
            canvas.clearRect(img.rect(), 0x102030);
            if (!c.clip.isNull())
                canvas.setClipRect(&c.clip);
            gs::detail::GeometryRenderer r(params);
            r.announceOpaqueFills(g, canvas);
            r.draw(g, canvas);
        }
        return img;
    };
    QImage deferred = draw(true), direct = draw(false);
    EXPECT_EQ(differingPixels(deferred, direct), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GsDeferredClear,
                         testing::Values(CanvasCase{"Opaque", 255, QRect(), false},
                                         CanvasCase{"Transparent", 128, QRect(), false},
                                         CanvasCase{"Clipped", 255, QRect(10, 5, 30, 20), false},
                                         CanvasCase{"Turned", 255, QRect(), true}),
                         [](const testing::TestParamInfo<CanvasCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// An entity drawn from its kept image shows a change at the next frame (its image goes).
TEST(GsKeptImages, ChangedEntityIsNotDrawnFromItsOldImage)
{
    Scene s;
    db::ObjectId blk = s.block(QStringLiteral("Booth"));
    // ByBlock: the reference's colour shows.
    addSolid(s, 0, 0, 20, 20, 0, 0.0, blk);
    s.line(0, 0.25, 20, 0.25, 1, blk);
    s.line(0, 10.25, 20, 10.25, 0, blk);
    auto r = s.make<db::BlockReference>();
    r->setBlockTableRecord(blk);
    r->setPosition(ge::Point3d(30, 30, 0));
    db::ObjectId ref = s.add(db::EntityPtr(r));
    r.reset();
    for (int i = 0; i < 3; ++i) {
        s.device->invalidate();
        s.frame();
    }
    ref.open<db::Entity>(db::kForWrite)->setColorIndex(5);
    s.device->invalidate();
    const QImage& after = s.frame();
    EXPECT_EQ(differingPixels(after, drawnAfresh(s, 0, {})), 0);
}

} // namespace
