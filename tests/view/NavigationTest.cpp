#include "ViewTestSupport.h"

#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/SymbolTables.h"
#include "cad/gs/PainterDevice.h"
#include "view/OrbitCtrl.h"
#include "view/RTDollyTracker.h"
#include "view/RTOrbitTracker.h"
#include "view/RTZoomTracker.h"
#include "view/ZoomCmd.h"
#include "view/ZoomWindow.h"

#include <QContextMenuEvent>
#include <cmath>
#include <gtest/gtest.h>

using namespace viewtest;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace navigationtest {

// A plan view of 700 × 500 pixels showing a field of 700 × 500 units about the origin, over
// a drawing whose extents are centred on the origin.
class Field700x500 : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        addLine(db, Point3d(-100, -50, 0), Point3d(100, 50, 0));
        ctx = std::make_unique<cad::gi::ContextForDbDatabase>(db.get());
        device = cad::gs::PainterDevice::create();
        layout = cad::gs::setupActiveLayoutViews(device.get(), ctx.get());
        ASSERT_TRUE(layout && layout->activeView());
        layout->onSize(cad::gs::DCRect(cad::gs::DCPoint(0, 500), cad::gs::DCPoint(700, 0)));
        view = layout->activeView();
        view->setView(Point3d(0, 0, 1000), Point3d(), Vector3d::kYAxis(), 700, 500);
        ASSERT_NEAR(view->fieldWidth(), 700, 1e-9);
        ASSERT_NEAR(view->fieldHeight(), 500, 1e-9);
    }
    // The world point of an eye point of the view as it is now.
    Point3d eye(double x, double y) const { return view->eyeToWorldMatrix() * Point3d(x, y, 0); }
    Vector3d direction() const { return (view->position() - view->target()).normal(); }
    double distance() const { return view->position().distanceTo(view->target()); }

    static constexpr double r = 500.0 / 9.0 * 7.0 / 2.0;
    static constexpr double knob = r / 20.0;

    cad::db::DatabasePtr db;
    std::unique_ptr<cad::gi::ContextForDbDatabase> ctx;
    cad::RefPtr<cad::gs::PainterDevice> device;
    cad::RefPtr<cad::gs::LayoutHelper> layout;
    cad::gs::View* view = nullptr;
};

void expectSamePoint(const Point3d& a, const Point3d& b, double tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

} // namespace navigationtest

using namespace navigationtest;

TEST_F(Field700x500, OrbitCircleAndKnobsPickTheMode)
{
    EXPECT_NEAR(r, 194.444, 1e-3);
    EXPECT_NEAR(knob, 9.722, 1e-3);
    const struct {
        double x, y;
        int mode;
    } cases[] = {
        {0, r, RTOrbitTracker::kHorizontalAxis},
        {0, -r, RTOrbitTracker::kHorizontalAxis},
        {0.6 * knob, r + 0.7 * knob, RTOrbitTracker::kHorizontalAxis},
        {r, 0, RTOrbitTracker::kUpAxis},
        {-r - 0.9 * knob, 0, RTOrbitTracker::kUpAxis},
        {0, r - 1.1 * knob, RTOrbitTracker::kFree},
        {0, 0, RTOrbitTracker::kFree},
        {100, -100, RTOrbitTracker::kFree},
        {0, r + 1.1 * knob, RTOrbitTracker::kRoll},
        {300, 0, RTOrbitTracker::kRoll},
        {-340, 240, RTOrbitTracker::kRoll},
    };
    for (const auto& c : cases) {
        RTOrbitTracker tracker;
        tracker.init(view, eye(c.x, c.y));
        EXPECT_EQ(tracker.mode(), c.mode) << c.x << ", " << c.y;
        EXPECT_NEAR(tracker.circleDiameter(), 2 * r, 1e-9);
        expectSamePoint(tracker.pivot(), Point3d(0, 0, 0), 1e-6, "pivot");
    }
}

// A travel of one circle diameter turns 180 degrees about the knob's axis; the camera keeps
// its distance to the target.
TEST_F(Field700x500, KnobDragOfOneDiameterTurnsHalfRound)
{
    const struct {
        Point3d from, to;
        Vector3d up;
    } cases[] = {
        {Point3d(0, r, 0), Point3d(0, -r, 0), Vector3d(0, -1, 0)}, // top knob dragged down
        {Point3d(0, -r, 0), Point3d(0, r, 0), Vector3d(0, -1, 0)}, // bottom knob dragged up
        {Point3d(r, 0, 0), Point3d(-r, 0, 0), Vector3d(0, 1, 0)},  // right knob: about the up vector
    };
    for (const auto& c : cases) {
        view->setView(Point3d(0, 0, 1000), Point3d(), Vector3d::kYAxis(), 700, 500);
        RTOrbitTracker tracker;
        tracker.init(view, eye(c.from.x, c.from.y));
        // A step on the way, then the end; the pointer's points as the turned view gives them.
        tracker.setValue(eye(c.from.x * 0.5 + c.to.x * 0.5, c.from.y * 0.5 + c.to.y * 0.5));
        tracker.setValue(eye(c.to.x, c.to.y));
        expectSamePoint(Point3d() + direction(), Point3d(0, 0, -1), 1e-9, "view direction");
        expectSamePoint(Point3d() + view->upVector().normal(), Point3d() + c.up, 1e-9, "up vector");
        EXPECT_NEAR(distance(), 1000, 1e-6);
        EXPECT_NEAR(view->fieldWidth(), 700, 1e-6);
    }
}

// Free orbit: half a diameter sideways turns 90 degrees about the view's vertical.
TEST_F(Field700x500, FreeOrbitTurnsByTheTravel)
{
    RTOrbitTracker tracker;
    tracker.init(view, eye(0, 0));
    ASSERT_EQ(tracker.mode(), RTOrbitTracker::kFree);
    tracker.setValue(eye(r, 0));
    EXPECT_NEAR(direction().angleTo(Vector3d::kZAxis()), M_PI / 2, 1e-9);
    EXPECT_NEAR(direction().y, 0.0, 1e-9);
    EXPECT_NEAR(distance(), 1000, 1e-6);
}

// Outside the circle the view rolls about its direction so that the drawing follows the
// pointer round the pivot.
TEST_F(Field700x500, RollOutsideTheCircleFollowsThePointer)
{
    RTOrbitTracker tracker;
    const Point3d grabbed = eye(300, 0);
    tracker.init(view, grabbed);
    ASSERT_EQ(tracker.mode(), RTOrbitTracker::kRoll);
    const QPoint pointer(350, 250 - 300); // eye (0, 300) on the screen
    tracker.setValue(eye(0, 300));
    expectSamePoint(Point3d() + direction(), Point3d(0, 0, 1), 1e-9, "the direction stays");
    EXPECT_NEAR(distance(), 1000, 1e-6);
    const Point3d shown = view->worldToDevice(grabbed);
    EXPECT_NEAR(shown.x, pointer.x(), 1e-6);
    EXPECT_NEAR(shown.y, pointer.y(), 1e-6);
}

// A press and release at one place, or points after reset(), change nothing.
TEST_F(Field700x500, PressAndReleaseInPlaceChangesNothing)
{
    for (const Point3d at : {Point3d(0, r, 0), Point3d(r, 0, 0), Point3d(20, 30, 0), Point3d(300, 10, 0)}) {
        RTOrbitTracker orbit;
        orbit.init(view, eye(at.x, at.y));
        orbit.setValue(eye(at.x, at.y));
        expectSamePoint(view->position(), Point3d(0, 0, 1000), 1e-9, "position");
        expectSamePoint(view->target(), Point3d(), 1e-9, "target");
        expectSamePoint(Point3d() + view->upVector(), Point3d(0, 1, 0), 1e-12, "up");
        orbit.reset();
        orbit.setValue(eye(at.x + 50, at.y - 80));
        expectSamePoint(view->position(), Point3d(0, 0, 1000), 1e-9, "after reset");
    }
    RTDollyTracker dolly;
    dolly.init(view, eye(5, 5));
    dolly.setValue(eye(5, 5));
    expectSamePoint(view->target(), Point3d(), 1e-9, "dolly in place");
    dolly.reset();
    dolly.setValue(eye(100, 5));
    expectSamePoint(view->target(), Point3d(), 1e-9, "dolly after reset");
}

// Dolly: the point pressed stays under the pointer at every step; direction and field stay.
TEST_F(Field700x500, DollyKeepsThePressedPointUnderThePointer)
{
    RTDollyTracker tracker;
    const Point3d pressed = view->deviceToWorld(100, 400);
    tracker.init(view, pressed);
    for (const QPoint& p : {QPoint(150, 380), QPoint(420, 120), QPoint(600, 30)}) {
        tracker.setValue(view->deviceToWorld(p.x(), p.y()));
        const Point3d under = view->deviceToWorld(p.x(), p.y());
        EXPECT_NEAR(under.x, pressed.x, 1e-6) << p.x();
        EXPECT_NEAR(under.y, pressed.y, 1e-6) << p.x();
    }
    expectSamePoint(Point3d() + direction(), Point3d(0, 0, 1), 1e-12, "direction");
    EXPECT_NEAR(view->fieldWidth(), 700, 1e-9);
    EXPECT_NEAR(view->fieldHeight(), 500, 1e-9);
}

// Moving up magnifies, moving down reduces, from the field of the step's start.
TEST_F(Field700x500, RealTimeZoomByVerticalTravel)
{
    RTZoomTracker tracker;
    tracker.init(view, view->deviceToWorld(350, 250));
    // 125 pixels up: half the view's half height.
    tracker.setValue(view->deviceToWorld(350, 125));
    EXPECT_NEAR(view->fieldWidth(), 700 / 1.75, 1e-6);
    tracker.setValue(view->deviceToWorld(350, 375));
    EXPECT_NEAR(view->fieldWidth(), 700 * 1.75, 1e-6);
    tracker.setValue(view->deviceToWorld(350, 250));
    EXPECT_NEAR(view->fieldWidth(), 700, 1e-6);
}

TEST_F(Field700x500, ZoomWindowFitsAndKeepsTheAspect)
{
    const struct {
        Point3d a, b;
        double width, height;
        Point3d centre;
    } cases[] = {
        {Point3d(0, 0, 0), Point3d(140, 100, 0), 140, 100, Point3d(70, 50, 0)},
        {Point3d(140, 100, 0), Point3d(0, 0, 0), 140, 100, Point3d(70, 50, 0)},   // corners the other way
        {Point3d(-100, 0, 0), Point3d(180, 40, 0), 280, 200, Point3d(40, 20, 0)}, // twice as wide: width fits
        {Point3d(0, -50, 0), Point3d(14, 50, 0), 140, 100, Point3d(7, 0, 0)},     // tall: height fits
    };
    for (const auto& c : cases) {
        view->setView(Point3d(0, 0, 1000), Point3d(), Vector3d::kYAxis(), 700, 500);
        zoomWindow(c.a, c.b, view);
        EXPECT_NEAR(view->fieldWidth(), c.width, 1e-6);
        EXPECT_NEAR(view->fieldHeight(), c.height, 1e-6);
        expectSamePoint(view->target(), c.centre, 1e-6, "centre");
    }
    // Corners that differ only in one direction (or by 1e-10 or less) change nothing.
    for (const auto& [a, b] :
         {std::pair{Point3d(10, 0, 0), Point3d(10, 80, 0)}, std::pair{Point3d(0, 5, 0), Point3d(90, 5, 0)},
          std::pair{Point3d(0, 0, 0), Point3d(1e-10, 50, 0)}, std::pair{Point3d(3, 3, 0), Point3d(3, 3, 0)}}) {
        view->setView(Point3d(0, 0, 1000), Point3d(), Vector3d::kYAxis(), 700, 500);
        zoomWindow(a, b, view);
        EXPECT_NEAR(view->fieldWidth(), 700, 1e-9);
        expectSamePoint(view->target(), Point3d(), 1e-12, "degenerate window");
    }
}

TEST_F(Field700x500, ZoomExtentsFallsBackToTheSheet)
{
    ZoomCmd::zoomViewExtents(view, db.get());
    // The line from (-100, -50) to (100, 50): 2 % margin, the height follows the aspect.
    EXPECT_NEAR(view->fieldWidth(), 204, 1e-6);
    expectSamePoint(view->target(), Point3d(), 1e-6, "extents' centre");

    auto empty = cad::db::Database::create(true, cad::db::kMetric);
    cad::gi::ContextForDbDatabase emptyCtx(empty.get());
    auto emptyDevice = cad::gs::PainterDevice::create();
    auto emptyLayout = cad::gs::setupActiveLayoutViews(emptyDevice.get(), &emptyCtx);
    emptyLayout->onSize(cad::gs::DCRect(cad::gs::DCPoint(0, 500), cad::gs::DCPoint(700, 0)));
    cad::gs::View* v = emptyLayout->activeView();
    ZoomCmd::zoomViewExtents(v, empty.get());
    // The metric sheet 297 × 210 at the origin, 2 % larger; its width limits the field.
    EXPECT_NEAR(v->fieldWidth(), 297 * 1.02, 1e-6);
    expectSamePoint(v->target(), Point3d(148.5, 105, 0), 1e-6, "sheet's centre");
}

// ---- in the drawing view -----------------------------------------------------------------

namespace navigationtest {

class NavigationInView : public UnitPixelDrawing {
protected:
    void SetUp() override
    {
        UnitPixelDrawing::SetUp();
        addLine(db, Point3d(200, 150, 0), Point3d(600, 450, 0));
        show(true);
        db->clearUndo();
        db->setSaved();
        w.view->historyBox()->clear();
    }
    QPoint centre() const { return w.gsView()->deviceRect().center(); }
    // A press, a drag with the button held and a release in the waiting prompts, then Escape.
    void dragStep(const QPoint& from, const QPoint& to, std::function<void()> during = {},
                  std::function<void()> atPress = {})
    {
        w.script({[=, this] {
                      if (atPress)
                          atPress();
                      w.move(from);
                      w.press(from);
                  },
                  [=, this] {
                      w.move((from + to) / 2, Qt::LeftButton);
                      w.move(to, Qt::LeftButton);
                      if (during)
                          during();
                      w.release(to);
                  },
                  [this] { w.escape(); }});
    }
    cad::db::ViewData storedView() const
    {
        auto vp = w.gsView()->viewportObjectId().open<cad::db::ViewportTableRecord>(cad::db::kForRead);
        return vp->view();
    }
};

} // namespace navigationtest

// Typed in any case, 3DORBIT runs the editor's orbit: a drag of one diameter from the top
// knob turns the view over; the control shows during the drag; the camera reaches the
// drawing's viewport but neither the undo history nor the modified state.
TEST_F(NavigationInView, OrbitTypedInAnyCaseTurnsTheViewOver)
{
    const QRect rect = w.gsView()->deviceRect();
    const double radius = OrbitCtrl::radiusFor(rect.width(), rect.height());
    const QPoint knob = centre() - QPoint(0, int(std::lround(radius)));
    const QPoint end = knob + QPoint(0, int(std::lround(2 * radius)));
    const int idle = w.gsView()->numRootDrawables();
    int drawablesBefore = 0, drawablesDuring = 0;
    dragStep(
        knob, end, [&] { drawablesDuring = w.gsView()->numRootDrawables(); },
        [&] { drawablesBefore = w.gsView()->numRootDrawables(); });
    w.type("3dOrBit");
    w.enter();
    EXPECT_EQ(drawablesDuring, drawablesBefore + 1) << "the orbit control";
    EXPECT_EQ(w.gsView()->numRootDrawables(), idle);
    const Vector3d dir = (w.gsView()->position() - w.gsView()->target()).normal();
    EXPECT_LT(dir.z, -0.999);
    EXPECT_LT(storedView().viewDirection.normal().z, -0.999);
    EXPECT_FALSE(db->hasUndo());
    EXPECT_FALSE(db->isModified());
    EXPECT_FALSE(w.view->isCommandRunning());
    EXPECT_EQ(w.view->historyLines().value(0), QStringLiteral("Command: 3dOrBit"));
    EXPECT_TRUE(w.view->historyLines().contains(QStringLiteral("Press ESC or ENTER to exit.")));
}

// A right double click on the widget after an orbit shows the plan view with the same field
// and opens no menu; a single right click still opens the menu once the double-click time
// has passed.
TEST_F(NavigationInView, RightDoubleClickBringsBackThePlanView)
{
    const QRect rect = w.gsView()->deviceRect();
    const double radius = OrbitCtrl::radiusFor(rect.width(), rect.height());
    const QPoint knob = centre() - QPoint(0, int(std::lround(radius)));
    dragStep(knob, knob + QPoint(0, int(std::lround(radius / 2))));
    w.type("3dorbit");
    w.enter();
    ASSERT_LT((w.gsView()->position() - w.gsView()->target()).normal().z, 0.9) << "the orbit tilted the view";
    const double width = w.gsView()->fieldWidth(), height = w.gsView()->fieldHeight();
    w.view->selectAll();
    // Whether a menu opens within the double-click time and a little more (it is closed).
    const auto menuOpens = [](const std::function<void()>& clicks) {
        bool seen = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                seen = true;
                popup->close();
            }
        });
        closer.start();
        clicks();
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        return seen;
    };
    // Each right press brings the context-menu event, as the window sends it on X11.
    const auto rightPress = [&] {
        QTest::mousePress(w.view, Qt::RightButton, Qt::NoModifier, centre());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, centre(), w.view->mapToGlobal(centre()));
        QApplication::sendEvent(w.view, &menu);
    };
    const auto rightRelease = [&] { QTest::mouseRelease(w.view, Qt::RightButton, Qt::NoModifier, centre()); };
    EXPECT_FALSE(menuOpens([&] {
        rightPress();
        rightRelease();
        rightPress();
        w.doubleClick(centre(), Qt::RightButton);
        rightRelease();
    }));
    const Vector3d dir = (w.gsView()->position() - w.gsView()->target()).normal();
    EXPECT_GT(dir.z, 0.999999);
    EXPECT_NEAR(w.gsView()->upVector().y, 1.0, 1e-9);
    EXPECT_NEAR(w.gsView()->fieldWidth(), width, 1e-6 * width);
    EXPECT_NEAR(w.gsView()->fieldHeight(), height, 1e-6 * height);
    EXPECT_TRUE(w.view->selectedIds().empty());

    EXPECT_TRUE(menuOpens([&] {
        rightPress();
        rightRelease();
    }));
}

// The press does not snap (a line's end lies 3 pixels away): the point pressed is the one
// that follows the pointer.
TEST_F(NavigationInView, DollyDragsThePointUnderThePointerWithoutSnapping)
{
    const Point3d pressed(203, 152, 0);
    const QPoint from = w.toPixel(pressed);
    const QPoint to = from + QPoint(140, -90);
    dragStep(from, to);
    w.type("dolly");
    w.enter();
    const Point3d under = w.gsView()->deviceToWorld(to.x(), to.y());
    EXPECT_NEAR(under.x, pressed.x, 0.5);
    EXPECT_NEAR(under.y, pressed.y, 0.5);
    EXPECT_NEAR(w.gsView()->fieldWidth(), w.gsView()->deviceRect().width(), 1e-6);
    EXPECT_FALSE(db->hasUndo());
    EXPECT_FALSE(db->isModified());
}

// Escape, Enter on an empty line or a typed word end either command between steps; the
// camera stays.
TEST_F(NavigationInView, EscapeEnterOrAWordEndsTheCommand)
{
    const Point3d target = w.gsView()->target();
    for (const char* command : {"3DORBIT", "DOLLY"}) {
        for (int way = 0; way < 3; ++way) {
            w.script({[this, way] {
                if (way == 0)
                    w.escape();
                else if (way == 1)
                    w.enter();
                else {
                    w.type("stop");
                    w.enter();
                }
            }});
            w.type(QString::fromLatin1(command));
            w.enter();
            EXPECT_FALSE(w.view->isCommandRunning()) << command << " " << way;
            expectSamePoint(w.gsView()->target(), target, 1e-9, command);
        }
    }
}

// A capture taken by a press ends with the prompt that follows it: a release after the
// command was ended with the button still down answers no later prompt.
TEST_F(NavigationInView, CaptureEndsWithThePromptAndTheRelease)
{
    Point3d got;
    ScopedCommand pick(QStringLiteral("vtpick"), 1,
                       [&](cad::ed::CommandContext* ctx) { got = ctx->getPoint(QStringLiteral("pick")); });
    const QPoint at = centre() + QPoint(40, 40);
    w.script({[&] { w.press(at); }, [&] { w.escape(); }});
    w.type("dolly");
    w.enter();
    ASSERT_FALSE(w.view->isCommandRunning());
    w.script({[&] {
        w.release(at + QPoint(10, 0));
        w.view->answerPrompt(QStringLiteral("5,6"));
    }});
    w.type("vtpick");
    w.enter();
    expectSamePoint(got, Point3d(5, 6, 0), 1e-9, "the typed point, not the release");
}

// The editor's ZOOM: a factor, "nX", a window by two corners, the Extents keyword, and a
// message for anything else.
TEST_F(NavigationInView, EditorZoomCommand)
{
    cad::ed::CommandPtr zoom = w.view->editor().command(QStringLiteral("ZOOM"));
    ASSERT_TRUE(zoom);
    const double width = w.gsView()->fieldWidth();
    const auto run = [&](std::vector<std::function<void()>> steps) {
        w.showUnitPixels(Point3d(400, 300, 0));
        w.script(std::move(steps));
        zoom->execute(w.view->commandContext());
    };
    const auto answer = [this](const char* text) {
        return [this, text] { w.view->answerPrompt(QString::fromLatin1(text)); };
    };
    run({answer("2")});
    EXPECT_NEAR(w.gsView()->fieldWidth(), width / 2, 1e-6);
    run({answer("4x")});
    EXPECT_NEAR(w.gsView()->fieldWidth(), width / 4, 1e-6);
    run({answer("3XP")});
    EXPECT_NEAR(w.gsView()->fieldWidth(), width, 1e-6);
    const double height = w.gsView()->fieldHeight();
    run({answer("100,100"), answer("300,200")});
    EXPECT_NEAR(w.gsView()->fieldWidth(), width / std::min(width / 200, height / 100), 1e-6);
    expectSamePoint(w.gsView()->target(), Point3d(200, 150, 0), 1e-6, "window's centre");
    run({answer("e")});
    // The line's 400 × 300 with 2 % margin, fitted.
    EXPECT_NEAR(std::min(w.gsView()->fieldWidth() / 408, w.gsView()->fieldHeight() / 306), 1.0, 1e-6);
    w.view->historyBox()->clear();
    run({answer("wide")});
    EXPECT_NEAR(w.gsView()->fieldWidth(), width, 1e-6);
    EXPECT_TRUE(w.view->historyLines().contains(ZoomCmd::badInputMessage()));
}
