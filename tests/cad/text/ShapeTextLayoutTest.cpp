#include "cad/db/Database.h"
#include "cad/db/HostAppServices.h"
#include "cad/text/FontManager.h"
#include "cad/text/TextLayout.h"
#include "support/ShapeCompiler.h"
#include "support/TestPaths.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace cad;
using namespace cad::text;

namespace shapetextlayouttest {

// The test fonts in a fonts folder that a database's host services search.
struct FontFolder {
    QString dir = testpaths::tempDir();
    db::HostAppServices services;
    db::DatabasePtr db;
    FontFolder()
    {
        EXPECT_TRUE(shapecompiler::writeFont(dir + QStringLiteral("/lat.shx"), shapecompiler::latinSource()));
        EXPECT_TRUE(shapecompiler::writeFont(dir + QStringLiteral("/uni.shx"), shapecompiler::unicodeSource()));
        EXPECT_TRUE(shapecompiler::writeFont(dir + QStringLiteral("/big.shx"), shapecompiler::bigSource()));
        EXPECT_TRUE(shapecompiler::writeFont(dir + QStringLiteral("/shapes.shx"), shapecompiler::shapesSource()));
        QFile junk(dir + QStringLiteral("/junk.shx"));
        EXPECT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("AutoCAD-86 shapes 1.0\r\n\x1a\x01");
        junk.close();
        services.setSearchPaths({dir});
        db = db::Database::create(true, db::kMetric, &services);
    }
};

FontFolder& fonts()
{
    static FontFolder f;
    return f;
}

MTextParams params(const QString& font, const QString& big = QString(), double height = 10.0, double width = 0.0)
{
    MTextParams p;
    p.height = height;
    p.attachment = kBottomLeft;
    p.referenceWidth = width;
    p.base.fontFile = font;
    p.base.bigFontFile = big;
    return p;
}

double strokedWidth(const TextLayout& l)
{
    double w = 0.0;
    for (const LaidOutRun& r : l.runs)
        if (r.run.strokeFont)
            w += r.run.width;
    return w;
}

struct WidthCase {
    const char* name;
    QString font, big, text;
    double advance; // in text heights, from the fonts' own glyphs
    double top;     // ink top in text heights
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class ShapeTextWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ShapeTextWidths, AdvancesAndInkComeFromTheFont)
{
    const WidthCase& c = GetParam();
    TextLayout l = layoutMText(c.text, params(c.font, c.big), fonts().db.get());
    ASSERT_EQ(l.runs.size(), 1u);
    EXPECT_TRUE(l.runs[0].run.strokeFont);
    EXPECT_NEAR(l.actualWidth, c.advance * 10.0, 1e-4);
    EXPECT_NEAR(l.extents.maxPoint().y, c.top * 10.0, 1e-4);
    EXPECT_NEAR(l.extents.minPoint().y, 0.0, 1e-4);
    // Each drawn glyph sits at the sum of the advances before it.
    const auto& strokes = l.runs[0].run.strokes;
    ASSERT_FALSE(strokes.empty());
    EXPECT_DOUBLE_EQ(strokes.front().x, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Forms, ShapeTextWidths,
                         ::testing::Values(WidthCase{"regular", "lat.shx", "", "HDEH", 0.9 + 0.8 + 0.8 + 0.9, 1.0},
                                           WidthCase{"no extension", "LAT", "", "HD", 1.7, 1.0},
                                           WidthCase{"unicode", "uni.shx", "", "AB\u4E2D", 3.0, 1.4},
                                           WidthCase{"big font", "lat.shx", "big.shx", "H\u4E2D\u56FD", 2.9, 1.0}));

TEST(ShapeText, WidthFactorObliqueAndWrappingUseTheFontsMetrics)
{
    FontFolder& f = fonts();
    MTextParams p = params(QStringLiteral("lat.shx"));
    p.base.widthFactor = 2.0;
    TextLayout wide = layoutMText(QStringLiteral("HH"), p, f.db.get());
    EXPECT_NEAR(wide.actualWidth, 36.0, 1e-4);
    EXPECT_DOUBLE_EQ(wide.runs[0].run.widthFactor, 2.0);
    // Glyph positions are in text heights before the width factor.
    ASSERT_EQ(wide.runs[0].run.strokes.size(), 2u);
    EXPECT_NEAR(wide.runs[0].run.strokes[1].x, 0.9, 1e-6);

    p.base.widthFactor = 1.0;
    p.base.oblique = ge::kPi / 6.0;
    TextLayout leaning = layoutMText(QStringLiteral("HH"), p, f.db.get());
    EXPECT_NEAR(leaning.extents.maxPoint().x - 18.0, std::tan(ge::kPi / 6.0) * 10.0, 1e-4);

    // "HH HH HH": 18 per word, 6 per space. 45 holds two words, 41 one.
    struct {
        double width;
        int lines;
    } wraps[] = {{0.0, 1}, {45.0, 2}, {41.0, 3}, {100.0, 1}};
    for (const auto& w : wraps) {
        TextLayout l = layoutMText(QStringLiteral("HH HH HH"),
                                   params(QStringLiteral("lat.shx"), QString(), 10.0, w.width), f.db.get());
        EXPECT_EQ(l.lineCount, w.lines) << w.width;
    }
    // Centred: the line's own width from the font places it.
    MTextParams centred = params(QStringLiteral("lat.shx"));
    centred.attachment = kBottomCenter;
    TextLayout c = layoutMText(QStringLiteral("HD"), centred, f.db.get());
    EXPECT_NEAR(c.runs[0].run.origin.x, -8.5, 1e-4);
}

TEST(ShapeText, FontSwitchInMultilineText)
{
    FontFolder& f = fonts();
    // The base font is missing; \F switches to the shape fonts for the rest.
    TextLayout l =
        layoutMText(QStringLiteral("x\\Flat.shx,big.shx;H\u4E2D"), params(QStringLiteral("none.shx")), f.db.get());
    ASSERT_EQ(l.runs.size(), 2u);
    EXPECT_FALSE(l.runs[0].run.strokeFont);
    EXPECT_TRUE(l.runs[1].run.strokeFont);
    EXPECT_NEAR(l.runs[1].run.width, 19.0, 1e-4);
    EXPECT_EQ(l.runs[1].run.strokes.size(), 2u);
}

TEST(ShapeText, CharactersTheFontLacksUseTheSubstitute)
{
    FontFolder& f = fonts();
    // 'x' is not in the font: its own run in the substitute face, between stroked ones.
    TextLayout l = layoutMText(QStringLiteral("HxH"), params(QStringLiteral("lat.shx")), f.db.get());
    ASSERT_EQ(l.runs.size(), 3u);
    EXPECT_TRUE(l.runs[0].run.strokeFont);
    EXPECT_FALSE(l.runs[1].run.strokeFont);
    EXPECT_TRUE(l.runs[2].run.strokeFont);
    EXPECT_NEAR(l.runs[2].run.origin.x, 9.0 + l.runs[1].run.width, 1e-4);
    // Ideographs without a big font: the substitute's square cells, as before.
    TextLayout cn = layoutMText(QStringLiteral("\u6807\u7B7E"), params(QStringLiteral("lat.shx")), f.db.get());
    ASSERT_EQ(cn.runs.size(), 1u);
    EXPECT_FALSE(cn.runs[0].run.strokeFont);
    EXPECT_NEAR(cn.actualWidth, 20.0, 1.5);
}

// A big font of Big5 codes holding 中 (A4A4).
bool writeBig5Font(const QString& dir)
{
    return shapecompiler::writeFont(dir + QStringLiteral("/big5.shx"), QStringLiteral(R"(
*BIGFONT 1,1,0A1,0F9
*0,5,test big5
10,0,2,10,0
*0A4A4,,zhong
2,8,(1,2),1,084,080,08C,088,2,8,(9,-2),0
)"));
}

TEST(ShapeText, BigFontCodesFollowTheDrawingsCodePage)
{
    // 中 is A4A4 in Big5 and D6D0 in GBK: a Big5 big font finds it only in a drawing of
    // that code page.
    FontFolder& f = fonts();
    ASSERT_TRUE(writeBig5Font(f.dir));
    struct {
        const char* page;
        bool stroked;
    } cases[] = {{"ANSI_950", true}, {"ANSI_936", false}, {"ANSI_1252", false}};
    std::vector<db::DatabasePtr> drawings; // kept: each case a drawing of its own
    for (const auto& c : cases) {
        db::DatabasePtr db = drawings.emplace_back(db::Database::create(true, db::kMetric, &f.services));
        db->setDWGCODEPAGE(QString::fromLatin1(c.page));
        TextLayout l = layoutMText(QStringLiteral("\u4E2D"),
                                   params(QStringLiteral("lat.shx"), QStringLiteral("big5.shx")), db.get());
        ASSERT_EQ(l.runs.size(), 1u) << c.page;
        EXPECT_EQ(l.runs[0].run.strokeFont, c.stroked) << c.page;
    }
}

// A lookup of its own, no drawing: font names to files.
struct NamedFiles : FontLookup {
    QHash<QString, QString> files;
    QString codePage;
    NamedFiles(QHash<QString, QString> f, const QString& page) : files(std::move(f)), codePage(page) {}
    QString findFontFile(const QString& name) const override { return files.value(name); }
    QString fontCodePage() const override { return codePage; }
    const void* fontSearchHost() const override { return this; }
    const QString& fontSearchFile() const override { return codePage; }
};

// The text engine finds fonts only through the lookup it is given (the path as given
// without one), keeps the faces of different lookups apart and takes their code page.
TEST(ShapeText, FontsComeThroughTheLookupGiven)
{
    FontFolder& f = fonts();
    ASSERT_TRUE(writeBig5Font(f.dir));
    const QString lat = f.dir + QStringLiteral("/lat.shx"), big5File = f.dir + QStringLiteral("/big5.shx");
    const NamedFiles latin({{QStringLiteral("hall.shx"), lat}}, QStringLiteral("ANSI_936"));
    const NamedFiles none({}, QStringLiteral("ANSI_936"));
    const NamedFiles big5({{QStringLiteral("hallbig.shx"), big5File}}, QStringLiteral("ANSI_950"));
    const NamedFiles gbk({{QStringLiteral("hallbig.shx"), big5File}}, QStringLiteral("ANSI_936"));
    const struct {
        const char* name;
        const FontLookup* lookup;
        QString font, big, text;
        bool stroked;
    } cases[] = {
        {"found by the lookup", &latin, QStringLiteral("hall.shx"), QString(), QStringLiteral("HD"), true},
        {"not found by another", &none, QStringLiteral("hall.shx"), QString(), QStringLiteral("HD"), false},
        {"no lookup, a name", nullptr, QStringLiteral("lat.shx"), QString(), QStringLiteral("HD"), false},
        {"no lookup, a path", nullptr, lat, QString(), QStringLiteral("HD"), true},
        {"the lookup's code page", &big5, QStringLiteral("none.shx"), QStringLiteral("hallbig.shx"),
         QStringLiteral("\u4E2D"), true},
        {"another code page", &gbk, QStringLiteral("none.shx"), QStringLiteral("hallbig.shx"), QStringLiteral("\u4E2D"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLayout l = layoutMText(c.text, params(c.font, c.big), c.lookup);
        ASSERT_EQ(l.runs.size(), 1u);
        EXPECT_EQ(l.runs[0].run.strokeFont, c.stroked);
    }
}

TEST(ShapeText, MissingAndDamagedFontsFallBackWithTheirReason)
{
    FontFolder& f = fonts();
    FontManager& fm = FontManager::instance();
    EXPECT_EQ(fm.shapeFontProblem(QStringLiteral("lat.shx"), f.db.get()), QString());
    EXPECT_EQ(fm.shapeFontProblem(QStringLiteral("big"), f.db.get()), QString());
    EXPECT_EQ(fm.shapeFontProblem(QStringLiteral("none.shx"), f.db.get()), QStringLiteral("not found"));
    const QString junk = fm.shapeFontProblem(QStringLiteral("junk.shx"), f.db.get());
    EXPECT_TRUE(junk.startsWith(QStringLiteral("damaged"))) << junk.toStdString();
    // A shape file is read for its shapes, and is no font.
    EXPECT_TRUE(fm.shapeFile(QStringLiteral("shapes.shx"), f.db.get()));
    EXPECT_EQ(fm.shapeFontProblem(QStringLiteral("shapes.shx"), f.db.get()),
              QStringLiteral("holds shapes, not a font"));
    // They draw with the substitute face, as a missing font did before.
    for (const char* name : {"none.shx", "junk.shx", "shapes.shx"}) {
        TextLayout l = layoutMText(QStringLiteral("HD"), params(QString::fromLatin1(name)), f.db.get());
        ASSERT_EQ(l.runs.size(), 1u) << name;
        EXPECT_FALSE(l.runs[0].run.strokeFont) << name;
        EXPECT_EQ(l.runs[0].run.font.family(), fm.fallbackFamily()) << name;
    }
    // A missing txt keeps its width table, also beside a big font that is found.
    TextLayout txt = layoutMText(QStringLiteral("test"), params(QStringLiteral("txt")), f.db.get());
    EXPECT_NEAR(txt.actualWidth, 40.0, 1e-6);
    EXPECT_EQ(strokedWidth(txt), 0.0);
    TextLayout mixed =
        layoutMText(QStringLiteral("test\u56FD"), params(QStringLiteral("txt"), QStringLiteral("big.shx")), f.db.get());
    ASSERT_EQ(mixed.runs.size(), 2u);
    EXPECT_FALSE(mixed.runs[0].run.strokeFont);
    EXPECT_NEAR(mixed.runs[0].run.width, 40.0, 1e-4);
    EXPECT_TRUE(mixed.runs[1].run.strokeFont);
    EXPECT_NEAR(mixed.runs[1].run.width, 10.0, 1e-4);
}

} // namespace shapetextlayouttest
