#include "ViewTestSupport.h"

#include "view/PointInput.h"

#include "app/CommandRegistration.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/gs/Device.h"
#include "cad/gs/Model.h"
#include "cad/gs/PainterDevice.h"
#include "cad/gs/View.h"
#include "cad/gs/detail/ModelScene.h"
#include "view/ViewFrame.h"

#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>

using namespace viewtest;
using cad::ge::Point3d;

namespace viewoperationstest {

class ViewOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        line = addLine(db, Point3d(-200, -50, 0), Point3d(300, 150, 0));
        circle = addCircle(db, Point3d(0, 0, 0), 40);
        w.attach(db);
        db->clearUndo();
    }
    // The drawing's extents in window pixels.
    QRectF extentsOnScreen() const
    {
        const QPointF a = w.toPixel(Point3d(-200, -50, 0));
        const QPointF b = w.toPixel(Point3d(300, 150, 0));
        return QRectF(a, b).normalized();
    }
    // World units per pixel.
    double unitsPerPixel() const { return w.gsView()->fieldWidth() / w.view->width(); }

    ViewWindow w;
    cad::db::DatabasePtr db;
    cad::db::ObjectId line, circle;
};

} // namespace viewoperationstest

using namespace viewoperationstest;

TEST_F(ViewOperations, AttachShowsTheWholeDrawingWithTwoPercentMargin)
{
    const QRectF r = extentsOnScreen();
    const double vw = w.view->width(), vh = w.view->height();
    EXPECT_GE(r.left(), 0.0);
    EXPECT_GE(r.top(), 0.0);
    EXPECT_LE(r.right(), vw);
    EXPECT_LE(r.bottom(), vh);
    // The limiting direction is filled to 1/1.02 of the view.
    const double fill = std::max(r.width() / vw, r.height() / vh);
    EXPECT_NEAR(fill, 1.0 / 1.02, 0.005);
    // Centred.
    EXPECT_NEAR(r.center().x(), vw / 2, 1.0);
    EXPECT_NEAR(r.center().y(), vh / 2, 1.0);
}

// A drawing's first zoom takes its recorded extents when the block references' insertion
// points lie in them and spread over most of them; otherwise, and for a later zoom to the
// extents, the entities' own extents.
TEST_F(ViewOperations, TheFirstZoomTakesRecordedExtentsThatFitTheReferences)
{
    struct Case {
        const char* name;
        Point3d lo, hi;
        bool taken;
    };
    // 3 x 3 stands of 10 x 10 at a pitch of 20: the entities cover (0, 0) to (50, 50), the
    // insertion points (0, 0) to (40, 40).
    const Case cases[] = {
        {"recorded, a little wider", Point3d(-4, -6, 0), Point3d(54, 52, 0), true},
        {"a reference outside", Point3d(5, 0, 0), Point3d(55, 50, 0), false},
        {"far wider than the references", Point3d(-100, -100, 0), Point3d(150, 150, 0), false},
        {"none recorded", Point3d(1e20, 1e20, 1e20), Point3d(-1e20, -1e20, -1e20), false},
    };
    const double vw = w.view->width(), vh = w.view->height();
    auto shows = [&](const Point3d& lo, const Point3d& hi, const char* name) {
        const cad::gs::View* v = w.gsView();
        EXPECT_NEAR(v->target().x, (lo.x + hi.x) / 2, 1e-6) << name;
        EXPECT_NEAR(v->target().y, (lo.y + hi.y) / 2, 1e-6) << name;
        // The limiting direction is filled to 1/1.02 of the view.
        EXPECT_NEAR(std::max((hi.x - lo.x) * 1.02 / v->fieldWidth(), (hi.y - lo.y) * 1.02 / v->fieldHeight()), 1.0,
                    1e-6)
            << name;
        EXPECT_NEAR(v->fieldWidth() / v->fieldHeight(), vw / vh, 1e-6) << name;
    };
    for (const Case& c : cases) {
        cad::db::DatabasePtr hall = cad::db::Database::create(true, cad::db::kMetric);
        const cad::db::ObjectId stand = newBlock(hall, QStringLiteral("STAND"));
        appendTo(stand, viewtest::line(Point3d(0, 0, 0), Point3d(10, 10, 0)));
        for (int i = 0; i < 9; ++i)
            appendTo(hall->getModelSpaceId(), reference(stand, Point3d(20 * (i % 3), 20 * (i / 3), 0), 1.0));
        hall->recordExtents(cad::ge::Extents3d(c.lo, c.hi));
        w.attach(hall);
        if (c.taken)
            shows(c.lo, c.hi, c.name);
        else
            shows(Point3d(0, 0, 0), Point3d(50, 50, 0), c.name);
        w.view->zoomExtents();
        shows(Point3d(0, 0, 0), Point3d(50, 50, 0), c.name);
    }
}

TEST_F(ViewOperations, WheelZoomsAboutTheCursor)
{
    const QPoint cursor(200, 120);
    const Point3d under = w.view->screenToWorld(cursor.x(), cursor.y());
    const double before = w.gsView()->fieldWidth();
    w.move(cursor);
    w.wheel(cursor, 120);
    EXPECT_NEAR(w.gsView()->fieldWidth(), before * 0.7, before * 1e-9);
    Point3d now = w.view->screenToWorld(cursor.x(), cursor.y());
    EXPECT_NEAR(now.x, under.x, unitsPerPixel());
    EXPECT_NEAR(now.y, under.y, unitsPerPixel());
    // The cursor mark is still where the mouse is.
    EXPECT_NEAR(w.view->cursorPoint().x, now.x, 1e-9);

    // A step back restores the field; a zero delta (a sideways scroll) does nothing.
    w.wheel(cursor, -120);
    EXPECT_NEAR(w.gsView()->fieldWidth(), before, before * 1e-9);
    w.wheel(cursor, 0);
    EXPECT_NEAR(w.gsView()->fieldWidth(), before, before * 1e-9);
    now = w.view->screenToWorld(cursor.x(), cursor.y());
    EXPECT_NEAR(now.x, under.x, 2 * unitsPerPixel());
}

TEST_F(ViewOperations, SmallWheelDeltasAddUpToWholeSteps)
{
    const QPoint cursor(300, 200);
    const double before = w.gsView()->fieldWidth();
    const struct {
        const char* what;
        std::vector<int> deltas;
        int steps; // whole steps in (above 0) or out
    } cases[] = {
        {"a fine wheel's quarter notches", {30, 30, 30, 30}, 1},
        {"less than a notch", {60, 59}, 0},
        {"a touchpad's run out", {-40, -40, -40, -40, -40, -40}, -2},
        {"back and forth", {100, -100, 100}, 0},
        {"two notches at once", {240}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.view->zoomExtents();
        const double start = w.gsView()->fieldWidth();
        ASSERT_NEAR(start, before, before * 1e-9);
        for (int delta : c.deltas)
            w.wheel(cursor, delta);
        EXPECT_NEAR(w.gsView()->fieldWidth(), start * std::pow(0.7, c.steps), start * 1e-9);
        // Takes back what is left over, which is less than a step.
        w.wheel(cursor, -(std::accumulate(c.deltas.begin(), c.deltas.end(), 0) - c.steps * 120));
    }
}

// Stands whose texts come into sight faster than a frame can complete them are completed
// by the frames that follow, with no input: the view ends with every stand in sight whole.
TEST_F(ViewOperations, TextsThatComeIntoSightAreCompletedByTheNextFrames)
{
    struct Restore {
        ~Restore()
        {
            cad::gs::detail::ModelScene::setLeaveOutTextsFrom(50000);
            cad::gs::detail::ModelScene::setCompleteWithin(60);
        }
    } restore;
    cad::gs::detail::ModelScene::setLeaveOutTextsFrom(1);
    cad::gs::detail::ModelScene::setCompleteWithin(0);
    cad::db::DatabasePtr hall = cad::db::Database::create(true, cad::db::kMetric);
    const cad::db::ObjectId stand = newBlock(hall, QStringLiteral("STAND"));
    appendTo(stand, viewtest::line(Point3d(0, 0, 0), Point3d(10, 10, 0)));
    auto label = cad::db::Text::createObject();
    label->setTextString(QStringLiteral("A1"));
    label->setHeight(2.0);
    label->setPosition(Point3d(1, 6, 0));
    appendTo(stand, label);
    std::vector<cad::db::ObjectId> stands;
    for (int i = 0; i < 6; ++i)
        stands.push_back(
            appendTo(hall->getModelSpaceId(), reference(stand, Point3d(20 * (i % 3), 20 * (i / 3), 0), 1.0)));
    // Far enough out for the labels to be left out.
    appendTo(hall->getModelSpaceId(), viewtest::line(Point3d(-20000, -20000, 0), Point3d(20000, 20000, 0)));
    w.attach(hall);
    cad::gs::Model* model = w.view->device()->gsModel();
    cad::gs::detail::ModelScene* scene = model->scene(hall->getModelSpaceId());
    auto leftOut = [&] {
        int n = 0;
        for (const cad::db::ObjectId& id : stands)
            n += scene->find(id)->geom.leftOutLetter > 0.0 ? 1 : 0;
        return n;
    };
    ASSERT_EQ(leftOut(), 6);
    w.gsView()->zoomExtents(Point3d(-5, -5, 0), Point3d(55, 35, 0));
    w.view->redraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftOut() == 0; }, 3000)) << leftOut() << " left out";
    EXPECT_FALSE(model->frameUnfinished());
}

// A scene that drew slowly is shown scaled to each notch of the wheel (nothing of the
// drawing is drawn again) until the wheel rests; then the exact scene is drawn. A quick one
// is drawn at each notch.
TEST_F(ViewOperations, WheelNotchesOnASlowSceneShowItScaledUntilTheWheelRests)
{
    struct Restore {
        ~Restore() { ViewFrame::setScaledZoomAfter(16); }
    } restore;
    auto* device = dynamic_cast<cad::gs::PainterDevice*>(w.view->device()->underlyingDevice());
    if (!device)
        GTEST_SKIP() << "the view does not draw with QPainter here";
    for (const bool slow : {true, false}) {
        SCOPED_TRACE(slow ? "slow" : "quick");
        ViewFrame::setScaledZoomAfter(slow ? 0 : 1000000);
        w.view->zoomExtents();
        const QPoint cursor = w.toPixel(Point3d(0, 0, 0)) + QPoint(150, 0);
        w.move(cursor);
        w.view->repaint();
        const QImage before = device->sceneImage().copy();
        const cad::ge::Matrix3d from = w.gsView()->worldToDeviceMatrix();
        w.wheel(cursor, 120);
        w.wheel(cursor, 120);
        w.view->repaint();
        EXPECT_EQ(w.view->showsScaledScene(), slow);
        EXPECT_EQ(device->sceneImage() == before, slow);
        if (slow) {
            // What shows is the old scene through the zoom, about the circle's lower left
            // (away from the marks at the origin and the cursor).
            const auto& m = (w.gsView()->worldToDeviceMatrix() * from.inverse()).entry;
            QImage expected(before.size(), QImage::Format_RGB32);
            expected.fill(Qt::black);
            {
                QPainter p(&expected);
                p.setTransform(QTransform(m[0][0], m[1][0], m[0][1], m[1][1], m[0][3], m[1][3]));
                p.drawImage(QPoint(0, 0), before);
            }
            const QImage shown = w.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QPoint around = w.toPixel(Point3d(-28.3, -28.3, 0));
            int differ = 0, drawn = 0;
            for (int y = around.y() - 25; y <= around.y() + 25; ++y)
                for (int x = around.x() - 25; x <= around.x() + 25; ++x) {
                    differ += shown.pixel(x, y) != expected.pixel(x, y);
                    drawn += qGray(expected.pixel(x, y)) > 40;
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(drawn, 40) << "the circle is in the compared pixels";
        }
        // At rest the exact scene: the same as one drawn anew.
        QTest::qWait(ViewFrame::kWheelRestMs + 150);
        w.view->repaint();
        EXPECT_FALSE(w.view->showsScaledScene());
        const QImage rested = device->sceneImage().copy();
        EXPECT_NE(rested, before);
        w.gsView()->invalidate();
        w.view->repaint();
        EXPECT_EQ(device->sceneImage(), rested);
    }
}

TEST_F(ViewOperations, MiddleButtonPans)
{
    const QPoint from(300, 200), to(360, 150);
    const Point3d grabbed = w.view->screenToWorld(from.x(), from.y());
    const double field = w.gsView()->fieldWidth();
    w.move(from);
    w.press(from, Qt::MiddleButton);
    w.move(QPoint(330, 180), Qt::MiddleButton);
    w.move(to, Qt::MiddleButton);
    w.release(to, Qt::MiddleButton);
    const Point3d now = w.view->screenToWorld(to.x(), to.y());
    EXPECT_NEAR(now.x, grabbed.x, 1e-6);
    EXPECT_NEAR(now.y, grabbed.y, 1e-6);
    EXPECT_DOUBLE_EQ(w.gsView()->fieldWidth(), field);
}

TEST_F(ViewOperations, MiddleDoubleClickZoomsToTheExtents)
{
    const QRectF start = extentsOnScreen();
    w.wheel(QPoint(50, 50), 120);
    w.wheel(QPoint(50, 50), 120);
    w.move(QPoint(100, 100));
    w.press(QPoint(100, 100), Qt::MiddleButton);
    w.move(QPoint(200, 130), Qt::MiddleButton);
    ASSERT_GT(std::abs(extentsOnScreen().left() - start.left()), 10.0);
    w.doubleClick(QPoint(700, 400), Qt::MiddleButton);
    const QRectF r = extentsOnScreen();
    EXPECT_NEAR(r.left(), start.left(), 0.5);
    EXPECT_NEAR(r.right(), start.right(), 0.5);
    EXPECT_NEAR(r.top(), start.top(), 0.5);
    // The cursor mark moved to the click.
    const Point3d click = w.view->screenToWorld(700, 400);
    EXPECT_NEAR(w.view->cursorPoint().x, click.x, 1e-9);
}

TEST_F(ViewOperations, LeftReleaseGoesOnToTheContainer)
{
    struct ReleaseCounter : QObject {
        int releases = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonRelease)
                ++releases;
            return false;
        }
    } counter;
    w.container->installEventFilter(&counter);
    // A click on the line: it is selected, and the release reaches the container too.
    const QPoint onLine = w.toPixel(Point3d(50, 50, 0));
    w.move(onLine);
    w.press(onLine);
    w.release(onLine);
    EXPECT_EQ(w.view->selectedIds(), cad::db::ObjectIdArray{line});
    EXPECT_EQ(counter.releases, 1);
    w.container->removeEventFilter(&counter);
}

TEST_F(ViewOperations, ZoomToEntityShowsItsExtentsExactly)
{
    w.view->zoomToEntity(circle);
    const QPointF a = w.toPixel(Point3d(-40, -40, 0));
    const QPointF b = w.toPixel(Point3d(40, 40, 0));
    const QRectF r = QRectF(a, b).normalized();
    // The view is wider than high: the circle's height fills it.
    EXPECT_NEAR(r.height(), w.view->height(), 1.0);
    EXPECT_NEAR(r.center().x(), w.view->width() / 2.0, 1.0);

    const double field = w.gsView()->fieldWidth();
    w.view->zoomToEntity(cad::db::ObjectId());
    w.view->zoomToEntity(db->getLayerZeroId());
    EXPECT_DOUBLE_EQ(w.gsView()->fieldWidth(), field);
}

TEST_F(ViewOperations, ResizeResizesTheDeviceOutput)
{
    w.container->resize(640, 500);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.view->device()->underlyingDevice()->width() == w.view->width(); }, 5000));
    EXPECT_EQ(w.view->device()->underlyingDevice()->height(), w.view->height());
    EXPECT_EQ(w.view->width(), 640);
}

TEST_F(ViewOperations, MarksKeepTheirPixelSizeAndCountForNoExtents)
{
    auto pixels = [&](double worldLength) { return worldLength / unitsPerPixel(); };
    for (int step = 0; step < 3; ++step) {
        const double cross = KXisDrawable::pixelVector(w.gsView(), CursorDrawable::kCrossHalfPixels, 0).length();
        EXPECT_NEAR(pixels(cross), 100.0, 1e-6);
        w.wheel(QPoint(400, 240), 120);
    }
    // An empty drawing keeps the default view: the marks add nothing to the extents.
    auto empty = cad::db::Database::create(true, cad::db::kMetric);
    w.attach(empty);
    cad::ge::Extents3d ext;
    EXPECT_FALSE(w.gsView()->viewExtents(ext));
}

TEST_F(ViewOperations, CursorFollowsTheMouseAndTheStatusSignal)
{
    QSignalSpy positions(w.view, &MvDwgViewCtrl::mousePosChanged);
    // Other test windows on the display may take the activation at any time: the focus is
    // checked as the window's focus child, and the focus-in is sent to the view itself.
    w.view->inputField()->setFocus();
    ASSERT_EQ(w.container->focusWidget(), w.view->inputField());
    w.move(QPoint(123, 77));
    const Point3d expected = w.view->screenToWorld(123, 77);
    EXPECT_NEAR(w.view->cursorPoint().x, expected.x, 1e-9);
    EXPECT_NEAR(w.view->cursorPoint().y, expected.y, 1e-9);
    ASSERT_EQ(positions.count(), 1);
    const Point3d sent = positions.at(0).at(0).value<Point3d>();
    EXPECT_NEAR(sent.x, expected.x, 1e-9);
    // Moving over the drawing takes the keyboard for the command line: from the history,
    // not from the command line's own field, which keeps what is typed there.
    QApplication::setActiveWindow(w.container.get());
    w.move(QPoint(300, 200));
    EXPECT_EQ(w.container->focusWidget(), w.view->inputField());
    w.view->historyBox()->setFocus();
    w.move(QPoint(310, 200));
    EXPECT_EQ(w.container->focusWidget(), w.view);
    // A press takes it too.
    w.view->inputField()->setFocus();
    w.press(QPoint(300, 200), Qt::MiddleButton);
    w.release(QPoint(300, 200), Qt::MiddleButton);
    EXPECT_EQ(w.container->focusWidget(), w.view);
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(w.view, &in);
    EXPECT_EQ(w.view->cursor().shape(), Qt::BlankCursor);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w.view, &out);
    EXPECT_EQ(w.view->cursor().shape(), Qt::ArrowCursor);
}

// The cross-hair stands under the mouse after every change of the view, and none is left
// where the pointer left the view.
TEST_F(ViewOperations, CrossHairStaysUnderTheMouseAndGoesWithIt)
{
    // White pixels of the frame in the row and the column of a window point.
    auto crossAt = [&](const QPoint& p) {
        const QImage frame = w.view->grabFramebuffer();
        int n = 0;
        for (int d = -80; d <= 80; ++d) {
            n += frame.valid(p.x() + d, p.y()) && qGray(frame.pixel(p.x() + d, p.y())) > 200;
            n += frame.valid(p.x(), p.y() + d) && qGray(frame.pixel(p.x(), p.y() + d)) > 200;
        }
        return n;
    };
    const QPoint mouse(520, 90);
    w.move(mouse);
    w.settle();
    ASSERT_GT(crossAt(mouse), 120);
    for (const auto& zoom :
         std::vector<std::function<void()>>{[&] { w.view->zoomExtents(); }, [&] { w.view->zoomToEntity(circle); }}) {
        w.wheel(mouse, 120);
        zoom();
        w.settle();
        const Point3d under = w.view->screenToWorld(mouse.x(), mouse.y());
        EXPECT_NEAR(w.view->cursorPoint().x, under.x, unitsPerPixel());
        EXPECT_NEAR(w.view->cursorPoint().y, under.y, unitsPerPixel());
        EXPECT_GT(crossAt(mouse), 120);
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.view, &leave);
    w.view->zoomExtents();
    w.settle();
    EXPECT_LT(crossAt(mouse), 20);
    EXPECT_FALSE(w.view->cursorDrawable()->isShown());
    w.move(QPoint(300, 200));
    w.settle();
    EXPECT_GT(crossAt(QPoint(300, 200)), 120);
}

TEST_F(ViewOperations, ViewChangesReachTheActiveViewportWithoutMarkingTheDrawing)
{
    ScopedCommand nothing(QStringLiteral("vtnothing"), 1, {});
    db->setSaved();
    w.wheel(QPoint(300, 200), 120);
    w.view->executeCommand(QStringLiteral("vtnothing"));
    auto vp = w.gsView()->viewportObjectId().tryOpen<cad::db::ViewportTableRecord>(cad::db::kForRead);
    ASSERT_TRUE(vp);
    EXPECT_NEAR(vp->view().width, w.gsView()->fieldWidth(), 1e-9);
    EXPECT_TRUE(vp->view().target.isEqualTo(w.gsView()->target()));
    EXPECT_FALSE(db->isModified());
    EXPECT_FALSE(db->hasUndo());
}

TEST_F(ViewOperations, ContextMenuRunsTheEditingCommands)
{
    registerDrawingCommands();
    QStringList names;
    ViewWindow::later([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("del"))
                a->trigger();
        menu->close();
    });
    setPointInputView(w.view);
    w.view->selectAll();
    w.view->historyBox()->clear();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(50, 50), w.view->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(w.view, &e);
    EXPECT_EQ(names, (QStringList{"move", "rotate", "scale", "copy", "del"}));
    setPointInputView(nullptr);
    EXPECT_EQ(w.view->historyLines(), (QStringList{"Command: del"}));
    EXPECT_TRUE(db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead)->entityIds().empty());
}

TEST_F(ViewOperations, TypingInTheDrawingAndInTheInputField)
{
    ScopedCommand cmd(QStringLiteral("vtrun"), 1, {});
    w.view->historyBox()->clear();
    w.type("vtr");
    EXPECT_EQ(w.view->inputField()->text(), QStringLiteral("vtr"));
    // Keys that are no text do nothing.
    for (Qt::Key k : {Qt::Key_F1, Qt::Key_Left, Qt::Key_Delete, Qt::Key_Tab})
        w.key(k);
    EXPECT_EQ(w.view->inputField()->text(), QStringLiteral("vtr"));
    w.type("un");
    w.enter();
    EXPECT_EQ(cmd->runs, 1);
    EXPECT_TRUE(w.view->inputField()->text().isEmpty());

    // The input field runs its text on Return, and as soon as a blank ends it.
    w.view->inputField()->setText(QStringLiteral("vtrun"));
    emit w.view->inputField()->returnPressed();
    EXPECT_EQ(cmd->runs, 2);
    w.view->inputField()->setText(QStringLiteral("vtrun "));
    EXPECT_EQ(cmd->runs, 3);
    EXPECT_TRUE(w.view->inputField()->text().isEmpty());
    EXPECT_EQ(w.view->historyLines(), (QStringList{"Command: vtrun", "Command: vtrun", "Command: vtrun"}));
}

namespace viewoperationstest {
// A view whose render device cannot be made.
class DeviceLessView : public MvDwgViewCtrl {
public:
    using MvDwgViewCtrl::MvDwgViewCtrl;
    cad::RefPtr<cad::gs::Device> createRenderDevice() override { return cad::RefPtr<cad::gs::Device>(); }
};
} // namespace viewoperationstest

TEST(ViewWithoutDevice, StaysNotReadyAndRunsCommands)
{
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    auto* view = new DeviceLessView(&container);
    layout->insertWidget(0, view, 1);
    container.resize(400, 300);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    auto db = cad::db::Database::create(true, cad::db::kMetric);
    addLine(db, Point3d(0, 0, 0), Point3d(10, 10, 0));
    view->attachDatabase(db, 0);
    EXPECT_FALSE(view->isReady());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QWheelEvent wheel(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    (void)view->grabFramebuffer();
    ScopedCommand cmd(QStringLiteral("vtplain"), 1, [](cad::ed::CommandContext* ctx) { ctx->putString("ok"); });
    view->executeCommand(QStringLiteral("vtplain"));
    EXPECT_EQ(view->historyLines(), (QStringList{"Command: vtplain", "ok"}));
}

TEST_F(ViewOperations, SecondDrawingReplacesTheMarksAndTheSelection)
{
    w.view->selectAll();
    // Held so that a new object cannot reuse the old address.
    KXisDrawablePtr oldAxis(w.view->axisDrawable());
    cad::ed::CommandContextPtr oldContext(w.view->commandContext());
    auto other = cad::db::Database::create(true, cad::db::kMetric);
    addLine(other, Point3d(0, 0, 0), Point3d(1, 1, 0));
    w.attach(other);
    EXPECT_NE(w.view->axisDrawable(), oldAxis.get());
    EXPECT_NE(w.view->commandContext(), oldContext.get());
    EXPECT_EQ(w.view->commandContext()->database(), other.get());
    EXPECT_TRUE(w.view->selectedIds().empty());
    EXPECT_TRUE(w.view->isReady());
}

TEST_F(ViewOperations, RightDoubleClickShowsThePlanViewAndClearsTheSelection)
{
    w.view->selectAll();
    const double field = w.gsView()->fieldWidth();
    w.gsView()->setView(Point3d(1, 1, 1), Point3d(), cad::ge::Vector3d(0, 0, 1), field, field);
    const double shown = w.gsView()->fieldWidth();
    w.view->onRButtonDblClk(QPoint(10, 10), 0);
    EXPECT_TRUE(w.view->selectedIds().empty());
    EXPECT_TRUE((w.gsView()->position() - w.gsView()->target()).isCodirectionalTo(cad::ge::Vector3d::kZAxis()));
    EXPECT_NEAR(w.gsView()->fieldWidth(), shown, 1e-9);
}

// With two views on the device, a left double click on the widget makes the one under the
// pointer active and clears the selection; on the active one it changes nothing.
TEST_F(ViewOperations, LeftDoubleClickActivatesTheViewUnderThePointer)
{
    cad::gs::LayoutHelper* device = w.view->device();
    cad::gs::View* first = device->activeView();
    cad::RefPtr<cad::gs::View> second = device->underlyingDevice()->createView();
    second->add(db->getModelSpaceId(), device->gsModel());
    first->setViewport(cad::ge::Point2d(0, 0), cad::ge::Point2d(0.5, 1));
    second->setViewport(cad::ge::Point2d(0.5, 0), cad::ge::Point2d(1, 1));
    device->underlyingDevice()->addView(second.get());
    const QPoint right(w.view->width() * 3 / 4, w.view->height() / 2), left(w.view->width() / 4, w.view->height() / 2);

    // The press the double click also is opens a selection window on empty space: Escape
    // ends it.
    const auto doubleClick = [&](const QPoint& at) {
        ViewWindow::later(
            [&] {
                if (w.view->isPromptWaiting())
                    w.escape();
            },
            100);
        w.doubleClick(at, Qt::LeftButton);
        QTest::qWait(150);
    };
    doubleClick(left);
    EXPECT_EQ(device->activeView(), first) << "the active view: nothing changes";
    w.view->selectAll();
    doubleClick(right);
    EXPECT_EQ(device->activeView(), second.get());
    EXPECT_TRUE(w.view->selectedIds().empty());
    EXPECT_TRUE(w.view->editor().onLeftDoubleClick(0, left.x(), left.y(), nullptr));
    EXPECT_FALSE(w.view->editor().onLeftDoubleClick(0, left.x(), left.y(), nullptr));
    EXPECT_EQ(device->activeView(), first);
    device->underlyingDevice()->eraseView(second.get());
    first->setViewport(cad::ge::Point2d(0, 0), cad::ge::Point2d(1, 1));
}

// The ten standard views keep the target, the field and the projection and clear the
// selection; the pixel and UCS conversions agree with the view and the viewport's UCS.
TEST_F(ViewOperations, PresetViewsAndCoordinateConversions)
{
    EditorObject& editor = w.view->editor();
    cad::gs::View* view = w.gsView();
    const struct {
        int preset;
        cad::ge::Vector3d toCamera;
        cad::ge::Vector3d up;
    } cases[] = {
        {EditorObject::kTop, {0, 0, 1}, {0, 1, 0}},
        {EditorObject::kBottom, {0, 0, -1}, {0, 1, 0}},
        {EditorObject::kLeft, {-1, 0, 0}, {0, 0, 1}},
        {EditorObject::kRight, {1, 0, 0}, {0, 0, 1}},
        {EditorObject::kFront, {0, -1, 0}, {0, 0, 1}},
        {EditorObject::kBack, {0, 1, 0}, {0, 0, 1}},
        {EditorObject::kSouthWestIso, {-1, -1, 1}, {1, 1, 2}},
        {EditorObject::kSouthEastIso, {1, -1, 1}, {-1, 1, 2}},
        {EditorObject::kNorthEastIso, {1, 1, 1}, {-1, -1, 2}},
        {EditorObject::kNorthWestIso, {-1, 1, 1}, {1, -1, 2}},
    };
    const Point3d target = view->target();
    const double width = view->fieldWidth(), height = view->fieldHeight();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        w.view->selectAll();
        editor.setPresetView(c.preset);
        EXPECT_TRUE(w.view->selectedIds().empty());
        EXPECT_TRUE((view->position() - view->target()).isCodirectionalTo(c.toCamera));
        EXPECT_NEAR((view->upVector() - c.up.normal()).length(), 0.0, 1e-9);
        EXPECT_NEAR(view->target().distanceTo(target), 0.0, 1e-9);
        EXPECT_NEAR(view->fieldWidth(), width, 1e-9 * width);
        EXPECT_NEAR(view->fieldHeight(), height, 1e-9 * height);
        EXPECT_FALSE(view->isPerspective());
    }
    const Point3d before = view->position();
    editor.setPresetView(EditorObject::kPresetViewCount);
    EXPECT_EQ(view->position(), before) << "no such view";

    editor.setPresetView(EditorObject::kTop);
    w.showUnitPixels(Point3d(100, 50, 0));
    const QPoint centre = w.toPixel(Point3d(100, 50, 0));
    const Point3d eye = editor.toScreenEye(centre.x() + 10, centre.y() - 20);
    EXPECT_NEAR(eye.x, 10.0, 1e-6);
    EXPECT_NEAR(eye.y, 20.0, 1e-6);
    EXPECT_EQ(eye.z, 0.0);
    const Point3d world = editor.toEyeToWorld(centre.x() + 10, centre.y() - 20);
    EXPECT_NEAR(world.distanceTo(Point3d(110, 70, 0)), 0.0, 1e-6);

    EXPECT_NEAR(editor.toUcsCoordinates(Point3d(110, 70, 5)).distanceTo(Point3d(110, 70, 0)), 0.0, 1e-9);
    {
        // A UCS at (100, 50) turned a quarter: its x axis is the world's y.
        auto vp = editor.activeViewportId().open<cad::db::ViewportTableRecord>(cad::db::kForWrite);
        vp->view().ucsOrigin = Point3d(100, 50, 0);
        vp->view().ucsXAxis = cad::ge::Vector3d(0, 1, 0);
        vp->view().ucsYAxis = cad::ge::Vector3d(-1, 0, 0);
    }
    EXPECT_NEAR(editor.toUcsCoordinates(Point3d(110, 70, 0)).distanceTo(Point3d(20, -10, 0)), 0.0, 1e-9);
}

// In a turned view a click goes to the UCS plane along the view: the point picked is the
// one the pixel shows, far from the target too.
TEST_F(ViewOperations, ClickInATurnedViewPicksThePointItShows)
{
    w.view->setOsnapEnabled(false);
    w.view->editor().setPresetView(EditorObject::kSouthWestIso);
    const Point3d shown(280, -40, 0);
    const QPoint pixel = w.toPixel(shown);
    Point3d picked(1e9, 1e9, 1e9);
    ScopedCommand cmd(QStringLiteral("ISOPICK"), 1,
                      [&](cad::ed::CommandContext*) { picked = w.view->getPoint(QStringLiteral("Point:")); });
    w.script({[&] {
        w.move(pixel);
        w.press(pixel);
        w.release(pixel);
    }});
    w.view->executeCommand(QStringLiteral("ISOPICK"));
    EXPECT_NEAR(picked.z, 0.0, 1e-9);
    EXPECT_LT(picked.distanceTo(shown), 2.0 * unitsPerPixel());
}
