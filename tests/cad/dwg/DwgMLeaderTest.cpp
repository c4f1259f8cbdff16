// Multileaders and multileader styles of the example drawings: against their DXF exports,
// and through a save as 2007.

#include "DxfTestReader.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/MLeader.h"
#include "cad/db/MText.h"
#include "cad/db/RecordingDraw.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace cad;

namespace dwg_mleader_test {

// Reads one multileader from a sample drawing and checks it three ways: field by field against the
// group codes of a DXF export, after a save and a second read, and as drawn primitives with their
// extents. The test parameter is the version part of the sample's name, and a test skips when that
// drawing is absent. The tests share no state: each reads its own database and fetches the entity
// again by handle. Repeated DXF codes are told apart by their position in the entity, so the
// expected values depend on the order of its groups.
QString examplePath(const char* version, const char* ext)
{
    return testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(version) + QLatin1String(ext);
}

db::ObjectPtr<db::MLeader> sampleLeader(db::Database* d)
{
    const db::ObjectId id = d->getObjectId(db::Handle(0x640), false);
    return id.isNull() ? db::ObjectPtr<db::MLeader>() : id.tryOpen<db::MLeader>(db::kForRead);
}

// The values of the i-th group of a code, in file order.
QString nthGroup(const dxftest::Entity& e, int code, int i)
{
    auto [a, b] = e.groups.equal_range(code);
    // Counts i down while walking the entries of this code: with i = 2, two entries are passed and
    // the third is returned.
    for (; a != b; ++a, --i)
        if (i == 0)
            return a->second;
    return QString();
}

class DwgMLeaderExampleTest : public ::testing::TestWithParam<const char*> {};

// The drawing's one multileader (handle 640) and its style, read from each version: the
// groups of the DXF export where it has the entity, the same values as the 2000 file where not.
TEST_P(DwgMLeaderExampleTest, MultileaderAndStyleMatchTheDxfExport)
{
    const QString file = examplePath(GetParam(), ".dwg");
    if (!QFile::exists(file))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(file, nullptr);
    db::ObjectPtr<db::MLeader> m = sampleLeader(d.get());
    ASSERT_TRUE(m) << "not read as a multileader";
    EXPECT_EQ(m->ownerId(), d->getModelSpaceId());

    const dxftest::File x = dxftest::readDxf(examplePath(GetParam(), ".dxf"));
    const dxftest::Entity* ref = nullptr;
    for (const dxftest::Entity& e : x.entities)
        if (e.type == QLatin1String("MULTILEADER") && e.handle.toUpper() == QLatin1String("640"))
            ref = &e;
    // Declared outside the if because ref may point into its entities until the end of the test,
    // just as it may point into those of x.
    dxftest::File older;
    if (!ref) {
        // The R14 export has no multileaders; its drawing holds the one of the 2000 file.
        older = dxftest::readDxf(examplePath("2000", ".dxf"));
        for (const dxftest::Entity& e : older.entities)
            if (e.type == QLatin1String("MULTILEADER"))
                ref = &e;
    }
    ASSERT_TRUE(ref);
    // The position matters because context, leader root, leader line and entity reuse codes. Code
    // 10, for instance, is the content base point at 0, the connection point at 1, the line's
    // vertex at 2 and the x scale of the block at 3.
    auto num = [&](int code, int i) { return nthGroup(*ref, code, i).toDouble(); };

    const db::MLeader::Context& c = m->context();
    EXPECT_NEAR(c.scale, num(40, 0), 1e-12);
    EXPECT_NEAR(c.contentBasePoint.x, num(10, 0), 1e-9);
    EXPECT_NEAR(c.contentBasePoint.y, num(20, 0), 1e-9);
    EXPECT_NEAR(c.textHeight, num(41, 0), 1e-12);
    EXPECT_NEAR(c.arrowSize, num(140, 0), 1e-12);
    EXPECT_NEAR(c.landingGap, num(145, 0), 1e-12);
    ASSERT_TRUE(c.hasText);
    EXPECT_EQ(c.text.contents, nthGroup(*ref, 304, 0));
    // The text keeps its MText format codes: \P starts a new paragraph, so this is two lines of
    // xx.
    EXPECT_EQ(m->contents(), QStringLiteral("xx\\P\\pxt1;xx"));
    EXPECT_NEAR(c.text.location.x, num(12, 0), 1e-9);
    EXPECT_NEAR(c.text.location.y, num(22, 0), 1e-9);
    EXPECT_NEAR(c.text.direction.x, num(13, 0), 1e-12);
    EXPECT_NEAR(c.text.width, num(43, 0), 1e-9);
    EXPECT_EQ(c.text.attachment, int(num(171, 0)));
    // Handles are compared as hexadecimal text, with the export's side put in upper case to match.
    // The first 340 is the text style; the second, used further down, is the multileader style.
    EXPECT_EQ(c.text.style.getHandle().ascii(), nthGroup(*ref, 340, 0).toUpper());
    EXPECT_NEAR(c.basePoint.x, num(110, 0), 1e-9);
    EXPECT_NEAR(c.basePoint.y, num(120, 0), 1e-9);

    // One root, with one line of one vertex, is also what the positions given to num() rely on. A
    // second vertex would add another group 10, and position 3 would no longer be the block scale.
    ASSERT_EQ(c.roots.size(), 1u);
    const db::MLeader::Root& r = c.roots[0];
    EXPECT_NEAR(r.connectionPoint.x, num(10, 1), 1e-9);
    EXPECT_NEAR(r.connectionPoint.y, num(20, 1), 1e-9);
    EXPECT_NEAR(r.direction.x, num(11, 1), 1e-12);
    EXPECT_NEAR(r.landingDistance, num(40, 1), 1e-12);
    ASSERT_EQ(r.lines.size(), 1u);
    ASSERT_EQ(r.lines[0].vertices.size(), 1u);
    EXPECT_NEAR(r.lines[0].vertices[0].x, num(10, 2), 1e-9);
    EXPECT_NEAR(r.lines[0].vertices[0].y, num(20, 2), 1e-9);
    EXPECT_EQ(r.lines[0].index, int(num(91, 1)));

    // Entity-level values after the context.
    const db::MLeader::Properties& p = m->properties();
    EXPECT_EQ(m->style().getHandle().ascii(), nthGroup(*ref, 340, 1).toUpper());
    // A double holds every 32-bit integer exactly, so no flag bit is lost on the way through
    // num().
    EXPECT_EQ(p.overrideFlags, uint32_t(num(90, 2)));
    EXPECT_EQ(p.leaderType, int(num(170, 1)));
    EXPECT_EQ(p.lineType.getHandle().ascii(), nthGroup(*ref, 341, 0).toUpper());
    EXPECT_EQ(p.lineWeight, int(num(171, 1)));
    EXPECT_EQ(p.landingEnabled, num(290, 2) != 0);
    EXPECT_EQ(p.doglegEnabled, num(291, 2) != 0);
    EXPECT_NEAR(p.doglegLength, num(41, 1), 1e-12);
    EXPECT_NEAR(p.arrowSize, num(42, 1), 1e-12);
    EXPECT_EQ(p.contentType, int(num(172, 1)));
    EXPECT_EQ(p.contentType, int(db::MLeader::kMTextContent));
    EXPECT_EQ(p.textStyle.getHandle().ascii(), nthGroup(*ref, 343, 0).toUpper());
    EXPECT_EQ(p.textLeftAttachment, int(num(173, 1)));
    EXPECT_EQ(p.textRightAttachment, int(num(95, 0)));
    EXPECT_TRUE(p.textColor.isByBlock());
    EXPECT_NEAR(p.blockScale.sx, num(10, 3), 1e-12);
    EXPECT_EQ(p.justification, int(num(179, 0)));
    EXPECT_NEAR(p.scaleFactor, num(45, 1), 1e-12);

    // The style, as the DXF export's OBJECTS section has it (the same in every version).
    db::ObjectPtr<db::MLeaderStyle> st = m->style().tryOpen<db::MLeaderStyle>(db::kForRead);
    ASSERT_TRUE(st) << "style not read as a multileader style";
    auto nod = d->getNamedObjectsDictionaryId().open<db::Dictionary>();
    auto styles = db::ObjectPtr<db::Dictionary>::cast(nod->getAt(QStringLiteral("ACAD_MLEADERSTYLE"), db::kForRead));
    ASSERT_TRUE(styles);
    // The style reached through the entity must be the very object listed in the dictionary, not a
    // second one with equal data.
    EXPECT_EQ(styles->getAt(QStringLiteral("Standard")), st->objectId());
    const db::MLeaderStyle::Data& s = st->data();
    EXPECT_EQ(s.description, QStringLiteral("Standard"));
    EXPECT_EQ(s.contentType, 2);
    EXPECT_EQ(s.drawMLeaderOrder, 1);
    EXPECT_EQ(s.maxLeaderPoints, 2);
    EXPECT_EQ(s.leaderType, 1);
    EXPECT_EQ(s.lineWeight, -2);
    EXPECT_EQ(s.lineType.getHandle().ascii(), QStringLiteral("14"));
    EXPECT_EQ(s.textStyle.getHandle().ascii(), QStringLiteral("11"));
    EXPECT_TRUE(s.arrowhead.isNull());
    EXPECT_DOUBLE_EQ(s.landingGap, 2.0);
    EXPECT_DOUBLE_EQ(s.doglegLength, 0.36);
    EXPECT_DOUBLE_EQ(s.arrowSize, 4.0);
    EXPECT_DOUBLE_EQ(s.textHeight, 4.0);
    EXPECT_DOUBLE_EQ(s.alignSpace, 4.0);
    EXPECT_DOUBLE_EQ(s.breakSize, 0.125);
    EXPECT_EQ(s.textLeftAttachment, 1);
    EXPECT_EQ(s.textRightAttachment, 6);
    EXPECT_TRUE(s.blockScaleEnabled);
    EXPECT_TRUE(s.blockRotationEnabled);
    EXPECT_TRUE(s.textColor.isByBlock());
}

// A save as 2007 keeps the multileader and its style whatever the version read; the
// second read gives the same data.
TEST_P(DwgMLeaderExampleTest, SurvivesASave)
{
    const QString file = examplePath(GetParam(), ".dwg");
    if (!QFile::exists(file))
        GTEST_SKIP();
    RefPtr<db::Database> a = dwg::readDwgFile(file, nullptr);
    db::ObjectPtr<db::MLeader> ma = sampleLeader(a.get());
    ASSERT_TRUE(ma);
    RefPtr<db::Database> b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    db::ObjectPtr<db::MLeader> mb = sampleLeader(b.get());
    ASSERT_TRUE(mb);
    // An id belongs to its database, so the text style is compared by handle value; for the block
    // it is enough that both are null or both are set.
    auto handles = [](const db::MLeader::Context& c) {
        return std::make_pair(c.text.style.getHandle().value(), c.block.block.isNull());
    };
    // Copies, so that common() can blank fields without changing the entities.
    db::MLeader::Context ca = ma->context(), cb = mb->context();
    EXPECT_EQ(handles(ca), handles(cb));
    // Ids differ between the databases, and the 2007 layout has no place for the values
    // of 2010 on; the rest is compared as is.
    auto common = [](db::MLeader::Context& c) {
        c.text.style = db::ObjectId();
        for (db::MLeader::Root& r : c.roots) {
            r.attachmentDirection = 0;
            for (db::MLeader::Line& l : r.lines) {
                // A default line supplies neutral values, so both sides end up equal in these
                // fields whatever was read.
                const db::MLeader::Line plain;
                l.leaderType = plain.leaderType;
                l.color = plain.color;
                l.linetype = l.arrowhead = db::ObjectId();
                l.lineWeight = plain.lineWeight;
                l.arrowSize = plain.arrowSize;
                l.overrideFlags = plain.overrideFlags;
            }
        }
        // Any number would do here, as long as both contexts get the same one.
        c.textTopAttachment = c.textBottomAttachment = 9;
    };
    common(ca);
    common(cb);
    EXPECT_TRUE(ca == cb);
    EXPECT_EQ(ma->style().getHandle(), mb->style().getHandle());
    EXPECT_EQ(mb->properties().lineType.getHandle(), ma->properties().lineType.getHandle());
    EXPECT_EQ(mb->properties().doglegLength, ma->properties().doglegLength);

    db::ObjectPtr<db::MLeaderStyle> sa = ma->style().tryOpen<db::MLeaderStyle>(db::kForRead);
    db::ObjectPtr<db::MLeaderStyle> sb = mb->style().tryOpen<db::MLeaderStyle>(db::kForRead);
    ASSERT_TRUE(sa && sb);
    db::MLeaderStyle::Data da = sa->data(), dbb = sb->data();
    EXPECT_EQ(da.lineType.getHandle(), dbb.lineType.getHandle());
    EXPECT_EQ(da.textStyle.getHandle(), dbb.textStyle.getHandle());
    // The ids can be cleared now that their handles have been compared; left in, they would make
    // the comparison of the whole data fail.
    da.lineType = dbb.lineType = da.textStyle = dbb.textStyle = db::ObjectId();
    // Copying from the second style takes these four fields out of the comparison below.
    da.attachmentDirection = dbb.attachmentDirection;
    da.textTopAttachment = dbb.textTopAttachment;
    da.textBottomAttachment = dbb.textBottomAttachment;
    da.extendToText = dbb.extendToText;
    EXPECT_TRUE(da == dbb);
}

// What the drawing shows of it: the leader line from the back of the arrowhead to the
// landing, the landing, and the two lines of text.
TEST_P(DwgMLeaderExampleTest, DrawsTheLeaderLandingAndText)
{
    const QString file = examplePath(GetParam(), ".dwg");
    if (!QFile::exists(file))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(file, nullptr);
    db::ObjectPtr<db::MLeader> m = sampleLeader(d.get());
    ASSERT_TRUE(m);
    RecordingDraw rd;
    rd.db = d.get();
    m->worldDraw(&rd);
    const db::MLeader::Root& r = m->context().roots.at(0);
    const ge::Point3d tip = r.lines.at(0).vertices.at(0);
    std::vector<std::vector<ge::Point3d>> lines;
    // Keeps the polylines drawn with the identity transform, whose points can be compared directly
    // with the leader's own.
    for (const RecordingDraw::Primitive& p : rd.prims)
        if (p.kind == RecordingDraw::Primitive::Polyline && p.xform == ge::Matrix3d())
            lines.push_back(p.points);
    // The order counts: the leader line is expected first, then the landing, and they meet at the
    // connection point.
    ASSERT_EQ(lines.size(), 2u);
    // The line starts one arrow size away from the tip, since the arrowhead covers that stretch.
    EXPECT_NEAR(lines[0].front().distanceTo(tip), m->context().arrowSize, 1e-9);
    EXPECT_EQ(lines[0].back(), r.connectionPoint);
    EXPECT_EQ(lines[1].front(), r.connectionPoint);
    EXPECT_TRUE(lines[1].back().isEqualTo(m->context().contentBasePoint, ge::Tol(1e-9, 1e-9)));
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polygon), 1);
    // The paragraph break gives at least two pieces of text; the exact number is left open.
    EXPECT_GE(rd.count(RecordingDraw::Primitive::Text), 2);
    ge::Extents3d e;
    ASSERT_TRUE(m->getGeomExtents(e));
    EXPECT_TRUE(e.contains(tip));
    ge::Extents3d te;
    ASSERT_TRUE(m->textAsMText()->getGeomExtents(te));
    EXPECT_TRUE(e.contains(te));
    EXPECT_GT(te.minPoint().x, r.connectionPoint.x); // right of the landing
}

// Each name becomes part of a path: r14 gives examples/example_r14.dwg below the samples folder.
INSTANTIATE_TEST_SUITE_P(Versions, DwgMLeaderExampleTest,
                         ::testing::Values("r14", "2000", "2004", "2007", "2010", "2013", "2018"));

} // namespace dwg_mleader_test
