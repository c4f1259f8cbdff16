#include "ViewTestSupport.h"

#include "cad/db/Arc.h"
#include "cad/db/BlockReference.h"
#include "cad/db/Circle.h"
#include "cad/db/Point.h"
#include "cad/db/Polyline.h"
#include "cad/db/Text.h"
#include "common/AppContext.h"
#include "view/EditorObject.h"
#include "view/OSnapManager.h"
#include "view/SnapSettingDlg.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace viewtest;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace osnaptest {

constexpr uint32_t bit(int mode) { return 1u << mode; }

// A view at one drawing unit a pixel, so that offsets in the drawing are offsets on the screen.
class Snap : public UnitPixelDrawing {
public:
    void show() { UnitPixelDrawing::show(true); }
    // The snap of a cursor at a drawing point, as a point prompt makes it.
    std::optional<Point3d> snapAt(const Point3d& cursor, uint32_t mask, const Point3d* base = nullptr)
    {
        w.view->setOsnapModes(mask);
        Point3d p = cursor;
        if (!w.view->editor().snap(p, base)) {
            EXPECT_EQ(p, cursor) << "a point that did not snap is left alone";
            return std::nullopt;
        }
        return p;
    }
    int mode() const { return w.view->editor().osnapManager().snapMode(); }
};

struct ModeCase {
    const char* name;
    std::function<void(Snap&)> drawing;
    Point3d cursor;
    uint32_t mask;
    std::optional<Point3d> base;
    std::optional<Point3d> expected; // none: nothing snaps
    int mode = 0;
};

const Point3d kTangentFrom(400, 400, 0);

std::vector<ModeCase> modeCases()
{
    auto horizontal = [](Snap& t) { appendTo(t.ms, line(Point3d(400, 300, 0), Point3d(500, 300, 0))); };
    auto shortLine = [](Snap& t) { appendTo(t.ms, line(Point3d(400, 300, 0), Point3d(430, 300, 0))); };
    auto vertical = [](Snap& t) { appendTo(t.ms, line(Point3d(400, 250, 0), Point3d(400, 350, 0))); };
    auto circle = [](Snap& t) { addCircle(t.db, Point3d(400, 300, 0), 50); };
    auto cross = [](Snap& t) {
        appendTo(t.ms, line(Point3d(380, 300, 0), Point3d(420, 300, 0)));
        appendTo(t.ms, line(Point3d(400, 280, 0), Point3d(400, 320, 0)));
    };
    auto crossAtTwoHeights = [](Snap& t) {
        appendTo(t.ms, line(Point3d(380, 300, 0), Point3d(420, 300, 0)));
        appendTo(t.ms, line(Point3d(400, 280, 50), Point3d(400, 320, 50)));
    };
    // An inner block with a line, referenced twice scaled inside an outer block, which is
    // referenced scaled at (400, 300): the inner line runs from (407.5, 307.5) to (437.5, 307.5).
    auto nested = [](Snap& t) {
        const cad::db::ObjectId inner = newBlock(t.db, QStringLiteral("INNER"));
        appendTo(inner, line(Point3d(0, 0, 0), Point3d(10, 0, 0)));
        const cad::db::ObjectId outer = newBlock(t.db, QStringLiteral("OUTER"));
        appendTo(outer, reference(inner, Point3d(5, 5, 0), 2.0));
        appendTo(t.ms, reference(outer, Point3d(400, 300, 0), 1.5));
    };
    const double tx = 400 + 50 * std::sin(M_PI / 3), ty = 300 + 50 * std::cos(M_PI / 3);
    return {
        {"EndTenPixelsAwayIsTaken", horizontal, {406, 308, 0}, bit(1), {}, Point3d(400, 300, 0), 1},
        {"EndFifteenPixelsAwayIsNot", horizontal, {409, 312, 0}, bit(1), {}, {}},
        {"EndBeatsACloserMidpoint", shortLine, {412, 303, 0}, bit(1) | bit(2), {}, Point3d(400, 300, 0), 1},
        {"Midpoint", shortLine, {412, 303, 0}, bit(2), {}, Point3d(415, 300, 0), 2},
        {"ApertureReachesUp",
         [](Snap& t) { appendTo(t.ms, line(Point3d(400, 310, 0), Point3d(500, 310, 0))); },
         {407, 300, 0},
         bit(1),
         {},
         Point3d(400, 310, 0),
         1},
        {"ApertureReachesDown",
         [](Snap& t) { appendTo(t.ms, line(Point3d(400, 290, 0), Point3d(500, 290, 0))); },
         {407, 300, 0},
         bit(1),
         {},
         Point3d(400, 290, 0),
         1},
        {"CircleCentre",
         [](Snap& t) { addCircle(t.db, Point3d(400, 300, 0), 10); },
         {403, 302, 0},
         bit(3),
         {},
         Point3d(400, 300, 0),
         3},
        {"CircleQuadrant", circle, {452, 303, 0}, bit(5), {}, Point3d(450, 300, 0), 5},
        {"ArcMidpoint",
         [](Snap& t) {
             auto arc = cad::db::Arc::createObject();
             arc->setCenter(Point3d(400, 300, 0));
             arc->setRadius(40);
             arc->setStartAngle(0);
             arc->setEndAngle(M_PI);
             appendTo(t.ms, arc);
         },
         {402, 338, 0},
         bit(2),
         {},
         Point3d(400, 340, 0),
         2},
        {"PolylineBulgeMidpoint",
         [](Snap& t) {
             appendTo(t.ms, polyline({{{400, 300}, 1.0}, {{460, 300}, 0.0}}));
         },
         {432, 272, 0},
         bit(2),
         {},
         Point3d(430, 270, 0),
         2},
        {"PolylineVertex",
         [](Snap& t) {
             appendTo(t.ms, polyline({{{300, 300}, 0.0}, {{400, 300}, 0.5}, {{400, 400}, 0.0}}));
         },
         {405, 296, 0},
         bit(1),
         {},
         Point3d(400, 300, 0),
         1},
        {"Node",
         [](Snap& t) {
             auto p = cad::db::Point::createObject();
             p->setPosition(Point3d(400, 300, 0));
             appendTo(t.ms, p);
         },
         {404, 303, 0},
         bit(4),
         {},
         Point3d(400, 300, 0),
         4},
        {"TextInsertion",
         [](Snap& t) {
             auto text = cad::db::Text::createObject();
             text->setDatabaseDefaults(t.db.get());
             text->setPosition(Point3d(400, 300, 0));
             text->setHeight(10);
             text->setTextString(QStringLiteral("HALL"));
             appendTo(t.ms, text);
         },
         {403, 304, 0},
         bit(7),
         {},
         Point3d(400, 300, 0),
         7},
        {"EndInsideNestedScaledBlocks", nested, {439, 309, 0}, bit(1), {}, Point3d(437.5, 307.5, 0), 1},
        {"InsertionOfTheOuterReference", nested, {402, 302, 0}, bit(7), {}, Point3d(400, 300, 0), 7},
        {"PerpendicularNeedsABasePoint", vertical, {402, 305, 0}, bit(8), {}, {}},
        {"Perpendicular", vertical, {402, 305, 0}, bit(8), Point3d(300, 300, 0), Point3d(400, 300, 0), 8},
        {"TangentNeedsABasePoint", circle, {445, 327, 0}, bit(9), {}, {}},
        {"Tangent", circle, {445, 327, 0}, bit(9), kTangentFrom, Point3d(tx, ty, 0), 9},
        {"Nearest", vertical, {405, 310, 0}, bit(10), {}, Point3d(400, 310, 0), 10},
        {"IntersectionOfTwoLines", cross, {403, 302, 0}, bit(6), {}, Point3d(400, 300, 0), 6},
        {"IntersectionBeatsNearest", cross, {403, 302, 0}, bit(6) | bit(10), {}, Point3d(400, 300, 0), 6},
        {"IntersectionOfAPolylineWithItself",
         [](Snap& t) {
             appendTo(t.ms, polyline({{{380, 280}, 0.0}, {{420, 320}, 0.0}, {{420, 280}, 0.0}, {{380, 320}, 0.0}}));
         },
         {402, 303, 0},
         bit(6),
         {},
         Point3d(400, 300, 0),
         6},
        {"IntersectionThroughABlockReference",
         [](Snap& t) {
             const cad::db::ObjectId block = newBlock(t.db, QStringLiteral("B"));
             appendTo(block, line(Point3d(0, -10, 0), Point3d(0, 10, 0)));
             appendTo(t.ms, reference(block, Point3d(400, 300, 0), 2.0));
             appendTo(t.ms, line(Point3d(380, 300, 0), Point3d(420, 300, 0)));
         },
         {403, 302, 0},
         bit(6),
         {},
         Point3d(400, 300, 0),
         6},
        {"NoRealIntersectionAtTwoHeights", crossAtTwoHeights, {403, 302, 0}, bit(6), {}, {}},
        {"ApparentIntersection", crossAtTwoHeights, {403, 302, 0}, bit(11), {}, Point3d(400, 300, 0), 11},
        {"ApparentAndParallelAloneOnOneLine", horizontal, {450, 303, 0}, bit(11) | bit(12), {}, {}},
        {"AllModesPreferTheEnd",
         horizontal,
         {404, 303, 0},
         OSnapManager::kAllModes,
         Point3d(300, 200, 0),
         Point3d(400, 300, 0),
         1},
    };
}

} // namespace osnaptest

using namespace osnaptest;

TEST_F(Snap, EachModeFindsItsPoint)
{
    for (const ModeCase& c : modeCases()) {
        SCOPED_TRACE(c.name);
        newDrawing();
        c.drawing(*this);
        show();
        w.view->editor().osnapManager().reset();
        const std::optional<Point3d> got = snapAt(c.cursor, c.mask, c.base ? &*c.base : nullptr);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got)
            continue;
        EXPECT_NEAR(got->x, c.expected->x, 1e-6);
        EXPECT_NEAR(got->y, c.expected->y, 1e-6);
        EXPECT_EQ(mode(), c.mode);
    }
}

TEST_F(Snap, ParallelFollowsTheLastHoveredSegment)
{
    appendTo(ms, line(Point3d(300, 400, 0), Point3d(400, 500, 0)));
    show();
    const Point3d base(400, 300, 0);
    w.view->editor().osnapManager().reset();
    // Away from the line and before it was hovered: nothing.
    EXPECT_FALSE(snapAt(Point3d(452, 349, 0), bit(12), &base));
    // Hovering the line takes its direction; near the line through the base point the
    // cursor then snaps onto it.
    snapAt(Point3d(352, 450, 0), bit(12), &base);
    const std::optional<Point3d> got = snapAt(Point3d(452, 349, 0), bit(12), &base);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->x, 450.5, 1e-9);
    EXPECT_NEAR(got->y, 350.5, 1e-9);
    EXPECT_EQ(mode(), OSnapManager::kParallel);
    // A new prompt forgets the direction.
    w.view->editor().osnapManager().reset();
    EXPECT_FALSE(snapAt(Point3d(452, 349, 0), bit(12), &base));
}

TEST_F(Snap, OffAndMaskedModesFindNothing)
{
    appendTo(ms, line(Point3d(400, 300, 0), Point3d(500, 300, 0)));
    show();
    EXPECT_TRUE(snapAt(Point3d(404, 303, 0), OSnapManager::kAllModes));
    w.view->setOsnapEnabled(false);
    EXPECT_FALSE(snapAt(Point3d(404, 303, 0), OSnapManager::kAllModes));
    EXPECT_EQ(mode(), OSnapManager::kNone) << "the marker goes with snap switched off";
    w.view->setOsnapEnabled(true);
    EXPECT_FALSE(snapAt(Point3d(404, 303, 0), 0));
}

TEST(OSnapManagerCentres, TheNinthCentreRemovesTheFirstAndEqualRecordsCountOnce)
{
    OSnapManager m;
    for (int i = 0; i < 9; ++i) {
        OSnapManager::TrackedSnapPoint c;
        c.path = {cad::db::ObjectId()};
        c.marker = i;
        c.point = Point3d(i, 0, 0);
        m.addTrackedCentre(c);
        m.addTrackedCentre(c);
    }
    ASSERT_EQ(m.trackedCentres().size(), 8u);
    EXPECT_EQ(m.trackedCentres().front().marker, 1);
    EXPECT_EQ(m.trackedCentres().back().marker, 8);
    m.reset();
    EXPECT_EQ(m.trackedCentres().size(), 8u) << "a new prompt keeps them";
    m.clearCentres();
    EXPECT_TRUE(m.trackedCentres().empty());
}

// The centres of the drawing's first entities, block references walked into, at most
// seven; a refresh follows moved entities and drops erased ones; their crosses are
// repainted on demand.
TEST_F(Snap, TrackedCentresComeFromTheDrawingAndFollowIt)
{
    const cad::db::ObjectId first = addCircle(db, Point3d(100, 100, 0), 10);
    const cad::db::ObjectId block = newBlock(db, QStringLiteral("ROUND"));
    const cad::db::ObjectId inner = appendTo(block, [] {
        auto c = cad::db::Circle::createObject();
        c->setCenter(Point3d(5, 5, 0));
        c->setRadius(2);
        return c;
    }());
    const cad::db::ObjectId ref = appendTo(ms, reference(block, Point3d(200, 100, 0), 2.0));
    appendTo(ms, line(Point3d(0, 0, 0), Point3d(50, 0, 0)));
    std::vector<cad::db::ObjectId> more;
    for (int i = 0; i < 8; ++i)
        more.push_back(addCircle(db, Point3d(300 + 20 * i, 100, 0), 5));
    show();
    OSnapManager& m = w.view->editor().osnapManager();
    m.trackCentres(db.get());
    const auto& centres = m.trackedCentres();
    ASSERT_EQ(centres.size(), 7u);
    EXPECT_EQ(centres[0].path, cad::db::ObjectIdArray{first});
    EXPECT_EQ(centres[0].point, Point3d(100, 100, 0));
    EXPECT_EQ(centres[1].path, (cad::db::ObjectIdArray{inner, ref}));
    EXPECT_EQ(centres[1].point, Point3d(210, 110, 0));
    EXPECT_EQ(centres[6].path, cad::db::ObjectIdArray{more[4]});

    first.open<cad::db::Circle>(cad::db::kForWrite)->setCenter(Point3d(120, 90, 0));
    ref.open<cad::db::BlockReference>(cad::db::kForWrite)->setPosition(Point3d(250, 100, 0));
    more[0].open<cad::db::Entity>(cad::db::kForWrite)->erase();
    m.refreshCentres();
    ASSERT_EQ(centres.size(), 6u);
    EXPECT_EQ(centres[0].point, Point3d(120, 90, 0));
    EXPECT_EQ(centres[1].point, Point3d(260, 110, 0));
    EXPECT_EQ(centres[2].path, cad::db::ObjectIdArray{more[1]});

    // A snap gives the manager its view; the crosses' pixels are drawn again.
    Point3d p(600, 600, 0);
    w.view->editor().snap(p, nullptr);
    w.view->redraw();
    (void)w.view->grabFramebuffer();
    ASSERT_TRUE(w.gsView()->isValid());
    m.invalidateCentres();
    EXPECT_FALSE(w.gsView()->isValid());
}

// A release of the left button tracks the drawing's centres again: while the drawing is
// unchanged the walk it made is kept; circles added to a block it knew as without centres,
// to the space, and their erasure are seen at the next release.
TEST_F(Snap, ClicksTrackTheCentresOfTheDrawingAsItChanges)
{
    const cad::db::ObjectId block = newBlock(db, QStringLiteral("BOOTH"));
    appendTo(block, line(Point3d(0, 0, 0), Point3d(10, 0, 0)));
    std::vector<cad::db::ObjectId> refs;
    for (int i = 0; i < 3; ++i)
        refs.push_back(appendTo(ms, reference(block, Point3d(100 + 50 * i, 100, 0), 1.0)));
    show();
    OSnapManager& m = w.view->editor().osnapManager();
    const QPoint empty = w.toPixel(Point3d(600, 500, 0));
    w.release(empty);
    EXPECT_TRUE(m.trackedCentres().empty());
    const int walks = m.centreWalks();
    w.release(empty);
    w.release(empty);
    EXPECT_EQ(m.centreWalks(), walks) << "nothing changed: no walk";

    auto inner = cad::db::Circle::createObject();
    inner->setCenter(Point3d(5, 5, 0));
    inner->setRadius(2);
    const cad::db::ObjectId circle = appendTo(block, inner);
    w.release(empty);
    const auto& centres = m.trackedCentres();
    ASSERT_EQ(centres.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(centres[i].path, (cad::db::ObjectIdArray{circle, refs[i]}));
        EXPECT_EQ(centres[i].point, Point3d(105 + 50 * double(i), 105, 0));
    }

    circle.open<cad::db::Entity>(cad::db::kForWrite)->erase();
    const cad::db::ObjectId loose = addCircle(db, Point3d(400, 300, 0), 10);
    w.release(empty);
    ASSERT_EQ(centres.size(), 1u);
    EXPECT_EQ(centres[0].path, cad::db::ObjectIdArray{loose});
    // What a snap added goes with the next release of an unchanged drawing.
    OSnapManager::TrackedSnapPoint added;
    added.path = {refs[0]};
    added.point = Point3d(1, 2, 0);
    m.addTrackedCentre(added);
    w.release(empty);
    EXPECT_EQ(centres.size(), 1u);
}

// The walk opens at most kEntitiesWalked entities: a circle after as many lines is not
// tracked, and is once one line before it goes.
TEST_F(Snap, TheWalkForCentresEndsAfterItsShareOfEntities)
{
    std::vector<cad::db::ObjectId> lines;
    for (int i = 0; i < OSnapManager::kEntitiesWalked; ++i)
        lines.push_back(appendTo(ms, line(Point3d(0, i, 0), Point3d(10, i, 0))));
    const cad::db::ObjectId circle = addCircle(db, Point3d(100, 100, 0), 10);
    show();
    OSnapManager& m = w.view->editor().osnapManager();
    m.trackCentres(db.get());
    EXPECT_TRUE(m.trackedCentres().empty());
    lines.front().open<cad::db::Entity>(cad::db::kForWrite)->erase();
    m.trackCentres(db.get());
    ASSERT_EQ(m.trackedCentres().size(), 1u);
    EXPECT_EQ(m.trackedCentres().front().path, cad::db::ObjectIdArray{circle});
}

// Attaching a drawing leaves the walk of its centres until after its first frame (the
// view's first paint sees no walk); the centres are there at the next turn of the event loop.
TEST_F(Snap, TheFirstWalkOfTheCentresWaitsForTheFirstFrame)
{
    show();
    OSnapManager& m = w.view->editor().osnapManager();
    newDrawing();
    const cad::db::ObjectId circle = addCircle(db, Point3d(100, 100, 0), 10);
    const int walks = m.centreWalks();
    w.view->attachDatabase(db, 0);
    EXPECT_EQ(m.centreWalks(), walks);
    // What was queued runs, without a frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(m.centreWalks(), walks) << "no frame yet";
    w.view->paintNow();
    EXPECT_EQ(m.centreWalks(), walks);
    EXPECT_TRUE(m.trackedCentres().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(m.centreWalks(), walks + 1);
    ASSERT_EQ(m.trackedCentres().size(), 1u);
    EXPECT_EQ(m.trackedCentres().front().path, cad::db::ObjectIdArray{circle});
}

// A drawing of many booths is walked for its centres in slices after its first frame (and
// after the work that painted it), the event loop turning between them: a change meanwhile starts the walk again (the drawing as
// it is then), a click finishes it at once, and no slice walks again after that.
TEST_F(Snap, TheWalkOfTheCentresOfManyBoothsLetsTheEventLoopTurn)
{
    show();
    OSnapManager& m = w.view->editor().osnapManager();
    EditorObject::setCentreSlice(0);
    const auto restore = qScopeGuard([] { EditorObject::setCentreSlice(EditorObject::kCentreSliceMs); });
    newDrawing();
    // Booths of their own blocks, without centres; the only circle comes last.
    for (int i = 0; i < 200; ++i) {
        const cad::db::ObjectId block = newBlock(db, QStringLiteral("BOOTH%1").arg(i));
        appendTo(block, line(Point3d(0, 0, 0), Point3d(10, 0, 0)));
        appendTo(ms, reference(block, Point3d(20.0 * i, 0, 0), 1.0));
    }
    const cad::db::ObjectId last = addCircle(db, Point3d(100, 100, 0), 10);
    auto turnUntilCentres = [&] {
        for (int i = 0; i < 1000 && m.trackedCentres().empty(); ++i)
            QCoreApplication::processEvents();
    };

    const int walks = m.centreWalks();
    w.view->attachDatabase(db, 0);
    w.view->paintNow();
    {
        // The open's progress lets events run: the walk waits until the open is over.
        const AppContext::WorkScope opening;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(m.centreWalks(), walks) << "no walk while the drawing is in work";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(m.centreWalks(), walks + 1) << "the walk began";
    EXPECT_TRUE(m.trackedCentres().empty()) << "one turn of the loop walks a slice, not the drawing";
    // Changed in the middle of the walk: the circle walked is gone, another is drawn.
    last.open<cad::db::Entity>(cad::db::kForWrite)->erase();
    const cad::db::ObjectId other = addCircle(db, Point3d(300, 100, 0), 10);
    turnUntilCentres();
    ASSERT_EQ(m.trackedCentres().size(), 1u);
    EXPECT_EQ(m.trackedCentres().front().path, cad::db::ObjectIdArray{other});

    // Once more, finished by a click.
    const cad::db::ObjectId third = addCircle(db, Point3d(400, 100, 0), 10);
    w.view->attachDatabase(db, 0);
    w.view->paintNow();
    QCoreApplication::processEvents();
    const int begun = m.centreWalks();
    EXPECT_TRUE(m.trackedCentres().empty());
    w.release(w.toPixel(Point3d(600, 500, 0)));
    ASSERT_EQ(m.trackedCentres().size(), 2u);
    EXPECT_EQ(m.trackedCentres().back().path, cad::db::ObjectIdArray{third});
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m.centreWalks(), begun);
    EXPECT_EQ(m.trackedCentres().size(), 2u);

    // Walked in slices of no time at all, a call walks a few of the booths.
    const cad::db::ObjectId fourth = addCircle(db, Point3d(500, 100, 0), 10);
    int slices = 1;
    while (!m.trackCentresFor(db.get(), 0) && slices < 1000)
        ++slices;
    EXPECT_GT(slices, 5);
    ASSERT_EQ(m.trackedCentres().size(), 3u);
    EXPECT_EQ(m.trackedCentres().back().path, cad::db::ObjectIdArray{fourth});
}

// A block that nests another is looked at again after every change, also after the change
// that once dropped what the walk knew of it: a circle drawn into the inner block after two
// edits shows at the next release.
TEST_F(Snap, ChangesInsideNestedBlocksAreSeenAfterEveryEdit)
{
    const cad::db::ObjectId inner = newBlock(db, QStringLiteral("INNER"));
    appendTo(inner, line(Point3d(0, 0, 0), Point3d(10, 0, 0)));
    const cad::db::ObjectId outer = newBlock(db, QStringLiteral("OUTER"));
    const cad::db::ObjectId innerRef = appendTo(outer, reference(inner, Point3d(5, 5, 0), 1.0));
    const cad::db::ObjectId outerRef = appendTo(ms, reference(outer, Point3d(100, 100, 0), 1.0));
    const cad::db::ObjectId loose = appendTo(ms, line(Point3d(0, 0, 0), Point3d(50, 0, 0)));
    show();
    OSnapManager& m = w.view->editor().osnapManager();
    const QPoint empty = w.toPixel(Point3d(600, 500, 0));
    w.release(empty);
    EXPECT_TRUE(m.trackedCentres().empty());
    for (int edit = 0; edit < 2; ++edit) {
        loose.open<cad::db::Line>(cad::db::kForWrite)->setEndPoint(Point3d(60 + edit, 0, 0));
        w.release(empty);
        EXPECT_TRUE(m.trackedCentres().empty()) << edit;
    }
    auto c = cad::db::Circle::createObject();
    c->setCenter(Point3d(1, 2, 0));
    c->setRadius(1);
    const cad::db::ObjectId circle = appendTo(inner, c);
    w.release(empty);
    ASSERT_EQ(m.trackedCentres().size(), 1u);
    EXPECT_EQ(m.trackedCentres().front().path, (cad::db::ObjectIdArray{circle, innerRef, outerRef}));
    EXPECT_EQ(m.trackedCentres().front().point, Point3d(106, 107, 0));
}

namespace osnaptest {

// Yellow pixels (the snap marker) within a box around a pixel.
int markerPixels(const QImage& image, const QPoint& at, int half = 9)
{
    int n = 0;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (!image.rect().contains(p))
                continue;
            const QColor c(image.pixel(p));
            n += c.red() > 200 && c.green() > 200 && c.blue() < 80;
        }
    return n;
}

} // namespace osnaptest

// The real view in a point prompt: moves of the mouse snap, the marker shows at the snap
// point and goes when nothing snaps; the pick answers with the snap point; hovered circles
// leave their centres to snap to, and the drawing's centres are tracked again after the
// pick, so that the next prompt snaps to them too.
TEST_F(Snap, PromptShowsTheMarkerAndPicksTheSnapPoint)
{
    appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    addCircle(db, Point3d(500, 300, 0), 40);
    show();
    w.view->setOsnapModes(bit(1) | bit(3));
    std::vector<Point3d> picked;
    ScopedCommand cmd(QStringLiteral("SNAPPROMPT"), 1, [&](cad::ed::CommandContext*) {
        picked.push_back(w.view->getPoint(QStringLiteral("First:")));
        picked.push_back(w.view->getPoint(QStringLiteral("Second:")));
    });
    const QPoint end = w.toPixel(Point3d(400, 300, 0));
    const QPoint centre = w.toPixel(Point3d(500, 300, 0));
    int atEnd = 0, away = 0, atCentre = 0, centreNextPrompt = 0;
    w.script({
        [&] {
            w.move(end + QPoint(6, -5));
            atEnd = markerPixels(w.view->grabFramebuffer(), end);
            w.move(end + QPoint(40, -40));
            away = markerPixels(w.view->grabFramebuffer(), end);
            // Over the circle's edge, then over its empty centre.
            w.move(w.toPixel(Point3d(540, 300, 0)) + QPoint(2, 0));
            w.move(centre + QPoint(3, 3));
            atCentre = markerPixels(w.view->grabFramebuffer(), centre);
            w.press(centre + QPoint(3, 3));
            w.release(centre + QPoint(3, 3));
        },
        [&] {
            w.move(centre + QPoint(60, 60));
            w.move(centre + QPoint(3, 3));
            centreNextPrompt = markerPixels(w.view->grabFramebuffer(), centre);
            w.move(end + QPoint(-4, 3));
            w.press(end + QPoint(-4, 3));
            w.release(end + QPoint(-4, 3));
        },
    });
    w.view->executeCommand(QStringLiteral("SNAPPROMPT"));
    EXPECT_GT(atEnd, 20);
    EXPECT_EQ(away, 0);
    EXPECT_GT(atCentre, 20);
    EXPECT_GT(centreNextPrompt, 20);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0], Point3d(500, 300, 0));
    EXPECT_EQ(picked[1], Point3d(400, 300, 0));
}

// The modes ticked in the settings dialog are the modes the view snaps to.
TEST_F(Snap, TheDialogsMaskDrivesTheSnap)
{
    appendTo(ms, line(Point3d(400, 300, 0), Point3d(430, 300, 0)));
    show();
    w.view->setOsnapModes(OSnapManager::kAllModes);
    auto runDialog = [&](const char* button) {
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<SnapSettingDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            dialog->findChild<QCheckBox*>(QStringLiteral("checkEndPnt"))->setChecked(false);
            dialog->findChild<QPushButton*>(QLatin1String(button))->click();
        });
        poll.start();
        w.view->setOsnapModes(uint32_t(runSnapSettingDlg(int(w.view->osnapModes()))));
    };
    const Point3d cursor(412, 303, 0);
    runDialog("pushButton_cancel");
    Point3d p = cursor;
    ASSERT_TRUE(w.view->editor().snap(p, nullptr));
    EXPECT_EQ(p, Point3d(400, 300, 0));
    runDialog("pushButton_ok");
    p = cursor;
    ASSERT_TRUE(w.view->editor().snap(p, nullptr));
    EXPECT_EQ(p, Point3d(415, 300, 0)) << "without end points the midpoint is next";
}
