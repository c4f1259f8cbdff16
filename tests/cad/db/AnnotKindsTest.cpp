// Multilines with their styles, tolerance frames, wipeouts and lights: layout, drawing,
// transformations and copies.

#include "RecordingDraw.h"
#include "cad/db/BlockTable.h"
#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Fcf.h"
#include "cad/db/IdMapping.h"
#include "cad/db/Light.h"
#include "cad/db/Mline.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgIo.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Plane.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

using namespace cad;
using namespace cad::db;

namespace annot_kinds_test {

// Stores a multiline style with one element per offset, all in colour index 1, and returns the id
// it gets in the drawing's style dictionary. The offsets are added as given and need not be
// sorted. Names have to differ within one drawing, because the style is filed under its name.
ObjectId addStyle(Database* db, const QString& name, int flags, const std::vector<double>& offsets)
{
    ObjectPtr<Dictionary> nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
    ObjectId dictId = nod->getAt(QStringLiteral("ACAD_MLINESTYLE"));
    // When the dictionary is missing it is created here, so later calls on the same drawing find
    // it.
    if (dictId.isNull())
        dictId = nod->setAt(QStringLiteral("ACAD_MLINESTYLE"), Dictionary::createObject());
    auto style = MlineStyle::createObject();
    style->setName(name);
    style->setFlags(flags);
    for (double o : offsets)
        style->addElement(o, cm::Color::fromIndex(1));
    return dictId.open<Dictionary>(kForWrite)->setAt(name, style);
}

// Builds a multiline, appends it to model space and hands it back open for writing. The creating
// pointer is released before the entity is opened again through its id, so the caller starts with
// the only pointer made here.
ObjectPtr<Mline> addMline(Database* db, const ObjectId& style, Mline::Justification j, double scale,
                          const ge::Point3dArray& pts, bool closed = false)
{
    auto m = Mline::createObject();
    m->setStyle(style);
    m->setJustification(j);
    m->setScale(scale);
    for (const ge::Point3d& p : pts)
        m->appendSeg(p);
    m->setClosed(closed);
    const ObjectId id = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(m);
    m.reset();
    return id.open<Mline>(kForWrite);
}

// Perpendicular distance from p to the endless line through a and b: the part of p - a that runs
// along the line is taken off and the length of the rest returned. For p (3, 4, 0) and the x axis
// that leaves (0, 4, 0), so 4. The points a and b must differ, since their difference is
// normalised.
double distToLine(const ge::Point3d& p, const ge::Point3d& a, const ge::Point3d& b)
{
    const ge::Vector3d d = (b - a).normal();
    const ge::Vector3d v = p - a;
    return (v - d * v.dotProduct(d)).length();
}

// Elements run at their offset (times the scale) from the reference line, shifted by the
// justification; corners meet on the miter.
TEST(Mline, ElementsFollowStyleScaleAndJustification)
{
    DatabasePtr db = Database::create(true, kMetric);
    // The offsets are passed out of order, but elements are numbered from the largest down: 0.5,
    // 0.25, -0.5. Times 20 that is 10, 5 and -10, the kZero row below. kTop takes 10 off to bring
    // the largest onto the path, giving 0, -5, -20; kBottom adds 10 to bring the smallest there,
    // giving 20, 15, 0.
    const ObjectId style = addStyle(db.get(), QStringLiteral("W"), 0, {0.5, -0.5, 0.25});
    struct Case {
        Mline::Justification j;
        double expected[3]; // signed distance left of the path, by element (sorted by offset)
    } cases[] = {
        {Mline::kTop, {0.0, -5.0, -20.0}}, {Mline::kZero, {10.0, 5.0, -10.0}}, {Mline::kBottom, {20.0, 15.0, 0.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.j));
        auto m = addMline(db.get(), style, c.j, 20.0,
                          {ge::Point3d(0, 0, 0), ge::Point3d(100, 0, 0), ge::Point3d(100, 50, 0)});
        ASSERT_EQ(m->numElements(), 3);
        for (int e = 0; e < 3; ++e) {
            // First segment runs along x: the element's y is its offset.
            EXPECT_NEAR(m->elementPoint(e, 0).y, c.expected[e], 1e-9);
            // At the corner the element lies at its offset from both segments.
            const ge::Point3d corner = m->elementPoint(e, 1);
            EXPECT_NEAR(corner.y, c.expected[e], 1e-9);
            // The second segment runs up, so its left side faces -x and the offset from it is 100
            // - x. With kZero, element 0 has its corner at (90, 10).
            EXPECT_NEAR(100.0 - corner.x, c.expected[e], 1e-9);
            // An uncut segment is a single piece, and its second point must be the miter corner so
            // that the next segment joins without a gap or an overlap.
            const auto pieces = m->elementPieces(e, 0);
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_LT(pieces[0].second.distanceTo(corner), 1e-9);
        }
    }
}

TEST(Mline, ClosedMlinesMiterEveryCorner)
{
    DatabasePtr db = Database::create(true, kMetric);
    const ObjectId style = addStyle(db.get(), QStringLiteral("W"), 0, {1.0, -1.0});
    auto m =
        addMline(db.get(), style, Mline::kZero, 1.0,
                 {ge::Point3d(0, 0, 0), ge::Point3d(10, 0, 0), ge::Point3d(10, 10, 0), ge::Point3d(0, 10, 0)}, true);
    // Counter-clockwise: the element left of the path runs inside (8 wide), the other
    // outside (12 wide).
    ge::Extents3d ext;
    // The outer element sets the extents: it runs from -1 to 11 in both directions, while the path
    // itself runs from 0 to 10.
    ASSERT_TRUE(m->getGeomExtents(ext));
    EXPECT_NEAR(ext.minPoint().x, -1.0, 1e-9);
    EXPECT_NEAR(ext.maxPoint().y, 11.0, 1e-9);
    // Vertex 0 is mitered between the closing segment and the first one. Without the closing
    // segment there would be no second direction to miter with at this point.
    EXPECT_LT(m->elementPoint(0, 0).distanceTo(ge::Point3d(1, 1, 0)), 1e-9);
    EXPECT_LT(m->elementPoint(1, 0).distanceTo(ge::Point3d(-1, -1, 0)), 1e-9);
    EXPECT_EQ(m->elementPieces(0, 3).size(), 1u); // the closing segment
    RecordingDraw rd;
    m->worldDraw(&rd);
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 8); // two elements, four sides, no caps
}

TEST(Mline, StyleDecidesCapsMitersAndFill)
{
    // Two elements over two segments make 4 polylines before the style adds anything. A square cap
    // adds one polyline at its end, a round cap one arc, kShowMiters one line at the single inner
    // corner, and kFillOn one polygon for the whole run. Suppressing both ends brings the capped
    // style back to 4 polylines and no arc.
    DatabasePtr db = Database::create(true, kMetric);
    struct Case {
        int flags;
        bool noStart, noEnd;
        int polylines, arcs, fills;
    } cases[] = {
        {0, false, false, 4, 0, 0},
        {MlineStyle::kStartSquareCap | MlineStyle::kEndSquareCap, false, false, 6, 0, 0},
        {MlineStyle::kStartSquareCap | MlineStyle::kEndRoundCap, false, false, 5, 1, 0},
        {MlineStyle::kStartSquareCap | MlineStyle::kEndRoundCap, true, true, 4, 0, 0},
        {MlineStyle::kShowMiters, false, false, 5, 0, 0},
        {MlineStyle::kFillOn, false, false, 4, 0, 1},
    };
    // The cases share one drawing, so a running number gives each style a name of its own.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const ObjectId style = addStyle(db.get(), QStringLiteral("S%1").arg(n++), c.flags, {0.5, -0.5});
        auto m = addMline(db.get(), style, Mline::kZero, 10.0,
                          {ge::Point3d(0, 0, 0), ge::Point3d(50, 0, 0), ge::Point3d(50, 50, 0)});
        // Suppression is set on the multiline, not on the style, so the style's cap flags stay as
        // they are and are overruled for this entity.
        m->setSuppressStartCaps(c.noStart);
        m->setSuppressEndCaps(c.noEnd);
        RecordingDraw rd;
        m->worldDraw(&rd);
        EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), c.polylines);
        EXPECT_EQ(rd.count(RecordingDraw::Primitive::Arc), c.arcs);
        EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polygon), c.fills);
    }
}

TEST(Mline, TransformsKeepTheElementsOnTheirPath)
{
    DatabasePtr db = Database::create(true, kMetric);
    const ObjectId style = addStyle(db.get(), QStringLiteral("W"), 0, {0.5, -0.5});
    auto m = addMline(db.get(), style, Mline::kTop, 2.0,
                      {ge::Point3d(0, 0, 0), ge::Point3d(10, 0, 0), ge::Point3d(10, 10, 0)});
    // The turn comes with a uniform scale, so the offsets have to grow by 2.5 as well. Mirroring
    // in a line is a half turn in space and keeps handedness. Mirroring in a plane reverses it, so
    // what was right of the path would come out on its left unless the layout takes this into
    // account.
    const ge::Matrix3d xforms[] = {
        ge::Matrix3d::rotation(0.7, ge::Vector3d(0, 0, 1), ge::Point3d(3, 4, 0)) * ge::Matrix3d::scaling(2.5),
        ge::Matrix3d::mirroring(ge::Line3d(ge::Point3d(0, 0, 0), ge::Vector3d(1, 1, 0))),
        ge::Matrix3d::mirroring(ge::Plane(ge::Point3d(5, 0, 0), ge::Vector3d(1, 0, 0))),
    };
    for (const ge::Matrix3d& x : xforms) {
        // The copy is transformed and the original stays as it was, so the original's points times
        // the matrix serve as expected values in all three rounds.
        EntityPtr copy = m->getTransformedCopy(x);
        auto* t = static_cast<Mline*>(copy.get());
        for (int v = 0; v < 3; ++v)
            for (int e = 0; e < 2; ++e)
                EXPECT_LT(t->elementPoint(e, v).distanceTo(x * m->elementPoint(e, v)), 1e-9) << v << " " << e;
    }
    // Stretching y twice as much as x would need different offsets for the two segments, which one
    // scale value cannot express, so the call has to throw.
    EXPECT_THROW(m->transformBy(ge::Matrix3d::scaling(ge::Scale3d(1, 2, 1))), Error);
    // Moving a grip lays the elements out again.
    m->moveGripPointsAt({2}, ge::Vector3d(0, 10, 0));
    // The last vertex went from (10, 10) to (10, 20). Element 1 lies 2 to the right of the upward
    // segment, so it must still run straight up at x = 12. The line measured against passes
    // through the element's corner and a point just above its end, and the distance is 0 only if
    // the element is vertical.
    EXPECT_NEAR(distToLine(m->elementPoint(1, 2), m->elementPoint(1, 1), m->elementPoint(1, 2) + ge::Vector3d(0, 1, 0)),
                0.0, 1e-9);
    EXPECT_NEAR(m->elementPoint(1, 2).x, 12.0, 1e-9);
}

// A copy into another drawing brings the style along.
TEST(Mline, WblockCloneBringsItsStyle)
{
    DatabasePtr src = Database::create(true, kMetric);
    const ObjectId style = addStyle(src.get(), QStringLiteral("HALLWALL"), MlineStyle::kFillOn, {0.5, -0.5});
    auto m = addMline(src.get(), style, Mline::kZero, 100.0, {ge::Point3d(0, 0, 0), ge::Point3d(1000, 0, 0)});
    // The id is kept and the pointer released, so the multiline is not held open for writing while
    // it is cloned.
    const ObjectId id = m->objectId();
    m.reset();
    DatabasePtr dest = Database::create(true, kMetric);
    IdMapping map;
    // The map is told the destination before the call; afterwards it leads from source ids to the
    // ids of the copies.
    map.setDestDb(dest.get());
    src->wblockCloneObjects({id}, dest->getModelSpaceId(), map, kDrcIgnore);
    auto copy = map.lookup(id).open<Mline>();
    ASSERT_FALSE(copy->style().isNull());
    // An id still pointing into the source drawing would also open a style with the right name and
    // flags, so the database is checked on its own.
    EXPECT_EQ(copy->style().database(), dest.get());
    auto s = copy->style().open<MlineStyle>();
    EXPECT_EQ(s->name(), QStringLiteral("HALLWALL"));
    EXPECT_EQ(s->flags(), int(MlineStyle::kFillOn));
}

// The example drawings' multiline: stored offsets and a fresh layout agree, drawn as two
// closed rings of four sides.
TEST(Mline, ExampleDrawingDrawsItsRings)
{
    // Where the sample drawing is absent the test is skipped, so such a run says nothing about
    // this case.
    const QString path = testpaths::samplesDir() + QStringLiteral("/examples/example_2018.dwg");
    if (!QFile::exists(path))
        GTEST_SKIP();
    DatabasePtr db = dwg::readDwgFile(path, nullptr);
    auto m = db->getObjectId(Handle(0x75C), false).open<Mline>();
    RecordingDraw rd;
    m->worldDraw(&rd);
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 8);
    EXPECT_TRUE(m->isClosed());
}

TEST(Fcf, FieldTextShowsSymbols)
{
    // The font decides what a letter shows: j in gdt becomes a symbol, j in simplex stays a j.
    // Font runs and plain text mix, so the second case turns into a diameter sign, 0.05 and a
    // circled M. The code %%c gives the diameter sign without any font change.
    struct Case {
        const char* raw;
        const char16_t* shown;
    } cases[] = {
        {"{\\Fgdt;j}", u"\u2316"}, {"{\\Fgdt;n}0.05{\\Fgdt;m}", u"\u23000.05\u24C2"},
        {"%%c0.1", u"\u23000.1"},  {"A", u"A"},
        {"{\\Fgdt;r}", u"\u25CE"}, {"{\\Fsimplex;j}", u"j"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fcf::fieldText(QString::fromUtf8(c.raw)), QString::fromUtf16(c.shown)) << c.raw;
}

TEST(Fcf, RowsOfFramedFields)
{
    DatabasePtr db = Database::create(true, kMetric);
    auto f = Fcf::createObject();
    // A newline starts a new row and %%v separates fields. Three empty fields follow the 2 in the
    // first row; such trailing ones get no frame, which leaves the three that have content.
    f->setText(QStringLiteral("{\\Fgdt;r}%%v1%%v2%%v%%v%%v\n10"));
    f->setLocation(ge::Point3d(100, 200, 0));
    const ObjectId id = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(f);
    f.reset();
    auto t = id.open<Fcf>(kForWrite);
    const std::vector<Fcf::Field> fields = t->fields();
    ASSERT_EQ(fields.size(), 4u); // three fields in the first row, one in the second
    // A row is as high as the text with one gap above it and one below.
    const double rowHeight = t->textHeight() + 2 * t->gap();
    // The location is the middle of the first row's left edge; fields touch.
    EXPECT_LT(fields[0].corners[0].distanceTo(ge::Point3d(100, 200 + rowHeight / 2, 0)), 1e-9);
    EXPECT_LT(fields[0].corners[1].distanceTo(fields[1].corners[0]), 1e-9);
    EXPECT_LT(fields[1].corners[1].distanceTo(fields[2].corners[0]), 1e-9);
    // Corners go round from the top left: 0 is top left, 1 top right, 3 bottom left. The second
    // row therefore starts where the first row's left edge ends.
    EXPECT_LT(fields[3].corners[0].distanceTo(fields[0].corners[3]), 1e-9);
    EXPECT_EQ(fields[0].text, QString(QChar(0x25CE)));
    EXPECT_EQ(fields[3].text, QStringLiteral("10"));
    RecordingDraw rd;
    t->worldDraw(&rd);
    // One frame and one nested drawing for each of the four fields.
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 4);
    EXPECT_EQ(rd.count(RecordingDraw::Primitive::Nested), 4);
    // Turned a quarter: the frame turns with it.
    t->transformBy(ge::Matrix3d::rotation(M_PI / 2, ge::Vector3d(0, 0, 1), ge::Point3d(100, 200, 0)));
    EXPECT_LT((t->direction() - ge::Vector3d(0, 1, 0)).length(), 1e-12);
    // The list read before the turn still supplies the field's width. Corner 0 lay half a row
    // above the location, so a quarter turn puts it half a row to the left, and the width now runs
    // up from there to corner 1.
    EXPECT_LT(t->fields()[0].corners[1].distanceTo(ge::Point3d(100 - rowHeight / 2, 200, 0)
                                                   + (fields[0].corners[1] - fields[0].corners[0]).length()
                                                         * ge::Vector3d(0, 1, 0)),
              1e-9);
}

// Records the colour each primitive is drawn in, against a chosen background.
class ColourDraw : public RecordingDraw {
public:
    // Supplies the background colour; a test sets it before the draw call.
    gi::ContextForDbDatabase ctx;
    // The colour in force, set by the test before drawing and by the entity through setTrueColor
    // while it draws.
    cm::Color current;
    // Gets one entry per polygon or polyline, in drawing order. Other primitives add none, so its
    // indices match those of prims only while nothing else is drawn.
    std::vector<cm::Color> colours;
    void setTrueColor(const cm::Color& c) override { current = c; }
    cm::Color trueColor() const override { return current; }
    gi::Context* context() override { return &ctx; }
    void polygon(int n, const ge::Point3d* p) override
    {
        RecordingDraw::polygon(n, p);
        colours.push_back(current);
    }
    void polyline(int n, const ge::Point3d* p, const ge::Vector3d* v, int64_t m) override
    {
        RecordingDraw::polyline(n, p, v, m);
        colours.push_back(current);
    }
};

TEST(Wipeout, HidesItsOutlineInTheBackgroundColour)
{
    DatabasePtr db = Database::create(true, kMetric);
    auto w = Wipeout::createObject();
    const ge::Point3dArray outline{ge::Point3d(10, 10, 0), ge::Point3d(50, 10, 0), ge::Point3d(30, 40, 0)};
    w->setFromOutline(outline);
    w->setColor(cm::Color::fromIndex(3));
    const ObjectId id = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(w);
    w.reset();
    auto e = id.open<Wipeout>(kForWrite);
    const ge::Point3dArray b = e->boundary();
    // Three outline points come back as four, because the boundary is closed by repeating the
    // first.
    ASSERT_EQ(b.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LT(b[i].distanceTo(outline[i]), 1e-9);
    EXPECT_LT(b[3].distanceTo(outline[0]), 1e-9);

    ColourDraw rd;
    rd.ctx.setPaletteBackground(0xFFFFFF);
    // Plays the part of a caller that sets the entity's colour before worldDraw. The wipeout has
    // to switch to the background for the fill and return to this colour for the frame.
    rd.current = cm::Color::fromIndex(3);
    e->worldDraw(&rd);
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Polygon), 1);
    // The fill has to come first, since a fill drawn after the frame would cover its inner half.
    EXPECT_TRUE(rd.prims[0].filled);
    EXPECT_EQ(rd.colours[0], cm::Color::fromRgb(255, 255, 255));
    // The frame is drawn in the entity's colour unless the drawing hides frames.
    ASSERT_EQ(rd.count(RecordingDraw::Primitive::Polyline), 1);
    EXPECT_EQ(rd.colours[1], cm::Color::fromIndex(3));
    // Frame display is a setting of the whole drawing, kept in its named objects dictionary. The
    // value 0 drops the outline but not the fill, so the wipeout goes on hiding what is below.
    auto vars = WipeoutVariables::createObject();
    vars->setDisplayFrame(0);
    db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite)->setAt(QStringLiteral("ACAD_WIPEOUT_VARS"), vars);
    ColourDraw hidden;
    e->worldDraw(&hidden);
    EXPECT_EQ(hidden.count(RecordingDraw::Primitive::Polyline), 0);
    EXPECT_EQ(hidden.count(RecordingDraw::Primitive::Polygon), 1);

    // Mirrored and moved, the outline follows.
    const ge::Matrix3d x = ge::Matrix3d::mirroring(ge::Line3d(ge::Point3d(0, 0, 0), ge::Vector3d(0, 1, 0)));
    // Mirroring in the y axis turns x into -x, so the outline becomes (-10, 10), (-50, 10), (-30,
    // 40).
    e->transformBy(x);
    const ge::Point3dArray m = e->boundary();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LT(m[i].distanceTo(x * outline[i]), 1e-9);
    e->moveGripPointsAt({1}, ge::Vector3d(0, -5, 0));
    // Vertex 1 goes from (-50, 10) to (-50, 5). That stretches the outline's bounding box
    // downward, and vertex 0 must stay where it was all the same.
    EXPECT_LT(e->boundary()[1].distanceTo(x * outline[1] + ge::Vector3d(0, -5, 0)), 1e-9);
    EXPECT_LT(e->boundary()[0].distanceTo(x * outline[0]), 1e-9);
}

// Pixel coordinates of the example's wipeout give the outline its stored graphics show.
TEST(Wipeout, ExampleOutlineMatchesItsGraphics)
{
    const QString path = testpaths::samplesDir() + QStringLiteral("/examples/example_2018.dwg");
    if (!QFile::exists(path))
        GTEST_SKIP();
    DatabasePtr db = dwg::readDwgFile(path, nullptr);
    auto w = db->getObjectId(Handle(0x75A), false).open<Wipeout>();
    const ge::Point3dArray b = w->boundary();
    // A four-sided outline with its first point repeated at the end.
    ASSERT_EQ(b.size(), 5u);
    EXPECT_LT(b[0].distanceTo(ge::Point3d(-1144.8421023858318, -748.5559513208494, 0)), 1e-6);
    EXPECT_LT(b[1].distanceTo(ge::Point3d(-766.4062486181901, -978.54474040683, 0)), 1e-6);
}

TEST(Light, KeepsItsDataAndDrawsNothing)
{
    auto l = Light::createObject();
    l->setLightType(Light::kSpotLight);
    l->setPosition(ge::Point3d(1, 2, 3));
    l->setTargetLocation(ge::Point3d(1, 2, 0));
    RecordingDraw rd;
    // The draw call succeeds although nothing is recorded. With no geometry there are no extents
    // either, so getGeomExtents must report false and ext must not be used.
    EXPECT_TRUE(l->worldDraw(&rd));
    EXPECT_TRUE(rd.prims.empty());
    ge::Extents3d ext;
    EXPECT_FALSE(l->getGeomExtents(ext));
    // Position and target have to move together, otherwise the spot would point in another
    // direction after a plain move.
    l->transformBy(ge::Matrix3d::translation(ge::Vector3d(10, 0, 0)));
    EXPECT_EQ(l->position(), ge::Point3d(11, 2, 3));
    EXPECT_EQ(l->targetLocation(), ge::Point3d(11, 2, 0));
    ge::Point3dArray grips;
    l->getGripPoints(grips);
    EXPECT_EQ(grips.size(), 2u);
}

} // namespace annot_kinds_test
