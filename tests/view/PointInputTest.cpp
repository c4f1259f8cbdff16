/*
 * Checks the prompts for points, drags, rotation, scale, shapes, text and selections by driving a
 * view with scripted mouse and key steps. A test hands run() a lambda that calls the routine and a
 * list of steps that answer it, then compares the returned point, flag or index and the state of
 * the drawing. The cases of a table share the fixture's line and view, so a case that changes the
 * line puts it back before the next one starts. Result variables are often preset to a value the
 * routine must not leave there, which shows that it wrote them.
 */
#include "JigTestSupport.h"

#include "cad/db/Dimension.h"
#include "db/DbModify.h"
#include "view/DwgJig.h"

#include <gtest/gtest.h>

using namespace jigtest;
using cad::db::ObjectIdArray;
using cad::ge::Point3d;

namespace pointinputtest {

// Adds nothing to JigFixture; the class gives these tests a suite name of their own.
class PointInput : public JigFixture {};

// Compares per coordinate with non-fatal checks, so one call can report x, y and z together. A
// failure is reported at the lines below and not at the caller, which is why loops over cases name
// the current case with SCOPED_TRACE.
void expectNear(const Point3d& a, const Point3d& b, double tol = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tol) << "x";
    EXPECT_NEAR(a.y, b.y, tol) << "y";
    EXPECT_NEAR(a.z, b.z, tol) << "z";
}

} // namespace pointinputtest

using namespace pointinputtest;

TEST_F(PointInput, KeywordAnswersAndTheirIndexes)
{
    // A keyword gives its index in the keyword string "Tt": "T" is 0 and "t" is 1, so case
    // matters. Negative results tell the other endings apart: -1 for a point or text that is no
    // keyword, -2 for an empty answer, -3 for Escape. "3,4" and "abc" both give -1; the difference
    // is that "abc" leaves the point as it was.
    const struct {
        const char* typed; // null: Escape
        int result;
        Point3d point;
    } cases[] = {
        {"T", 0, Point3d(7, 7, 0)},
        {"t", 1, Point3d(7, 7, 0)},
        {"", -2, Point3d(7, 7, 0)},
        {nullptr, -3, Point3d(7, 7, 0)},
        {"abc", -1, Point3d(7, 7, 0)},
        {"3,4", -1, Point3d(3, 4, 0)},
        {"-2.5,-0.5", -1, Point3d(-2.5, -0.5, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "Escape");
        // The start value (7, 7, 0) is also the expected point of the cases that must not write
        // one.
        Point3d p(7, 7, 0);
        // 99 is none of the expected results, so a routine that never returned a value is noticed.
        int r = 99;
        run(
            [&] {
                cad::RefPtr<DwgJigEntity> jig(new DwgJigEntity({}, Point3d()));
                r = promptPointOrKeyword(QString(), jig.get(), &p, QStringLiteral("Tt"));
            },
            {c.typed ? typed(QString::fromLatin1(c.typed)) : escape()});
        EXPECT_EQ(r, c.result);
        expectNear(p, c.point);
    }
}

TEST_F(PointInput, TypedDistanceGoesFromTheBasePointTowardTheCursor)
{
    // A number becomes a distance only if a tracker supplies the base point and the number is not
    // practically zero: "5" without a tracker and "0.0000001" with one both come back as other
    // input, just like "abc". A negative number goes away from the cursor.
    const struct {
        const char* typed;
        bool tracker;
        double distance; // 0: the other input is passed on
    } cases[] = {
        {"5", true, 5.0},         {"-5", true, -5.0}, {"2.5", true, 2.5},
        {"0.0000001", true, 0.0}, {"abc", true, 0.0}, {"5", false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Point3d p, cursor;
        bool passedOn = false;
        run(
            [&] {
                cad::RefPtr<DwgJigPoint> jig(new DwgJigPoint(Point3d(), nullptr, true));
                try {
                    p = promptPoint(QString(), c.tracker ? jig.get() : nullptr);
                } catch (const cad::ed::OtherInput& e) {
                    // The text must arrive exactly as typed, since the caller interprets it.
                    passedOn = e.string() == QString::fromLatin1(c.typed);
                }
            },
            {[&] {
                // The cursor lands on a whole pixel, so it may be slightly off (100, 0). The
                // position is read back from the view and the expected direction is computed from
                // that, not from the point asked for.
                w.move(w.toPixel(Point3d(100, 0, 0)));
                cursor = w.view->cursorPoint();
                w.type(QString::fromLatin1(c.typed));
                w.enter();
            }});
        if (c.distance == 0.0) {
            EXPECT_TRUE(passedOn);
        } else {
            // With the cursor near (100, 0) the direction is about (1, 0, 0), so "5" gives about
            // (5, 0, 0) and "-5" about (-5, 0, 0).
            const cad::ge::Vector3d dir = (cursor - Point3d()).normal();
            expectNear(p, Point3d() + dir * c.distance);
            // Guards the expectation itself: a cursor that never moved to the right would give
            // another direction.
            EXPECT_NEAR(dir.x, 1.0, 1e-3);
        }
    }
}

// With ortho on the preview runs along the base point's horizontal or vertical, and a typed
// distance goes along it, not along the raw cursor direction.
TEST_F(PointInput, TypedDistanceFollowsTheOrthoPreview)
{
    const Point3d base(10, 5, 0);
    // The four routines hand the point back through an out parameter; the lambdas bring them to
    // one signature so that the same steps and checks serve them all.
    const struct {
        const char* routine;
        std::function<Point3d()> ask; // the point the routine ended with
    } cases[] = {
        {"drag",
         [&] {
             Point3d given;
             EXPECT_TRUE(dragEntities(ObjectIdArray{line}, base, 4, QString(), {}, &given));
             return given;
         }},
        {"place",
         [&] {
             Point3d given;
             EXPECT_TRUE(placeEntity(line, base, 0, QString(), {}, &given));
             return given;
         }},
        {"circle",
         [&] {
             Point3d given;
             EXPECT_TRUE(promptCircle(QString(), &given, base));
             return given;
         }},
        {"mirror line",
         [&] {
             Point3d given;
             EXPECT_TRUE(promptMirrorLine(QString(), &given, base, ObjectIdArray{line}));
             return given;
         }},
    };
    w.view->setOrtho(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        // The larger offset from the base (10, 5) picks the axis. The cursor (110, 45) is off by
        // (100, 40), so 20 goes along x to (30, 5); (50, -95) is off by (40, -100), so 20 goes
        // down along y to (10, -15).
        for (const auto& [cursor, expected] :
             {std::pair{Point3d(110, 45, 0), Point3d(30, 5, 0)}, std::pair{Point3d(50, -95, 0), Point3d(10, -15, 0)}}) {
            // Taken before the routine runs, because the drag and the placement really move the
            // line.
            const Point3d start = lineStart();
            Point3d p;
            run([&] { p = c.ask(); }, {[&] {
                    w.move(w.toPixel(cursor));
                    w.type("20");
                    w.enter();
                }});
            expectNear(p, expected, 1e-6);
            // The moved line goes back for the next case.
            const cad::ge::Vector3d moved = lineStart() - start;
            // Routines that only ask for a point leave the line in place; their zero offset needs
            // no transform.
            if (moved.length() > 1e-9)
                DbModify::transformIds(cad::ge::Matrix3d::translation(-moved), {line});
        }
    }
    w.view->setOrtho(false);
}

// The prompt accepts a distance from the base point as well as coordinates, and returns false when
// it is ended without a point.
TEST_F(PointInput, NextPointTakesADistanceAndAsksAgainForText)
{
    Point3d p;
    bool ok = false;
    int prompts = 0;
    const auto ask = [&] {
        ++prompts;
        ok = promptNextPoint(QString(), &p, Point3d());
    };
    run(ask, {[&] {
            w.move(w.toPixel(Point3d(0, 100, 0)));
            w.type("3");
            w.enter();
        }});
    EXPECT_TRUE(ok);
    // The direction depends on the pixel the cursor hit, so x gets a loose tolerance, while the
    // distance from the base must be exactly the typed 3.
    EXPECT_NEAR(p.x, 0.0, 0.05);
    EXPECT_NEAR(p.distanceTo(Point3d()), 3.0, 1e-9);

    // "abc" is neither a point nor a distance. It does not end the call: the second step answers
    // the repeated prompt.
    run(ask, {typed("abc"), typed("10,-4.5")});
    EXPECT_TRUE(ok);
    expectNear(p, Point3d(10, -4.5, 0));

    // Three ways to end without a point: Escape, an empty Enter, and an answer holding just the
    // backspace character (code 8).
    const std::vector<std::function<void()>> ends[] = {
        {escape()}, {[&] { w.enter(); }}, {[&] { w.view->answerPrompt(QString(QChar(8))); }}};
    for (const auto& steps : ends) {
        // Set to true again each time, so that the false below comes from this call.
        ok = true;
        run(ask, steps);
        EXPECT_FALSE(ok);
    }
}

TEST_F(PointInput, DragsApplyOneTransformOnAcceptAndNothingOnEscape)
{
    // The cases show that bit 8 decides between copying and moving: 12, 14 and 9 contain it and
    // leave the original in place, while 4, 0, 2 and 3 move the line itself.
    const struct {
        int options;
        bool copies;
    } cases[] = {{4, false}, {0, false}, {2, false}, {12, true}, {14, true}, {9, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Escape: the drawing as it was, nothing opened for write, no undo.
        db->setSaved();
        const QStringList before = snapshot(db);
        // Cleared right before the drag, because restoring the line after a moving case also
        // writes to the drawing.
        counter.writes = 0;
        bool ok = true;
        run([&] { ok = dragEntities(ObjectIdArray{line}, Point3d(0, 0, 0), c.options, QString(), {}); }, {[&] {
                // Two moves let the preview follow the cursor before Escape, so a preview that
                // changed the drawing itself would show up in the checks below.
                w.move(w.toPixel(Point3d(50, 50, 0)));
                w.move(w.toPixel(Point3d(80, 60, 0)));
                w.escape();
            }});
        EXPECT_FALSE(ok);
        EXPECT_EQ(snapshot(db), before);
        EXPECT_EQ(counter.writes, 0);
        EXPECT_FALSE(db->isModified());

        // A typed point: one move or one copy by exactly (point - base).
        const size_t count = entityCount(db);
        const Point3d start = lineStart();
        Point3d given;
        run([&] { ok = dragEntities(ObjectIdArray{line}, Point3d(10, 5, 0), c.options, QString(), {}, &given); }, {[&] {
                // The cursor is left somewhere else on purpose: the typed point must win. From the
                // base (10, 5) to (110, 55.5) the offset is (100, 50.5), and (-50, 30) plays no
                // part.
                w.move(w.toPixel(Point3d(-50, 30, 0)));
                w.type("110,55.5");
                w.enter();
            }});
        EXPECT_TRUE(ok);
        expectNear(given, Point3d(110, 55.5, 0));
        if (c.copies) {
            EXPECT_EQ(entityCount(db), count + 1);
            expectNear(lineStart(), start);
            auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
            // A new entity is appended to model space, so the copy is the last id.
            auto copy = ms->entityIds().back().open<cad::db::Line>(cad::db::kForRead);
            expectNear(copy->startPoint(), start + cad::ge::Vector3d(100, 50.5, 0));
        } else {
            EXPECT_EQ(entityCount(db), count);
            expectNear(lineStart(), start + cad::ge::Vector3d(100, 50.5, 0));
            // Moved back for the next case.
            DbModify::transformIds(cad::ge::Matrix3d::translation(cad::ge::Vector3d(-100, -50.5, 0)), {line});
        }
        // Holds for moves and copies alike: whatever the drag did to the display of the original,
        // its stored visibility is back to visible, also with bit 1 set as in 9 and 3.
        EXPECT_EQ(line.open<cad::db::Entity>(cad::db::kForRead)->visibility(), cad::db::kVisible);
    }
}

TEST_F(PointInput, PreviewShowsInTheViewWhileTheDrawingStaysUntouched)
{
    // Option 1 leaves the line out of the view only; the preview follows the cursor.
    db->setSaved();
    const QStringList before = snapshot(db);
    counter.writes = 0;
    QImage idle, dragging;
    // Grabbed before the drag starts, to prove that the line is drawn at its own place and that
    // the target area is empty.
    idle = w.view->grabFramebuffer();
    const Point3d offset(100, -80, 0);
    bool ok = true;
    run([&] { ok = dragEntities(ObjectIdArray{line}, Point3d(0, 0, 0), 1, QString(), {}); }, {[&] {
            w.move(w.toPixel(offset));
            // The picture and the checks on the drawing have to be taken inside the step, while
            // the drag still waits; after Escape the preview is gone.
            dragging = w.view->grabFramebuffer();
            EXPECT_EQ(snapshot(db), before);
            EXPECT_EQ(counter.writes, 0);
            EXPECT_FALSE(db->isModified());
            w.escape();
        }});
    EXPECT_FALSE(ok);
    // The line's end (40, 20) serves as the probe. Shifted by the offset (100, -80) it should show
    // at (140, -60).
    const QPoint original = w.toPixel(Point3d(40, 20, 0));
    const QPoint moved = w.toPixel(Point3d(40, 20, 0) + (offset - Point3d()));
    EXPECT_TRUE(drawnNear(idle, original));
    EXPECT_FALSE(drawnNear(idle, moved));
    EXPECT_FALSE(drawnNear(dragging, original));
    EXPECT_TRUE(drawnNear(dragging, moved));
    EXPECT_EQ(snapshot(db), before);
    // Shown again after the drag.
    EXPECT_TRUE(drawnNear(w.view->grabFramebuffer(), original));
}

// Each "T" or "t" makes the cursor hold the next corner of the extents, clockwise from the top
// right; the fourth press is back at the start. The final offset is the typed point minus the
// corner held by then.
TEST_F(PointInput, CornerWalkAppliesTheOffsetThePreviewShows)
{
    // The line's extents are 40 wide and 20 high; the grab point starts at (40, 20).
    const Point3d grabs[] = {Point3d(40, 20, 0), Point3d(40, 0, 0),  Point3d(0, 0, 0),
                             Point3d(0, 20, 0),  Point3d(40, 20, 0), Point3d(40, 0, 0)};
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE(n);
        // Moving (0 and 2) and copying (8) must use the same offset.
        for (const int options : {0, 2, 8}) {
            SCOPED_TRACE(options);
            const Point3d start = lineStart();
            const size_t count = entityCount(db);
            std::vector<std::function<void()>> steps;
            // Upper and lower case alternate, so both have to advance the walk.
            for (int i = 0; i < n; ++i)
                steps.push_back(typed(i % 2 ? "t" : "T"));
            // Added after the n corner keys, this step gives the target and ends the drag.
            steps.push_back([&] {
                w.type("100,100");
                w.enter();
            });
            bool ok = false;
            Point3d given;
            run(
                [&] {
                    ok = dragEntitiesByCorner(ObjectIdArray{line}, Point3d(40, 20, 0), options, QString(), {}, &given);
                },
                steps);
            // Fatal, because the checks and the undo below assume that the drag took place.
            ASSERT_TRUE(ok);
            // One press holds (40, 0), so the offset to (100, 100) is (60, 100); with none it
            // holds (40, 20) and the offset is (60, 80).
            const cad::ge::Vector3d offset = Point3d(100, 100, 0) - grabs[n];
            if (options & 8) {
                EXPECT_EQ(entityCount(db), count + 1);
                auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
                expectNear(ms->entityIds().back().open<cad::db::Line>(cad::db::kForRead)->startPoint(), start + offset);
                // Erasing the copy brings the entity count and the last id back to what the next
                // round expects.
                DbModify::eraseId(ms->entityIds().back());
            } else {
                expectNear(lineStart(), start + offset);
                DbModify::transformIds(cad::ge::Matrix3d::translation(-offset), {line});
            }
        }
    }
}

TEST_F(PointInput, CornerWalkPreviewStandsWhereTheResultWillBe)
{
    // After one T the cursor holds the corner (40, 0): the line's start shows at cursor - (40, 0).
    QImage image;
    // With (40, 0) held the offset is (60, 60), which takes the line's middle from (20, 10) to
    // (80, 70), the spot probed below.
    const Point3d cursor(100, 60, 0);
    run([&] { dragEntitiesByCorner(ObjectIdArray{line}, Point3d(40, 20, 0), 0, QString(), {}); },
        {typed("T"), [&] {
             w.move(w.toPixel(cursor));
             image = w.view->grabFramebuffer();
             w.escape();
         }});
    // The line shows from (60, 60) to (100, 80); not from (60, 20) to (100, 40).
    EXPECT_TRUE(drawnNear(image, w.toPixel(Point3d(80, 70, 0))));
    // (80, 30) is where the middle would show if the walk had raised the held corner by the height
    // of 20 instead of lowering it.
    EXPECT_FALSE(drawnNear(image, w.toPixel(Point3d(80, 30, 0))));
    expectNear(lineStart(), Point3d(0, 0, 0));
}

TEST_F(PointInput, RotateByPointAndByTypedAngle)
{
    // A typed number is an angle in degrees, counterclockwise when positive: 90 takes (40, 20) to
    // (-20, 40). A typed point gives the angle of the direction from the base to it, so "0,10"
    // equals 90 and "-10,0" equals 180. Text such as "abc" makes the prompt ask again.
    const struct {
        std::vector<const char*> answers;
        bool ok;
        Point3d end; // of the line (0,0)-(40,20) rotated about (0,0)
    } cases[] = {
        {{"90"}, true, Point3d(-20, 40, 0)},          {{"-90"}, true, Point3d(20, -40, 0)},
        {{"0,10"}, true, Point3d(-20, 40, 0)},        {{"-10,0"}, true, Point3d(-40, -20, 0)},
        {{"abc", "180"}, true, Point3d(-40, -20, 0)}, {{nullptr}, false, Point3d(40, 20, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front() ? c.answers.front() : "Escape");
        std::vector<std::function<void()>> steps;
        for (const char* a : c.answers)
            steps.push_back(a ? typed(QString::fromLatin1(a)) : escape());
        // Starts as the opposite of the expected result, so a call that never assigned it fails.
        bool ok = !c.ok;
        Point3d p;
        // Cleared per case, because the restore at the end of the loop opens the line for write.
        counter.writes = 0;
        run([&] { ok = rotateEntities(QString(), &p, Point3d(), ObjectIdArray{line}); }, steps);
        EXPECT_EQ(ok, c.ok);
        expectNear(lineEnd(), c.end, 1e-9);
        if (!c.ok) {
            EXPECT_EQ(counter.writes, 0);
        }
        // The end points are set to their original values instead of rotating back, so no rounding
        // error carries over to the next case.
        line.open<cad::db::Line>(cad::db::kForWrite)->setEndPoint(Point3d(40, 20, 0));
        line.open<cad::db::Line>(cad::db::kForWrite)->setStartPoint(Point3d(0, 0, 0));
    }
}

TEST_F(PointInput, ScaleByPointAndByTypedFactor)
{
    // A typed number is the factor itself; a typed point gives its distance from the base (6, 0)
    // as the factor, so "8,0" scales by 2. "6.00005,0" is so close to the base that the size stays
    // the same. Negative numbers, zero and text are refused and asked again, so "-1", "0", "abc",
    // "3" ends with 3.
    const struct {
        std::vector<const char*> answers;
        bool ok;
        double factor;
    } cases[] = {
        {{"2"}, true, 2.0},
        {{"0.5"}, true, 0.5},
        {{"8,0"}, true, 2.0},
        {{"6.00005,0"}, true, 1.0},
        {{"-1", "0", "abc", "3"}, true, 3.0},
        {{nullptr}, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front() ? c.answers.front() : "Escape");
        std::vector<std::function<void()>> steps;
        for (const char* a : c.answers)
            steps.push_back(a ? typed(QString::fromLatin1(a)) : escape());
        bool ok = !c.ok;
        Point3d p;
        run([&] { ok = scaleEntities(QString(), &p, Point3d(6, 0, 0), ObjectIdArray{line}); }, steps);
        EXPECT_EQ(ok, c.ok);
        // The line's end lies (34, 20) from the base. Factor 2 puts it at (74, 40), and factor 1,
        // also used for Escape, leaves it at (40, 20).
        expectNear(lineEnd(), Point3d(6 + 34 * c.factor, 20 * c.factor, 0), 1e-9);
        line.open<cad::db::Line>(cad::db::kForWrite)->setEndPoint(Point3d(40, 20, 0));
        line.open<cad::db::Line>(cad::db::kForWrite)->setStartPoint(Point3d(0, 0, 0));
    }
}

// The routine just asks for the second point of the mirror line. Accepting an answer must not
// mirror or open anything in the drawing; that is left to the caller.
TEST_F(PointInput, MirrorLineReturnsThePointAndLeavesTheDrawing)
{
    const QStringList before = snapshot(db);
    counter.writes = 0;
    Point3d p;
    bool ok = false;
    run([&] { ok = promptMirrorLine(QString(), &p, Point3d(0, 0, 0), ObjectIdArray{line}); }, {typed("0,10")});
    EXPECT_TRUE(ok);
    expectNear(p, Point3d(0, 10, 0));
    EXPECT_EQ(snapshot(db), before);
    EXPECT_EQ(counter.writes, 0);
    run([&] { ok = promptMirrorLine(QString(), &p, Point3d(0, 0, 0), ObjectIdArray{line}); }, {escape()});
    EXPECT_FALSE(ok);
}

TEST_F(PointInput, RectangleByCornerOrWidthAndHeight)
{
    // From the first corner (100, 100), "D" or "d" asks for width and height, which may be
    // negative: -50 and 20.5 lead to (50, 120.5). Zero or text repeats the question it answered. A
    // corner with no height, such as "150,100", is refused too. An empty answer or Escape returns
    // false.
    const struct {
        std::vector<const char*> answers;
        bool ok;
        Point3d corner;
    } cases[] = {
        {{"D", "50", "20"}, true, Point3d(150, 120, 0)},
        {{"d", "-50", "20.5"}, true, Point3d(50, 120.5, 0)},
        {{"D", "0", "x", "50", "0", "20"}, true, Point3d(150, 120, 0)},
        {{"130,140"}, true, Point3d(130, 140, 0)},
        {{"x", "130,140"}, true, Point3d(130, 140, 0)},
        {{"150,100", "130,90"}, true, Point3d(130, 90, 0)},
        {{""}, false, Point3d(1, 2, 0)},
        {{nullptr}, false, Point3d(1, 2, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front() ? c.answers.front() : "Escape");
        std::vector<std::function<void()>> steps;
        for (const char* a : c.answers)
            steps.push_back(a ? typed(QString::fromLatin1(a)) : escape());
        // (1, 2, 0) comes back in the cases that fail, which shows that the caller's corner is
        // left alone.
        Point3d corner(1, 2, 0);
        bool ok = !c.ok;
        run([&] { ok = promptRectangle(&corner, Point3d(100, 100, 0)); }, steps);
        EXPECT_EQ(ok, c.ok);
        expectNear(corner, c.corner);
    }
}

TEST_F(PointInput, PolygonAndPolylinePoints)
{
    cad::ge::Point3dArray points;
    // "abc" adds no vertex and does not end the input; Enter closes the list with the three points
    // given.
    run([&] { points = promptPolygonPoints(QString()); },
        {typed("0,0"), typed("10,0"), typed("abc"), typed("10,10"), [&] { w.enter(); }});
    EXPECT_EQ(points, (cad::ge::Point3dArray{Point3d(0, 0, 0), Point3d(10, 0, 0), Point3d(10, 10, 0)}));

    // Clicks count where they are made.
    const QPoint a = w.toPixel(Point3d(-50, -50, 0)), b = w.toPixel(Point3d(50, -50, 0));
    run([&] { points = promptPolygonPoints(QString()); }, {[&] {
                                                               w.move(a);
                                                               w.press(a);
                                                               w.release(a);
                                                           },
                                                           [&] {
                                                               w.move(b);
                                                               w.press(b);
                                                               w.release(b);
                                                           },
                                                           [&] { w.enter(); }});
    ASSERT_EQ(points.size(), 2u);
    // The expected vertex is converted back from the pixel, because the pixel only approximates
    // (50, -50).
    expectNear(points[1], w.view->screenToWorld(b.x(), b.y()));

    // Escape before three vertices gives nothing; after them, the vertices given without
    // the moving one.
    points = {Point3d()};
    // The list is filled beforehand, so an empty one can only come from the routine's result.
    run([&] { points = promptPolygonPoints(QString()); }, {escape()});
    EXPECT_TRUE(points.empty());
    points = {Point3d()};
    run([&] { points = promptPolygonPoints(QString()); }, {typed("0,0"), typed("10,0"), escape()});
    EXPECT_TRUE(points.empty());
    // The cursor goes to (-60, 80) before Escape; that point follows the mouse but was never
    // given, so it must not become a fourth vertex.
    run([&] { points = promptPolygonPoints(QString()); }, {typed("0,0"), typed("10,0"), typed("10,10"), [&] {
                                                               w.move(w.toPixel(Point3d(-60, 80, 0)));
                                                               w.escape();
                                                           }});
    EXPECT_EQ(points, (cad::ge::Point3dArray{Point3d(0, 0, 0), Point3d(10, 0, 0), Point3d(10, 10, 0)}));

    run([&] { points = promptPolylinePoints(QString()); },
        {typed("0,0"), typed("10,0"), typed("10,10"), [&] { w.enter(); }});
    EXPECT_EQ(points, (cad::ge::Point3dArray{Point3d(0, 0, 0), Point3d(10, 0, 0), Point3d(10, 10, 0)}));
    run([&] { points = promptPolylinePoints(QString()); }, {escape()});
    EXPECT_TRUE(points.empty());
}

TEST_F(PointInput, CircleArcAndDimensionPoints)
{
    Point3d p;
    bool ok = false;
    // The point returned lies on the circle: the typed 5 is the radius, measured from the centre
    // toward the cursor.
    run([&] { ok = promptCircle(QString(), &p, Point3d(10, 10, 0)); }, {[&] {
            w.move(w.toPixel(Point3d(10, 110, 0)));
            w.type("5");
            w.enter();
        }});
    EXPECT_TRUE(ok);
    EXPECT_NEAR(p.distanceTo(Point3d(10, 10, 0)), 5.0, 1e-9);
    run([&] { ok = promptCircle(QString(), &p, Point3d(10, 10, 0)); }, {escape()});
    EXPECT_FALSE(ok);

    run([&] { ok = promptArc(QString(), &p, Point3d(0, 0, 0), Point3d(20, 0, 0)); }, {typed("10,-10")});
    EXPECT_TRUE(ok);
    expectNear(p, Point3d(10, -10, 0));
    // Text ends this prompt with false at the first answer, unlike promptNextPoint, which asks
    // again.
    run([&] { ok = promptArc(QString(), &p, Point3d(0, 0, 0), Point3d(20, 0, 0)); }, {typed("x")});
    EXPECT_FALSE(ok);

    // The dimension is never added to the drawing. The prompt sets the dimension line point on the
    // object it was given, and the entity count shows that it added nothing itself.
    auto dim = cad::db::AlignedDimension::createObject();
    dim->setDatabaseDefaults(db.get());
    dim->setXLine1Point(Point3d(0, 0, 0));
    dim->setXLine2Point(Point3d(40, 0, 0));
    const size_t count = entityCount(db);
    run([&] { ok = promptDimensionPoint(QString(), &p, dim); }, {typed("20,15")});
    EXPECT_TRUE(ok);
    expectNear(dim->dimLinePoint(), Point3d(20, 15, 0));
    EXPECT_EQ(entityCount(db), count);
}

TEST_F(PointInput, TextAndSelectionPrompts)
{
    QString text;
    // An empty answer takes the default; typed text replaces it.
    run([&] { text = promptText(QStringLiteral("name"), QStringLiteral("default")); }, {[&] { w.enter(); }});
    EXPECT_EQ(text, QStringLiteral("default"));
    run([&] { text = promptText(QStringLiteral("name"), QStringLiteral("default")); }, {typed("A-1")});
    EXPECT_EQ(text, QStringLiteral("A-1"));
    run([&] { text = promptString(QStringLiteral("name")); }, {typed("B2")});
    EXPECT_EQ(text, QStringLiteral("B2"));
    bool cancelled = false;
    run(
        [&] {
            // Escape at promptString is reported by an exception, since an empty string could not
            // be told from an answer. It is caught inside the lambda, before it can leave the
            // running command.
            try {
                promptString(QStringLiteral("name"));
            } catch (const cad::ed::Cancel&) {
                cancelled = true;
            }
        },
        {escape()});
    EXPECT_TRUE(cancelled);

    // Both results start out filled, so the empty ones after Escape must come from the routines.
    ObjectIdArray ids{line};
    cad::db::ObjectId picked = line;
    run([&] { ids = selectEntities(QStringLiteral("select")); }, {escape()});
    EXPECT_TRUE(ids.empty());
    run([&] { picked = pickEntity(QStringLiteral("pick")); }, {escape()});
    EXPECT_TRUE(picked.isNull());
    // The working selection answers without a prompt.
    w.view->selectAll();
    // No steps are given: with a working selection there is nothing to answer, and its three
    // entities are returned directly.
    run([&] { ids = selectEntities(QStringLiteral("select")); }, {});
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(PointInput, RoutinesWithoutAViewReportNothingDone)
{
    // With no view set there is nowhere to ask. Routines with a flag return false and the list
    // comes back empty, while promptPoint, which returns the point by value, throws Cancel.
    setPointInputView(nullptr);
    Point3d p;
    EXPECT_FALSE(promptPointWithPreview(QString(), &p));
    EXPECT_FALSE(dragEntities(ObjectIdArray{line}, Point3d(), 4, QString(), {}));
    EXPECT_TRUE(promptPolygonPoints(QString()).empty());
    EXPECT_THROW(promptPoint(QString()), cad::ed::Cancel);
}

// A point too far out for the view, typed as coordinates or as a distance, is refused with
// a message at every point prompt and asked for again; a point within the range is taken.
TEST_F(PointInput, FarPointsAreRefusedAndAskedAgain)
{
    const QString refusal = QStringLiteral("The point is too far out (coordinates up to 1e12); enter another.");
    // The limit holds for a single coordinate: in "5,-2e12,0" only y is beyond it. A distance is
    // judged by the point it leads to.
    const struct {
        const char* what;
        std::function<Point3d()> ask;
        const char* far;
    } cases[] = {
        {"coordinates", [] { return pointInputView()->getPoint(QStringLiteral("p:")); }, "1e17,0"},
        {"negative coordinates", [] { return pointInputView()->getPoint(QStringLiteral("p:")); }, "5,-2e12,0"},
        {"a distance",
         [] {
             cad::RefPtr<DwgJigPoint> jig(new DwgJigPoint(Point3d(), nullptr, true));
             return promptPoint(QString(), jig.get());
         },
         "1e17"},
        {"a distance or a keyword",
         [] {
             cad::RefPtr<DwgJigEntity> jig(new DwgJigEntity({}, Point3d()));
             Point3d p;
             promptPointOrKeyword(QString(), jig.get(), &p, QStringLiteral("Tt"));
             return p;
         },
         "1e13"},
        {"the next point",
         [] {
             Point3d p;
             promptNextPoint(QString(), &p, Point3d());
             return p;
         },
         "1e17"},
        {"a rectangle's corner",
         [] {
             Point3d p;
             promptRectangle(&p, Point3d(1, 1, 0));
             return p;
         },
         "1e17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied per case, so the refusal found below cannot be left over from an earlier one.
        w.view->historyBox()->clear();
        Point3d p;
        run([&] { p = c.ask(); }, {[&] {
                                       // A typed distance needs a direction. Toward (100, 50) from
                                       // the origin about 0.89 of it goes along x, so even 1e13
                                       // ends well beyond 1e12.
                                       w.move(w.toPixel(Point3d(100, 50, 0)));
                                       w.type(QString::fromLatin1(c.far));
                                       w.enter();
                                   },
                                   typed("3,4")});
        expectNear(p, Point3d(3, 4, 0));
        EXPECT_TRUE(w.view->historyLines().contains(refusal))
            << w.view->historyLines().join(QLatin1Char('|')).toStdString();
    }
    // At the edge of the range the point is taken.
    Point3d p;
    // The limit itself is allowed. Near 1e12 neighbouring doubles are about 0.0001 apart, so the
    // tolerance of 1e-6 in effect asks for the exact value.
    run([&] { p = pointInputView()->getPoint(QStringLiteral("p:")); }, {typed("1e12,-1e12")});
    expectNear(p, Point3d(1e12, -1e12, 0));
}
