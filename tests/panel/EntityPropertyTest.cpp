/*
 * Tests reading, checking and writing the properties of drawing entities by text key, as the
 * property panel uses them. A read takes an object id and a key and gives "" where the class has
 * no such key; a write returns the id to go on with, because a booth is erased and re-created
 * under a new id by most of its own keys while other objects change in place. The tests therefore
 * carry the returned id, or the id list that applyEntityProperty updates, from step to step. Later
 * tests compare the key tables with the panel definition and write a sample value to each key.
 */
#include "booth/BoothTestSupport.h"

#include "booth/SdqMan.h"
#include "booth/SymbolLibrary.h"
#include "common/AppPaths.h"
#include "db/DbQuery.h"

#include "cad/Error.h"
#include "cad/db/Arc.h"
#include "cad/db/Circle.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/SymbolTables.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"
#include "panel/EntityProperty.h"
#include "panel/EntityPropertyReadCache.h"
#include "support/TestPaths.h"
#include "xmlconfig/cxmlentityproperty.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

using namespace cad;
using namespace cad::db;
using boothtest::BoothTest;
using ge::Point3d;

namespace entitypropertytest {

// Puts the entity into the model space of db and returns the id it got there. The block record is
// held in a local pointer, so it is not kept open for writing after the call.
template <class T>
ObjectId append(const DatabasePtr& db, const ObjectPtr<T>& entity)
{
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    return ms->appendEntity(entity);
}

ObjectId addLine(const DatabasePtr& db, const Point3d& a, const Point3d& b)
{
    auto line = Line::createObject();
    line->setStartPoint(a);
    line->setEndPoint(b);
    return append(db, line);
}

ObjectId addCircle(const DatabasePtr& db, const Point3d& c, double r)
{
    auto circle = Circle::createObject();
    circle->setCenter(c);
    circle->setRadius(r);
    return append(db, circle);
}

// Angles are in radians and go to the arc unchanged: a quarter turn is M_PI / 2.
ObjectId addArc(const DatabasePtr& db, const Point3d& c, double r, double a1, double a2)
{
    auto arc = Arc::createObject();
    arc->setCenter(c);
    arc->setRadius(r);
    arc->setStartAngle(a1);
    arc->setEndAngle(a2);
    return append(db, arc);
}

ObjectId addMText(const DatabasePtr& db, const Point3d& at, const QString& contents)
{
    auto text = MText::createObject();
    // The defaults go in before the explicit values, so that location, height and contents below
    // have the last word.
    text->setDatabaseDefaults(db.get());
    text->setLocation(at);
    text->setTextHeight(250);
    text->setContents(contents);
    return append(db, text);
}

// Makes a block with one line in it and a reference to that block. The block name carries a fresh
// UUID, so several calls on the same drawing do not clash in the block table. The rotation is in
// radians, unlike the "angle" key, which uses degrees.
ObjectId addBlockReference(const DatabasePtr& db, const Point3d& at, double rotation = 0)
{
    auto block = BlockTableRecord::createObject();
    block->setName(QStringLiteral("plain") + QUuid::createUuid().toString(QUuid::Id128));
    // The block has to be in the table before its objectId() is taken for the reference below.
    db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    block->appendEntity(Line::createObject());
    auto ref = BlockReference::createObject();
    ref->setBlockTableRecord(block->objectId());
    ref->setPosition(at);
    ref->setRotation(rotation);
    return append(db, ref);
}

// The type is tested as well as the text, because an invalid QVariant also gives "" from
// toString(). Without the first half, a read that returned no value at all would pass as empty
// text.
bool isEmptyText(const QVariant& v) { return v.metaType().id() == QMetaType::QString && v.toString().isEmpty(); }

// Every key of every kind, booth and symbol keys included.
QStringList allKeys()
{
    // These 24 keys are joined by four label prefixes times five endings, 20 more, from "num_text"
    // to "squ_fontStyle_color": 44 in all. A key left out here is not covered by the tests that
    // expect "" from the keys a class does not have.
    QStringList keys = {"layer", "lineType", "color",  "lineWeight", "x1",     "y1",         "x2",        "y2",
                        "r",     "x",        "y",      "angle1",     "angle2", "fontHeight", "fontName",  "text",
                        "angle", "width",    "height", "we",         "zxzt",   "fill",       "fillcolor", "path"};
    for (const char* prefix : {"num_", "cn_", "en_", "squ_"})
        for (const char* rest : {"text", "bystyle", "fontStyle_name", "fontStyle_height", "fontStyle_color"})
            keys << QString::fromLatin1(prefix) + QString::fromLatin1(rest);
    return keys;
}

// Shortens the calls under test to an id and a plain C string key. The drawing, its document and
// the booth() helper come from the base fixture.
class EntityProperty : public BoothTest {
protected:
    // Both ends lie at z 5, because a coordinate write sets z to 0: a write that should have been
    // ignored then shows in z even where x and y happen to agree.
    ObjectId line() { return addLine(db, Point3d(1, 2, 5), Point3d(3, 4, 5)); }
    static QVariant get(const ObjectId& id, const char* key) { return getEntityProperty(id, QString::fromLatin1(key)); }
    // Returns the id that holds the object after the call. That is the same id for a write in
    // place or a refused value and a new one for a re-created booth, so a caller that goes on with
    // the old id would meet an erased object.
    static ObjectId set(const ObjectId& id, const char* key, const QVariant& value, bool* reload = nullptr)
    {
        return setEntityProperty(id, QString::fromLatin1(key), value, reload);
    }
};

// ---- real drawings -------------------------------------------------------------------

struct SampleCase {
    const char* file;
    // The full class name as propertyClassName returns it. Its part after the first four letters
    // becomes the name of the test case, so it must be at least four characters long and differ
    // from the other rows.
    const char* className;
    // The type of a value matters here: 8.2931 is a double and gets the tolerance, -1 is an int
    // and is compared for equality.
    std::vector<std::pair<const char*, QVariant>> values; // numbers to 1e-4, as the dumps give them
};

// The fixture already derives from a test class, so the parameter is added with
// WithParamInterface; TestWithParam would bring in a second test base.
class SampleDrawing : public EntityProperty, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleDrawing, ReadsTheValuesTheDrawingsOwnProgramReports)
{
    const SampleCase& c = GetParam();
    const QString path = testpaths::samplesDir() + QStringLiteral("/2018/") + QString::fromLatin1(c.file);
    ASSERT_TRUE(doc()->open(path)) << c.file;
    const ObjectIdArray ids = doc()->dbQuery()->query().ids();
    // The sample must hold exactly one entity, since ids[0] stands for it from here on. The
    // assertion also stops the test before an empty list is indexed.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(propertyClassName(ids[0]).toStdString(), c.className);
    for (const auto& [key, expected] : c.values) {
        const QVariant v = getEntityProperty(ids[0], QString::fromLatin1(key));
        // An arc's "r" of 8.2931 passes for a reading between about 8.2930 and 8.2932, which
        // allows for the digits cut off in the expected numbers. Layer names, texts and the line
        // weight have no such margin.
        if (expected.metaType().id() == QMetaType::Double)
            EXPECT_NEAR(v.toDouble(), expected.toDouble(), 1e-4) << key;
        else
            EXPECT_EQ(v, expected) << key;
    }
    if (c.values.empty()) { // a class without keys reads "" for every key
        for (const QString& key : allKeys())
            EXPECT_TRUE(isEmptyText(getEntityProperty(ids[0], key))) << key.toStdString();
    }
}

// One row per sample drawing. The last lambda names the cases, turning "AcDbArc" into "Arc"; the
// test framework wants these names unique, so a second drawing of the same class would need
// another naming rule.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SampleDrawing,
    ::testing::Values(
        SampleCase{"Arc.dwg",
                   "AcDbArc",
                   {{"layer", QString("0")},
                    {"r", 8.2931},
                    {"x", -18.1933},
                    {"y", 6.68652},
                    {"angle1", 2.00242},
                    {"angle2", 1.51876},
                    {"lineType", QString("ByLayer")}}},
        SampleCase{"Line.dwg",
                   "AcDbLine",
                   {{"x1", 21.6078},
                    {"y1", 2.81192},
                    {"x2", 11.0307},
                    {"y2", 16.6375},
                    {"lineWeight", -1},
                    {"layer", QString("0")}}},
        SampleCase{"circle.dwg", "AcDbCircle", {{"r", 13.5304}, {"x", 23.4493}, {"y", -1.09239}}},
        SampleCase{"Text.dwg",
                   "AcDbMText",
                   {{"x", 7.33298},
                    {"y", 14.1158},
                    {"fontHeight", 0.2},
                    {"fontName", QString("Standard")},
                    {"text", QString("This a multiline text to check if libredwg is able to read this in the "
                                     "current file format version")}}},
        SampleCase{"Polyline.dwg", "AcDbPolyline", {{"layer", QString("0")}, {"lineType", QString("ByLayer")}}},
        SampleCase{"Ellipse.dwg", "AcDbEllipse", {}}, SampleCase{"Point.dwg", "AcDbPoint", {}},
        SampleCase{"Spline.dwg", "AcDbSpline", {}}),
    [](const auto& info) { return std::string(info.param.className).substr(4); });

// Texts, hatches, heavy polylines, plain blocks: everything but the six kinds reads "".
TEST_F(EntityProperty, EveryOtherClassOfARealDrawingReadsEmptyForEveryKey)
{
    ASSERT_TRUE(doc()->open(testpaths::samplesDir() + QStringLiteral("/examples/example_2018.dwg")));
    append(doc()->database(), Polyline2d::createObject()); // a heavy 2D polyline besides the drawing's 3D ones
    // Five classes are skipped as a whole. The sixth, the plain block reference, is not in the
    // list, because it has some keys but must still read "" for the others.
    const QStringList kinds = {"AcDbPolyline", "AcDbLine", "AcDbCircle", "AcDbArc", "AcDbMText"};
    std::set<std::string> seen;
    const ObjectIdArray all = doc()->dbQuery()->query().ids();
    for (const ObjectId& id : all) {
        const QString name = QString::fromLatin1(id.open<Object>(kForRead)->isA().name);
        seen.insert(name.toStdString());
        if (kinds.contains(name))
            continue;
        for (const QString& key : allKeys()) {
            // A plain block reference answers to four of the 44 keys, "layer", "x", "y" and
            // "angle". Its other 40 must read as empty text, the booth and symbol keys among them.
            const bool refKey = name == QLatin1String("AcDbBlockReference")
                                && (key == "layer" || key == "x" || key == "y" || key == "angle");
            if (!refKey) {
                EXPECT_TRUE(isEmptyText(getEntityProperty(id, key))) << name.toStdString() << " " << key.toStdString();
            }
        }
    }
    // The loop above would also pass on a drawing that held none of these classes. Checking the
    // classes met along the way proves that the empty reads were really tried, and the joined
    // names tell what was there when one is absent.
    std::string names;
    for (const std::string& n : seen)
        names += n + " ";
    for (const char* expected :
         {"AcDbText", "AcDbHatch", "AcDb2dPolyline", "AcDb3dPolyline", "AcDbBlockReference", "AcDbLine"})
        EXPECT_TRUE(seen.count(expected)) << expected << " not among " << names;
}

// Writes two keys, saves, opens the saved drawing and reads them back. The line is found again by
// its handle, which is stored with the drawing, whereas the ObjectId belongs to the database that
// was open before.
TEST_F(EntityProperty, ALineOfARealDrawingWrittenThroughItsKeysIsSavedSo)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/lines.dwg");
    ASSERT_TRUE(doc()->open(testpaths::samplesDir() + QStringLiteral("/examples/example_2018.dwg")));
    ObjectId first;
    const ObjectIdArray all = doc()->dbQuery()->query().ids();
    // The isNull() test keeps the first line met; later lines do not replace it.
    for (const ObjectId& id : all)
        if (propertyClassName(id) == QLatin1String("AcDbLine") && first.isNull())
            first = id;
    ASSERT_FALSE(first.isNull());
    const Handle handle = first.handle();
    // Kept to show after reopening that writing "x1" left the other coordinate of the same point
    // alone.
    const double y1 = get(first, "y1").toDouble();
    EXPECT_EQ(set(first, "x1", QStringLiteral("12.5")), first);
    EXPECT_EQ(set(first, "color", QColor(Qt::red)), first);
    ASSERT_TRUE(doc()->saveAs(path));
    ASSERT_TRUE(doc()->open(path));
    const ObjectId again = doc()->database()->getObjectId(handle);
    EXPECT_DOUBLE_EQ(get(again, "x1").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(get(again, "y1").toDouble(), y1);
    EXPECT_EQ(get(again, "color").value<QColor>(), QColor(Qt::red));
}

// ---- kinds and units -----------------------------------------------------------------

TEST_F(EntityProperty, ClassNamesForThePanelAndExactClassMatches)
{
    EXPECT_EQ(propertyClassName(line()), QStringLiteral("AcDbLine"));
    // A booth is told apart from a plain block reference by the ending "Exh" of the class name.
    // Both are opened as BlockReference elsewhere in these tests, so the C++ type alone does not
    // separate them.
    EXPECT_EQ(propertyClassName(booth(0, 0).id()), QStringLiteral("AcDbBlockReferenceExh"));
    const ObjectId plain = addBlockReference(db, Point3d(0, 0, 0));
    EXPECT_EQ(propertyClassName(plain), QStringLiteral("AcDbBlockReference"));
    // "path" belongs to symbols and "num_text" to booths; a plain reference has neither.
    EXPECT_TRUE(isEmptyText(get(plain, "path")));
    EXPECT_TRUE(isEmptyText(get(plain, "num_text")));

    // A class derived from the block reference is not a block reference here.
    auto minsert = MInsertBlock::createObject();
    // Uses the block of the plain reference again, so the two objects differ in their class and
    // position.
    minsert->setBlockTableRecord(plain.open<BlockReference>(kForRead)->blockTableRecord());
    minsert->setPosition(Point3d(5, 5, 0));
    const ObjectId derived = append(db, minsert);
    EXPECT_TRUE(isEmptyText(get(derived, "x")));
    // The write is dropped without an error: the same id comes back and x is still 5. The class is
    // matched exactly, not by inheritance.
    EXPECT_EQ(set(derived, "x", 1.0), derived);
    EXPECT_DOUBLE_EQ(derived.open<BlockReference>(kForRead)->position().x, 5.0);
}

TEST_F(EntityProperty, AnglesOfBlockReferencesInDegreesOfArcsInRadians)
{
    // A rotation of M_PI / 2 radians reads as 90, and writing 45 stores M_PI / 4. The "angle" key
    // converts in both directions.
    const ObjectId ref = addBlockReference(db, Point3d(0, 0, 0), M_PI / 2);
    EXPECT_DOUBLE_EQ(get(ref, "angle").toDouble(), 90.0);
    EXPECT_EQ(set(ref, "angle", 45), ref);
    EXPECT_DOUBLE_EQ(ref.open<BlockReference>(kForRead)->rotation(), M_PI / 4);

    const ObjectId arc = addArc(db, Point3d(0, 0, 0), 10, M_PI / 2, M_PI);
    // Exact equality is right here: no conversion takes place for arcs, so the stored number
    // itself comes back. Passing it through degrees and back could change the last digits.
    EXPECT_EQ(get(arc, "angle1").toDouble(), 1.5707963267948966);
    set(arc, "angle2", 3.0);
    EXPECT_EQ(arc.open<Arc>(kForRead)->endAngle(), 3.0);
    // Writing the end angle must leave the start angle alone.
    EXPECT_EQ(arc.open<Arc>(kForRead)->startAngle(), M_PI / 2);
}

struct PointCase {
    const char* kind;
    const char* key;
    // For a line this is the end the key names, such as (3, 4, 5) for "x2". The other kinds are
    // created at this point.
    Point3d before;
    Point3d after; // 12.5 written
};

// Starts with every point at z 5, writes 12.5 to one coordinate and compares the whole point
// afterwards. Writing "x1" to (1, 2, 5) must give (12.5, 2, 0): y is kept and z is flattened.
TEST_F(EntityProperty, ACoordinateKeepsTheOtherAndSetsZToZero)
{
    const PointCase cases[] = {
        {"line", "x1", Point3d(1, 2, 5), Point3d(12.5, 2, 0)},  {"line", "y1", Point3d(1, 2, 5), Point3d(1, 12.5, 0)},
        {"line", "x2", Point3d(3, 4, 5), Point3d(12.5, 4, 0)},  {"line", "y2", Point3d(3, 4, 5), Point3d(3, 12.5, 0)},
        {"circle", "x", Point3d(1, 2, 5), Point3d(12.5, 2, 0)}, {"circle", "y", Point3d(1, 2, 5), Point3d(1, 12.5, 0)},
        {"arc", "x", Point3d(1, 2, 5), Point3d(12.5, 2, 0)},    {"mtext", "y", Point3d(1, 2, 5), Point3d(1, 12.5, 0)},
        {"ref", "x", Point3d(1, 2, 5), Point3d(12.5, 2, 0)},    {"ref", "y", Point3d(1, 2, 5), Point3d(1, 12.5, 0)},
    };
    for (const PointCase& c : cases) {
        const std::string kind = c.kind;
        const std::string key = c.key;
        ObjectId id;
        // A line needs two ends, so it is built from both points and not from c.before, which
        // holds one of them.
        if (kind == "line")
            id = addLine(db, Point3d(1, 2, 5), Point3d(3, 4, 5));
        else if (kind == "circle")
            id = addCircle(db, c.before, 4);
        else if (kind == "arc")
            id = addArc(db, c.before, 4, 0, 1);
        else if (kind == "mtext")
            id = addMText(db, c.before, QStringLiteral("t"));
        else
            id = addBlockReference(db, c.before);
        // The first letter of the key picks the axis, and further down the last character picks
        // the end of a line: "y2" means y of the end point, 4 before the write.
        EXPECT_EQ(get(id, c.key).toDouble(), key[0] == 'x' ? c.before.x : c.before.y) << kind << " " << key;
        EXPECT_EQ(set(id, c.key, 12.5), id);
        EXPECT_DOUBLE_EQ(get(id, c.key).toDouble(), 12.5) << kind << " " << key;
        Point3d now;
        // Opened after the write, so it shows what is stored in the drawing and not what the
        // property functions report. The chain of casts ends with a block reference without a
        // test, so a new kind in the table needs its own branch before that one.
        auto obj = id.open<Entity>(kForRead);
        if (auto l = cast<Line>(obj))
            now = key.back() == '2' ? l->endPoint() : l->startPoint();
        else if (auto ci = cast<Circle>(obj))
            now = ci->center();
        else if (auto a = cast<Arc>(obj))
            now = a->center();
        else if (auto t = cast<MText>(obj))
            now = t->location();
        else
            now = cast<BlockReference>(obj)->position();
        EXPECT_TRUE(now.isEqualTo(c.after)) << kind << " " << key << ": " << now.x << "," << now.y << "," << now.z;
        if (auto l = cast<Line>(obj)) { // the other end stays as it was, z included
            const Point3d other = key.back() == '2' ? l->startPoint() : l->endPoint();
            // With "x2" written the start must still be (1, 2, 5), and with "x1" written the end
            // must still be (3, 4, 5). The flattening to z 0 therefore touches one end and can
            // leave a line sloping.
            EXPECT_TRUE(other.isEqualTo(key.back() == '2' ? Point3d(1, 2, 5) : Point3d(3, 4, 5))) << key;
        }
    }
}

TEST_F(EntityProperty, RadiusTextHeightStyleAndContentsOfTheirKinds)
{
    const ObjectId circle = addCircle(db, Point3d(0, 0, 0), 5);
    const ObjectId arc = addArc(db, Point3d(0, 0, 0), 5, 0, 1);
    // Circles and arcs share the key "r". The text "7.25" is written to check that a number typed
    // as text is converted.
    for (const ObjectId& id : {circle, arc}) {
        EXPECT_DOUBLE_EQ(get(id, "r").toDouble(), 5.0);
        set(id, "r", QStringLiteral("7.25"));
        EXPECT_DOUBLE_EQ(get(id, "r").toDouble(), 7.25);
    }
    // The style has to exist before "fontName" can name it, because an unknown style name is
    // refused.
    doc()->dbDraw()->ensureTextStyle(QStringLiteral("Titles"), 0);
    // Without the C++ escapes the contents are {\fArial;A}\PB: a font change around A, then the
    // paragraph break \P and B. The "text" key hands over this raw form, so formatting codes are
    // neither stripped nor turned into line breaks.
    const ObjectId text = addMText(db, Point3d(0, 0, 0), QStringLiteral("{\\fArial;A}\\PB"));
    EXPECT_EQ(get(text, "text").toString(), QStringLiteral("{\\fArial;A}\\PB")); // codes as stored
    EXPECT_EQ(get(text, "fontName").toString(), QStringLiteral("Standard"));
    set(text, "fontName", QStringLiteral("Titles"));
    EXPECT_EQ(get(text, "fontName").toString(), QStringLiteral("Titles"));
    set(text, "fontHeight", 300);
    set(text, "text", QStringLiteral("B\\PC"));
    auto t = text.open<MText>(kForRead);
    EXPECT_EQ(t->textHeight(), 300.0);
    EXPECT_EQ(t->contents(), QStringLiteral("B\\PC"));
    // Compares the style id in the entity, which proves that the text refers to the style itself
    // and that the name read above was not merely remembered.
    EXPECT_EQ(t->textStyle(), doc()->dbModify()->textStyleId(QStringLiteral("Titles")));
}

TEST_F(EntityProperty, LayerLinetypeAndLineWeightOfEntities)
{
    // A layer name that is not in the drawing is refused, so "walls" is created first.
    doc()->dbLayer()->ensureLayer(QStringLiteral("walls"));
    const ObjectId l = line();
    auto poly = doc()->dbDraw()->addRect(QString(), 0, 0, 10, 10);
    const ObjectId rect = poly->objectId();
    // From here the rectangle is reached through its id. Its pointer is let go before set() writes
    // to the same entity.
    poly.reset();
    for (const ObjectId& id : {l, rect}) {
        EXPECT_EQ(set(id, "layer", QStringLiteral("walls")), id);
        EXPECT_EQ(get(id, "layer").toString(), QStringLiteral("walls"));
        set(id, "lineType", QStringLiteral("Continuous"));
        EXPECT_EQ(get(id, "lineType").toString(), QStringLiteral("Continuous"));
    }
    set(l, "lineWeight", QStringLiteral("50"));
    // The text "50" is stored as a line weight and comes back as the number 50.
    EXPECT_EQ(get(l, "lineWeight"), QVariant(50));
    EXPECT_TRUE(isEmptyText(get(rect, "lineWeight"))); // a polyline has no such key
    set(rect, "lineWeight", 50);
    // The write just above has no effect on a polyline, which keeps the weight it was created
    // with. The empty read alone would not show this, so the entity itself is asked.
    EXPECT_EQ(rect.open<Entity>(kForRead)->lineWeight(), kLnWtByLayer);
}

// ---- colours -------------------------------------------------------------------------

TEST_F(EntityProperty, ColoursBlackIsByLayerWhiteIsIndexSevenOthersTrueColours)
{
    // Each row is written to the same circle, and then both the stored colour and the colour read
    // back are compared. Black becomes ByLayer, index 256, and a text that names no colour ends
    // the same way. White becomes index 7, and the other colours are stored as RGB.
    const struct {
        QVariant value;
        bool byLayer;
        int index; // -1: true colour
        QColor read;
    } cases[] = {
        {QStringLiteral("#000000"), true, 256, QColor(0, 0, 0)},
        {QColor(Qt::black), true, 256, QColor(0, 0, 0)},
        {QStringLiteral("#ffffff"), false, 7, QColor(255, 255, 255)},
        {QStringLiteral("#ff0000"), false, -1, QColor(255, 0, 0)},
        {QColor(10, 200, 30), false, -1, QColor(10, 200, 30)},
        {QStringLiteral("no colour"), true, 256, QColor(0, 0, 0)},
    };
    const ObjectId circle = addCircle(db, Point3d(0, 0, 0), 5);
    for (const auto& c : cases) {
        set(circle, "color", c.value);
        const cm::Color color = circle.open<Entity>(kForRead)->color();
        EXPECT_EQ(color.isByLayer(), c.byLayer) << c.value.toString().toStdString();
        // An index of 0 or more is compared directly. For the -1 rows the stored colour must be a
        // true colour, and its RGB value is covered by the read below.
        if (c.index >= 0)
            EXPECT_EQ(color.colorIndex(), c.index) << c.value.toString().toStdString();
        else
            EXPECT_TRUE(color.isByColor()) << c.value.toString().toStdString();
        EXPECT_EQ(get(circle, "color").value<QColor>(), c.read) << c.value.toString().toStdString();
    }
    // Sets index 7 without going through the key, so that the reading of it as white is tested
    // apart from the writing.
    circle.open<Entity>(kForWrite)->setColorIndex(7);
    EXPECT_EQ(get(circle, "color").value<QColor>(), QColor(255, 255, 255));
}

// ---- values refused ------------------------------------------------------------------

TEST_F(EntityProperty, ValuesThatAreNoUsableNumbersOrNamesAreRefusedAndNothingChanges)
{
    // One object for each group of rows: a circle for radius and coordinates, a text for height
    // and style, a line for names and weights, and a booth for sizes and labels.
    const ObjectId circle = addCircle(db, Point3d(1, 2, 0), 5);
    const ObjectId text = addMText(db, Point3d(0, 0, 0), QStringLiteral("t"));
    const ObjectId l = line();
    const ObjectId b = booth(0, 0, 3000, 4000, QStringLiteral("A1")).id();
    // The rows cover several ways to fail. "abc" and "12abc" are not numbers as a whole, "1,5"
    // uses a comma, "nan" and "inf" are not finite, 0 and -3 are no radius, and true is a bool
    // where a number is wanted. The names stand for a style, a layer and a linetype the drawing
    // does not have.
    const struct {
        ObjectId id;
        const char* key;
        QVariant value;
    } cases[] = {
        {circle, "r", QStringLiteral("abc")},
        {circle, "r", QStringLiteral("0")},
        {circle, "r", -3.0},
        {circle, "r", QString()},
        {circle, "r", QVariant()},
        {circle, "r", QStringLiteral("nan")},
        {circle, "r", QStringLiteral("inf")},
        {circle, "x", QStringLiteral("abc")},
        {circle, "y", QString()},
        {circle, "x", QStringLiteral("1,5")},
        {circle, "x", true},
        {text, "fontHeight", QStringLiteral("abc")},
        {text, "fontHeight", 0},
        {text, "y", QStringLiteral("12abc")},
        {text, "fontName", QStringLiteral("NoSuchStyle")},
        {text, "fontName", QString()},
        {l, "x1", QStringLiteral("abc")},
        {l, "layer", QStringLiteral("no such layer")},
        {l, "lineType", QStringLiteral("NOSUCHTYPE")},
        {l, "lineWeight", 7},
        {l, "lineWeight", QStringLiteral("abc")},
        {b, "width", QStringLiteral("abc")},
        {b, "width", 0},
        {b, "height", -1},
        {b, "num_fontStyle_height", QStringLiteral("abc")},
        {b, "cn_fontStyle_height", 0},
        {b, "en_fontStyle_height", -2},
        {b, "squ_fontStyle_height", QString()},
        {b, "x", QStringLiteral("abc")},
        {b, "angle", QStringLiteral("abc")},
        // More than a drawing file keeps as one property (the drawing would not save).
        {b, "we", QString(32753, QChar(u'馆'))},
        {b, "zxzt", QString(40000, QLatin1Char('s'))},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.key) + " = " + c.value.toString().toStdString();
        // Read through the same key, so the comparison at the end of the row also covers values
        // that were never set, such as an empty "we".
        const QVariant before = get(c.id, c.key);
        // The same value goes through three entry points. The check gives a reason, the single
        // write returns the old id, and the write to a list returns false and leaves the list
        // alone. For a booth the unchanged id also proves that it was not re-created.
        EXPECT_FALSE(checkEntityProperty(QString::fromLatin1(c.key), c.value).isEmpty()) << what;
        EXPECT_EQ(set(c.id, c.key, c.value), c.id) << what;
        ObjectIdArray ids{c.id};
        EXPECT_FALSE(applyEntityProperty(ids, QString::fromLatin1(c.key), c.value, nullptr)) << what;
        EXPECT_EQ(ids[0], c.id) << what;
        EXPECT_FALSE(c.id.isErased()) << what;
        EXPECT_EQ(get(c.id, c.key), before) << what;
    }
    // Numbers as texts are numbers.
    EXPECT_TRUE(checkEntityProperty(QStringLiteral("r"), QStringLiteral(" 2.5 ")).isEmpty());
    set(circle, "r", QStringLiteral(" 2.5 "));
    // The spaces around the number are ignored: " 2.5 " becomes 2.5.
    EXPECT_DOUBLE_EQ(get(circle, "r").toDouble(), 2.5);
    EXPECT_TRUE(checkEntityProperty(QStringLiteral("x"), QStringLiteral("-3")).isEmpty());
    EXPECT_TRUE(checkEntityProperty(QStringLiteral("lineWeight"), -1).isEmpty());
    // The longest property a drawing file keeps is taken.
    const QString longest(32752, QChar(u'馆'));
    // 32752 characters are taken while the 32753 in the table above are refused, so the limit
    // itself is still allowed. The character is not ASCII, which shows that characters are counted
    // and not encoded bytes.
    EXPECT_TRUE(checkEntityProperty(QStringLiteral("we"), longest).isEmpty());
    ObjectIdArray ids{b};
    // The booth is re-created by this write, so the text is read from ids[0] and no longer from b.
    EXPECT_TRUE(applyEntityProperty(ids, QStringLiteral("we"), longest, nullptr));
    EXPECT_EQ(get(ids[0], "we").toString(), longest);
}

// A booth 3 m by 4 m: sizes from 0.1 m to 1 km, labels no higher than its longer side.
TEST_F(EntityProperty, BoothSizesAndLabelHeightsOutsideAPlausibleRangeAreRefused)
{
    ExhEntity own = booth(0, 0, 3000, 4000, QStringLiteral("A1"));
    for (ExhLabel* l : {&own.numLabel(), &own.cnLabel(), &own.enLabel(), &own.squLabel()})
        l->setAllByStyle(false); // heights of their own
    // The label settings reach the drawing with recreate, and the id is taken after it so that it
    // names the booth with these settings. A label that still followed its style would be rebuilt
    // with the style's height, and the heights written below would not read back.
    own.recreate(false);
    const ObjectId b = own.id();
    const ObjectId small = booth(10000, 0, 1000, 500, QStringLiteral("A2")).id();
    // Widths and heights are in metres, label heights in the drawing's millimetres. So 1000 is the
    // largest height taken and 1000.5 is too much, while a label of 4000 fits the longer side of a
    // 3000 by 4000 booth and 4001 does not.
    const struct {
        const char* key;
        QVariant value;
        bool taken;
        // An empty text means that the wording is not compared; whether there is a refusal at all
        // is checked in every row.
        const char* said; // the refusal, translated
    } cases[] = {
        {"width", QStringLiteral("1e300"), false, "width：“1e300”不是 0.1 米到 1000 米之间的尺寸"},
        {"width", 60000, false, ""},
        {"height", 1000.5, false, ""},
        {"height", QStringLiteral("0.09"), false, ""},
        {"width", QStringLiteral("0.1"), true, ""},
        {"height", 1000, true, ""},
        {"cn_fontStyle_height", 4001, false, "cn_fontStyle_height：“4001”超过了展位的尺寸"},
        {"num_fontStyle_height", QStringLiteral("1e300"), false, ""},
        {"en_fontStyle_height", 4000, true, ""},
        {"squ_fontStyle_height", 250, true, ""},
    };
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/cn.qm")));
    for (const auto& c : cases) {
        const std::string what = std::string(c.key) + " = " + c.value.toString().toStdString();
        const QString key = QString::fromLatin1(c.key);
        // A new list for each row, because a successful apply puts the new booth's id in place of
        // b.
        ObjectIdArray ids{b};
        const QVariant before = getEntityProperty(b, key);
        // The translator is installed around the check alone, since the message is put together
        // during that call. The other steps of the row run without it.
        QCoreApplication::installTranslator(&chinese);
        const QString why = checkEntityPropertyOn(ids, key, c.value);
        QCoreApplication::removeTranslator(&chinese);
        EXPECT_EQ(why.isEmpty(), c.taken) << what << ": " << why.toStdString();
        if (*c.said) {
            EXPECT_EQ(why, QString::fromUtf8(c.said)) << what;
        }
        EXPECT_EQ(applyEntityProperty(ids, key, c.value, nullptr), c.taken) << what;
        if (c.taken) {
            EXPECT_NE(ids[0], b) << what;
            EXPECT_DOUBLE_EQ(getEntityProperty(ids[0], key).toDouble(), c.value.toDouble()) << what;
            // Back to 3 m by 4 m for the next row.
            db->undo();
            // The undo brings b back and removes its replacement, so the next row can start from b
            // again. If b were still erased the following reads would raise, so the test stops
            // here.
            ASSERT_FALSE(b.isErased()) << what;
        } else {
            EXPECT_EQ(ids[0], b) << what;
            EXPECT_EQ(getEntityProperty(b, key), before) << what;
        }
    }
    // Among several booths the smallest decides, and nothing is written.
    ObjectIdArray both{b, small};
    // The small booth is 1000 by 500, so 2000 is above its longer side although the 4000 of the
    // other booth would allow it. The list must come back unchanged, which shows that the refusal
    // comes before the first write and not halfway through.
    EXPECT_FALSE(applyEntityProperty(both, QStringLiteral("cn_fontStyle_height"), 2000, nullptr));
    EXPECT_EQ(both, (ObjectIdArray{b, small}));
    // The single write applies the same limit: the small booth keeps its id.
    EXPECT_EQ(setEntityProperty(small, QStringLiteral("cn_fontStyle_height"), 2000, nullptr), small);
}

// ---- booths --------------------------------------------------------------------------

TEST_F(EntityProperty, BoothKeysReadTheBoothImage)
{
    // The drawing is in millimetres and the size keys are in metres, so this booth of 3000 by 4500
    // reads as 3.0 and 4.5 in the table below.
    ExhEntity b = booth(100, 200, 3000, 4500, QStringLiteral("A12"));
    b.cnLabel().text = QStringLiteral("公司");
    b.setWe(QStringLiteral("1号馆"));
    b.fill().visible = true;
    b.fill().color = QColor(0, 128, 255);
    // The reads below go by id, so the changed label, hall and fill have to be put into the
    // drawing first. The id is taken after that.
    b.recreate(false);
    const ObjectId id = b.id();
    // Covers the booth's own keys and those it shares with block references. The last three rows,
    // "path", "num_nothing" and "color", are not keys of a booth and must read as empty text, even
    // though "num_nothing" starts with a label prefix.
    const struct {
        const char* key;
        QVariant value;
    } cases[] = {
        {"num_text", QStringLiteral("A12")},
        {"cn_text", QStringLiteral("公司")},
        {"num_bystyle", true},
        {"num_fontStyle_name", QStringLiteral("Standard")},
        {"num_fontStyle_height", 400.0},
        {"num_fontStyle_color", QColor(255, 0, 0)},
        {"cn_fontStyle_height", 300.0},
        {"cn_fontStyle_color", QColor(0, 0, 255)},
        {"width", 3.0},
        {"height", 4.5},
        {"we", QStringLiteral("1号馆")},
        {"zxzt", QStringLiteral("标摊")},
        {"fill", true},
        {"fillcolor", QColor(0, 128, 255)},
        {"x", 100.0},
        {"y", 200.0},
        {"angle", 0.0},
        {"layer", QStringLiteral("展位-标摊")},
        {"path", QString()},
        {"num_nothing", QString()},
        {"color", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get(id, c.key), c.value) << c.key << " " << get(id, c.key).toString().toStdString();
}

// Gives each row a booth of its own and checks that the write returns a new id, erases the old
// booth, stores the value and leaves the number label alone.
TEST_F(EntityProperty, BoothKeysWrittenReCreateTheBoothUnderANewId)
{
    const struct {
        const char* key;
        QVariant value;
        QVariant read; // invalid: as written
    } cases[] = {
        {"num_text", QStringLiteral("B7"), {}},
        {"en_text", QStringLiteral("Company"), {}},
        {"cn_fontStyle_name", QStringLiteral("Titles"), {}},
        {"we", QStringLiteral("2号馆"), {}},
        {"zxzt", QStringLiteral("光地"), {}},
        {"width", 6, 6.0},
        {"height", QStringLiteral("4.5"), 4.5},
        {"fill", true, {}},
        {"fillcolor", QStringLiteral("#00ff00"), QColor(0, 255, 0)},
        {"num_bystyle", false, {}},
        {"no_such_key", 1, QString()},
    };
    for (const auto& c : cases) {
        ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
        b.cnLabel().fontNameWidthStyle = false; // keeps a name of its own
        b.recreate(false);
        const ObjectId old = b.id();
        // The new id is expected for "no_such_key" as well: on a booth an unknown key still leads
        // to re-creation, and just the read afterwards shows that nothing was stored under it.
        const ObjectId now = set(old, c.key, c.value);
        EXPECT_NE(now, old) << c.key;
        EXPECT_TRUE(old.isErased()) << c.key;
        EXPECT_TRUE(ExhEntity::isExhEntity(now)) << c.key;
        EXPECT_EQ(get(now, c.key), c.read.isValid() ? c.read : c.value) << c.key;
        // The number label serves as a witness for the rest of the booth's data: it must still say
        // A1 after re-creation, except in the row that writes B7 to it.
        EXPECT_EQ(get(now, "num_text").toString(),
                  std::string(c.key) == "num_text" ? QStringLiteral("B7") : QStringLiteral("A1"))
            << c.key;
        // The next row places its booth on the same spot, so this one is removed first.
        ExhEntity::eraseExh(now);
    }
}

TEST_F(EntityProperty, SizeWritesBuildNewMarksOtherKeysKeepTheOldOnes)
{
    const struct {
        const char* key;
        double width, height; // mm, after 6 is written
    } sizes[] = {{"width", 6000, 3000}, {"height", 3000, 6000}};
    for (const auto& c : sizes) {
        ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
        ASSERT_EQ(b.edgeMarks().size(), 4);
        // The hidden mark works as a tracer. If it is still hidden after a write, the marks were
        // carried over; if all four are visible, they were built anew.
        b.edgeMarks()[0].visible = false; // a mark hidden against a neighbour
        b.recreate(false);
        EXPECT_DOUBLE_EQ(get(b.id(), c.key).toDouble(), 3.0) << c.key;

        const ObjectId renamed = set(b.id(), "num_text", QStringLiteral("A2"));
        // Loads the booth again from its new id, so the marks are those stored in the drawing and
        // not those of the object b.
        ExhEntity kept(doc(), renamed);
        ASSERT_EQ(kept.edgeMarks().size(), 4);
        EXPECT_FALSE(kept.edgeMarks()[0].visible);
        EXPECT_EQ(kept.edgeMarks()[0].text, QStringLiteral("3"));

        // Written in metres: 6 makes the chosen side 6000 long while the other stays at 3000.
        const ObjectId resized = set(renamed, c.key, 6);
        ExhEntity rebuilt(doc(), resized);
        EXPECT_DOUBLE_EQ(rebuilt.width(), c.width) << c.key;
        EXPECT_DOUBLE_EQ(rebuilt.height(), c.height) << c.key;
        ASSERT_EQ(rebuilt.edgeMarks().size(), 4);
        QStringList texts;
        for (const ExhLabel& m : rebuilt.edgeMarks()) {
            EXPECT_TRUE(m.visible) << c.key;
            texts << m.text;
        }
        // The order of the new marks is not part of the test, so the texts are sorted first. Two
        // sides of 3 m and two of 6 m must remain, whichever side was changed.
        texts.sort();
        EXPECT_EQ(texts, QStringList({"3", "3", "6", "6"})) << c.key;
        // The booth stands at the origin, so its largest x and y equal its width and height. Exact
        // equality also shows that no label or mark sticks out beyond the outline on those sides.
        EXPECT_EQ(rebuilt.extents().maxPoint().x, c.width) << c.key;
        EXPECT_EQ(rebuilt.extents().maxPoint().y, c.height) << c.key;
    }
}

TEST_F(EntityProperty, ByStyleSetsTheReloadFlagAndSwitchingItBackRestoresTheStyle)
{
    ObjectId id = booth(0, 0, 3000, 3000, QStringLiteral("A1")).id();
    // Runs with the flag both false and true beforehand. A key that needs no reload must leave the
    // flag as it finds it; with false alone, a write that cleared the flag would go unnoticed.
    for (bool start : {false, true}) {
        bool reload = start;
        // The result goes back into id, because each write to the booth erases the one before. The
        // rest of the test follows the same chain of ids.
        id = set(id, "num_text", QStringLiteral("A1"), &reload);
        EXPECT_EQ(reload, start);
    }
    for (const char* key : {"num_bystyle", "cn_bystyle", "en_bystyle", "squ_bystyle"}) {
        bool reload = false;
        id = set(id, key, false, &reload);
        EXPECT_TRUE(reload) << key;
        EXPECT_EQ(get(id, key), QVariant(false)) << key;
    }
    // With its own settings a label takes a height and colour of its own ...
    id = set(id, "num_fontStyle_height", 800);
    id = set(id, "num_fontStyle_color", QStringLiteral("#123456"));
    EXPECT_EQ(get(id, "num_fontStyle_height"), QVariant(800.0));
    EXPECT_EQ(get(id, "num_fontStyle_color").value<QColor>(), QColor(0x12, 0x34, 0x56));
    ExhEntity own(doc(), id);
    // Asks the text entity of the label itself, so the height is known to be in the drawing and
    // not just in the booth's settings.
    EXPECT_EQ(own.numLabel().id.open<MText>(kForRead)->textHeight(), 800.0);
    // ... and by style again it is rebuilt with the style's.
    bool reload = false;
    // The text "true" must count as a bool, in the same way that numbers are taken as text.
    id = set(id, "num_bystyle", QStringLiteral("true"), &reload);
    EXPECT_TRUE(reload);
    // The 800 and the colour written above are gone: the label is back at the style's 400 and red.
    EXPECT_EQ(get(id, "num_fontStyle_height"), QVariant(400.0));
    EXPECT_EQ(get(id, "num_fontStyle_color").value<QColor>(), QColor(255, 0, 0));
}

// "layer", "x" and "angle" belong to the block reference under the booth and change it directly.
// They must return the same id, unlike the booth's own keys, so other holders of that id stay
// valid.
TEST_F(EntityProperty, ReferenceKeysOfABoothActInPlace)
{
    doc()->dbLayer()->ensureLayer(QStringLiteral("moved"));
    const ObjectId id = booth(0, 0, 3000, 3000, QStringLiteral("A1")).id();
    EXPECT_EQ(set(id, "layer", QStringLiteral("moved")), id);
    EXPECT_EQ(set(id, "x", 500), id);
    EXPECT_EQ(set(id, "angle", 90), id);
    EXPECT_FALSE(id.isErased());
    auto ref = id.open<BlockReference>(kForRead);
    EXPECT_EQ(ref->layer(), QStringLiteral("moved"));
    EXPECT_EQ(ref->position().x, 500.0);
    // 90 was written in degrees, and the reference stores radians.
    EXPECT_DOUBLE_EQ(ref->rotation(), M_PI / 2);
    // The booth's own data survives the change of layer, position and rotation.
    EXPECT_EQ(get(id, "num_text").toString(), QStringLiteral("A1"));
}

TEST_F(EntityProperty, AKeyALineDoesNotHaveChangesNothing)
{
    const ObjectId l = line();
    // These keys belong to booths, symbols, circles and texts. The value 99 is a valid number, so
    // for the number keys it is the class of the object and not the value that makes the write do
    // nothing.
    for (const char* key : {"num_text", "width", "r", "x", "angle", "fontHeight", "path"}) {
        EXPECT_EQ(set(l, key, 99), l) << key;
        EXPECT_TRUE(isEmptyText(get(l, key))) << key;
    }
    auto obj = l.open<Line>(kForRead);
    // The z of 5 is part of the comparison: a coordinate write that had wrongly gone through would
    // have left 0 there.
    EXPECT_TRUE(obj->startPoint().isEqualTo(Point3d(1, 2, 5)));
    EXPECT_TRUE(obj->endPoint().isEqualTo(Point3d(3, 4, 5)));
}

TEST_F(EntityProperty, AnErasedOrNullIdRaisesAndApplyStopsThere)
{
    const ObjectId gone = line();
    gone.open<Entity>(kForWrite)->erase();
    // An erased object and a null id are treated alike: reading, writing and asking for the class
    // name all raise. This differs from an unknown key, which reads as "" and is not an error.
    for (const ObjectId& id : {gone, ObjectId()}) {
        EXPECT_THROW(getEntityProperty(id, QStringLiteral("x1")), cad::Error);
        EXPECT_THROW(setEntityProperty(id, QStringLiteral("x1"), 1, nullptr), cad::Error);
        EXPECT_THROW(propertyClassName(id), cad::Error);
    }
    const ObjectId first = booth(0, 0, 3000, 3000, QStringLiteral("A1")).id();
    const ObjectId last = booth(5000, 0, 3000, 3000, QStringLiteral("A2")).id();
    // The erased id sits in the middle, so the list shows what happens both before and after the
    // failure.
    ObjectIdArray ids{first, gone, last};
    // The list is updated as the work goes on. When the exception arrives, ids[0] already names
    // the re-created first booth, and the last booth has not been touched. A caller that catches
    // the error must go on with the changed list.
    EXPECT_THROW(applyEntityProperty(ids, QStringLiteral("we"), QStringLiteral("H"), nullptr), cad::Error);
    EXPECT_NE(ids[0], first); // written and replaced
    EXPECT_EQ(get(ids[0], "we").toString(), QStringLiteral("H"));
    EXPECT_EQ(ids[2], last); // not reached
    EXPECT_EQ(get(last, "we").toString(), QString());
}

// ---- many objects --------------------------------------------------------------------

TEST_F(EntityProperty, ApplyReplacesTheIdsSoASecondEditReachesTheNewBoothsAndUndoesAsOne)
{
    // Three booths, which get new ids from a write, and a line and a circle, which must pass
    // through the same call unchanged.
    ObjectIdArray ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(booth(i * 4000.0, 0, 3000, 3000, QStringLiteral("A%1").arg(i)).id());
    ids.push_back(line());
    ids.push_back(addCircle(db, Point3d(0, 0, 0), 5));
    const ObjectIdArray before = ids;
    // Sets a boundary between the creation of the objects and the edits, so that the two undos at
    // the end are counted from the edits.
    db->startUndoRecord();
    db->closeUndoRecord();

    bool reload = false;
    ASSERT_TRUE(applyEntityProperty(ids, QStringLiteral("num_text"), QStringLiteral("X"), &reload));
    EXPECT_FALSE(reload);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(ids[size_t(i)], before[size_t(i)]);
        EXPECT_TRUE(before[size_t(i)].isErased());
        EXPECT_EQ(get(ids[size_t(i)], "num_text").toString(), QStringLiteral("X"));
    }
    // The line and the circle have no "num_text". They keep their ids, and the call as a whole
    // still succeeds.
    EXPECT_EQ(ids[3], before[3]);
    EXPECT_EQ(ids[4], before[4]);

    const ObjectIdArray afterFirst = ids;
    // Works because the first call put the new ids into the list. With the ids in before, this
    // call would meet erased booths and raise.
    ASSERT_TRUE(applyEntityProperty(ids, QStringLiteral("we"), QStringLiteral("3号馆"), &reload));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(afterFirst[size_t(i)].isErased());
        EXPECT_EQ(get(ids[size_t(i)], "we").toString(), QStringLiteral("3号馆"));
        EXPECT_EQ(get(ids[size_t(i)], "num_text").toString(), QStringLiteral("X"));
    }

    // Each apply is one undo step.
    db->undo();
    // After one undo the booths of the first edit are back, with "X" as number and no hall. The
    // ids of the second edit are still in the list, but their booths are gone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(afterFirst[size_t(i)].isErased());
        EXPECT_TRUE(ids[size_t(i)].isErased());
        EXPECT_EQ(get(afterFirst[size_t(i)], "we").toString(), QString());
    }
    db->undo();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(before[size_t(i)].isErased());
        // The second undo reaches the original booths, with numbers A0, A1 and A2.
        EXPECT_EQ(get(before[size_t(i)], "num_text").toString(), QStringLiteral("A%1").arg(i));
    }
}

TEST_F(EntityProperty, ABoothEditLeavesOneDefinitionPerBooth)
{
    ObjectIdArray ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(booth(i * 4000.0, 0, 3000, 3000, QStringLiteral("A%1").arg(i)).id());
    // Re-creating a booth makes a new definition. If the old ones were left behind, the count
    // after the edit would be 40 and not 20.
    ASSERT_EQ(definitions(), 20);
    ASSERT_TRUE(applyEntityProperty(ids, QStringLiteral("zxzt"), QStringLiteral("光地"), nullptr));
    EXPECT_EQ(definitions(), 20);
    for (const ObjectId& id : ids)
        EXPECT_EQ(get(id, "zxzt").toString(), QStringLiteral("光地"));
}

TEST_F(EntityProperty, ReadsThroughTheCacheEqualPlainReadsAndWritesAreReadBack)
{
    ObjectIdArray ids;
    for (int i = 0; i < 3; ++i) {
        // The booths differ in width (3, 4 and 5 m), number, company and hall, so a cache that
        // mixed up two ids would give a wrong answer for at least one key.
        ExhEntity b = booth(i * 4000.0, 0, 3000 + i * 1000.0, 3000, QStringLiteral("A%1").arg(i));
        b.cnLabel().text = QStringLiteral("公司%1").arg(i);
        b.setWe(QStringLiteral("H%1").arg(i));
        b.recreate(false);
        ids.push_back(b.id());
    }
    const QStringList keys = allKeys();
    // The reference values are read before a cache exists, row by row in the order of ids and
    // keys.
    std::vector<QVariantList> plain;
    for (const ObjectId& id : ids) {
        QVariantList values;
        for (const QString& key : keys)
            values << getEntityProperty(id, key);
        plain.push_back(values);
    }
    {
        // Constructing the object makes it the current cache, and its scope decides how long it
        // stays so. No property call has to be told about it.
        EntityPropertyReadCache cache;
        ASSERT_EQ(EntityPropertyReadCache::current(), &cache);
        // Two passes, because the first may still read from the drawing; the second asks again for
        // values that have already been read while the cache was alive.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < ids.size(); ++i)
                for (int k = 0; k < keys.size(); ++k)
                    EXPECT_EQ(getEntityProperty(ids[i], keys[k]), plain[i][k]) << keys[k].toStdString();
        {
            // Caches nest: the inner one takes over for its scope, and the outer one must be
            // current again afterwards, not null.
            EntityPropertyReadCache inner;
            EXPECT_EQ(EntityPropertyReadCache::current(), &inner);
        }
        EXPECT_EQ(EntityPropertyReadCache::current(), &cache);

        // A write while the cache lives is read back, from the new ids and after undo from the old.
        ObjectIdArray edited = ids;
        // A copy is edited so that ids keeps the old booths for the check after the undo.
        ASSERT_TRUE(applyEntityProperty(edited, QStringLiteral("we"), QStringLiteral("新馆"), nullptr));
        for (const ObjectId& id : edited)
            EXPECT_EQ(getEntityProperty(id, QStringLiteral("we")).toString(), QStringLiteral("新馆"));
        db->undo();
        // These ids were read, erased and brought back while the same cache was alive. A value
        // kept from before that no longer matched, or a remembered erasure, would show here.
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(getEntityProperty(ids[i], QStringLiteral("we")).toString(), QStringLiteral("H%1").arg(i));
    }
    EXPECT_EQ(EntityPropertyReadCache::current(), nullptr);
}

TEST_F(EntityProperty, RefusalsAreTranslated)
{
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/cn.qm")));
    QCoreApplication::installTranslator(&chinese);
    // The messages are built while these calls run, so the translator has to be installed before
    // them. The three cases stand for a bad number, an unknown name and a text that is too long by
    // one character.
    const QString radius = checkEntityProperty(QStringLiteral("r"), QStringLiteral("abc"));
    const QString layer = checkEntityProperty(QStringLiteral("layer"), QStringLiteral("墙"));
    const QString hall = checkEntityProperty(QStringLiteral("we"), QString(32753, QChar(u'馆')));
    QCoreApplication::removeTranslator(&chinese);
    EXPECT_EQ(hall, QStringLiteral("we：文字有 32753 个字符，超过图纸能保存的 32752 个字符，未修改"));
    EXPECT_EQ(radius, QStringLiteral("r：“abc”不是大于零的数"));
    EXPECT_EQ(layer, QStringLiteral("图纸中没有图层“墙”"));
}

// ---- the tables of keys ---------------------------------------------------------------

// Every named cell of the panel definition has a key of its kind, editable exactly when
// the key is written here; and every key of a kind has its cell.
TEST_F(EntityProperty, EveryKeyThePanelDefinitionNamesHasARowOfItsKind)
{
    cxmlentityproperty def;
    ASSERT_TRUE(def.loadFile(supportFilePath(QStringLiteral("config/entities.xml"))));
    // An empty definition would let the loops below pass without checking anything.
    ASSERT_GT(def.size(), 0u);
    for (const CXmlEntity& entity : def) {
        const std::string kind = entity.name().toStdString();
        std::map<QString, bool> writable;
        // emplace reports false in second when the key is already there, so a key listed twice for
        // one kind is caught here.
        for (const EntityPropertyKey& k : entityPropertyKeys(entity.name()))
            EXPECT_TRUE(writable.emplace(k.key, k.writable).second) << kind << ": " << k.key.toStdString() << " twice";
        EXPECT_FALSE(writable.empty()) << kind;
        std::set<QString> shown;
        for (const CXmlEntityGroup& group : entity)
            for (const CXmlEntityRow& row : group)
                for (const CXmlEntityColumn& column : row) {
                    // Cells without a name and buttons hold no property, so they need no key.
                    if (column.name().isEmpty() || column.style() == QLatin1String("button"))
                        continue;
                    shown.insert(column.name());
                    const auto key = writable.find(column.name());
                    // The iterator is used on the next line, so a missing key has to end the test
                    // here.
                    ASSERT_NE(key, writable.end()) << kind << ": " << column.name().toStdString();
                    EXPECT_EQ(key->second, column.isEnabled()) << kind << ": " << column.name().toStdString();
                }
        // The other direction: a key that the panel never shows would otherwise go unnoticed.
        for (const auto& [key, w] : writable)
            EXPECT_TRUE(shown.count(key)) << kind << ": " << key.toStdString() << " has no cell";
    }
    // Near misses of real class names: another class, one letter too many, nothing, and the wrong
    // case. The lookup is exact and gives an empty table for all of them.
    for (const char* none : {"AcDbText", "AcDbHatch", "AcDbBlockReferenceX", "", "acdbline"})
        EXPECT_TRUE(entityPropertyKeys(QString::fromLatin1(none)).empty()) << none;
}

// ---- utility symbols -----------------------------------------------------------------

class SymbolProperty : public boothtest::WithSymbolLibrary<EntityProperty> {
protected:
    // An object of each class name the panel looks up; ownStyles: the booth's labels
    // keep fonts, heights and colours of their own.
    std::vector<std::pair<const char*, std::function<ObjectId()>>> makers(bool ownStyles)
    {
        // value(0) gives an empty string when the list is empty, so a library without symbols
        // shows up as a failed expectation on the name and not as a crash.
        const QString type = SdqMan::symbolTypes().value(0);
        const QString name = QFileInfo(SdqMan::symbolFiles(type).value(0)).completeBaseName();
        EXPECT_FALSE(name.isEmpty());
        // Functions are returned and not finished objects, so each object is created when its turn
        // comes. The first name in a pair is the one looked up in the panel definition, so a new
        // kind there needs an entry here. The lambdas hold this and must not outlive the fixture.
        return {
            {"AcDbPolyline", [this] { return doc()->dbDraw()->addRect(QString(), 0, 0, 10, 10)->objectId(); }},
            {"AcDbLine", [this] { return line(); }},
            {"AcDbCircle", [this] { return addCircle(db, Point3d(1, 2, 0), 5); }},
            {"AcDbArc", [this] { return addArc(db, Point3d(1, 2, 0), 5, 0.5, 1.5); }},
            {"AcDbMText", [this] { return addMText(db, Point3d(1, 2, 0), QStringLiteral("t")); }},
            {"AcDbBlockReference", [this] { return addBlockReference(db, Point3d(1, 2, 0)); }},
            {"AcDbBlockReferenceExh",
             [this, ownStyles] {
                 ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
                 // Without own styles the booth is returned as created, with its labels following
                 // their styles.
                 if (!ownStyles)
                     return b.id();
                 for (ExhLabel* l : {&b.numLabel(), &b.cnLabel(), &b.enLabel(), &b.squLabel()})
                     l->setAllByStyle(false);
                 b.recreate(false);
                 return b.id();
             }},
            {"AcDbBlockReferenceSdq",
             [this, type, name] { return SdqMan(doc()).insertSymbol(file(type, name), Point3d(1, 2, 0))->objectId(); }},
        };
    }

    // Creates the folders on the way and a file of one byte, enough where the path is tested and
    // not the drawing. A failed ASSERT in here ends this function and marks the test as failed,
    // but the caller carries on.
    static void write(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

TEST_F(SymbolProperty, ASymbolReadsItsLibraryFileAndItsReferenceKeys)
{
    const QString type = SdqMan::symbolTypes().value(0);
    const QString name = QFileInfo(SdqMan::symbolFiles(type).value(0)).completeBaseName();
    ASSERT_FALSE(name.isEmpty());
    auto ref = SdqMan(doc()).insertSymbol(file(type, name), Point3d(100, 50, 0));
    ASSERT_TRUE(ref);
    const ObjectId id = ref->objectId();
    ref.reset();
    EXPECT_EQ(propertyClassName(id), QStringLiteral("AcDbBlockReferenceSdq"));
    // The path is given relative to the library, as the type folder, a slash and the file name,
    // not as the full path the symbol was inserted from.
    EXPECT_EQ(get(id, "path").toString(), type + QLatin1Char('/') + name + QStringLiteral(".dwg"));
    EXPECT_EQ(get(id, "x"), QVariant(100.0));
    // The layer of a symbol is derived from its type folder.
    EXPECT_EQ(get(id, "layer").toString(), QStringLiteral("lumo_") + type);
    EXPECT_TRUE(isEmptyText(get(id, "num_text")));
    EXPECT_TRUE(isEmptyText(get(id, "width")));
    // No symbol key is written here.
    EXPECT_EQ(set(id, "path", QStringLiteral("other/x.dwg")), id);
    EXPECT_EQ(set(id, "width", 5), id);
    // Both writes above were dropped: the symbol still names the file it came from.
    EXPECT_EQ(get(id, "path").toString(), type + QLatin1Char('/') + name + QStringLiteral(".dwg"));
}

// What each key is written in the round trip below, what it reads back and a value it
// refuses; label keys by the part after their prefix. A key without a row here fails the test.
struct Sample {
    // Should differ from what a newly made object holds; the test of the editable cells fails if
    // writing it would change nothing.
    QVariant write;
    QVariant read = {};    // invalid: as written
    QVariant refused = {}; // invalid: every value is taken
    bool derived = false;  // the booth computes it again on re-creation: reads as before
};

// Looked up by the full key first. Rows that start with "label " serve all four label prefixes,
// and a label that behaves differently gets a row under its full key, as "squ_text" does. The map
// is built on the first call and shared, so callers copy a row before changing it.
const std::map<QString, Sample>& samples()
{
    static const std::map<QString, Sample> s = {
        {"layer", {.write = QStringLiteral("walls"), .refused = QStringLiteral("no such layer")}},
        {"lineType", {.write = QStringLiteral("Continuous"), .refused = QStringLiteral("NOSUCHTYPE")}},
        {"color", {.write = QColor(10, 200, 30)}},
        {"lineWeight", {.write = QStringLiteral("50"), .read = 50, .refused = 7}},
        {"x1", {.write = 12.5, .refused = QStringLiteral("abc")}},
        {"y1", {.write = -3.25, .refused = QStringLiteral("1,5")}},
        {"x2", {.write = QStringLiteral("7"), .read = 7.0, .refused = QString()}},
        {"y2", {.write = 8, .read = 8.0, .refused = QStringLiteral("nan")}},
        {"x", {.write = 12.5, .refused = QStringLiteral("abc")}},
        {"y", {.write = -3.25, .refused = true}},
        {"r", {.write = QStringLiteral("7.25"), .read = 7.25, .refused = 0}},
        {"angle1", {.write = 1.25, .refused = QStringLiteral("abc")}},
        {"angle2", {.write = 2.5, .refused = QStringLiteral("inf")}},
        {"angle", {.write = 45, .read = 45.0, .refused = QStringLiteral("abc")}},
        {"fontHeight", {.write = 300, .read = 300.0, .refused = -1}},
        {"fontName", {.write = QStringLiteral("Titles"), .refused = QStringLiteral("NoSuchStyle")}},
        {"text", {.write = QStringLiteral("B\\PC")}},
        {"width", {.write = 6, .read = 6.0, .refused = 0}},
        {"height", {.write = QStringLiteral("4.5"), .read = 4.5, .refused = QStringLiteral("-4.5")}},
        {"we", {.write = QStringLiteral("2号馆")}},
        {"zxzt", {.write = QStringLiteral("光地")}},
        {"fill", {.write = true}},
        {"fillcolor", {.write = QStringLiteral("#00ff00"), .read = QColor(0, 255, 0)}},
        {"path", {.write = QStringLiteral("other/x.dwg")}}, // only read
        {"label text", {.write = QStringLiteral("B7")}},
        {"squ_text", {.write = QStringLiteral("B7"), .derived = true}}, // the area
        {"label bystyle", {.write = false}},
        {"label fontStyle_name", {.write = QStringLiteral("Titles")}},
        {"label fontStyle_height", {.write = 800, .read = 800.0, .refused = 0}},
        {"label fontStyle_color", {.write = QStringLiteral("#123456"), .read = QColor(0x12, 0x34, 0x56)}},
    };
    return s;
}

// Each label's text and height are written values of its own, so that a key reaching
// another label shows.
std::optional<Sample> sampleOf(const QString& key)
{
    // The full key has to come first: "squ_text" must find its own derived row and not the general
    // one for label texts.
    if (const auto it = samples().find(key); it != samples().end())
        return it->second;
    const char* const prefixes[] = {"num_", "cn_", "en_", "squ_"};
    for (int i = 0; i < 4; ++i) {
        if (!key.startsWith(QLatin1String(prefixes[i])))
            continue;
        const QString rest = key.mid(int(std::strlen(prefixes[i])));
        const auto it = samples().find(QStringLiteral("label ") + rest);
        if (it == samples().end())
            return std::nullopt;
        // A copy, since the number of the prefix is now worked into it. "en_text" has i = 2 and
        // writes "B72"; "cn_fontStyle_height" has i = 1, writes 801 and expects 801.0.
        Sample s = it->second;
        if (rest == QLatin1String("text"))
            s.write = s.write.toString() + QString::number(i);
        else if (rest == QLatin1String("fontStyle_height"))
            s.write = s.write.toInt() + i, s.read = s.read.toDouble() + i;
        return s;
    }
    return std::nullopt;
}

// The types are compared separately, because QVariant treats an int 50 and a double 50.0 as equal.
// Doubles get a small margin, as a value such as 45 degrees passes through radians on its way to
// the drawing and back.
void expectSame(const QVariant& v, const QVariant& expected, const std::string& what)
{
    EXPECT_EQ(v.metaType(), expected.metaType()) << what << ": " << v.toString().toStdString();
    if (expected.metaType().id() == QMetaType::Double)
        EXPECT_NEAR(v.toDouble(), expected.toDouble(), 1e-9) << what;
    else
        EXPECT_EQ(v, expected) << what << ": " << v.toString().toStdString() << " for "
                               << expected.toString().toStdString();
}

// Every key of every kind refuses what it must and changes nothing then, and reads back
// what it wrote, in place or on the re-created booth; only the "..._bystyle" keys ask for
// a reload; a key that is only read stays as it was; no key changes another key of its
// kind; and the keys of the other kinds leave every key of the object as it was.
TEST_F(SymbolProperty, EveryKeyOfEveryKindReadsBackWhatItWroteAndNoOtherKeyChangesIt)
{
    // The sample values name this layer and this text style, so both must exist or the writes
    // would be refused.
    doc()->dbLayer()->ensureLayer(QStringLiteral("walls"));
    doc()->dbDraw()->ensureTextStyle(QStringLiteral("Titles"), 0);
    // Labels with settings of their own, because one that follows its style would give back the
    // style's height and not the one written.
    const std::vector<std::pair<const char*, std::function<ObjectId()>>> kinds = makers(true);
    // On a booth these keys change the reference in place, while its remaining writable keys
    // re-create it. The set tells below which of the two to expect.
    std::set<QString> referenceKeys;
    for (const EntityPropertyKey& k : entityPropertyKeys(QStringLiteral("AcDbBlockReference")))
        referenceKeys.insert(k.key);
    std::set<QString> everyKey;
    for (const auto& [className, make] : kinds)
        for (const EntityPropertyKey& k : entityPropertyKeys(QString::fromLatin1(className)))
            everyKey.insert(k.key);

    for (const auto& [className, make] : kinds) {
        // One object goes through all the keys of its kind in turn, so the effects of earlier
        // writes are still there when later keys are written.
        ObjectId id = make();
        ASSERT_EQ(propertyClassName(id), QString::fromLatin1(className));
        const bool isBooth = propertyClassName(id).endsWith(QLatin1String("Exh"));
        const std::vector<EntityPropertyKey> keys = entityPropertyKeys(QString::fromLatin1(className));
        std::set<QString> own;
        std::map<QString, QVariant> written; // what each key read after its own write
        for (const EntityPropertyKey& k : keys) {
            own.insert(k.key);
            const std::string what = std::string(className) + " " + k.key.toStdString();
            const std::optional<Sample> sample = sampleOf(k.key);
            ASSERT_TRUE(sample) << what << ": no sample value";
            const QVariant before = getEntityProperty(id, k.key);
            if (sample->refused.isValid()) {
                EXPECT_FALSE(checkEntityProperty(k.key, sample->refused).isEmpty()) << what;
                EXPECT_EQ(setEntityProperty(id, k.key, sample->refused, nullptr), id) << what;
                expectSame(getEntityProperty(id, k.key), before, what + " refused");
            } else {
                // No refused value in the sample claims that the key takes anything. A text that
                // is neither a number nor an existing name puts that to the test.
                EXPECT_TRUE(checkEntityProperty(k.key, QStringLiteral("no such name")).isEmpty()) << what;
            }
            bool reload = false;
            const ObjectId now = setEntityProperty(id, k.key, sample->write, &reload);
            EXPECT_EQ(reload, k.key.endsWith(QLatin1String("_bystyle"))) << what;
            if (!k.writable) {
                EXPECT_EQ(now, id) << what;
                expectSame(getEntityProperty(id, k.key), before, what);
                // The area is left out of the final comparison, because writing the width or
                // height changes it.
                if (!sample->derived)
                    written[k.key] = before;
                continue;
            }
            if (isBooth && !referenceKeys.count(k.key)) {
                EXPECT_NE(now, id) << what;
                EXPECT_TRUE(id.isErased()) << what;
            } else {
                EXPECT_EQ(now, id) << what;
            }
            // Later steps need the booth that exists now; the one before it has been erased.
            id = now;
            expectSame(getEntityProperty(id, k.key),
                       sample->derived          ? before
                       : sample->read.isValid() ? sample->read
                                                : sample->write,
                       what);
            // 0.0 is expected at the end of the round, which relies on a key that re-creates the
            // booth coming after "angle" in the table of keys.
            if (isBooth && k.key == QLatin1String("angle"))
                written[k.key] = 0.0; // the booth keys after it re-create it upright, turned in its outline
            else if (!sample->derived)
                written[k.key] = getEntityProperty(id, k.key);
        }
        // Reads all keys once more after the last write. A key that had overwritten an earlier one
        // shows here, which the check straight after each write cannot see.
        for (const auto& [key, value] : written)
            expectSame(getEntityProperty(id, key), value,
                       std::string(className) + " " + key.toStdString() + " at the end");

        // A snapshot of the object's own keys, against which each foreign key is measured.
        QVariantList values;
        for (const EntityPropertyKey& k : keys)
            values << getEntityProperty(id, k.key);
        for (const QString& key : everyKey) {
            if (own.count(key))
                continue;
            const std::string what = std::string(className) + " foreign " + key.toStdString();
            EXPECT_TRUE(isEmptyText(getEntityProperty(id, key))) << what;
            const ObjectId now = setEntityProperty(id, key, sampleOf(key)->write, nullptr);
            // For a booth the id must change and for the other kinds it must not, even though in
            // both cases no value changes.
            EXPECT_EQ(now != id, isBooth) << what; // a booth is re-created unchanged
            id = now;
            for (size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ(getEntityProperty(id, keys[i].key), values[int(i)])
                    << what << ": " << keys[i].key.toStdString();
        }
    }
}

// Each cell the shipped panel definition lets the planner edit writes its value to the
// object, which then reads it back: no editable cell throws what was typed away.
TEST_F(SymbolProperty, EveryEditableCellOfTheShippedDefinitionChangesWhatItNames)
{
    doc()->dbLayer()->ensureLayer(QStringLiteral("walls"));
    doc()->dbDraw()->ensureTextStyle(QStringLiteral("Titles"), 0);
    cxmlentityproperty def;
    ASSERT_TRUE(def.loadFile(testpaths::sourceDir() + QStringLiteral("/support/config/entities.xml")));
    // The labels follow their styles at first. Were they made with their own settings, the
    // "bystyle" keys would already read false, and writing false would prove nothing.
    const auto kinds = makers(false);
    int edited = 0;
    for (const CXmlEntity& entity : def) {
        const auto maker = std::find_if(kinds.begin(), kinds.end(),
                                        [&](const auto& k) { return entity.name() == QLatin1String(k.first); });
        // A kind in the definition without a maker ends the test here, before the iterator is
        // used.
        ASSERT_NE(maker, kinds.end()) << entity.name().toStdString();
        ObjectId id = maker->second();
        for (const CXmlEntityGroup& group : entity)
            for (const CXmlEntityRow& row : group)
                for (const CXmlEntityColumn& column : row) {
                    if (column.name().isEmpty() || column.style() == QLatin1String("button") || !column.isEnabled())
                        continue;
                    const std::string what = entity.name().toStdString() + " " + column.name().toStdString();
                    const std::optional<Sample> sample = sampleOf(column.name());
                    ASSERT_TRUE(sample) << what;
                    const QVariant expected = sample->read.isValid() ? sample->read : sample->write;
                    const QVariant before = getEntityProperty(id, column.name());
                    // If the object already had the expected value, the test would pass even when
                    // the write was thrown away.
                    EXPECT_NE(before, expected) << what << ": the sample is the value it has";
                    ObjectIdArray ids{id};
                    // Goes through the list call, which returns false for a refused value, so a
                    // sample that the checks reject fails here and not at the read.
                    ASSERT_TRUE(applyEntityProperty(ids, column.name(), sample->write, nullptr)) << what;
                    id = ids[0];
                    expectSame(getEntityProperty(id, column.name()), expected, what);
                    ++edited;
                }
    }
    // Guards against a definition in which no cell qualified.
    EXPECT_GT(edited, 0);
}

TEST_F(SymbolProperty, OnlyFilesDirectlyInATypeFolderOfTheLibraryAreSymbolDrawings)
{
    const QString type = SdqMan::symbolTypes().value(0);
    const QString name = QFileInfo(SdqMan::symbolFiles(type).value(0)).completeBaseName();
    const QString outside =
        testpaths::tempDir() + QStringLiteral("/elsewhere-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Has the same folder names as a library but lies under another root, so a check that looks
    // just for "/support/maps/" in the path would wrongly take it.
    write(outside + QStringLiteral("/support/maps/water/tap.dwg"));
    write(root + QStringLiteral("/maps/loose.dwg"));
    write(root + QStringLiteral("/maps/") + type + QStringLiteral("/deeper/tap.dwg"));
    write(root + QStringLiteral("/maps/") + type + QStringLiteral("/notes.txt"));
    write(outside + QStringLiteral("/real.dwg"));
    // The two links point in opposite directions: one sits in the library and leads out of it, the
    // other sits outside and leads to a library file. The expected results, refused and accepted,
    // mean that the target of a link counts and not the place of the link.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/real.dwg"),
                            root + QStringLiteral("/maps/") + type + QStringLiteral("/linked.dwg")));
    ASSERT_TRUE(QFile::link(file(type, name), outside + QStringLiteral("/alias.dwg")));

    const struct {
        QString path;
        bool accepted;
    } cases[] = {
        {file(type, name), true},
        {root + QStringLiteral("/maps/") + type + QStringLiteral("/../") + type + QLatin1Char('/') + name
             + QStringLiteral(".dwg"),
         true},
        {outside + QStringLiteral("/alias.dwg"), true}, // the library's own file under another name
        {outside + QStringLiteral("/support/maps/water/tap.dwg"), false},
        {root + QStringLiteral("/maps/loose.dwg"), false},
        {root + QStringLiteral("/maps/") + type + QStringLiteral("/deeper/tap.dwg"), false},
        {root + QStringLiteral("/maps/") + type + QStringLiteral("/notes.txt"), false},
        {root + QStringLiteral("/maps/") + type + QStringLiteral("/linked.dwg"), false}, // leads outside
        {root + QStringLiteral("/maps/") + type + QStringLiteral("/missing.dwg"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        // Set beforehand so that an output left alone can be told from one that was emptied.
        QString t = QStringLiteral("unset"), n = QStringLiteral("unset");
        EXPECT_EQ(symbolLibraryPath(c.path, &t, &n), c.accepted) << c.path.toStdString();
        if (c.accepted) {
            // The type and name belong to the real library file: for "alias.dwg" the name of the
            // target is expected, and for the path with ".." the folder after it is resolved.
            EXPECT_EQ(t, type);
            EXPECT_EQ(n, name);
        } else {
            // A refused path must not write to the outputs, so the caller's value stays as it was.
            EXPECT_EQ(t, QStringLiteral("unset"));
        }
    }
}

} // namespace entitypropertytest
