/*
 * Tests how single-line and multi-line texts are measured, justified, wrapped, mirrored, scaled,
 * copied and edited by grips. The fixture builds texts at fixed points in a fresh database, so
 * expected positions follow from simple sums. Transform tests take a text's box first, transform
 * the text, and compare its new box with the old one put through the same matrix. Helpers at the
 * top compute and compare these boxes, and a last test measures a text that is not in a database.
 */
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/MText.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Plane.h"
#include "support/TestPaths.h"

#include <QFile>

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace cad;
using namespace cad::db;

namespace textentitytest {

// Default tolerance of the comparison helpers, in drawing units; the texts measured with it are 10
// to 500 units high.
constexpr double kTol = 1e-6;

// A failed query is reported without ending the test, and the caller then gets the box as the
// query left it.
ge::Extents3d extentsOf(const Entity& e)
{
    ge::Extents3d x;
    EXPECT_TRUE(e.getGeomExtents(x));
    return x;
}

void expectNear(const ge::Point3d& a, const ge::Point3d& b, double tol = kTol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectNear(const ge::Vector3d& a, const ge::Vector3d& b, double tol = kTol)
{
    expectNear(ge::Point3d(a.x, a.y, a.z), ge::Point3d(b.x, b.y, b.z), tol);
}

// Box around the transformed corners, again parallel to the axes. Only four corners at the lower z
// are used, which is enough for flat texts. Mirroring in the line x = y turns a box from (0, 0) to
// (4, 1) into one from (0, 0) to (1, 4).
ge::Extents3d transformed(const ge::Extents3d& e, const ge::Matrix3d& m)
{
    ge::Extents3d out;
    const ge::Point3d& a = e.minPoint();
    const ge::Point3d& b = e.maxPoint();
    for (double x : {a.x, b.x})
        for (double y : {a.y, b.y})
            out.addPoint(m * ge::Point3d(x, y, a.z));
    return out;
}

// The text's frame (advance by cap height) in world coordinates.
ge::Extents3d worldFrame(const Text& t)
{
    ge::Extents2d f = t.localFrame();
    ge::Vector3d d = t.direction();
    // For a mirrored aligned or fitted text the frame's x runs against the text direction, so the
    // axis is turned round before the corners are placed.
    if ((t.horizontalMode() == kTextAlign || t.horizontalMode() == kTextFit) && t.isMirroredInX())
        d = -d;
    // Normal cross direction gives the text's up axis: with the normal along z and the direction
    // along x it is y.
    ge::Vector3d u = t.normal().crossProduct(d);
    ge::Extents3d out;
    for (double x : {f.minPoint().x, f.maxPoint().x})
        for (double y : {f.minPoint().y, f.maxPoint().y})
            out.addPoint(t.anchorPoint() + d * x + u * y);
    return out;
}

void expectSameBox(const ge::Extents3d& a, const ge::Extents3d& b, double tol = kTol)
{
    expectNear(a.minPoint(), b.minPoint(), tol);
    expectNear(a.maxPoint(), b.maxPoint(), tol);
}

class TextEntities : public ::testing::Test {
protected:
    void SetUp() override { db = Database::create(true, kMetric); }

    // The text is detached, never appended to a block. Its defaults come from the fixture's
    // database, and its location is always (1000, 2000, 0).
    ObjectPtr<MText> mtext(const QString& contents, double height, MText::AttachmentPoint att = MText::kTopLeft)
    {
        auto m = MText::createObject();
        m->setDatabaseDefaults(db.get());
        m->setContents(contents);
        m->setTextHeight(height);
        m->setAttachment(att);
        m->setLocation(ge::Point3d(1000.0, 2000.0, 0.0));
        return m;
    }
    ObjectPtr<Text> text(const QString& s, TextHorzMode h = kTextLeft, TextVertMode v = kTextBase)
    {
        auto t = Text::createObject();
        t->setDatabaseDefaults(db.get());
        t->setTextString(s);
        t->setHeight(100.0);
        t->setHorizontalMode(h);
        t->setVerticalMode(v);
        // Both points start at (500, 300). Left, baseline text is placed by its position alone.
        // For other modes the alignment point rules, and adjustAlignment computes the position
        // from it, which is why it comes after the string, height and modes.
        t->setPosition(ge::Point3d(500.0, 300.0, 0.0));
        t->setAlignmentPoint(ge::Point3d(500.0, 300.0, 0.0));
        if (!t->isDefaultAlignment())
            t->adjustAlignment();
        return t;
    }

    DatabasePtr db;
};

TEST_F(TextEntities, ChineseMTextExtentsAreRealAndFillTheBigFontsCells)
{
    // Six ideographs of height 500 should span about 3000. The slack of 150 used below leaves room
    // for ink that does not reach the edges of its cell.
    ge::Extents3d cn = extentsOf(*mtext(QStringLiteral("上海展览中心"), 500.0));
    ge::Extents3d latin = extentsOf(*mtext(QStringLiteral("ABCDEF"), 500.0));
    ge::Vector3d dc = cn.diagonal(), dl = latin.diagonal();
    EXPECT_GT(dc.x, 0.0);
    EXPECT_GT(dc.y, 0.0);
    EXPECT_GT(dl.x, 0.0);
    // Each ideograph fills a square cell of the text height.
    EXPECT_NEAR(dc.x, 6 * 500.0, 150.0);
    // Top-left attachment: the text hangs below and right of its location.
    EXPECT_NEAR(cn.minPoint().x, 1000.0, 100.0);
    EXPECT_LT(cn.minPoint().y, 2000.0);
}

TEST_F(TextEntities, MTextAttachmentCentresTheFrame)
{
    auto m = mtext(QStringLiteral("A-101\\P展位"), 300.0, MText::kMiddleCenter);
    ge::Point3dArray box = m->boundingPoints();
    ASSERT_EQ(box.size(), 4u);
    // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre of the frame, where
    // a middle-centre attachment must be.
    expectNear(ge::midPoint(box[0], box[2]), m->location());
    // Moving the attachment keeps the text where it is.
    m->setAttachmentMovingLocation(MText::kBottomLeft);
    // Corner 0 is the bottom left. The location moves there, and all four corners must stay put.
    expectNear(m->location(), box[0]);
    ge::Point3dArray again = m->boundingPoints();
    for (size_t i = 0; i < 4; ++i)
        expectNear(again[i], box[i]);
}

TEST_F(TextEntities, MTextHeightMustBePositive)
{
    auto m = MText::createObject();
    // Zero is refused as well as negative values, so the smallest legal height is above zero.
    EXPECT_THROW(m->setTextHeight(0.0), Error);
    auto t = Text::createObject();
    EXPECT_THROW(t->setHeight(-1.0), Error);
}

TEST_F(TextEntities, MTextWrapsAtItsWidth)
{
    auto m = mtext(QStringLiteral("Hall A Booth 101"), 100.0);
    double oneLine = m->actualHeight();
    // At 60 percent of its natural width the string no longer fits on one line and must break. Two
    // lines and the gap between them come to more than twice the height of one.
    m->setWidth(m->actualWidth() * 0.6);
    EXPECT_GT(m->actualHeight(), oneLine * 2.0);
    // Breaking must bring each line inside the set width, not merely add lines.
    EXPECT_LE(m->actualWidth(), m->width());
}

// A transform with a label, so that a failure inside a loop can say which mirror caused it.
struct XformCase {
    const char* name;
    ge::Matrix3d m;
};

// Maps x to -x.
ge::Matrix3d mirrorAboutVertical() { return ge::Matrix3d::mirroring(ge::Line3d::through({0, 0, 0}, {0, 1, 0})); }
// Maps y to 200 - y, so the image also shifts unless it is centred on y 100.
ge::Matrix3d mirrorAboutHorizontal() { return ge::Matrix3d::mirroring(ge::Line3d::through({0, 100, 0}, {1, 100, 0})); }
ge::Matrix3d mirrorInPlane()
{
    // Mirrors through a plane instead of a line: x becomes -100 - x and z is untouched.
    return ge::Matrix3d::mirroring(ge::Plane(ge::Point3d(-50, 0, 0), ge::Vector3d(1, 0, 0)));
}
// Swaps x and y, so a horizontal text becomes a vertical one. This is the case that needs the
// upward test for the reading direction.
ge::Matrix3d mirrorDiagonal() { return ge::Matrix3d::mirroring(ge::Line3d::through({0, 0, 0}, {1, 1, 0})); }

std::vector<XformCase> mirrorCases()
{
    return {{"about a vertical line", mirrorAboutVertical()},
            {"about a horizontal line", mirrorAboutHorizontal()},
            {"in a vertical plane", mirrorInPlane()},
            {"about a diagonal", mirrorDiagonal()}};
}

TEST_F(TextEntities, MTextStaysReadableAndCoversTheMirroredBox)
{
    for (const XformCase& c : mirrorCases()) {
        // Attachments at two opposite corners and at the centre are tried, because the location
        // has to move differently within the frame for each when the text is kept readable.
        for (auto att : {MText::kTopLeft, MText::kMiddleCenter, MText::kBottomRight}) {
            auto m = mtext(QStringLiteral("展位 A-101"), 200.0, att);
            ge::Point3dArray before = m->boundingPoints();
            m->transformBy(c.m);
            // Still facing up and reading forward in the plane.
            expectNear(m->normal(), ge::Vector3d(0, 0, 1));
            // Readable means pointing to the right or, when the text stands vertically, upwards.
            EXPECT_TRUE(m->direction().x > 1e-9 || (std::fabs(m->direction().x) < 1e-9 && m->direction().y > 0))
                << c.name;
            // The boxes are compared and not the corners one by one, because keeping the text
            // readable changes which corner comes first.
            ge::Extents3d want, got;
            for (const auto& p : before)
                want.addPoint(c.m * p);
            for (const auto& p : m->boundingPoints())
                got.addPoint(p);
            expectSameBox(got, want, 1e-6);
        }
    }
}

TEST_F(TextEntities, MTextRotationAndScale)
{
    auto m = mtext(QStringLiteral("Label"), 100.0, MText::kBottomLeft);
    ge::Extents3d before = extentsOf(*m);
    // A quarter turn about the text's own location, so a direction along x ends up along y.
    ge::Matrix3d rot = ge::Matrix3d::rotation(ge::kHalfPi, ge::Vector3d::kZAxis(), ge::Point3d(1000, 2000, 0));
    m->transformBy(rot);
    expectNear(m->direction(), ge::Vector3d(0, 1, 0));
    EXPECT_NEAR(m->rotation(), ge::kHalfPi, 1e-12);
    expectSameBox(extentsOf(*m), transformed(before, rot), 1e-6);
    m->transformBy(ge::Matrix3d::scaling(2.0, ge::Point3d(1000, 2000, 0)));
    EXPECT_DOUBLE_EQ(m->textHeight(), 200.0);
    // Stretching x alone cannot be expressed by one text height, so the transform is refused.
    EXPECT_THROW(m->transformBy(ge::Matrix3d::scaling(ge::Scale3d(2.0, 1.0, 1.0))), Error);
}

// Columns scale with the text; a copy made before keeps its own.
TEST_F(TextEntities, MTextColumnsScaleWithTheTextAndStayOwnPerCopy)
{
    auto m = mtext(QStringLiteral("Label"), 100.0, MText::kBottomLeft);
    EXPECT_EQ(m->columns(), MText::Columns());
    MText::Columns cols;
    cols.type = 1;
    cols.count = 2;
    cols.width = 300.0;
    cols.gutter = 50.0;
    cols.heights = {400.0, 250.0};
    m->setColumns(cols);
    // The copy is made before the scaling. If the two texts shared their column data, the copy
    // would change along with the original.
    const ObjectPtr<MText> copy = ObjectPtr<MText>::cast(m->clone());
    ASSERT_TRUE(copy);
    m->transformBy(ge::Matrix3d::scaling(2.0, ge::Point3d(1000, 2000, 0)));
    // The factor 2 applies to each length: width 300 to 600, gutter 50 to 100, heights 400 and 250
    // to 800 and 500.
    EXPECT_DOUBLE_EQ(m->columns().width, 600.0);
    EXPECT_DOUBLE_EQ(m->columns().gutter, 100.0);
    EXPECT_EQ(m->columns().heights, (std::vector<double>{800.0, 500.0}));
    EXPECT_EQ(copy->columns(), cols);
    m->setColumns(MText::Columns());
    // Setting default columns must read the same as never having set any, and again must not reach
    // the copy.
    EXPECT_EQ(m->columns(), MText::Columns());
    EXPECT_EQ(copy->columns(), cols);
}

// The values few texts set, in one comparable text.
std::string rareValues(const MText& m)
{
    const MText::Columns& c = m.columns();
    const ge::Vector3d n = m.normal();
    // One string lets a single comparison cover ten values at once. A change to one value that
    // disturbs another shows up too. The column gutter and heights are not part of it.
    return QStringLiteral("bg %1 %2 %3 %4 columns %5 %6 %7 normal %8 %9 %10")
        .arg(m.backgroundFlags())
        .arg(m.backgroundFillColor().toString())
        .arg(m.backgroundScaleFactor())
        .arg(m.backgroundTransparency())
        .arg(c.type)
        .arg(c.count)
        .arg(c.width)
        .arg(n.x)
        .arg(n.y)
        .arg(n.z)
        .toStdString();
}

// Each of them is kept per text and per copy, next to the others, and set back to its
// default it reads as a plain text's.
TEST_F(TextEntities, MTextRareValuesAreKeptPerTextAndCopy)
{
    const std::string plain = rareValues(*mtext(QStringLiteral("A"), 100.0));
    // The columns case below captures this by reference, so it has to stay alive as long as the
    // cases are used.
    MText::Columns two;
    two.type = 1;
    two.count = 2;
    two.width = 300.0;
    struct Case {
        const char* name;
        // set moves one value away from its default and reset puts it back; the loop expects the
        // text to read as plain again after reset.
        std::function<void(MText&)> set, reset;
    };
    const Case cases[] = {
        {"background flags",
         [](MText& m) { m.setBackgroundFlags(MText::kBackgroundFill | MText::kBackgroundTextFrame); },
         [](MText& m) { m.setBackgroundFlags(0); }},
        {"background fill", [](MText& m) { m.setBackgroundFill(true); }, [](MText& m) { m.setBackgroundFill(false); }},
        {"fill colour", [](MText& m) { m.setBackgroundFillColor(cm::Color::fromRgb(200, 10, 30)); },
         [](MText& m) { m.setBackgroundFillColor(cm::Color()); }},
        {"fill scale", [](MText& m) { m.setBackgroundScaleFactor(2.5); },
         [](MText& m) { m.setBackgroundScaleFactor(1.5); }},
        {"fill transparency", [](MText& m) { m.setBackgroundTransparency(0x020000C0); },
         [](MText& m) { m.setBackgroundTransparency(0); }},
        {"columns", [&](MText& m) { m.setColumns(two); }, [](MText& m) { m.setColumns(MText::Columns()); }},
        {"normal", [](MText& m) { m.setNormal(ge::Vector3d(0, 1, 1)); },
         [](MText& m) { m.setNormal(ge::Vector3d(0, 0, 1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = mtext(QStringLiteral("A"), 100.0);
        c.set(*m);
        const std::string set = rareValues(*m);
        // Without this check, a setter that did nothing would pass every comparison that follows.
        EXPECT_NE(set, plain);
        // Cloned while the value is set and compared after the original is reset, so data shared
        // between the two would be noticed.
        const ObjectPtr<MText> copy = ObjectPtr<MText>::cast(m->clone());
        c.reset(*m);
        EXPECT_EQ(rareValues(*m), plain);
        EXPECT_EQ(rareValues(*copy), set);
        // Set back beside another, the other stays.
        c.set(*m);
        m->setBackgroundTransparency(0x02000010);
        c.reset(*m);
        // The second value must survive the reset. The transparency case is the exception, since
        // its own reset clears that very value to 0.
        EXPECT_EQ(m->backgroundTransparency(), c.name == std::string("fill transparency") ? 0u : 0x02000010u);
        *copy = *m;
        // Assignment has to replace the rare values the copy still holds from the clone.
        EXPECT_EQ(rareValues(*copy), rareValues(*m));
    }
}

TEST_F(TextEntities, TextJustificationPlacesThePosition)
{
    auto left = text(QStringLiteral("Booth"));
    // The left text starts at its anchor, so the right edge of its frame is the full advance w;
    // the other positions are expressed through it.
    const double w = left->localFrame().maxPoint().x;
    ASSERT_GT(w, 0.0);
    auto centre = text(QStringLiteral("Booth"), kTextCenter);
    // The alignment point is at x 500, so centred text starts half its width to the left and
    // right-aligned text a whole width. Top alignment drops the baseline by the height of 100,
    // from y 300 to 200.
    expectNear(centre->position(), ge::Point3d(500.0 - w / 2.0, 300.0, 0.0));
    auto right = text(QStringLiteral("Booth"), kTextRight, kTextTop);
    expectNear(right->position(), ge::Point3d(500.0 - w, 200.0, 0.0));
    // Aligned text scales its height so the string fits between the two points.
    auto aligned = text(QStringLiteral("Booth"), kTextAlign);
    // The gap between the points is twice the natural width, so the height doubles from 100 to 200
    // and the top of the frame is at y 500.
    aligned->setAlignmentPoint(ge::Point3d(500.0 + 2.0 * w, 300.0, 0.0));
    EXPECT_NEAR(worldFrame(*aligned).maxPoint().x, 500.0 + 2.0 * w, 1e-6);
    EXPECT_NEAR(worldFrame(*aligned).maxPoint().y, 300.0 + 200.0, 1e-6);
}

TEST_F(TextEntities, TextReadableUnderMirrorWithMirrtextOff)
{
    // The expectations below hold only with this variable off, which is the default of a new
    // drawing.
    ASSERT_FALSE(db->getMIRRTEXT());
    const TextHorzMode modes[] = {kTextLeft, kTextCenter, kTextRight, kTextMid, kTextFit};
    for (const XformCase& c : mirrorCases()) {
        for (TextHorzMode h : modes) {
            auto t = text(QStringLiteral("展位 B-12"), h);
            // Fitted text is stretched between two points, but the fixture sets both to the same
            // place, so the second one is moved 1000 to the right.
            if (h == kTextFit)
                t->setAlignmentPoint(ge::Point3d(1500.0, 300.0, 0.0));
            // The frame is compared and not the ink. The letters themselves are not mirrored here,
            // so their ink would not match a mirrored ink box.
            ge::Extents3d before = worldFrame(*t);
            t->transformBy(c.m);
            EXPECT_FALSE(t->isMirroredInX()) << c.name;
            expectNear(t->normal(), ge::Vector3d(0, 0, 1));
            ge::Vector3d d = t->direction();
            // The same readability rule as for multi-line text: to the right or, if vertical,
            // upwards.
            EXPECT_TRUE(d.x > 1e-9 || (std::fabs(d.x) < 1e-9 && d.y > 0)) << c.name << " mode " << h;
            expectSameBox(worldFrame(*t), transformed(before, c.m), 1e-6);
        }
    }
}

TEST_F(TextEntities, TextMirroredWithMirrtextOn)
{
    // Turned on for this fixture's database only; each test gets its own.
    db->setSysVar(QStringLiteral("MIRRTEXT"), ResBuf(70, 1));
    auto t = text(QStringLiteral("Exit"));
    ge::Extents3d before = extentsOf(*t);
    t->transformBy(mirrorAboutVertical());
    EXPECT_TRUE(t->isMirroredInX());
    expectNear(t->normal(), ge::Vector3d(0, 0, 1));
    // The insertion point goes from x 500 to -500, and the normal still faces up because the
    // mirroring is kept as a flag on the text.
    expectNear(t->position(), ge::Point3d(-500.0, 300.0, 0.0));
    // The glyphs are the mirror image: the ink box is mirrored exactly.
    expectSameBox(extentsOf(*t), transformed(before, mirrorAboutVertical()), 1e-6);
    // Mirroring back restores a forward text.
    t->transformBy(mirrorAboutVertical());
    EXPECT_FALSE(t->isMirroredInX());
    // Two equal mirrors cancel out, so both the flag and the ink box must return to where they
    // began.
    expectSameBox(extentsOf(*t), before, 1e-6);
}

TEST_F(TextEntities, SnapAndGripsFollowTheInsertionPoint)
{
    // With centred, middle-aligned text the alignment point differs from the position, so the test
    // can tell which of them the snap and the grip use.
    auto t = text(QStringLiteral("X"), kTextCenter, kTextVertMid);
    ge::Point3dArray snap, grips;
    t->getOsnapPoints(kOsModeIns, 0, {}, {}, ge::Matrix3d(), snap);
    ASSERT_EQ(snap.size(), 1u);
    expectNear(snap[0], t->alignmentPoint());
    t->getGripPoints(grips);
    ASSERT_EQ(grips.size(), 1u);
    ge::Point3d oldPos = t->position();
    t->moveGripPointsAt({0}, ge::Vector3d(10, 20, 0));
    // Moving the only grip by (10, 20) moves the alignment point from (500, 300), and the position
    // must follow by the same amount.
    expectNear(t->alignmentPoint(), ge::Point3d(510, 320, 0));
    expectNear(t->position(), oldPos + ge::Vector3d(10, 20, 0));

    auto m = mtext(QStringLiteral("M"), 10.0);
    ge::Point3dArray mg;
    m->getGripPoints(mg);
    ASSERT_EQ(mg.size(), 1u);
    m->moveGripPointsAt({0}, ge::Vector3d(1, 1, 0));
    expectNear(m->location(), ge::Point3d(1001, 2001, 0));
    ge::Point3dArray ms;
    m->getOsnapPoints(kOsModeIns, 0, {}, {}, ge::Matrix3d(), ms);
    ASSERT_EQ(ms.size(), 1u);
    // Emptied so that the next check sees only what the end point mode adds, which must be
    // nothing.
    ms.clear();
    m->getOsnapPoints(kOsModeEnd, 0, {}, {}, ge::Matrix3d(), ms);
    EXPECT_TRUE(ms.empty());
}

TEST_F(TextEntities, TextInModelSpaceUsesTheDatabaseStyle)
{
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    auto m = MText::createObject();
    m->setContents(QStringLiteral("中文"));
    m->setTextHeight(250.0);
    ObjectId id = ms->appendEntity(m);
    // The text and the block are let go before the text is opened again through its id, so the
    // checks read the object held by the database.
    m.reset();
    ms.reset();
    auto back = id.open<MText>();
    ge::Extents3d e = extentsOf(*back);
    // Two ideographs side by side must be wider than one text height.
    EXPECT_GT(e.diagonal().x, 250.0);
    EXPECT_EQ(back->text(), QStringLiteral("中文"));
    // Appended without a style, it took the drawing's current one (files need one).
    EXPECT_EQ(back->textStyle(), db->getTEXTSTYLE());
}

TEST(TextOutsideTheDatabase, MeasuresWithTheFontsOfItsStylesDrawing)
{
    // The test needs a real font file and is skipped on machines that do not have it at this path.
    const QString src = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    if (!QFile::exists(src))
        GTEST_SKIP() << "no DejaVu Serif";
    const QString dir = testpaths::tempDir();
    // The copy has a file name of its own in the directory given to the host services below, so
    // the style's bare file name is to be found through their search path. QFile::copy does not
    // overwrite, so the directory must not already hold this file.
    ASSERT_TRUE(QFile::copy(src, dir + QStringLiteral("/boothfont.ttf")));
    // Declared before the database that is given its address, so it is destroyed after it.
    HostAppServices services;
    services.setSearchPaths({dir});
    DatabasePtr db = Database::create(true, kMetric, &services);
    auto style = TextStyleTableRecord::createObject();
    style->setName(QStringLiteral("booth"));
    style->setFileName(QStringLiteral("boothfont.ttf"));
    ObjectId styleId = db->getTextStyleTableId().open<TextStyleTable>(kForWrite)->add(style);
    style.reset();
    // A measuring text: never in the database, only its style is.
    auto m = MText::createObject();
    // The style id is the text's only link to the drawing, and so to the search path that leads to
    // the font.
    m->setTextStyle(styleId);
    m->setTextHeight(500.0);
    m->setContents(QStringLiteral("A-101"));
    text::TextLayout l = m->layout();
    // Stops the test before runs[0] is read if the layout came back empty. The family name comes
    // from inside the font file, so it reads DejaVu Serif although the file is called boothfont.
    ASSERT_EQ(l.runs.size(), 1u);
    EXPECT_EQ(l.runs[0].run.font.family(), QStringLiteral("DejaVu Serif"));
}

} // namespace textentitytest
