#include "cad/text/ShapeFont.h"
#include "support/ShapeCompiler.h"
#include "support/TestPaths.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

using namespace cad;
using namespace cad::text;

namespace shapefonttest {

struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};

Box inkOf(const gi::StrokeGlyph& g)
{
    Box b;
    for (const ge::Point2d& p : g.points) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

std::shared_ptr<const ShapeFont> compiled(const QString& source)
{
    QString error;
    auto font = ShapeFont::read(shapecompiler::compile(source), &error);
    EXPECT_TRUE(font) << error.toStdString();
    return font;
}

// The largest distance of a glyph's points from a centre, and the smallest.
std::pair<double, double> radiusRange(const gi::StrokeGlyph& g, double cx, double cy)
{
    double lo = 1e300, hi = 0.0;
    for (const ge::Point2d& p : g.points) {
        const double r = std::hypot(p.x - cx, p.y - cy);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return {lo, hi};
}

TEST(ShapeFont, RegularFontGlyphsFromEveryKindOfCode)
{
    auto font = compiled(shapecompiler::latinSource());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->form(), ShapeFont::Form::Shapes);
    EXPECT_EQ(font->name(), QStringLiteral("test latin"));
    EXPECT_DOUBLE_EQ(font->unitsPerHeight(), 10.0);
    EXPECT_DOUBLE_EQ(font->descent(), 0.3);

    // H: vectors, pen up and down, x-y displacements; its vertical-only command is skipped.
    const gi::StrokeGlyph* h = font->glyph('H');
    ASSERT_TRUE(h);
    EXPECT_DOUBLE_EQ(h->advance, 0.9);
    ASSERT_EQ(h->polylines.size(), 3u);
    Box hb = inkOf(*h);
    EXPECT_DOUBLE_EQ(hb.x0, 0.0);
    EXPECT_DOUBLE_EQ(hb.y0, 0.0);
    EXPECT_DOUBLE_EQ(hb.x1, 0.6);
    EXPECT_DOUBLE_EQ(hb.y1, 1.0);
    EXPECT_DOUBLE_EQ(h->top, 1.0);
    EXPECT_DOUBLE_EQ(h->bottom, 0.0);

    // O: a full octant circle of radius 3 around (3, 5).
    const gi::StrokeGlyph* o = font->glyph('O');
    ASSERT_TRUE(o);
    ASSERT_EQ(o->polylines.size(), 1u);
    auto [olo, ohi] = radiusRange(*o, 0.3, 0.5);
    EXPECT_NEAR(olo, 0.3, 1e-9);
    EXPECT_NEAR(ohi, 0.3, 1e-9);
    EXPECT_NEAR(inkOf(*o).x0, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(o->advance, 0.9);

    // D: a clockwise bulge semicircle from the stem's top to its foot, bulging right.
    const gi::StrokeGlyph* d = font->glyph('D');
    ASSERT_TRUE(d);
    Box db = inkOf(*d);
    EXPECT_NEAR(db.x1, 0.5, 1e-3);
    EXPECT_NEAR(db.x0, 0.0, 1e-9);
    EXPECT_NEAR(db.y1, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(d->advance, 0.8);

    // E: a stem and three bars drawn by a subshape.
    const gi::StrokeGlyph* e = font->glyph('E');
    ASSERT_TRUE(e);
    EXPECT_EQ(e->polylines.size(), 4u);
    Box eb = inkOf(*e);
    EXPECT_DOUBLE_EQ(eb.x1, 0.6);
    EXPECT_DOUBLE_EQ(e->advance, 0.8);

    // C: a fractional arc of radius 5 from 45 to 315 degrees, open to the right.
    const gi::StrokeGlyph* c = font->glyph('C');
    ASSERT_TRUE(c);
    const double cx = 0.9 - 0.5 * std::cos(M_PI / 4), cy = 0.9 - 0.5 * std::sin(M_PI / 4);
    auto [clo, chi] = radiusRange(*c, cx, cy);
    EXPECT_NEAR(clo, 0.5, 1e-9);
    EXPECT_NEAR(chi, 0.5, 1e-9);
    const ge::Point2d end = c->points.back();
    EXPECT_NEAR(end.x, cx + 0.5 * std::cos(-M_PI / 4), 1e-9);
    EXPECT_NEAR(end.y, cy + 0.5 * std::sin(-M_PI / 4), 1e-9);
    EXPECT_LT(inkOf(*c).x0, cx - 0.49); // passes the left of its circle

    // The degree sign lives at shape 256; a space has no ink but an advance.
    ASSERT_TRUE(font->glyph(256));
    const gi::StrokeGlyph* space = font->glyph(' ');
    ASSERT_TRUE(space);
    EXPECT_FALSE(space->hasInk());
    EXPECT_DOUBLE_EQ(space->advance, 0.6);
    EXPECT_EQ(font->glyph('Z'), nullptr);
}

TEST(ShapeFont, UnicodeFontTakesTwoByteSubshapes)
{
    auto font = compiled(shapecompiler::unicodeSource());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->form(), ShapeFont::Form::Unicode);
    const gi::StrokeGlyph* a = font->glyph('A');
    const gi::StrokeGlyph* b = font->glyph('B');
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->points.size(), a->points.size());
    EXPECT_EQ(b->polylines, a->polylines);
    EXPECT_DOUBLE_EQ(b->advance, 1.0);
    const gi::StrokeGlyph* zhong = font->glyph(0x4E2D);
    ASSERT_TRUE(zhong);
    EXPECT_DOUBLE_EQ(zhong->top, 1.4);
    EXPECT_DOUBLE_EQ(zhong->advance, 1.0);
}

TEST(ShapeFont, BigFontEscapeRangesAndExtendedSubshapes)
{
    auto font = compiled(shapecompiler::bigSource());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->form(), ShapeFont::Form::Big);
    struct {
        uint8_t byte;
        bool lead;
    } cases[] = {
        {0xAF, false}, {0xB0, true}, {0xC0, true},  {0xC1, false},
        {0xD0, true},  {0xF7, true}, {0xF8, false}, {'A', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(font->isLeadByte(c.byte), c.lead) << int(c.byte);
    const gi::StrokeGlyph* zhong = font->glyph(0xD6D0);
    ASSERT_TRUE(zhong);
    EXPECT_DOUBLE_EQ(zhong->advance, 1.0);
    EXPECT_DOUBLE_EQ(zhong->top, 1.0);
    // 国: the box primitive at full cell size and at 4/10 of it, placed at (3, 3); the
    // pen comes back to the start, so the character advances by the font's width.
    const gi::StrokeGlyph* guo = font->glyph(0xB9FA);
    ASSERT_TRUE(guo);
    ASSERT_EQ(guo->polylines.size(), 2u);
    EXPECT_DOUBLE_EQ(guo->advance, 1.0);
    const ge::Point2d inner = guo->points[guo->polylines[0]];
    EXPECT_NEAR(inner.x, 0.3, 1e-12);
    EXPECT_NEAR(inner.y, 0.3, 1e-12);
    double innerMax = 0.0;
    for (size_t i = guo->polylines[0]; i < guo->points.size(); ++i)
        innerMax = std::max(innerMax, guo->points[i].x);
    EXPECT_NEAR(innerMax, 0.7, 1e-12);
}

// Damaged files: refused with a reason, or their glyphs cut at the damage; never a crash
// or a loop without end.
TEST(ShapeFont, DamagedFilesAreRefusedWithAReason)
{
    const QByteArray good = shapecompiler::compile(shapecompiler::latinSource());
    const QByteArray uni = shapecompiler::compile(shapecompiler::unicodeSource());
    const QByteArray big = shapecompiler::compile(shapecompiler::bigSource());
    const QByteArray shapes = shapecompiler::compile(shapecompiler::shapesSource());
    ASSERT_FALSE(good.isEmpty() || uni.isEmpty() || big.isEmpty() || shapes.isEmpty());
    struct Case {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a font", QByteArray("hello world, this is not a font\x1a")},
        {"header only", good.left(24)},
        {"cut in the index", good.left(30)},
        {"cut in the shapes", good.left(good.size() / 2)},
        {"shape file cut in its shapes", shapes.left(shapes.size() - 12)},
        {"unicode font cut in its last shape", uni.left(uni.size() - 3)},
        {"big font cut in its index", big.left(40)},
        {"big font cut in its shapes", big.left(big.size() - 3)},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(ShapeFont::read(c.data, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(ShapeFont, DamagedGlyphsStopAtTheDamage)
{
    // 1: calls itself (endless recursion); 2: doubles its scale until it runs away;
    // 3: pops more than it pushed; 4: calls a shape that is not there; 5: calls itself
    // forty times (a tree of calls without end); 6: ends inside a command.
    auto font = compiled(QStringLiteral(R"(
*0,4,bad
10,2,0,0
*65,,self
1,010,7,65,0
*66,,scale
4,255,4,255,4,255,4,255,4,255,4,255,4,255,4,255,010,0
*67,,pop
1,010,6,6,6,010,0
*68,,missing
1,010,7,99,010,0
*69,,fan
7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,7,69,0
*70,,cut
1,010,8,5
)"));
    ASSERT_TRUE(font);
    for (uint32_t n = 65; n <= 70; ++n) {
        const gi::StrokeGlyph* g = font->glyph(n);
        ASSERT_TRUE(g) << n;
        EXPECT_LT(g->points.size(), 1000u) << n;
        for (const ge::Point2d& p : g->points)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << n;
    }
    // What came before the damage is kept.
    EXPECT_GE(font->glyph(67)->points.size(), 2u);
    EXPECT_DOUBLE_EQ(font->glyph(70)->advance, 0.1);
}

// A shape file holds shapes without a font header: read, not a font, its shapes in their
// own units (one unit a unit, not a text height).
TEST(ShapeFont, ShapeFilesHoldShapesInTheirOwnUnits)
{
    auto file = compiled(shapecompiler::shapesSource());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isFont());
    EXPECT_EQ(file->form(), ShapeFont::Form::Shapes);
    EXPECT_EQ(file->unitsPerHeight(), 1.0);
    EXPECT_EQ(file->shapeCount(), 2u);
    const gi::StrokeGlyph* box = file->glyph(1);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->polylines, std::vector<uint32_t>{6});
    const Box b = inkOf(*box);
    EXPECT_NEAR(b.x0, 0.0, 1e-12);
    EXPECT_NEAR(b.y0, 0.0, 1e-12);
    EXPECT_NEAR(b.x1, 1.0, 1e-12);
    EXPECT_NEAR(b.y1, 1.0, 1e-12);
    const gi::StrokeGlyph* tick = file->glyph(2);
    ASSERT_TRUE(tick);
    ASSERT_EQ(tick->points.size(), 2u);
    EXPECT_EQ(tick->points[0], ge::Point2d(0.0, -1.0));
    EXPECT_EQ(tick->points[1], ge::Point2d(0.0, 1.0));
    EXPECT_FALSE(file->glyph(3));
    EXPECT_TRUE(compiled(shapecompiler::latinSource())->isFont());
}

TEST(ShapeFont, LoadsFromAFile)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/lat.shx");
    ASSERT_TRUE(shapecompiler::writeFont(path, shapecompiler::latinSource()));
    QString error;
    auto font = ShapeFont::load(path, &error);
    ASSERT_TRUE(font) << error.toStdString();
    EXPECT_TRUE(font->hasShape('H'));
    EXPECT_FALSE(ShapeFont::load(path + QStringLiteral(".none"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace shapefonttest
