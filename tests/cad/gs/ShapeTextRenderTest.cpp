// Texts in shape fonts drawn with the fonts' strokes: on screen, on a plotted page and in
// a PDF.

#include "GsTestSupport.h"

#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "support/ShapeCompiler.h"
#include "support/TestPaths.h"

#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <optional>

using namespace cad;
using namespace gstest;

namespace shapetextrender {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);

QString fontPath(const char* name, const QString& source)
{
    static const QString dir = testpaths::tempDir();
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    if (!QFile::exists(path)) {
        EXPECT_TRUE(shapecompiler::writeFont(path, source));
    }
    return path;
}

// A text of height 40 at (10, 10) in a style of these fonts (absolute paths).
void addText(Scene& s, const QString& text, const QString& font, const QString& big)
{
    db::ObjectPtr<db::TextStyleTable> styles = s.db->getTextStyleTableId().open<db::TextStyleTable>(db::kForWrite);
    auto style = db::TextStyleTableRecord::createObject();
    style->setName(QStringLiteral("shapes"));
    style->setFileName(font);
    style->setBigFontFileName(big);
    const db::ObjectId styleId = styles->add(db::ObjectPtr<db::SymbolTableRecord>(style));
    styles.reset();
    auto t = s.make<db::Text>();
    t->setTextStyle(styleId);
    t->setTextString(text);
    t->setHeight(40.0);
    t->setPosition(ge::Point3d(10, 10, 0));
    t->setColorIndex(3);
    s.add(db::EntityPtr(t));
}

struct Probe {
    double x, y;
    bool ink;
};

struct FormCase {
    const char* name;
    const char* text;
    bool unicodeFont;          // else the regular font
    bool big;                  // with the big font
    std::vector<Probe> probes; // world points with ink, and without
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const QString& latin()
{
    static const QString p = fontPath("lat.shx", shapecompiler::latinSource());
    return p;
}
const QString& unicode()
{
    static const QString p = fontPath("uni.shx", shapecompiler::unicodeSource());
    return p;
}
const QString& bigFont()
{
    static const QString p = fontPath("big.shx", shapecompiler::bigSource());
    return p;
}

bool inkAt(const QImage& img, QPoint p, QRgb color)
{
    return countNear(img, QRect(p - QPoint(1, 1), QSize(3, 3)), color) > 0;
}

bool blankAt(const QImage& img, QPoint p, QRgb background)
{
    return countNot(img, QRect(p - QPoint(2, 2), QSize(5, 5)), background) == 0;
}

// Green ink at the probes that want it, the black background around the others.
void expectProbes(const QImage& img, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes) {
        if (p.ink)
            EXPECT_TRUE(inkAt(img, pixelOf(p.x, p.y), kGreen)) << p.x << "," << p.y;
        else
            EXPECT_TRUE(blankAt(img, pixelOf(p.x, p.y), kBlack)) << p.x << "," << p.y;
    }
}

class ShapeTextPixels : public ::testing::TestWithParam<FormCase> {};

TEST_P(ShapeTextPixels, StrokesOfTheFontOnScreen)
{
    const FormCase& c = GetParam();
    Scene s;
    addText(s, QString::fromUtf8(c.text), c.unicodeFont ? unicode() : latin(), c.big ? bigFont() : QString());
    expectProbes(s.frame(), c.probes);
}

// H: stems at x 10 and 34, bar at y 30, thin strokes. A: diagonals from (10, 10) to (26, 50)
// to (42, 10), bar at y 26. 国: a box (10, 10)-(50, 50) around a box (22, 22)-(38, 38).
INSTANTIATE_TEST_SUITE_P(
    Forms, ShapeTextPixels,
    ::testing::Values(
        FormCase{
            "regular",
            "H",
            false,
            false,
            {{10, 20, true}, {34, 40, true}, {22, 30, true}, {22, 45, false}, {13.5, 20, false}, {30.5, 40, false}}},
        FormCase{"unicode",
                 "A",
                 true,
                 false,
                 {{18, 30, true}, {26, 49.5, true}, {26, 26, true}, {26, 16, false}, {26, 38, false}}},
        FormCase{"big font",
                 "\xE5\x9B\xBD",
                 false,
                 true,
                 {{10, 30, true},
                  {30, 50, true},
                  {22, 30, true},
                  {30, 38, true},
                  {30, 30, false},
                  {16, 30, false},
                  {44, 30, false}}}));

const QString& shapeFile()
{
    static const QString p = fontPath("shapes.shx", shapecompiler::shapesSource());
    return p;
}

// A text style record naming the shape file.
db::ObjectId shapeFileStyle(Scene& s)
{
    db::ObjectPtr<db::TextStyleTable> styles = s.db->getTextStyleTableId().open<db::TextStyleTable>(db::kForWrite);
    auto style = db::TextStyleTableRecord::createObject();
    style->setName(QStringLiteral("shape file"));
    style->setIsShapeFile(true);
    style->setFileName(shapeFile());
    return styles->add(db::ObjectPtr<db::SymbolTableRecord>(style));
}

struct ShapeCase {
    const char* name;
    db::KeptShape shape; // style filled in
    std::vector<Probe> probes;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class KeptShapePixels : public ::testing::TestWithParam<ShapeCase> {};

// A SHAPE kept from a file draws its shape from the shape file: size, rotation and width
// factor place the unit box with its diagonal.
TEST_P(KeptShapePixels, DrawnFromTheShapeFile)
{
    const ShapeCase& c = GetParam();
    Scene s;
    db::ProxyData pd;
    pd.dxfName = QStringLiteral("SHAPE");
    pd.shape = c.shape;
    pd.shape->style = shapeFileStyle(s).getHandle().value();
    auto e = s.make<db::ProxyEntity>();
    e->setProxyData(pd);
    e->setColorIndex(3);
    const db::ObjectId id = s.add(db::EntityPtr(e));
    expectProbes(s.frame(), c.probes);
    // Its extents are the shape's.
    ge::Extents3d ext;
    ASSERT_TRUE(id.open<db::ProxyEntity>()->getGeomExtents(ext));
    const ge::Point3d& lo = ext.minPoint();
    const ge::Point3d& hi = ext.maxPoint();
    for (const Probe& p : c.probes)
        if (p.ink) {
            EXPECT_GE(p.x, lo.x - 1e-9);
            EXPECT_LE(p.x, hi.x + 1e-9);
            EXPECT_GE(p.y, lo.y - 1e-9);
            EXPECT_LE(p.y, hi.y + 1e-9);
        }
}

db::KeptShape keptShape(double x, double y, double size, double rotationDeg = 0.0, double widthFactor = 1.0)
{
    db::KeptShape k;
    k.position = ge::Point3d(x, y, 0.0);
    k.size = size;
    k.rotation = rotationDeg * M_PI / 180.0;
    k.widthFactor = widthFactor;
    k.number = 1;
    return k;
}

INSTANTIATE_TEST_SUITE_P(
    Placements, KeptShapePixels,
    ::testing::Values(
        ShapeCase{"size",
                  keptShape(20, 20, 30),
                  {{35, 20, true}, {20, 35, true}, {50, 35, true}, {35, 35, true}, {42, 28, false}, {60, 35, false}}},
        // Width 1.5 along the rotated x: the box spans x 40-60, y 20-50.
        ShapeCase{"rotated and wide",
                  keptShape(60, 20, 20, 90, 1.5),
                  {{60, 35, true}, {40, 35, true}, {50, 50, true}, {50, 20, true}, {44, 30, false}, {65, 35, false}}}));

// The strokes a kept SHAPE keeps between queries follow what they are made from: its
// placement, the file its style names, and a copy keeps its own.
TEST(KeptShapeStrokes, FollowTheShapeAndItsStyleFile)
{
    Scene s;
    const db::ObjectId styleId = shapeFileStyle(s);
    db::ProxyData pd;
    pd.dxfName = QStringLiteral("SHAPE");
    pd.shape = keptShape(20, 20, 30);
    pd.shape->style = styleId.getHandle().value();
    auto made = s.make<db::ProxyEntity>();
    made->setProxyData(pd);
    const db::ObjectId id = s.add(db::EntityPtr(made));
    auto box = [](const db::ProxyEntity& e) {
        ge::Extents3d ext;
        return e.getGeomExtents(ext) ? std::optional(ext) : std::nullopt;
    };
    auto expectBox = [&](const db::ProxyEntity& e, double x, double y, double size) {
        const std::optional<ge::Extents3d> ext = box(e);
        ASSERT_TRUE(ext);
        EXPECT_TRUE(ext->minPoint().isEqualTo(ge::Point3d(x, y, 0), ge::Tol(1e-9, 1e-9)));
        EXPECT_TRUE(ext->maxPoint().isEqualTo(ge::Point3d(x + size, y + size, 0), ge::Tol(1e-9, 1e-9)));
    };
    {
        SCOPED_TRACE("as placed, asked twice");
        db::ObjectPtr<db::ProxyEntity> e = id.open<db::ProxyEntity>();
        expectBox(*e, 20, 20, 30);
        expectBox(*e, 20, 20, 30);
    }
    db::ObjectPtr<db::ProxyEntity> copy = db::ObjectPtr<db::ProxyEntity>::cast(id.open<db::ProxyEntity>()->clone());
    ASSERT_TRUE(copy);
    {
        SCOPED_TRACE("moved and resized");
        db::ObjectPtr<db::ProxyEntity> e = id.open<db::ProxyEntity>(db::kForWrite);
        pd.shape->position = ge::Point3d(100, -40, 0);
        pd.shape->size = 5;
        e->setProxyData(pd);
        expectBox(*e, 100, -40, 5);
    }
    {
        SCOPED_TRACE("the copy made before");
        expectBox(*copy, 20, 20, 30);
    }
    {
        SCOPED_TRACE("the style names a file that is not there, then the file again");
        db::ObjectPtr<db::TextStyleTableRecord> style = styleId.open<db::TextStyleTableRecord>(db::kForWrite);
        style->setFileName(shapeFile() + QStringLiteral(".missing.shx"));
        style.reset();
        EXPECT_FALSE(box(*id.open<db::ProxyEntity>()));
        style = styleId.open<db::TextStyleTableRecord>(db::kForWrite);
        style->setFileName(shapeFile());
        style.reset();
        expectBox(*id.open<db::ProxyEntity>(), 100, -40, 5);
    }
}

// A linetype whose gaps carry a shape of a shape file draws it at each gap's end, moved by
// the offset and turned with the line: ticks across a line, in the middle of its gaps.
TEST(ShapeLinetype, ShapesOfTheShapeFileAtTheirDashes)
{
    Scene s;
    const db::ObjectId style = shapeFileStyle(s);
    db::LinetypeDash dash, gap;
    dash.length = 10.0;
    gap.length = -10.0;
    gap.shapeNumber = 2;
    gap.shapeStyle = style;
    gap.scale = 4.0;
    gap.offset = ge::Vector2d(-5.0, 0.0);
    auto lt = db::LinetypeTableRecord::createObject();
    lt->setName(QStringLiteral("TICKS"));
    lt->setDashes({dash, gap});
    lt->setPatternLength(20.0);
    const db::ObjectId ltId = s.db->getLinetypeTableId()
                                  .open<db::LinetypeTable>(db::kForWrite)
                                  ->add(db::ObjectPtr<db::SymbolTableRecord>(lt));
    for (const db::ObjectId& id : {s.line(10, 50, 95, 50, 3), s.line(50, 10, 50, 45, 3)})
        id.open<db::Entity>(db::kForWrite)->setLinetype(ltId);
    const QImage& img = s.frame();
    // Along the horizontal line the gaps are 20-30, 40-50, ...: ticks at 25, 45, 65, 85.
    for (double x : {25.0, 45.0, 65.0, 85.0}) {
        EXPECT_TRUE(inkAt(img, pixelOf(x, 53), kGreen)) << x;
        EXPECT_TRUE(inkAt(img, pixelOf(x, 47), kGreen)) << x;
    }
    EXPECT_TRUE(inkAt(img, pixelOf(15, 50), kGreen));
    EXPECT_TRUE(blankAt(img, pixelOf(15, 53), kBlack));
    EXPECT_TRUE(blankAt(img, pixelOf(25, 57), kBlack));
    // Up the vertical line the tick lies across it, in the gap 20-30 from its start at 10
    // (the gap 40-50 is not ended by the line's end at 45).
    EXPECT_TRUE(inkAt(img, pixelOf(47, 25), kGreen));
    EXPECT_TRUE(inkAt(img, pixelOf(53, 25), kGreen));
    EXPECT_TRUE(blankAt(img, pixelOf(47, 35), kBlack));
    EXPECT_TRUE(blankAt(img, pixelOf(53, 42), kBlack));
}

// A plotted page and a PDF show the same strokes (lines, not a substitute's outlines).
TEST(ShapeTextOutput, PlottedPageAndPdf)
{
    Scene s;
    addText(s, QStringLiteral("H"), latin(), QString());
    auto plot = [&](QPaintDevice* pd) {
        RefPtr<gs::PainterDevice> dev = gs::PainterDevice::create();
        gi::ContextForDbDatabase ctx(s.db.get());
        ctx.setPlotGeneration(true);
        RefPtr<gs::LayoutHelper> h = gs::setupActiveLayoutViews(dev.get(), &ctx);
        dev->setBackgroundColor(0xFFFFFF);
        dev->setLogicalPalette(gs::lightBackgroundPalette().data(), 256);
        dev->onSize(gs::DCRect(0, pd->width(), pd->height(), 0));
        h->activeView()->setView(ge::Point3d(50, 50, 1), ge::Point3d(50, 50, 0), ge::Vector3d::kYAxis(), 100.0, 100.0);
        dev->setPaintDevice(pd);
        dev->update();
    };
    QImage page(200, 200, QImage::Format_RGB32);
    page.fill(Qt::gray);
    plot(&page);
    const QRgb white = qRgb(255, 255, 255);
    // Colour 3 stays green on white paper.
    EXPECT_TRUE(inkAt(page, pixelOf(10, 20), kGreen));
    EXPECT_TRUE(inkAt(page, pixelOf(22, 30), kGreen));
    EXPECT_TRUE(blankAt(page, pixelOf(22, 45), white));
    EXPECT_TRUE(blankAt(page, pixelOf(13.5, 20), white));

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "no pdftoppm to read the PDF back";
    const QString dir = testpaths::tempDir();
    {
        QPdfWriter w(dir + QStringLiteral("/h.pdf"));
        w.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Millimeter));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        w.setResolution(72);
        plot(&w);
    }
    QProcess p;
    p.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                       QStringLiteral("-singlefile"), dir + QStringLiteral("/h.pdf"), dir + QStringLiteral("/h")});
    ASSERT_TRUE(p.waitForFinished(30000));
    QImage read(dir + QStringLiteral("/h.png"));
    ASSERT_FALSE(read.isNull());
    read = read.convertToFormat(QImage::Format_RGB32).scaled(200, 200);
    // The stems and the bar: thin lines with paper between them.
    EXPECT_TRUE(inkAt(read, pixelOf(10, 20), kGreen));
    EXPECT_TRUE(inkAt(read, pixelOf(22, 30), kGreen));
    EXPECT_TRUE(blankAt(read, pixelOf(22, 45), white));
    EXPECT_TRUE(blankAt(read, pixelOf(16, 20), white));
}

} // namespace shapetextrender
