/*
 * Checks what a booth writes into a drawing and what is read back from it. A written booth is a
 * block reference whose XData names the parts of its definition by handle: outline, fill, four
 * labels and the edge marks. Loading follows these handles and falls back on the layers when they
 * do not fit. Re-creating writes a new reference and erases the old one, so an id taken earlier is
 * stale afterwards and tests ask the booth value for its present id. The XData readers are tested
 * on a bare polyline.
 */
#include "BoothTestSupport.h"

#include "booth/ExhMan.h"
#include "booth/LegendSettings.h"
#include "booth/SdqMan.h"
#include "cad/Error.h"
#include "cad/db/Hatch.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/ResBuf.h"
#include "common/Conversions.h"
#include "db/DbModify.h"
#include "xmlconfig/CXMLSS.h"

#include "support/TestPaths.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

using namespace cad::db;
using boothtest::BoothTest;
using cad::ge::Point3d;
using cad::ge::Point3dArray;

namespace exhentitytest {

using boothtest::ring;

// A differing size ends only this helper, not the calling test; it keeps the loop from reading
// past the shorter array.
void expectPoints(const Point3dArray& got, const Point3dArray& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i].isEqualTo(want[i])) << i << ": " << got[i].x << "," << got[i].y;
}

} // namespace exhentitytest
using namespace exhentitytest;

TEST_F(BoothTest, CreateWritesTheBoothForm)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A01"));
    auto ref = b.id().open<BlockReference>(kForRead);
    EXPECT_TRUE(ref->position().isEqualTo(Point3d(0, 0, 0)));
    EXPECT_EQ(ref->layer(), QStringLiteral("展位-标摊"));
    EXPECT_EQ(ref->rotation(), 0.0);
    EXPECT_EQ(ref->ownerId(), db->getModelSpaceId());

    // The rest of the test relies on this order: outline 0, fill 1, the four labels 2 to 5 and the
    // four marks 6 to 9.
    const ObjectIdArray parts = definitionEntities(b.id());
    ASSERT_EQ(parts.size(), 10u);
    auto outline = parts[0].open<Polyline>(kForRead);
    // The polyline is not flagged as closed: it closes by repeating its first point, so a
    // rectangle has five vertices.
    EXPECT_FALSE(outline->isClosed());
    expectPoints(DbModify::polylinePoints(outline), ring({{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}, {0, 0}}));
    EXPECT_EQ(outline->layer(), QStringLiteral("lumo_edg"));
    auto hatch = parts[1].open<Hatch>(kForRead);
    // The fill is written even when it is not shown, so that its handle can be stored.
    EXPECT_FALSE(hatch->isVisible());
    EXPECT_EQ(hatch->patternName(), QStringLiteral("SOLID"));
    const char* layers[] = {"lumo_num",  "lumo_cn",   "lumo_en",   "lumo_squ",
                            "lumo_mark", "lumo_mark", "lumo_mark", "lumo_mark"};
    // Labels start at part 2, hence the shift: part 2 goes with "lumo_num", part 5 with "lumo_squ"
    // and parts 6 to 9 with "lumo_mark".
    for (size_t i = 2; i < parts.size(); ++i)
        EXPECT_EQ(parts[i].open<MText>(kForRead)->layer(), QLatin1String(layers[i - 2])) << i;
    EXPECT_EQ(parts[2].open<MText>(kForRead)->contents(), QStringLiteral("A01"));

    // The reference's keys, with their spellings.
    const std::pair<const char*, QString> keys[] = {
        {"objtype", QStringLiteral("lumo_exh")},
        {"_edg", parts[0].handle().ascii()},
        {"_fill", parts[1].handle().ascii()},
        {"_num", parts[2].handle().ascii()},
        {"_cn", parts[3].handle().ascii()},
        {"_en", parts[4].handle().ascii()},
        {"_squ", parts[5].handle().ascii()},
        {"_hasMeger", QStringLiteral("false")},
        {"_width", QStringLiteral("3000")},
        {"_heigh", QStringLiteral("3000")},
        {"_style", QStringLiteral("标摊")},
        {"_we", QString()},
        {"_webId", QString()},
        {"_edgmark_count", QStringLiteral("4")},
        {"_edgmark_0", parts[6].handle().ascii()},
        {"_edgmark_3", parts[9].handle().ascii()},
    };
    // A missing key would read "<absent>", so the empty texts of "_we" and "_webId" show that both
    // keys are written without a value.
    for (const auto& [key, value] : keys)
        EXPECT_EQ(xdata(b.id(), key), value) << key;
    // The label's own keys.
    EXPECT_EQ(xdata(parts[2], "allByStyle"), QStringLiteral("true"));
    // The label's own offset stays 0: the 150 of the style's item is not copied into the key.
    EXPECT_EQ(xdata(parts[2], "offx"), QStringLiteral("0"));
    EXPECT_EQ(xdata(parts[0], "lineTypeWidthStyle"), QStringLiteral("true"));

    // The marks lie 100 outside the edges, yet the extents end at the outline: they are not those
    // of the whole block.
    EXPECT_TRUE(b.extents().minPoint().isEqualTo(Point3d(0, 0, 0)));
    EXPECT_TRUE(b.extents().maxPoint().isEqualTo(Point3d(3000, 3000, 0)));
    EXPECT_TRUE(ExhEntity::isExhEntity(b.id()));
}

// Booth flags as texts: "", "0" and "false" in any case are false, any other text true;
// a missing key or a key without a text is false. Texts of every form the XData keeps.
TEST(BoothXData, FlagsReadTheirText)
{
    DatabasePtr db = Database::create();
    ObjectPtr<Polyline> pl = Polyline::createObject();
    // The first text item decides, not the first item: an integer ahead of "false" is passed over.
    // The comparison is one of texts, so "00" is true although it is zero as a number. An integer
    // kept under a text code counts by its digits, 0 as false and 2 as true.
    const struct {
        ResBufChain items;
        bool flag;
    } cases[] = {
        {{ResBuf(kDxfXdAsciiString, QStringLiteral("true"))}, true},
        {{ResBuf(kDxfXdAsciiString, QStringLiteral("FALSE"))}, false},
        {{ResBuf(kDxfXdAsciiString, QStringLiteral("0"))}, false},
        {{ResBuf(kDxfXdAsciiString, QString())}, false},
        {{ResBuf(kDxfXdAsciiString, QStringLiteral("00"))}, true},
        {{ResBuf(kDxfXdAsciiString, QStringLiteral("\u662f"))}, true},
        {{ResBuf(kDxfXdInteger16, 1), ResBuf(kDxfXdAsciiString, QStringLiteral("false"))}, false},
        {{ResBuf(kDxfXdInteger16, 1)}, false},
        {{ResBuf(kDxfXdAsciiString, int64_t(0))}, false},
        {{ResBuf(kDxfXdAsciiString, int64_t(2))}, true},
    };
    for (const auto& c : cases) {
        // The key is stored as "_Flag" and asked for as "_flag" and "_FLAG", so names match in any
        // case. The other application's "true" comes first and must not be picked up.
        pl->setXDataApps({{QStringLiteral("other"), {ResBuf(kDxfXdAsciiString, QStringLiteral("true"))}},
                          {QStringLiteral("_Flag"), c.items}});
        EXPECT_EQ(boothXBool(pl.get(), QStringLiteral("_flag")), c.flag)
            << boothXData(pl.get(), QStringLiteral("_flag")).toStdString();
        const QString t = boothXData(pl.get(), QStringLiteral("_FLAG"));
        // The same rule written out on the text, so the flag reader and the text reader cannot
        // drift apart.
        EXPECT_EQ(
            boothXBool(pl.get(), QStringLiteral("_flag")),
            !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0));
    }
    EXPECT_FALSE(boothXBool(pl.get(), QStringLiteral("missing")));
    // No object reads like a missing key.
    EXPECT_FALSE(boothXBool(nullptr, QStringLiteral("_flag")));
}

// Numbers, handles and texts read in place give what their text gives: the numbers bit
// for bit as QString::toDouble, the handles as Handle::fromAscii.
TEST(BoothXData, ReadInPlaceAsFromTheText)
{
    ObjectPtr<Polyline> pl = Polyline::createObject();
    // Forms on which a reader of its own could part from Qt's: signs, blanks, exponents without
    // digits, values too large or too small for a double, more digits than it holds, hexadecimal
    // texts and texts beyond ASCII. Many are valid as a number but not as a handle, or the other
    // way round.
    std::vector<ResBuf> values;
    for (const char* t : {"3000",
                          "0",
                          "-0",
                          "1.5",
                          "-2.25",
                          "9.9",
                          "1e5",
                          "1E+05",
                          "2e-3",
                          "007",
                          "5.",
                          ".5",
                          "-.5",
                          "+5",
                          " 12",
                          "12 ",
                          "1e",
                          "1e+",
                          "-",
                          "",
                          "e5",
                          "1.2.3",
                          "1,5",
                          "inf",
                          "-inf",
                          "nan",
                          "1e400",
                          "-1e400",
                          "4.9e-324",
                          "1e-400",
                          "1.7976931348623157e+308",
                          "123456789012345678901234567890",
                          "0.1000000000000000055511151231257827",
                          "0x1F",
                          "0X1f",
                          "1F",
                          "abcdef0123456789",
                          "ABCDEF01234567890",
                          "0000000000000000",
                          "  2A ",
                          "-1",
                          "g",
                          "\xc3\xa9",
                          "\xe5\xb1\x95\xe4\xbd\x8d",
                          "\xef\xbc\x91\xef\xbc\x92"})
        values.emplace_back(kDxfXdAsciiString, QString::fromUtf8(t));
    // What the booths write, over a range of magnitudes.
    for (double x = 1e-12; x < 1e18; x *= -7.3)
        for (int digits : {6, 15, 17})
            values.emplace_back(kDxfXdAsciiString, QString::number(x, 'g', digits));
    values.emplace_back(kDxfXdAsciiString, int64_t(42)); // not kept as a text
    const QString key = QStringLiteral("_k");
    for (const ResBuf& v : values) {
        // The value is the second item, behind an integer, and the other application holds a 7: a
        // reader that takes the wrong item or the wrong application gives a different result.
        pl->setXDataApps({{QStringLiteral("other"), {ResBuf(kDxfXdAsciiString, QStringLiteral("7"))}},
                          {QStringLiteral("_K"), {ResBuf(kDxfXdInteger16, 1), v}}});
        const QString text = boothXData(pl.get(), key);
        // The text is the measure for all the checks below, so the test stops here if it is
        // already wrong.
        ASSERT_EQ(text, v.getString());
        const double want = text.toDouble();
        const double got = boothXDouble(pl.get(), key);
        // Compares the bits because == would take -0 for 0 and would find a NaN different from
        // itself.
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << text.toStdString() << ": " << got;
        bool ok = false;
        const Handle h = Handle::fromAscii(text, &ok);
        // Starts at 99 so that a failed read is seen to reset the handle and not just leave it
        // alone.
        Handle read(99);
        // An empty text never counts as a handle, whatever fromAscii says of it.
        EXPECT_EQ(boothXHandle(pl.get(), key, read), ok && !text.isEmpty()) << text.toStdString();
        EXPECT_EQ(read, ok ? h : Handle()) << text.toStdString();
        EXPECT_TRUE(boothXDataIs(pl.get(), key, text)) << text.toStdString();
        // One character more must not match, so a comparison that stops at the end of the stored
        // text fails here.
        EXPECT_FALSE(boothXDataIs(pl.get(), key, text + QLatin1Char('0'))) << text.toStdString();
    }
    // A missing key reads as an empty text.
    Handle read(99);
    EXPECT_EQ(boothXDouble(pl.get(), QStringLiteral("missing")), 0.0);
    EXPECT_FALSE(boothXHandle(pl.get(), QStringLiteral("missing"), read));
    EXPECT_EQ(read, Handle());
    // Here a missing key equals the empty text; a caller that must tell the two apart cannot use
    // this function.
    EXPECT_TRUE(boothXDataIs(pl.get(), QStringLiteral("missing"), QString()));
    EXPECT_FALSE(boothXDataIs(nullptr, key, QStringLiteral("7")));
}

TEST_F(BoothTest, LabelPositionsAndAttachments)
{
    // Case 1: x is 3000 / 2 + 0 = 1500 and y is 3000 - 200 = 2800, as "positiony" 0 measures down
    // from the top. Case 2: x is 3000 - 100 = 2900, measured in from the right, and y is 0 + 100,
    // up from the bottom.
    struct Case {
        const char *px, *py, *offx, *offy;
        double x, y;
        int attachment;
    } cases[] = {
        {"1", "0", "0", "200", 1500, 2800, 2}, {"2", "2", "100", "100", 2900, 100, 9},
        {"0", "1", "100", "0", 100, 1500, 7},  {"0", "0", "150", "150", 150, 2850, 1},
        {"1", "1", "0", "150", 1500, 1650, 8}, {"0", "5", "0", "40", 0, 40, 5}, // attachment unchanged
    };
    for (const Case& c : cases) {
        CXMLSS sheet;
        ASSERT_TRUE(sheet.fromXmlString(QStringLiteral("<zwstyles>")
                                        + boothtest::styleXml(QStringLiteral("s"), true,
                                                              boothtest::itemXml("1", {{"fontheight", "300"},
                                                                                       {"positionx", c.px},
                                                                                       {"positiony", c.py},
                                                                                       {"offx", c.offx},
                                                                                       {"offy", c.offy}}))
                                        + QStringLiteral("</zwstyles>")));
        ExhLabel label;
        // A value that the style must overwrite. Only the last case, whose "positiony" is 5,
        // leaves it: y is then the bare offset of 40.
        label.attachment = 5;
        label.applyStyle(sheet.findStyle(QStringLiteral("s"))->itemInfo(QStringLiteral("1")), QRectF(0, 0, 3000, 3000));
        EXPECT_DOUBLE_EQ(label.location.x, c.x) << c.px << c.py;
        EXPECT_DOUBLE_EQ(label.location.y, c.y) << c.px << c.py;
        // MText attachments run from 1, top left, to 9, bottom right. The middle and the bottom
        // row both give 7 to 9, so those texts stand on their point; only the top row hangs from
        // it.
        EXPECT_EQ(label.attachment, c.attachment) << c.px << c.py;
        EXPECT_DOUBLE_EQ(label.fontHeight, 300);
        // No "color" value: an invalid colour, the MText stays by layer.
        EXPECT_FALSE(label.color.isValid());
    }
}

TEST_F(BoothTest, LabelsNotByStyleKeepTheirLook)
{
    const CSSItemInfo* item =
        ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊"))->itemInfo(QStringLiteral("1"));
    ExhLabel label;
    // Guards font, height and colour, but not the position, which is still worked out from the
    // rectangle and the style.
    label.setAllByStyle(false);
    label.fontName = QStringLiteral("Mine");
    label.fontHeight = 123;
    label.color = QColor(1, 2, 3);
    label.applyStyle(item, QRectF(0, 0, 3000, 3000));
    EXPECT_EQ(label.fontName, QStringLiteral("Mine"));
    EXPECT_EQ(label.fontHeight, 123);
    EXPECT_EQ(label.color, QColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(label.location.x, 150); // the position still follows the style
}

TEST_F(BoothTest, AreaTexts)
{
    // Lengths are in millimetres and the area in square metres: 5000 x 2500 / 1,000,000 gives
    // 12.5, and 9 is written without decimals. A missing unit reads as "sqm", while an empty one
    // leaves the bare number. "m2" turns into the MText code for a raised two.
    struct Case {
        double w, h;
        const char* unit; // null: no "areaunit" value
        QString text;
    } cases[] = {
        {3000, 3000, "m2", QStringLiteral("9m\\U+00b2")},
        {5000, 2500, nullptr, QStringLiteral("12.5sqm")},
        {5000, 2500, "", QStringLiteral("12.5")},
        {2500, 2500, "㎡", QStringLiteral("6.25㎡")},
    };
    for (const Case& c : cases) {
        boothtest::Values area = {{"fontheight", "250"}};
        QString items = c.unit ? boothtest::itemXml("4", {{"fontheight", "250"}, {"areaunit", c.unit}})
                               : boothtest::itemXml("4", area);
        ASSERT_TRUE(ExhStyleMan::styleSheet()->fromXmlString(QStringLiteral("<zwstyles>")
                                                             + boothtest::styleXml(QStringLiteral("a"), true, items)
                                                             + QStringLiteral("</zwstyles>")));
        ExhEntity b(doc());
        b.setStyle(QStringLiteral("a"));
        b.setSize(c.w, c.h);
        // The area text is worked out here already; nothing has to be written to the drawing for
        // it.
        b.applyStyle();
        EXPECT_EQ(b.squLabel().text, c.text);
    }
    // A merged outline of a 6000 x 3000 and a 3000 x 3000 rectangle.
    ExhEntity merged(doc());
    merged.setStyle(QStringLiteral("a"));
    // No size was set, so the area comes from the outline: 9000 x 3000 / 1,000,000 = 27. The unit
    // is that of the last case, whose sheet is still loaded.
    merged.edge().points = ring({{0, 0}, {9000, 0}, {9000, 3000}, {0, 3000}, {0, 0}});
    merged.setHasMeger(true);
    merged.applyStyle();
    EXPECT_EQ(merged.squLabel().text, QStringLiteral("27㎡"));
}

TEST_F(BoothTest, EdgeMarksOfARectangle)
{
    ExhEntity b = booth(1000, 2000, 4500, 3000);
    const QList<ExhLabel>& marks = b.edgeMarks();
    ASSERT_EQ(marks.size(), 4);
    // Marks follow the outline: bottom, right, top, left. The bottom edge runs from 0 to 4500, so
    // its mark sits at the middle, 2250, and 100 outside, at y -100, attached at its top centre to
    // hang below. Its text is 4500 / 1000 = 4.5.
    struct Want {
        double x, y;
        int attachment;
        const char* text;
    } want[] = {{2250, -100, 2, "4.5"}, {4600, 1500, 4, "3"}, {2250, 3100, 8, "4.5"}, {-100, 1500, 6, "3"}};
    for (int i = 0; i < 4; ++i) {
        auto mtext = marks[i].id.open<MText>(kForRead);
        // The positions are local to the block; the booth's place at (1000, 2000) does not show in
        // them.
        EXPECT_TRUE(mtext->location().isEqualTo(Point3d(want[i].x, want[i].y, 0))) << i;
        EXPECT_EQ(int(mtext->attachment()), want[i].attachment) << i;
        EXPECT_EQ(mtext->contents(), QLatin1String(want[i].text)) << i;
        EXPECT_EQ(mtext->textHeight(), 200.0);
        // Marks on the upright edges are not turned either.
        EXPECT_EQ(mtext->rotation(), 0.0);
    }
}

TEST_F(BoothTest, SimplifyOutline)
{
    struct Case {
        Point3dArray in, out;
    } cases[] = {
        // a vertex in the middle of the bottom edge
        {ring({{0, 0}, {1500, 0}, {3000, 0}, {3000, 3000}, {0, 3000}, {0, 0}}),
         ring({{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}, {0, 0}})},
        // a ring that starts in the middle of an edge is turned to start at a corner
        {ring({{1500, 0}, {3000, 0}, {3000, 3000}, {0, 3000}, {0, 0}, {1500, 0}}),
         ring({{3000, 0}, {3000, 3000}, {0, 3000}, {0, 0}, {3000, 0}})},
        // slanted collinear points stay
        {ring({{0, 0}, {1000, 1000}, {2000, 2000}, {0, 2000}, {0, 0}}),
         ring({{0, 0}, {1000, 1000}, {2000, 2000}, {0, 2000}, {0, 0}})},
        // fewer than 3 points: unchanged
        {ring({{0, 0}, {0, 0}}), ring({{0, 0}, {0, 0}})},
    };
    for (const Case& c : cases) {
        ExhEntity b(doc());
        b.edge().points = c.in;
        // Only the points in the value change. The result is closed again: in the second case
        // (1500, 0) goes from both ends and (3000, 0) takes both places.
        b.simplifyOutline();
        expectPoints(b.edge().points, c.out);
    }
}

TEST_F(BoothTest, LoadReadsWhatCreateWrote)
{
    ExhEntity b = booth(500, 700, 6000, 3000, QStringLiteral("B-12"));
    b.cnLabel().text = QStringLiteral("公司");
    b.setWe(QStringLiteral("1号馆"));
    // With false the id stays in the value, like the label text and the hall set above, until
    // recreate writes them together.
    b.setWebId(QStringLiteral("w42"), false);
    b.recreate(true);
    // b.id() has to be asked for after recreate, as the id it had before belongs to an erased
    // reference.
    ExhEntity read(doc(), b.id());
    EXPECT_EQ(read.id(), b.id());
    EXPECT_TRUE(read.basePoint().isEqualTo(Point3d(500, 700, 0)));
    EXPECT_EQ(read.width(), 6000);
    EXPECT_EQ(read.height(), 3000);
    EXPECT_EQ(read.style(), QStringLiteral("标摊"));
    EXPECT_EQ(read.we(), QStringLiteral("1号馆"));
    EXPECT_EQ(read.webId(), QStringLiteral("w42"));
    EXPECT_EQ(read.numLabel().text, QStringLiteral("B-12"));
    EXPECT_EQ(read.cnLabel().text, QStringLiteral("公司"));
    EXPECT_EQ(read.numLabel().color, QColor(255, 0, 0));
    EXPECT_EQ(read.numLabel().fontName, QStringLiteral("Standard"));
    // 6000 x 3000 / 1,000,000 = 18, followed by the unit of the style's item 4.
    EXPECT_EQ(read.squLabel().text, QStringLiteral("18m\\U+00b2"));
    EXPECT_EQ(read.edgeMarks().size(), 4);
    EXPECT_EQ(read.fill().id, b.fill().id);
    EXPECT_FALSE(read.fill().visible);
    expectPoints(read.edge().worldPoints, b.edge().worldPoints);
    EXPECT_EQ(read.layer(), QString()); // on its style's layer: follows the style
}

TEST_F(BoothTest, LoadDefaultsForMissingKeys)
{
    ExhEntity b = booth(0, 0);
    auto ref = b.id().open<BlockReference>(kForWrite);
    // Without their data the sizes read as 0; they are not taken from the outline, which is still
    // there. A missing count means no marks, unlike a damaged one, which falls back on the
    // definition.
    for (const char* key : {"_width", "_heigh", "_edgmark_count"})
        ref->setXData({ResBuf(kDxfRegAppName, QString::fromLatin1(key))}); // drops the key's data
    // Lets go of the reference opened for writing before the booth is loaded from it.
    ref.reset();
    ExhEntity read(doc(), b.id());
    EXPECT_EQ(read.width(), 0);
    EXPECT_EQ(read.height(), 0);
    EXPECT_TRUE(read.edgeMarks().isEmpty());

    // Mark 1 erased: the others load, in order.
    ExhEntity c = booth(9000, 0);
    // The stored count is still 4, so the loader skips an erased mark and does not stop at it. The
    // marks behind it move up: the loaded index 1 is the original mark 2.
    c.edgeMarks()[1].id.open<MText>(kForWrite)->erase();
    ExhEntity readC(doc(), c.id());
    ASSERT_EQ(readC.edgeMarks().size(), 3);
    EXPECT_EQ(readC.edgeMarks()[0].id, c.edgeMarks()[0].id);
    EXPECT_EQ(readC.edgeMarks()[1].id, c.edgeMarks()[2].id);
}

// A mark count that is damaged (huge, negative, not a number) is not walked: the marks are
// the definition's, read and hidden as usual.
TEST_F(BoothTest, DamagedMarkCountReadsTheDefinitionsMarks)
{
    ExhEntity b = booth(0, 0);
    // The texts cover the limits of an int and beyond, negative numbers and texts that only begin
    // like a number. "11" is a proper number, yet more than the ten parts the definition holds.
    for (const char* count : {"2147483647", "99999999999999999999", "-3", "-2147483648", "four", "4x", "11"}) {
        doc()->dbDict()->setXData(b.id(), QStringLiteral("_edgmark_count"), QString::fromLatin1(count));
        ExhEntity read(doc(), b.id());
        ASSERT_EQ(read.edgeMarks().size(), 4) << count;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read.edgeMarks()[i].id, b.edgeMarks()[i].id) << count << i;
        // loadGeometry is a second way to read a booth and must fall back on the definition in the
        // same way.
        ExhEntity geometry(doc());
        ASSERT_TRUE(geometry.loadGeometry(b.id().open<BlockReference>(kForRead)));
        EXPECT_EQ(geometry.edgeMarks().size(), 4) << count;
    }
}

TEST_F(BoothTest, RecognisedByExactType)
{
    ExhEntity b = booth(0, 0);
    EXPECT_TRUE(ExhEntity::isExhEntity(b.id()));
    // The type is compared as it stands: other letter case or a blank at the end already makes it
    // something else.
    for (const char* type : {"LUMO_EXH", "lumo_exh ", ""}) {
        doc()->dbDict()->setXData(b.id(), QStringLiteral("objtype"), QString::fromLatin1(type));
        EXPECT_FALSE(ExhEntity::isExhEntity(b.id())) << type;
    }
    // An id that names no block reference gives false and does not throw.
    EXPECT_FALSE(ExhEntity::isExhEntity(db->getModelSpaceId()));
}

TEST_F(BoothTest, RecreateLeavesNoOrphanDefinitions)
{
    QList<ExhEntity> booths;
    for (int i = 0; i < 3; ++i)
        booths.append(booth(i * 3000, 0));
    EXPECT_EQ(definitions(), 3);
    // Kept to check the old reference afterwards; booths[0] itself moves on to the new one.
    const ObjectId old = booths[0].id();
    booths[0].recreate(true);
    EXPECT_NE(booths[0].id(), old);
    EXPECT_TRUE(old.isErased());
    // The values in the list are stale after this, so what follows goes by fresh queries. A
    // definition left behind would raise the count above 3.
    ExhStyleMan::exhMan().query().recreateAll(true);
    EXPECT_EQ(definitions(), 3);
    EXPECT_EQ(ExhStyleMan::exhMan().query().size(), 3u);
    // One undo record takes it all back.
    db->startUndoRecord();
    // Changes all the booths within the record opened above, so a single undo has to bring back
    // the three references together with their definitions.
    ExhStyleMan::exhMan().query().recreateAll(false);
    db->undo();
    EXPECT_EQ(definitions(), 3);
    EXPECT_EQ(ExhStyleMan::exhMan().query().size(), 3u);
}

TEST_F(BoothTest, CopyGetsItsOwnParts)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("C1"));
    const ObjectId copied = b.copy();
    ASSERT_TRUE(copied.isValid());
    EXPECT_NE(copied, b.id());
    ExhEntity c(doc(), copied);
    EXPECT_EQ(c.numLabel().text, QStringLiteral("C1"));
    EXPECT_EQ(c.edgeMarks().size(), 4);
    // The copy has parts of its own, which is what allows either booth to be changed alone.
    EXPECT_NE(c.edgeMarks()[0].id, b.edgeMarks()[0].id);
    EXPECT_FALSE(b.id().isErased());
    EXPECT_FALSE(b.edgeMarks()[0].id.isErased());
    // One definition for each booth; a plain block copy would leave it at 1.
    EXPECT_EQ(definitions(), 2);
}

// A plain block copy shares the definition: renumbering the copy leaves the original alone.
TEST_F(BoothTest, RenumberingAPlainCopyKeepsTheOriginal)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    auto src = b.id().open<BlockReference>(kForRead);
    ObjectPtr<BlockReference> dup = BlockReference::createObject();
    dup->setDatabaseDefaults(db.get());
    // Same definition and, below, the same XData: both references name the very same label by its
    // handle, so writing the text in place would change both booths.
    dup->setBlockTableRecord(src->blockTableRecord());
    dup->setPosition(Point3d(5000, 0, 0));
    dup->setXDataApps(src->xDataApps());
    src.reset();
    const ObjectId dupId = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(dup);
    // Releases the new reference before the booth code opens it by its id.
    dup.reset();

    ExhEntity copy(doc(), dupId);
    EXPECT_EQ(copy.numLabel().text, QStringLiteral("A1"));
    copy.numLabel().text = QStringLiteral("A2");
    copy.updateNumLabel();
    // Both are loaded anew from the drawing, the copy through copy.id() and not dupId, because the
    // value knows its present reference.
    EXPECT_EQ(ExhEntity(doc(), b.id()).numLabel().text, QStringLiteral("A1"));
    EXPECT_EQ(ExhEntity(doc(), copy.id()).numLabel().text, QStringLiteral("A2"));
    EXPECT_TRUE(ExhEntity(doc(), copy.id()).basePoint().isEqualTo(Point3d(5000, 0, 0)));
}

// Handles that name objects of another definition (a copy from elsewhere) are not
// trusted: the parts are found by their layers.
TEST_F(BoothTest, PartsFoundByLayerWhenHandlesPointElsewhere)
{
    ExhEntity a = booth(0, 0, 3000, 3000, QStringLiteral("A"));
    ExhEntity b = booth(6000, 0, 4000, 3000, QStringLiteral("B"));
    auto refA = a.id().open<BlockReference>(kForRead);
    auto appsA = refA->xDataApps();
    refA.reset();
    // B's reference now carries all of A's keys, so its handles name parts in A's definition.
    b.id().open<BlockReference>(kForWrite)->setXDataApps(appsA);
    ExhEntity read(doc(), b.id());
    EXPECT_EQ(read.numLabel().text, QStringLiteral("B"));
    EXPECT_EQ(read.numLabel().id, b.numLabel().id);
    EXPECT_EQ(read.edge().id, b.edge().id);
    EXPECT_EQ(read.edgeMarks().size(), 4);
    EXPECT_EQ(read.edgeMarks()[0].id, b.edgeMarks()[0].id);
    // B stands at 6000 and is 4000 wide, so its second corner is at 10000; A's width of 3000 would
    // give 9000.
    EXPECT_NEAR(read.edge().worldPoints[1].x, 10000, 1e-9);
    // The number check reads the numbers as loading does: B's own, and D1 behind a
    // damaged reference.
    ExhEntity d = booth(12000, 0, 3000, 3000, QStringLiteral("D1"));
    // A text that is no handle at all takes the same way by the layers as a handle that points
    // elsewhere.
    doc()->dbDict()->setXData(d.id(), QStringLiteral("_num"), QStringLiteral("not a handle"));
    EXPECT_EQ(ExhEntity(doc(), d.id()).numLabel().text, QStringLiteral("D1"));
    const DvQueryResultExt all = ExhStyleMan::exhMan().query();
    EXPECT_EQ(all.numbers(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D1")}));
    EXPECT_TRUE(all.hasNumber(QStringLiteral("D1")));
}

TEST_F(BoothTest, RotatedBoothIsNormalisedWhenRecreated)
{
    ExhEntity b = booth(1000, 0, 4000, 2000);
    auto ref = b.id().open<BlockReference>(kForWrite);
    // Turns only the reference; the definition still holds the 4000 x 2000 outline until the booth
    // is re-created.
    ref->setRotation(M_PI / 2);
    ref.reset();
    ExhEntity r(doc(), b.id());
    // Local outline turned by 90 degrees about the base point.
    expectPoints(r.edge().points, ring({{0, 0}, {0, 4000}, {-2000, 4000}, {-2000, 0}, {0, 0}}));
    // The turned shape goes into the new definition, so the new reference needs no rotation or
    // scale of its own.
    r.recreate(true);
    auto fresh = r.id().open<BlockReference>(kForRead);
    EXPECT_EQ(fresh->rotation(), 0.0);
    EXPECT_EQ(fresh->scaleFactors().sx, 1.0);
    fresh.reset();
    ExhEntity again(doc(), r.id());
    // The local x runs from -2000 to 0 and the base point is at 1000, which gives -1000 to 1000.
    EXPECT_TRUE(again.extents().minPoint().isEqualTo(Point3d(-1000, 0, 0)));
    EXPECT_TRUE(again.extents().maxPoint().isEqualTo(Point3d(1000, 4000, 0)));
    // Marks rebuilt along the new edges.
    EXPECT_EQ(again.edgeMarks()[0].text, QStringLiteral("4"));
}

TEST_F(BoothTest, MissingFontHeightFallsBack)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("N"), QStringLiteral("NoHeight"));
    ASSERT_TRUE(b.id().isValid());
    // Item 1 of this style has an empty font height. The fallback works for each label alone: the
    // name below still gets the 300 of item 2.
    EXPECT_EQ(b.numLabel().id.open<MText>(kForRead)->textHeight(), ExhLabel::kDefaultLabelHeight);
    EXPECT_EQ(b.cnLabel().id.open<MText>(kForRead)->textHeight(), 300.0);
}

TEST_F(BoothTest, HiddenStyleStaysHidden)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QString(), QStringLiteral("Hidden"));
    EXPECT_FALSE(b.id().open<BlockReference>(kForRead)->isVisible());
    // A re-created booth is a new reference, so the style's visibility has to be applied a second
    // time.
    b.recreate(true);
    EXPECT_FALSE(b.id().open<BlockReference>(kForRead)->isVisible());
    EXPECT_TRUE(booth(9000, 0).id().open<BlockReference>(kForRead)->isVisible());
}

TEST_F(BoothTest, OwnLookKeptWhenNotByStyle)
{
    ExhEntity b = booth(0, 0);
    // Without this flag turned off, the colour set next would give way to the style's when the
    // booth is written.
    b.edge().colorWidthStyle = false;
    b.edge().color = QColor(10, 20, 30);
    b.setLayer(QStringLiteral("mine"));
    b.recreate(true);
    ExhEntity read(doc(), b.id());
    EXPECT_EQ(read.edge().color, QColor(10, 20, 30));
    EXPECT_EQ(read.layer(), QStringLiteral("mine"));
    // A second round from the loaded value: colour and layer must survive reading as well as
    // writing.
    read.recreate(true);
    EXPECT_EQ(read.id().open<BlockReference>(kForRead)->layer(), QStringLiteral("mine"));
    EXPECT_EQ(read.edge().id.open<Polyline>(kForRead)->color(), toOdCmColor(QColor(10, 20, 30)));
}

TEST_F(BoothTest, UnknownStyleKeepsLabels)
{
    ExhEntity b(doc());
    // No style in the sheet has this name. The booth is still written, but its label and its
    // reference are on layer "0".
    b.setStyle(QStringLiteral("nope"));
    b.setSize(3000, 3000);
    b.squLabel().text = QStringLiteral("keep");
    b.createEntity(Point3d(0, 0, 0), true);
    EXPECT_EQ(b.numLabel().id.open<MText>(kForRead)->layer(), QStringLiteral("0"));
    EXPECT_EQ(b.id().open<BlockReference>(kForRead)->layer(), QStringLiteral("0"));
    // With no style to apply, the area is not worked out and the text stays; with "标摊" it would be
    // 9 and the unit.
    EXPECT_EQ(b.squLabel().text, QStringLiteral("keep"));
}

TEST_F(BoothTest, SetSizeOfAMergedBooth)
{
    ExhEntity b(doc());
    // Set before the size to show that setSize does not clear it.
    b.setHasMeger(true);
    b.setSize(6000, 3000);
    EXPECT_TRUE(b.hasMeger());
    // exhArea gives square drawing units: 6000 x 3000 = 18,000,000. The step to square metres
    // belongs to the area text.
    EXPECT_DOUBLE_EQ(b.exhArea(), 18e6);
    EXPECT_TRUE(ExhEntity(doc()).edge().points.empty());
}

TEST_F(BoothTest, WebIdWrittenInPlace)
{
    ExhEntity b = booth(0, 0);
    // With true the id goes to the reference at once, without re-creating the booth.
    b.setWebId(QStringLiteral("x9"), true);
    EXPECT_EQ(xdata(b.id(), "_webId"), QStringLiteral("x9"));
}

TEST(ExhLabel, Matches)
{
    ExhLabel l;
    l.text = QStringLiteral("Acme Booth");
    // The filter is looked for anywhere in the text and in any letter case, so "ME" is found in
    // "Acme". Blanks count, so "e b" matches and "eb" does not. A filter of line breaks alone acts
    // like an empty one.
    const std::pair<const char*, bool> cases[] = {{"", true},    {"\n\n", true}, {"ME", true},
                                                  {"eb", false}, {"e b", true},  {"x", false}};
    for (const auto& [filter, want] : cases)
        EXPECT_EQ(l.matches(QString::fromLatin1(filter)), want) << filter;
}

TEST(ExhLabel, MarkAttachmentAndUnits)
{
    // These are the attachments seen on a rectangle's marks: 6 to the left of the booth, 4 to the
    // right, 8 above and 2 below. -1 gives the same as 3.
    EXPECT_EQ(markAttachment(0), 6);
    EXPECT_EQ(markAttachment(1), 4);
    EXPECT_EQ(markAttachment(2), 8);
    EXPECT_EQ(markAttachment(3), 2);
    EXPECT_EQ(markAttachment(-1), 2);
    EXPECT_EQ(areaUnitText(QStringLiteral("m2")), QStringLiteral("m\\U+00b2"));
    // Only the exact text "m2" is replaced; any other unit passes through as it is.
    EXPECT_EQ(areaUnitText(QStringLiteral("M2")), QStringLiteral("M2"));
}

// A hall written to a DWG file and opened again: every booth with every key, part and mark.
TEST_F(BoothTest, SaveAndReopenKeepsEveryBooth)
{
    // Keyed by handle, since handles are kept in the file while object ids hold only for the open
    // database.
    std::map<QString, std::vector<XDataApp>> keys;
    QStringList numbers;
    for (int i = 0; i < 2000; ++i) {
        // Fifty booths to a row: number 51 stands at (3000, 4000). Rows are 4000 apart, which
        // leaves 1000 free between them.
        const ExhEntity b = booth((i % 50) * 3000.0, (i / 50) * 4000.0, 3000, 3000, QStringLiteral("H%1").arg(i));
        keys[b.id().handle().ascii()] = b.id().open<BlockReference>(kForRead)->xDataApps();
        numbers << b.numLabel().text;
    }
    const QString path = testpaths::tempDir() + QStringLiteral("/hall.dwg");
    ASSERT_TRUE(doc()->saveAs(path));
    ASSERT_TRUE(doc()->open(path));
    // The document has a new database now; without this the fixture's definitions() would count in
    // the old one.
    db = doc()->database();
    // Loads the known sheet again, so the checks do not depend on what opening the file did to it.
    ASSERT_TRUE(ExhStyleMan::styleSheet()->fromXmlString(boothtest::standardSheet()));
    const DvQueryResultExt all = ExhStyleMan::exhMan().query();
    ASSERT_EQ(all.size(), 2000u);
    // The query gives the booths in the order in which they were created, also after reopening.
    EXPECT_EQ(all.numbers(), numbers);
    for (const ObjectId& id : all) {
        const auto apps = id.open<BlockReference>(kForRead)->xDataApps();
        // Compares the complete XData with its order; stopping at the first difference avoids
        // thousands of messages.
        ASSERT_EQ(apps, keys[id.handle().ascii()]) << id.handle().ascii().toStdString();
    }
    const QList<ExhEntity> read = all.booths();
    ASSERT_EQ(read.size(), 2000);
    for (const ExhEntity& b : read) {
        ASSERT_EQ(b.edgeMarks().size(), 4);
        ASSERT_EQ(b.edge().points.size(), 5u);
        ASSERT_EQ(b.squLabel().text, QStringLiteral("9m\\U+00b2"));
    }
    EXPECT_EQ(definitions(), 2000);
}

// A booth value writes into the document it was given, and never into a drawing other than
// its reference's: told another document, a write is refused before anything is erased.
TEST_F(BoothTest, ABoothIsWrittenOnlyIntoItsOwnDrawing)
{
    const ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A01"));
    DbDocument other(Database::create(true, kMetric));
    const auto modelSpace = [](const DbDocument& d) {
        return d.database()->getModelSpaceId().open<BlockTableRecord>(kForRead)->entityIds();
    };
    // The ids are kept and not just their number: a re-created booth would leave the number the
    // same and still change this list.
    const ObjectIdArray here = modelSpace(*doc());
    const QString webIdBefore = xdata(b.id(), "_webId");
    const size_t thereBefore = modelSpace(other).size();

    // A document that is not the current one, yet the booth goes there and the current drawing
    // stays as it was.
    ExhEntity fresh(&other);
    fresh.numLabel().text = QStringLiteral("B01");
    ASSERT_TRUE(fresh.createEntity(Point3d(10000, 0, 0), true));
    EXPECT_EQ(fresh.id().database(), other.database().get());
    EXPECT_EQ(modelSpace(other).size(), thereBefore + 1);
    EXPECT_EQ(modelSpace(*doc()), here);

    const struct {
        const char* what;
        std::function<void(ExhEntity&)> write;
    } writes[] = {
        {"recreate", [](ExhEntity& e) { e.recreate(false); }},
        {"copy", [](ExhEntity& e) { e.copy(); }},
        {"web id", [](ExhEntity& e) { e.setWebId(QStringLiteral("w1"), true); }},
        {"number", [](ExhEntity& e) { e.updateNumLabel(); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        // The id belongs to the current document's drawing, while the value is told to write into
        // the other one.
        ExhEntity wrong(&other, b.id());
        EXPECT_THROW(w.write(wrong), cad::Error);
        // After the exception both drawings must be as before, which holds only if the check comes
        // ahead of the first change.
        EXPECT_EQ(modelSpace(*doc()), here);
        EXPECT_FALSE(b.id().isErased());
        EXPECT_EQ(modelSpace(other).size(), thereBefore + 1);
    }
    EXPECT_EQ(xdata(b.id(), "_webId"), webIdBefore);

    // Given its own document, the same write goes through.
    ExhEntity right(doc(), b.id());
    EXPECT_TRUE(right.recreate(false));
    EXPECT_EQ(right.id().database(), doc()->database().get());
    // The old reference goes only now, with a write that was allowed; the value has taken the id
    // of the new one.
    EXPECT_TRUE(b.id().isErased());
}

TEST_F(BoothTest, WithoutADocumentTheBoothModelReachesNoDrawing)
{
    // The current document holds a booth: nothing made without a document may reach it.
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    // A null pointer of this type must not be read as a wish for the current document.
    DbDocument* none = nullptr;
    ExhEntity fresh(none);
    fresh.setSize(3000, 3000);
    EXPECT_THROW(fresh.createEntity(Point3d(5000, 0, 0), true), cad::Error);
    EXPECT_THROW(ExhMan(none).query(), cad::Error);
    EXPECT_THROW(SdqMan(none).selectSymbols(), cad::Error);
    Point3d base;
    ObjectIdArray tables;
    // Unlike the calls above, this one does not throw: it returns without a table in the list.
    LegendSettings(none).buildLegendTables(base, QStringLiteral("电"), {{QStringLiteral("插座"), 1}}, 1, tables);
    EXPECT_TRUE(tables.empty());
    // Still the one booth from the start, so none of the attempts got through to the current
    // document.
    EXPECT_EQ(ExhMan(doc()).query().size(), 1u);
}
