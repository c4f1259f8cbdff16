#pragma once

// A drawing view in a window for the tests: the real widget under the test display, with a
// drawing made in memory, and helpers that send it mouse, wheel and key events.

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/db/Polyline.h"
#include "cad/ed/Command.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/CommandStack.h"
#include "cad/ed/Exceptions.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/View.h"
#include "view/MvDwgViewCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace viewtest {

inline cad::db::ObjectId addLine(const cad::db::DatabasePtr& db, const cad::ge::Point3d& a, const cad::ge::Point3d& b)
{
    auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
    auto line = cad::db::Line::createObject();
    line->setStartPoint(a);
    line->setEndPoint(b);
    return ms->appendEntity(line);
}

inline cad::db::ObjectId addCircle(const cad::db::DatabasePtr& db, const cad::ge::Point3d& c, double r)
{
    auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
    auto circle = cad::db::Circle::createObject();
    circle->setCenter(c);
    circle->setRadius(r);
    return ms->appendEntity(circle);
}

inline cad::db::ObjectId appendTo(const cad::db::ObjectId& blockId, cad::db::EntityPtr entity)
{
    auto block = blockId.open<cad::db::BlockTableRecord>(cad::db::kForWrite);
    return block->appendEntity(entity);
}

inline cad::db::ObjectPtr<cad::db::Line> line(const cad::ge::Point3d& a, const cad::ge::Point3d& b)
{
    auto l = cad::db::Line::createObject();
    l->setStartPoint(a);
    l->setEndPoint(b);
    return l;
}

inline cad::db::ObjectPtr<cad::db::Polyline> polyline(
    std::initializer_list<std::pair<cad::ge::Point2d, double>> vertices)
{
    auto p = cad::db::Polyline::createObject();
    unsigned i = 0;
    for (const auto& [pt, bulge] : vertices)
        p->addVertexAt(i++, pt, bulge);
    return p;
}

inline cad::db::ObjectId newBlock(const cad::db::DatabasePtr& db, const QString& name)
{
    auto table = db->getBlockTableId().open<cad::db::BlockTable>(cad::db::kForWrite);
    auto record = cad::db::BlockTableRecord::createObject();
    record->setName(name);
    return table->add(record);
}

inline cad::db::ObjectPtr<cad::db::BlockReference> reference(const cad::db::ObjectId& block, const cad::ge::Point3d& at,
                                                             double scale)
{
    auto ref = cad::db::BlockReference::createObject();
    ref->setBlockTableRecord(block);
    ref->setPosition(at);
    ref->setScaleFactors(cad::ge::Scale3d(scale, scale, scale));
    return ref;
}

// A command of the tests' own group with a body given by the test.
class TestCommand : public cad::ed::Command {
public:
    using Body = std::function<void(cad::ed::CommandContext*)>;
    TestCommand(QString global, uint32_t flags, Body body, QString local = QString())
        : m_global(std::move(global)), m_local(std::move(local)), m_flags(flags), m_body(std::move(body))
    {
    }
    QString groupName() const override { return QStringLiteral("viewtest"); }
    QString globalName() const override { return m_global; }
    QString localName() const override { return m_local.isEmpty() ? m_global : m_local; }
    uint32_t flags() const override { return m_flags; }
    void execute(cad::ed::CommandContext* context) override
    {
        ++runs;
        if (m_body)
            m_body(context);
    }
    int runs = 0;

private:
    QString m_global, m_local;
    uint32_t m_flags;
    Body m_body;
};

// Registers a test command on the command stack for the life of the object.
class ScopedCommand {
public:
    ScopedCommand(const QString& name, uint32_t flags, TestCommand::Body body, const QString& local = QString())
        : command(new TestCommand(name, flags, std::move(body), local))
    {
        cad::ed::commandStack().addCommand(cad::ed::CommandPtr(command.get()));
    }
    ~ScopedCommand() { cad::ed::commandStack().removeCommand(QStringLiteral("viewtest"), command->globalName()); }
    TestCommand* operator->() const { return command.get(); }
    cad::RefPtr<TestCommand> command;
};

// The window: a container with a vertical layout holding the drawing, the command row and
// the history box.
class ViewWindow {
public:
    explicit ViewWindow(QSize size = QSize(800, 600))
    {
        container = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(container.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view = new MvDwgViewCtrl(container.get());
        layout->insertWidget(0, view, 1);
        container->resize(size);
        container->show();
        // A loaded machine may take a while to map the window.
        if (!QTest::qWaitForWindowExposed(container.get(), 30000))
            ADD_FAILURE() << "the view's window was not exposed";
        settle();
    }
    ~ViewWindow() { container.reset(); }

    void attach(const cad::db::DatabasePtr& db)
    {
        view->attachDatabase(db, 0);
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    cad::gs::View* gsView() const { return view->activeView(); }
    // One drawing unit a pixel, centred on a point: offsets in the drawing are offsets on the screen.
    void showUnitPixels(const cad::ge::Point3d& centre)
    {
        const QRect r = gsView()->deviceRect();
        gsView()->setView(centre + cad::ge::Vector3d(0, 0, 100), centre, cad::ge::Vector3d::kYAxis(), r.width(),
                          r.height());
    }
    QPoint toPixel(const cad::ge::Point3d& p) const
    {
        const cad::ge::Point3d d = gsView()->worldToDevice(p);
        return QPoint(int(std::lround(d.x)), int(std::lround(d.y)));
    }

    void move(const QPoint& pos, Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), view->mapToGlobal(QPointF(pos)), Qt::NoButton, buttons, mods);
        QApplication::sendEvent(view, &e);
    }
    void press(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), view->mapToGlobal(QPointF(pos)), button, button, mods);
        QApplication::sendEvent(view, &e);
    }
    void release(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(pos), view->mapToGlobal(QPointF(pos)), button, Qt::NoButton,
                      mods);
        QApplication::sendEvent(view, &e);
    }
    void doubleClick(const QPoint& pos, Qt::MouseButton button)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(pos), view->mapToGlobal(QPointF(pos)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void wheel(const QPoint& pos, int delta)
    {
        QWheelEvent e(QPointF(pos), view->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    }
    void key(Qt::Key k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(view, &e);
    }
    // Types text into the drawing, one key per character, then the ending key.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char(' '))
                key(Qt::Key_Space, QStringLiteral(" "));
            else
                key(Qt::Key(c.toUpper().unicode()), QString(c));
        }
    }
    void enter() { key(Qt::Key_Return, QStringLiteral("\r")); }
    // A press, a drag with the button held and a release (a selection window in the idle view).
    void drag(const QPoint& from, const QPoint& to)
    {
        move(from);
        script({[this, from, to] {
            move((from + to) / 2, Qt::LeftButton);
            move(to, Qt::LeftButton);
            release(to);
        }});
        press(from);
    }
    void escape() { key(Qt::Key_Escape, QStringLiteral("\x1b")); }

    // Runs fn from the event loop shortly, while the caller waits in a prompt.
    static void later(std::function<void()> fn, int ms = 0) { QTimer::singleShot(ms, qApp, std::move(fn)); }

    // Steps run from the event loop one after the other, each once a prompt that had not
    // started when the previous step ran waits. A script that gets stuck for ten seconds
    // cancels what waits (the test then fails on its results); the margin is for machines
    // under load, where a prompt may start late.
    void script(std::vector<std::function<void()>> steps)
    {
        auto state = std::make_shared<ScriptState>();
        state->steps = std::move(steps);
        state->serial = view->promptSerial();
        state->clock.start();
        auto* timer = new QTimer(container.get());
        timer->setInterval(2);
        QObject::connect(timer, &QTimer::timeout, timer, [this, state, timer] {
            if (state->next >= state->steps.size()) {
                timer->deleteLater();
                return;
            }
            if (view->isPromptWaiting() && view->promptSerial() != state->serial) {
                state->serial = view->promptSerial();
                state->clock.restart();
                state->steps[state->next++]();
                return;
            }
            if (state->clock.elapsed() > kStuckMs) {
                state->clock.restart();
                view->cancelRunningInput();
            }
        });
        timer->start();
    }

    std::unique_ptr<QWidget> container;
    MvDwgViewCtrl* view = nullptr;

private:
    static constexpr qint64 kStuckMs = 10000;
    struct ScriptState {
        std::vector<std::function<void()>> steps;
        size_t next = 0;
        quint64 serial = 0;
        QElapsedTimer clock;
    };
};

// A fresh drawing shown at one unit a pixel about (400, 300) once the test has drawn it.
class UnitPixelDrawing : public ::testing::Test {
public:
    void SetUp() override { newDrawing(); }
    void newDrawing()
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        ms = db->getModelSpaceId();
    }
    void show(bool osnap)
    {
        w.attach(db);
        w.showUnitPixels(cad::ge::Point3d(400, 300, 0));
        w.view->setOsnapEnabled(osnap);
    }

    ViewWindow w;
    cad::db::DatabasePtr db;
    cad::db::ObjectId ms;
};

} // namespace viewtest
