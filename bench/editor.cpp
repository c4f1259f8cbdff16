// The editor as the user feels it: the real main window (menus, toolbars, the drawing view
// and its command line) at 1600 x 1000, driven with the mouse events Qt delivers to its drawing view, each
// iteration one event and the frame it causes. Times are CPU time of the whole process
// (all threads: the software renderer draws on threads of its own).
//
// Drawings: the empty drawing of the template, example_2018.dwg and a generated hall of
// 10,000 booths (written once to a DWG file in the temporary folder). Events: a mouse move
// that only moves the cursor, a move while a selection window's rubber band follows the
// mouse, a wheel notch (in twice, out twice), a pan step (middle button held). Start-up:
// the editor run as its own process with the drawing on its command line, its CPU time up
// to the point where it has painted and gone idle.
//
// Needs an X display of 1600 x 1000:  xvfb-run -s "-screen 0 1600x1000x24" bench_editor

#include "BenchSamples.h"
#include "EditorWindow.h"
#include "HallGenerator.h"

#include "app/CommandRegistration.h"
#include "app/morva.h"
#include "cad/dwg/DwgIo.h"
#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "db/DbService.h"
#include "view/MvDwgViewCtrl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWheelEvent>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <functional>
#include <unistd.h>

namespace editorbench {

enum Drawing { kEmpty = 0, kExample2018 = 1, kHall = 2 };
const char* const kDrawingNames[] = {"empty", "example_2018", "hall10000"};

QString drawingPath(Drawing d)
{
    if (d == kExample2018) {
        const QString path = QDir::tempPath() + QStringLiteral("/morva-bench-example_2018.dwg");
        if (!QFileInfo::exists(path)) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(benchsamples::example("example_2018.dwg"));
        }
        return path;
    }
    if (d == kHall) {
        const QString path = QDir::tempPath() + QStringLiteral("/morva-bench-hall-10000.dwg");
        if (!QFileInfo::exists(path)) {
            cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
            hallgen::generateHall(db.get(), 10000,
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/support/acad.lin"));
            cad::dwg::writeDwgFile(db.get(), path);
        }
        return path;
    }
    return QString();
}

MvDwgViewCtrl* view() { return morva::instance()->view(); }

QWindow* window() { return morva::instance()->windowHandle(); }

// Counts the paint events of the drawing view.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
PaintCounter* g_paints = nullptr;

// Delivers what an event queued, up to the view's next paint (every event here asks for one).
void settle()
{
    const int before = g_paints->paints;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(200);
    while (g_paints->paints == before && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void moveTo(const QPoint& viewPos, Qt::MouseButtons held = Qt::NoButton)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(viewPos), view()->mapToGlobal(QPointF(viewPos)), Qt::NoButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(view(), &e);
    settle();
}

void button(QEvent::Type type, Qt::MouseButton b, const QPoint& viewPos)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(b) : Qt::MouseButtons();
    QMouseEvent e(type, QPointF(viewPos), view()->mapToGlobal(QPointF(viewPos)), b, held, Qt::NoModifier);
    QApplication::sendEvent(view(), &e);
}

void wheel(const QPoint& viewPos, int delta)
{
    QWheelEvent e(QPointF(viewPos), view()->mapToGlobal(QPointF(viewPos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view(), &e);
    settle();
}

Drawing g_open = Drawing(-1);

bool show(benchmark::State& state, Drawing d)
{
    if (!window() || !window()->isExposed()) {
        state.SkipWithError("no window on the display");
        return false;
    }
    if (g_open != d) {
        bool ok = d == kEmpty ? morva::instance()->newDb() : morva::instance()->open(drawingPath(d));
        if (!ok) {
            state.SkipWithError("the drawing did not open");
            return false;
        }
        g_open = d;
    }
    view()->zoomExtents();
    view()->setFocus();
    moveTo(QPoint(400, 300));
    settle();
    return true;
}

// A path of small steps over the middle of the view, as a hand moves the mouse.
QPoint stepPoint(int i)
{
    const int phase = i % 200;
    const int x = 500 + (phase < 100 ? phase : 200 - phase) * 6;
    return QPoint(x, 250 + (i % 37) * 3);
}

void BM_CursorMove(benchmark::State& state)
{
    if (!show(state, Drawing(state.range(0))))
        return;
    int i = 0;
    for (auto _ : state)
        moveTo(stepPoint(i++));
}

void BM_RubberBandMove(benchmark::State& state)
{
    if (!show(state, Drawing(state.range(0))))
        return;
    // A click on an empty spot opens a selection window that follows the mouse; the
    // click runs a prompt's event loop, so the moves run inside it.
    const QPoint corner(200, 150);
    bool ran = false;
    moveTo(corner);
    // A timer of its own (a zero timer is a posted event, inside which the frames wait).
    QTimer::singleShot(1, [&]() {
        int i = 0;
        for (auto _ : state)
            moveTo(stepPoint(i++));
        ran = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view(), &esc);
    });
    button(QEvent::MouseButtonPress, Qt::LeftButton, corner);
    button(QEvent::MouseButtonRelease, Qt::LeftButton, corner);
    settle();
    if (!ran)
        state.SkipWithError("no selection window opened");
}

void BM_WheelNotch(benchmark::State& state)
{
    if (!show(state, Drawing(state.range(0))))
        return;
    const QPoint pos(800, 400);
    moveTo(pos);
    int i = 0;
    for (auto _ : state)
        wheel(pos, (i++ & 2) ? -120 : 120);
}

void BM_PanStep(benchmark::State& state)
{
    if (!show(state, Drawing(state.range(0))))
        return;
    QPoint pos(600, 400);
    moveTo(pos);
    button(QEvent::MouseButtonPress, Qt::MiddleButton, pos);
    int i = 0;
    for (auto _ : state) {
        // Back and forth, 6 pixels a step.
        pos += QPoint(((i++ / 40) & 1) ? -6 : 6, 0);
        moveTo(pos, Qt::MiddleButton);
    }
    button(QEvent::MouseButtonRelease, Qt::MiddleButton, pos);
    settle();
}

using editorwindow::processCpuSeconds;

void BM_StartUp(benchmark::State& state)
{
    const Drawing d = Drawing(state.range(0));
    const QString path = drawingPath(d);
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/morva");
    if (!QFileInfo::exists(exe)) {
        state.SkipWithError("no editor beside the benchmark");
        return;
    }
    for (auto _ : state) {
        QProcess editor;
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.setStandardOutputFile(QProcess::nullDevice());
        editor.start(exe, path.isEmpty() ? QStringList() : QStringList{path});
        if (!editor.waitForStarted()) {
            state.SkipWithError("the editor did not start");
            return;
        }
        // Up and painted: the CPU time has stopped growing for half a second.
        double last = -1.0;
        QElapsedTimer still, total;
        still.start();
        total.start();
        while (total.elapsed() < 60000) {
            QThread::msleep(20);
            const double now = processCpuSeconds(editor.processId());
            if (now != last) {
                last = now;
                still.restart();
            } else if (still.elapsed() > 500) {
                break;
            }
        }
        state.SetIterationTime(last);
        editor.kill();
        editor.waitForFinished();
    }
}

void registerAll()
{
    auto each = [](const char* name, void (*fn)(benchmark::State&), int iterations) {
        for (int d = kEmpty; d <= kHall; ++d) {
            auto* b = benchmark::RegisterBenchmark((std::string(name) + "/" + kDrawingNames[d]).c_str(), fn);
            b->Arg(d)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
            if (iterations)
                b->Iterations(iterations);
        }
    };
    each("BM_CursorMove", BM_CursorMove, 0);
    each("BM_RubberBandMove", BM_RubberBandMove, 0);
    each("BM_WheelNotch", BM_WheelNotch, 0);
    each("BM_PanStep", BM_PanStep, 0);
    for (int d = kEmpty; d <= kHall; ++d)
        benchmark::RegisterBenchmark((std::string("BM_StartUp/") + kDrawingNames[d]).c_str(), BM_StartUp)
            ->Arg(d)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
}

} // namespace editorbench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    editorwindow::showEditorWindow();
    editorbench::PaintCounter paints;
    editorbench::g_paints = &paints;
    editorbench::view()->installEventFilter(&paints);
    editorbench::registerAll();
    return editorwindow::runBenchmarksAndClose();
}
