/*
 * Checks the drawing helpers that create entities, blocks, groups, styles and hatches, and the
 * functions that turn free text into valid names. Each fixture test starts with an empty drawing
 * and calls draw(), then looks at the returned object and often at the number of entities in model
 * space. A flag on many helpers chooses between appending the entity to the drawing and handing it
 * back loose, and layers are made on demand by name. Input that gives no result is answered with
 * null in some helpers and with cad::Error in others, and in the cases where entities are counted
 * nothing is left behind.
 */
#include "DbTestSupport.h"

#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace cad::db;
using cad::ge::Point2d;
using cad::ge::Point3d;

namespace dbdrawtest {
class DbDrawTest : public ::testing::Test {
protected:
    // The drawing starts with no entities, so tests can compare model space counts with small
    // fixed numbers.
    DbDrawTest() : doc(dbtest::newDatabase()) {}
    DbDraw& draw() { return *doc.dbDraw(); }
    // The block record is opened afresh on each call and let go at once, so the count is current
    // and does not block the next append.
    size_t modelSpaceCount() { return doc.database()->getModelSpaceId().open<BlockTableRecord>()->numEntities(); }
    DbDocument doc;
};

// Gives the corners in stored order, so comparisons check the starting corner and the direction as
// well as the shape. Elevation is not part of the result.
std::vector<Point2d> vertices(const ObjectPtr<Polyline>& pl)
{
    std::vector<Point2d> out;
    for (unsigned i = 0; i < pl->numVerts(); ++i)
        out.push_back(pl->getPoint2dAt(i));
    return out;
}
} // namespace dbdrawtest
using dbdrawtest::DbDrawTest;
using dbdrawtest::vertices;

TEST_F(DbDrawTest, PlacingOnLayers)
{
    // The last argument leaves the line out of the drawing, yet its layer is still created,
    // because a loose entity also needs a layer to refer to.
    auto preview = draw().addLine(QStringLiteral("lumo_num"), Point3d(), Point3d(1, 0, 0), false);
    EXPECT_FALSE(preview->isDatabaseResident());
    EXPECT_TRUE(doc.dbLayer()->hasLayer(QStringLiteral("lumo_num")));
    EXPECT_EQ(preview->layer(), QStringLiteral("lumo_num"));
    EXPECT_EQ(modelSpaceCount(), 0u);

    auto line = draw().addLine(QString(), 0, 0, 5, 5);
    EXPECT_TRUE(line->isDatabaseResident());
    // An empty layer name means the drawing's current layer.
    EXPECT_EQ(line->layerId(), doc.database()->getCLAYER());
    const ObjectId id = draw().addEntity(QStringLiteral("other"), EntityPtr(Line::createObject()), true);
    EXPECT_EQ(id.open<Entity>()->layer(), QStringLiteral("other"));
    // The line and the entity on "other" are counted; the preview is not.
    EXPECT_EQ(modelSpaceCount(), 2u);
    EXPECT_TRUE(draw().addEntity(QString(), EntityPtr(), true).isNull());
}

// Names the layer table refuses are made valid before the layer is made, and the layer
// exists before the entity is appended.
TEST_F(DbDrawTest, EntityGoesOnAValidFormOfItsLayerName)
{
    const size_t before = modelSpaceCount();
    ObjectPtr<Line> line;
    // The line is declared outside the macro so that it can still be used once the call has been
    // checked for exceptions.
    ASSERT_NO_THROW(line = draw().addLine(QString::fromUtf8("展位-A/B"), Point3d(), Point3d(1, 0, 0)));
    EXPECT_EQ(modelSpaceCount(), before + 1);
    EXPECT_EQ(line->layer(), QString::fromUtf8("展位-A_B"));
    EXPECT_TRUE(doc.dbLayer()->hasLayer(QString::fromUtf8("展位-A_B")));
    // Taking the cleaned name twice must not make a second layer, so the ids are compared and not
    // just the names.
    EXPECT_TRUE(line->layerId().isValid());
    // The same name again takes the same layer.
    EXPECT_EQ(draw().addLine(QString::fromUtf8("展位-A/B"), Point3d(), Point3d(2, 0, 0))->layerId(), line->layerId());
}

TEST(DbDraw, ValidRecordName)
{
    // Each refused character becomes one underscore, so length is kept: "展位-A/B" gives "展位-A_B".
    // Spaces, dots and brackets stay. An empty text becomes "_" because a record needs some name,
    // and 300 characters are cut to 255.
    struct Case {
        QString text, name;
    } cases[] = {
        {QString::fromUtf8("展位-A/B"), QString::fromUtf8("展位-A_B")},
        {QStringLiteral("a<b>c\\d\"e:f;g?h*i|j,k=l`m"), QStringLiteral("a_b_c_d_e_f_g_h_i_j_k_l_m")},
        {QStringLiteral("tab\there\n"), QStringLiteral("tab_here_")},
        {QStringLiteral("Booth 1.5 (A)"), QStringLiteral("Booth 1.5 (A)")},
        {QString(), QStringLiteral("_")},
        {QString(300, u'x'), QString(255, u'x')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DbDraw::validRecordName(c.text), c.name) << c.text.toStdString();
        // The result is also put to the library's own check, so the list of refused characters
        // here cannot drift from what the tables accept.
        EXPECT_TRUE(cad::db::isValidSymbolName(DbDraw::validRecordName(c.text), false)) << c.text.toStdString();
    }
}

TEST_F(DbDrawTest, Rectangles)
{
    // Corners run from (x, y + height) to (x + width, y + height), then (x + width, y) and (x, y).
    // From the origin with 10 by 5 this starts at (0, 5) and ends at (0, 0).
    const std::vector<Point2d> expected{Point2d(0, 5), Point2d(10, 5), Point2d(10, 0), Point2d(0, 0)};
    auto r = draw().addRect(QString(), Point3d(0, 0, 0), 10, 5);
    EXPECT_TRUE(r->isClosed());
    EXPECT_EQ(vertices(r), expected);
    auto fromCorners = draw().addRect(QString(), Point3d(0, 0, 0), Point3d(10, 5, 0));
    EXPECT_EQ(vertices(fromCorners), expected);
    // p2 left of and below p1: negative sizes, the same four corners.
    auto flipped = draw().addRect(QString(), Point3d(10, 5, 0), Point3d(0, 0, 0));
    // The size is p2 minus p1, here -10 by -5, starting from (10, 5). The first corner is (10, 5 -
    // 5) = (10, 0) and the last is p1 itself, so the same formula serves without sorting the
    // points.
    const std::vector<Point2d> flippedExpected{Point2d(10, 0), Point2d(0, 0), Point2d(0, 5), Point2d(10, 5)};
    EXPECT_EQ(vertices(flipped), flippedExpected);
}

TEST_F(DbDrawTest, PolylineArcText)
{
    auto pl = draw().addPolyline(QString(), {Point3d(0, 0, 3), Point3d(5, 0, 3), Point3d(5, 5, 3)});
    EXPECT_EQ(pl->numVerts(), 3u);
    EXPECT_FALSE(pl->isClosed());
    // The bulge is zero, which makes the segment straight.
    EXPECT_EQ(pl->getBulgeAt(1), 0.0);

    auto arc = draw().addArc(QString(), Point3d(10, 0, 0), Point3d(0, 10, 0), Point3d(-10, 0, 0));
    // The three points lie on a circle of radius 10 about the origin.
    EXPECT_NEAR(arc->radius(), 10.0, 1e-9);
    // Three points in a row lie on no circle, and this throws instead of giving null.
    EXPECT_THROW(draw().addArc(QString(), Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(2, 0, 0)), cad::Error);

    auto text = draw().addMText(QStringLiteral("lumo_cn"), QStringLiteral("展位"), 300, Point3d(1, 2, 0));
    EXPECT_EQ(text->contents(), QStringLiteral("展位"));
    EXPECT_EQ(text->textHeight(), 300.0);
    EXPECT_EQ(text->location(), Point3d(1, 2, 0));
    const size_t before = modelSpaceCount();
    // A text height of zero is refused. The count taken before shows that the failed text does not
    // stay in the drawing.
    EXPECT_THROW(draw().addMText(QString(), QStringLiteral("x"), 0, Point3d()), cad::Error);
    EXPECT_EQ(modelSpaceCount(), before);
}

TEST_F(DbDrawTest, Regions)
{
    // The outline is appended because addRegion finds it by its object id, which a loose entity
    // does not have.
    auto closed = draw().addRect(QString(), Point3d(), 10, 10, true);
    auto region = draw().addRegion(closed->objectId(), true, QStringLiteral("fill"));
    ASSERT_TRUE(region);
    EXPECT_NEAR(region->getArea(), 100.0, 1e-9);
    EXPECT_EQ(region->layer(), QStringLiteral("fill"));
    auto open = draw().addPolyline(QString(), {Point3d(), Point3d(1, 0, 0), Point3d(1, 1, 0)});
    // An open curve encloses nothing and gives null; an object that is no boundary at all, such as
    // the layer below, throws.
    EXPECT_FALSE(draw().addRegion(open->objectId(), true, QString()));
    // The points need not repeat the first one, as the outline is closed for them. The triangle
    // has two sides of 4 at a right angle, so its area is 4 * 4 / 2 = 8.
    auto fromPoints = draw().addRegion({Point3d(), Point3d(4, 0, 0), Point3d(4, 4, 0)}, QString(), false);
    ASSERT_TRUE(fromPoints);
    EXPECT_NEAR(fromPoints->getArea(), 8.0, 1e-9);
    EXPECT_THROW(draw().addRegion(doc.database()->getLayerZeroId(), true, QString()), cad::Error);
}

TEST_F(DbDrawTest, Blocks)
{
    // An empty name is replaced by a generated UUID in lower case without braces, so unnamed
    // blocks do not collide.
    auto loose = draw().createBlock(QString(), false);
    ASSERT_TRUE(loose);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(loose->getName())
                    .hasMatch());
    EXPECT_FALSE(loose->isDatabaseResident());
    // With false the record is not added to the block table, and its name stays free there.
    EXPECT_FALSE(doc.database()->getBlockTableId().open<BlockTable>()->has(loose->getName()));

    EntityPtrArray parts{EntityPtr(Line::createObject()), EntityPtr(Circle::createObject())};
    auto block = draw().createBlock(QStringLiteral("booth1"), parts, true);
    ASSERT_TRUE(block);
    // The parts must keep the order of the array, so the line comes first.
    const ObjectIdArray ids = block->entityIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(ids[0].open<Entity>()->isKindOf<Line>());
    EXPECT_FALSE(draw().createBlock(QStringLiteral("booth1"), true)); // duplicate name: logged, null

    auto ref = draw().addBlockReference(QStringLiteral("booths"), block, Point3d(5, 5, 0));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->blockTableRecord(), block->objectId());
    EXPECT_EQ(ref->position(), Point3d(5, 5, 0));
    EXPECT_EQ(ref->layer(), QStringLiteral("booths"));
    // A null block gives a null reference, so the result of a failed createBlock can be passed on
    // without a check.
    EXPECT_FALSE(draw().addBlockReference(QString(), ObjectPtr<BlockTableRecord>(), Point3d()));
}

TEST_F(DbDrawTest, DrawingsAsBlocks)
{
    DatabasePtr symbol = dbtest::newDatabase();
    dbtest::addLine(symbol);
    auto first = draw().insertDatabaseAsBlock(symbol, QStringLiteral("water"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->numEntities(), 1u);
    DatabasePtr other = dbtest::newDatabase();
    // Block names match without regard to case, so "WATER" finds "water". The existing block is
    // returned and the second drawing, which is empty, is not brought in.
    auto second = draw().insertDatabaseAsBlock(other, QStringLiteral("WATER"));
    EXPECT_EQ(second->objectId(), first->objectId());
    // A null drawing, an empty path and a missing file all give null and do not throw.
    EXPECT_FALSE(draw().insertDatabaseAsBlock(DatabasePtr(), QStringLiteral("x")));
    EXPECT_FALSE(draw().insertDwgAsBlock(QString(), QStringLiteral("x")));
    EXPECT_FALSE(draw().insertDwgAsBlock(QStringLiteral("/no/such.dwg"), QStringLiteral("x")));
}

TEST_F(DbDrawTest, Groups)
{
    const ObjectId a = dbtest::addLine(doc.database());
    const ObjectId b = dbtest::addLine(doc.database(), 5);
    auto group = draw().createGroup(QString(), {a, b});
    // A UUID has 32 hexadecimal digits and 4 hyphens, which makes 36 characters. The generated
    // name doubles as the description.
    EXPECT_EQ(group->name().size(), 36);
    EXPECT_EQ(group->description(), group->name());
    EXPECT_TRUE(group->isSelectable());
    // Members are returned in the order in which they were given.
    EXPECT_EQ(group->allEntityIds(), (ObjectIdArray{a, b}));
    auto named = draw().createGroup(QStringLiteral("zone"), {b});
    EXPECT_EQ(named->name(), QStringLiteral("zone"));
}

TEST_F(DbDrawTest, TextStyles)
{
    EXPECT_TRUE(draw().ensureTextStyle(QString(), 10).isNull());
    const ObjectId made = draw().ensureTextStyle(QStringLiteral("booth"), 250);
    auto style = made.open<TextStyleTableRecord>();
    EXPECT_EQ(style->textSize(), 250.0);
    EXPECT_EQ(style->xScale(), 1.0);
    // The style is released before the next call looks it up again.
    style.reset();
    // An existing style is found without regard to case and returned as it is: the height 999 is
    // ignored and 250 stays.
    EXPECT_EQ(draw().ensureTextStyle(QStringLiteral("BOOTH"), 999), made);
    EXPECT_EQ(made.open<TextStyleTableRecord>()->textSize(), 250.0);
    // A height of zero leaves the size a new record has by itself, so the test compares with a
    // fresh record and not with a number.
    EXPECT_EQ(draw().ensureTextStyle(QStringLiteral("nosize"), 0).open<TextStyleTableRecord>()->textSize(),
              TextStyleTableRecord().textSize());
}

TEST_F(DbDrawTest, RecordNames)
{
    // A null id gives an empty name, but the id of an object that is no table record, such as a
    // line, throws.
    EXPECT_EQ(DbDraw::recordName(ObjectId()), QString());
    EXPECT_EQ(DbDraw::recordName(doc.database()->getLayerZeroId()), QStringLiteral("0"));
    EXPECT_THROW(DbDraw::recordName(dbtest::addLine(doc.database())), cad::Error);
}

TEST(DbDraw, SanitizeName)
{
    // The second text is the readable part with the underscore that parts it from the digest: "a
    // b.c" becomes "a_b_c_" and the digest follows. Letters beyond ASCII are kept, and a line
    // break counts as a character to replace.
    const std::pair<const char*, const char*> cases[] = {
        {"a b.c", "a_b_c_"},
        {"标摊", "标摊_"},
        {"x?y#z", "x_y_z_"},
        {"A/B:C|D", "A_B_C_D_"},
        {"it's \"q\", $5", "it_s__q____5_"},
        {"plain_NAME-1", "plain_NAME-1_"},
        {"two\nlines", "two_lines_"},
    };
    for (const auto& [in, readable] : cases) {
        const QString name = DbDraw::sanitizeName(QString::fromUtf8(in));
        EXPECT_TRUE(name.startsWith(QString::fromUtf8(readable))) << in << " " << name.toStdString();
        // The digest has a fixed length, so the whole name is as long as the readable part plus
        // that constant.
        EXPECT_EQ(name.size(), QString::fromUtf8(readable).size() + DbDraw::kSanitizedDigestLength) << in;
        EXPECT_TRUE(isValidSymbolName(name)) << in;
        // Names must repeat from call to call, otherwise a record could not be found again by its
        // text.
        EXPECT_EQ(DbDraw::sanitizeName(QString::fromUtf8(in)), name) << "the same text, the same name";
    }
    EXPECT_TRUE(DbDraw::sanitizeName(QString()).isEmpty());
    // Texts that read alike give different names.
    const std::pair<const char*, const char*> apart[] = {
        {"Water#1", "Water#2"}, {"a b", "a20b"}, {"a b", "a_b"}, {"a.b", "a,b"}, {"标摊", "E6A087E6918A"}};
    // "a b" and "a_b" both have the readable part "a_b_", so only a digest taken from the original
    // text can keep them apart.
    for (const auto& [x, y] : apart)
        EXPECT_NE(DbDraw::sanitizeName(QString::fromUtf8(x)), DbDraw::sanitizeName(QString::fromUtf8(y)))
            << x << " " << y;
    // A long text stays within the length of a name and keeps its digest.
    const QString longA = QString(400, u'展') + u'A', longB = QString(400, u'展') + u'B';
    // Both texts have 401 characters and differ in the last one, far beyond the length of a name.
    // Cutting alone would make them equal, so the readable part has to give way to the digest.
    EXPECT_LE(DbDraw::sanitizeName(longA).size(), cad::db::kMaxSymbolNameLength);
    EXPECT_NE(DbDraw::sanitizeName(longA), DbDraw::sanitizeName(longB));
}

TEST_F(DbDrawTest, JoinCurves)
{
    auto l1 = Line::createObject();
    l1->setStartPoint(Point3d(0, 0, 0));
    l1->setEndPoint(Point3d(10, 0, 0));
    // The second line is drawn backwards, from (20, 10) to (10, 0), so it meets the first one end
    // to end and has to be reversed when joined.
    auto l2 = Line::createObject();
    l2->setStartPoint(Point3d(20, 10, 0));
    l2->setEndPoint(Point3d(10, 0, 0));
    // Touches neither of the other lines and must come back as a polyline of its own, which is why
    // two results are expected.
    auto far = Line::createObject();
    far->setStartPoint(Point3d(100, 100, 0));
    far->setEndPoint(Point3d(110, 100, 0));
    const auto joined = draw().joinCurves({EntityPtr(l1), EntityPtr(l2), EntityPtr(far)}, QString(), true);
    ASSERT_EQ(joined.size(), 2u);
    // The chain runs from the start of the first line through the shared point (10, 0), which
    // appears once.
    EXPECT_EQ(vertices(joined[0]), (std::vector<Point2d>{Point2d(0, 0), Point2d(10, 0), Point2d(20, 10)}));
    EXPECT_TRUE(joined[0]->isDatabaseResident());
}

TEST_F(DbDrawTest, Hatches)
{
    // The outline must be in the drawing, since the hatch takes its boundary by object id.
    auto outline = draw().addRect(QStringLiteral("lumo_exh"), Point3d(), 10, 10);
    auto plain = draw().addHatch(QStringLiteral("fill"), outline->objectId(), true, QColor(), QStringLiteral("SOLID"));
    EXPECT_TRUE(plain->associative());
    EXPECT_TRUE(plain->isSolidFill());
    EXPECT_EQ(plain->normal(), cad::ge::Vector3d(0, 0, 1));
    // An invalid QColor means that no colour is set, so the hatch keeps the default of a new
    // colour.
    EXPECT_EQ(plain->color(), cad::cm::Color());
    EXPECT_NEAR(plain->getArea(), 100.0, 1e-9);
    EXPECT_EQ(plain->getAssocObjIds(), ObjectIdArray{outline->objectId()});
    auto red = draw().addHatch(QString(), outline->objectId(), false, QColor(255, 0, 0), QStringLiteral("SOLID"));
    EXPECT_EQ(red->color(), cad::cm::Color::fromRgb(255, 0, 0));
    // With false the hatch is returned complete but loose, and it can still be built from an
    // outline in the drawing.
    EXPECT_FALSE(red->isDatabaseResident());

    auto polygon = draw().addPolygonHatch(QString(), {Point3d(), Point3d(4, 0, 0), Point3d(4, 4, 0)}, true,
                                          QColor(0, 0, 255), QStringLiteral("SOLID"));
    // The boundary comes from plain points, so there is no object for the hatch to follow.
    EXPECT_FALSE(polygon->associative());
    EXPECT_EQ(polygon->numLoops(), 1);
    EXPECT_NEAR(polygon->getArea(), 8.0, 1e-9);
    // The reactor that keeps the fill on its outline.
    EXPECT_TRUE(outline->hasPersistentReactor(plain->objectId()));

    // A boundary that makes no loop: no hatch, and none left in the drawing.
    auto text = draw().addMText(QString(), QStringLiteral("t"), 2.5, Point3d());
    // Counted after the text is added, so that any difference afterwards could only come from the
    // hatch.
    const size_t before = modelSpaceCount();
    EXPECT_FALSE(draw().addHatch(QString(), text->objectId(), true, QColor(), QStringLiteral("SOLID")));
    EXPECT_EQ(modelSpaceCount(), before);
}

TEST_F(DbDrawTest, Tables)
{
    // A style name the drawing does not have does not keep the table from being made.
    auto table = draw().addTable(QString(), Point3d(5, 5, 0), 3, 4, QStringLiteral("ignored"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numRows(), 3);
    EXPECT_EQ(table->numColumns(), 4);
    EXPECT_EQ(table->position(), Point3d(5, 5, 0));
    auto defaults = draw().addTable(QString(), Point3d(), 0, -1, QString());
    ASSERT_TRUE(defaults);
    // Zero rows and -1 columns are not applied, and the table keeps the size a new one starts
    // with.
    EXPECT_EQ(defaults->numRows(), cad::db::Table().numRows());
    EXPECT_EQ(defaults->numColumns(), cad::db::Table().numColumns());
}
