#include "ViewTestSupport.h"

#include "cad/gs/Model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace viewtest;
using cad::db::ObjectIdArray;
using cad::ge::Point3d;

namespace selectiontest {

// Two lines side by side and a circle to their right, all well apart on the screen.
class Selection : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        left = addLine(db, Point3d(0, 0, 0), Point3d(0, 100, 0));
        middle = addLine(db, Point3d(50, 0, 0), Point3d(50, 100, 0));
        circle = addCircle(db, Point3d(150, 50, 0), 20);
        w.attach(db);
    }
    bool highlighted(const cad::db::ObjectId& id) const { return w.view->device()->gsModel()->isHighlighted(id); }
    void click(const QPoint& p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w.move(p, Qt::NoButton, mods);
        w.press(p, Qt::LeftButton, mods);
        w.release(p, Qt::LeftButton, mods);
    }

    ViewWindow w;
    cad::db::DatabasePtr db;
    cad::db::ObjectId left, middle, circle;
};

} // namespace selectiontest

using namespace selectiontest;

TEST_F(Selection, ClickSelectsAddsAndShiftClickRemoves)
{
    QSignalSpy changes(w.view, &MvDwgViewCtrl::onSelectionChange);
    click(w.toPixel(Point3d(0, 50, 0)));
    EXPECT_EQ(w.view->selectedIds(), ObjectIdArray{left});
    EXPECT_TRUE(highlighted(left));
    EXPECT_EQ(changes.count(), 1);

    click(w.toPixel(Point3d(170, 50, 0)));
    EXPECT_EQ(w.view->selectedIds(), (ObjectIdArray{left, circle}));

    // A click on an object already selected changes nothing.
    click(w.toPixel(Point3d(0, 20, 0)));
    EXPECT_EQ(w.view->selectedIds(), (ObjectIdArray{left, circle}));

    // Off the line's grips (a Shift-click on a grip toggles the grip).
    click(w.toPixel(Point3d(0, 30, 0)), Qt::ShiftModifier);
    EXPECT_EQ(w.view->selectedIds(), ObjectIdArray{circle});
    EXPECT_FALSE(highlighted(left));
    EXPECT_TRUE(highlighted(circle));
}

TEST_F(Selection, PickAddZeroReplacesTheSelection)
{
    db->appServices()->setSetting(QStringLiteral("PICKADD"), 0);
    click(w.toPixel(Point3d(0, 50, 0)));
    click(w.toPixel(Point3d(50, 50, 0)));
    db->appServices()->setSetting(QStringLiteral("PICKADD"), 2);
    EXPECT_EQ(w.view->selectedIds(), ObjectIdArray{middle});
    EXPECT_FALSE(highlighted(left));
}

TEST_F(Selection, DraggedWindowAndCrossing)
{
    QSignalSpy changes(w.view, &MvDwgViewCtrl::onSelectionChange);
    // Left to right: what lies wholly inside (the middle line, not the circle it cuts).
    w.drag(w.toPixel(Point3d(25, -10, 0)), w.toPixel(Point3d(160, 110, 0)));
    EXPECT_EQ(w.view->selectedIds(), ObjectIdArray{middle});
    EXPECT_EQ(changes.count(), 1);

    w.escape();
    EXPECT_TRUE(w.view->selectedIds().empty());
    EXPECT_FALSE(highlighted(middle));

    // Right to left: what lies inside or crosses.
    w.drag(w.toPixel(Point3d(160, 110, 0)), w.toPixel(Point3d(25, -10, 0)));
    ObjectIdArray ids = w.view->selectedIds();
    std::sort(ids.begin(), ids.end());
    ObjectIdArray expected{middle, circle};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(Selection, WindowByTwoClicks)
{
    const QPoint a = w.toPixel(Point3d(-10, -10, 0));
    const QPoint b = w.toPixel(Point3d(60, 110, 0));
    w.move(a);
    w.script({[&] {
                  w.release(a); // the button came up where it went down: the corner is asked again
              },
              [&] { click(b); }});
    w.press(a);
    ObjectIdArray ids = w.view->selectedIds();
    std::sort(ids.begin(), ids.end());
    ObjectIdArray expected{left, middle};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(Selection, EscapeDuringTheWindowKeepsTheSelection)
{
    click(w.toPixel(Point3d(0, 50, 0)));
    const QPoint a = w.toPixel(Point3d(100, 10, 0));
    w.move(a);
    w.script({[&] { w.escape(); }});
    w.press(a);
    w.release(a);
    EXPECT_EQ(w.view->selectedIds(), ObjectIdArray{left});
    EXPECT_TRUE(highlighted(left));
}

TEST_F(Selection, SelectionPromptOfACommand)
{
    ObjectIdArray got;
    bool pickBox = false;
    ScopedCommand cmd(QStringLiteral("vtsel"), 1,
                      [&](cad::ed::CommandContext*) { got = w.view->getSelection(QStringLiteral("Select objects:")); });
    w.script({[&] {
                  pickBox = w.view->cursorDrawable()->isPickBox() && w.view->isSelecting();
                  click(w.toPixel(Point3d(50, 50, 0)));
              },
              [&] { click(w.toPixel(Point3d(150, 70, 0))); }, [&] { w.enter(); }});
    w.view->executeCommand(QStringLiteral("vtsel"), false);
    EXPECT_TRUE(pickBox);
    EXPECT_FALSE(w.view->isSelecting());
    EXPECT_FALSE(w.view->cursorDrawable()->isPickBox());
    EXPECT_EQ(got, (ObjectIdArray{middle, circle}));

    // With objects selected the prompt is not asked.
    w.view->selectAll();
    const quint64 serial = w.view->promptSerial();
    w.view->executeCommand(QStringLiteral("vtsel"), false);
    EXPECT_EQ(w.view->promptSerial(), serial);
    EXPECT_EQ(got.size(), 3u);
}

TEST_F(Selection, PickSingleAlwaysPrompts)
{
    cad::db::ObjectId got;
    ScopedCommand cmd(QStringLiteral("vtpick"), 1,
                      [&](cad::ed::CommandContext*) { got = w.view->pickSingle(QStringLiteral("pick one")); });
    w.view->selectAll();
    w.script({[&] { click(w.toPixel(Point3d(130, 50, 0))); }});
    w.view->executeCommand(QStringLiteral("vtpick"), false);
    EXPECT_EQ(got, circle);
}

// Typed coordinates pick what lies there also when the view shows another part of the
// drawing; the view stays where it was.
TEST_F(Selection, TypedPointPicksAnObjectOffTheScreen)
{
    cad::db::ObjectId got;
    ScopedCommand cmd(QStringLiteral("vtpickfar"), 1,
                      [&](cad::ed::CommandContext*) { got = w.view->pickSingle(QStringLiteral("pick one")); });
    w.showUnitPixels(Point3d(5000, 5000, 0));
    const Point3d target = w.gsView()->target();
    const double width = w.gsView()->fieldWidth();
    // A miss would ask again: the Escape then ends the pick empty.
    w.script({[&] {
                  w.type(QStringLiteral("170,50"));
                  w.enter();
              },
              [&] { w.escape(); }});
    w.view->executeCommand(QStringLiteral("vtpickfar"), false);
    EXPECT_EQ(got, circle);
    EXPECT_TRUE(w.gsView()->target().isEqualTo(target));
    EXPECT_DOUBLE_EQ(w.gsView()->fieldWidth(), width);
}

TEST_F(Selection, SelectAllAndUnselect)
{
    QSignalSpy changes(w.view, &MvDwgViewCtrl::onSelectionChange);
    w.view->selectAll();
    EXPECT_EQ(w.view->selectedIds(), (ObjectIdArray{left, middle, circle}));
    EXPECT_TRUE(highlighted(circle));
    EXPECT_TRUE(w.view->unselect());
    EXPECT_FALSE(highlighted(circle));
    // Nothing left to un-highlight: false, and still signalled.
    EXPECT_FALSE(w.view->unselect());
    EXPECT_EQ(changes.count(), 3);
}
