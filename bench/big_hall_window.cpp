// Large halls in the real main window (menus, toolbars, the drawing view and its command
// line at 1600 x 1000), with halls of 1,000, 10,000 and 100,000 booths written once by
// makehall (beside this program) into the temporary folder.
//
// BM_OpenToFirstFrame: 文件 › 打开 of the hall (through the window's open) until the drawing
// view has painted its first frame of it. Time: wall clock (manual time). Counters:
// cpu_s, CPU of the whole process (all threads) over the same stretch; frozen_ms, the
// longest time the event loop did not turn; settled_s, until what the open left for later
// is done and the event loop is idle.
// BM_WheelNotch: one wheel notch about the middle of the view (in twice, out twice), each
// through to the frame it causes; then the view rests and draws the exact frame. Counters:
// worst_ms, the longest notch; rest_ms, the longest exact frame after a rest; frozen_ms.
// BM_ZoomInToLegible: ten notches in from the extents, the wheel resting after each;
// worst_ms, the longest freeze (the exact frames, the one where texts first show among them).
// BM_Click: a left press and release on a booth in the middle of the view (it is picked)
// through to the frame it causes; the selection is cleared between runs. worst_ms,
// frozen_ms as above.
//
// Needs an X display of 1600 x 1000:  xvfb-run -s "-screen 0 1600x1000x24" bench_big_hall_window
// Run it as the editor starts (with or without GLIBC_TUNABLES=glibc.malloc.hugetlb=1, see
// app/main.cpp) to compare the heaps.

#include "Callgrind.h"
#include "EditorWindow.h"

#include "app/CommandRegistration.h"
#include "app/morva.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/SelectionSet.h"
#include "cad/gs/View.h"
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
#include <QTimer>
#include <QTranslator>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <tuple>
#include <unistd.h>

namespace bighall {

MvDwgViewCtrl* view() { return morva::instance()->view(); }
QWindow* window() { return morva::instance()->windowHandle(); }

double processCpuSeconds() { return editorwindow::processCpuSeconds(QCoreApplication::applicationPid()); }

// The view's paint events, each counted once it is over (the filter paints it itself).
class PaintWatch : public QObject {
public:
    int paints = 0;
    QElapsedTimer clock;
    qint64 lastPaintEnd = 0;
    // The first paint over while the condition holds: its end and the CPU seconds then.
    std::function<bool()> condition;
    qint64 metAt = -1;
    double metCpu = 0;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        watched->event(e);
        m_inside = false;
        ++paints;
        lastPaintEnd = clock.elapsed();
        if (metAt < 0 && condition && condition()) {
            metAt = lastPaintEnd;
            metCpu = processCpuSeconds();
        }
        return true;
    }

private:
    bool m_inside = false;
};
PaintWatch* g_paints = nullptr;

using editorwindow::FreezeMeter;


// Delivers what was queued, up to the view's next paint (at most limitMs).
bool waitForPaint(int limitMs = 60000)
{
    const int before = g_paints->paints;
    QElapsedTimer guard;
    guard.start();
    while (g_paints->paints == before && guard.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return g_paints->paints != before;
}

// Runs the event loop until nothing paints for quietMs.
void settleFully(int quietMs = 400)
{
    QElapsedTimer quiet;
    quiet.start();
    int paints = g_paints->paints;
    while (quiet.elapsed() < quietMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (g_paints->paints != paints) {
            paints = g_paints->paints;
            quiet.restart();
        }
    }
}

QString hallPath(int booths)
{
    return editorwindow::madeHall(QDir::tempPath() + QStringLiteral("/morva-bench-makehall-%1.dwg").arg(booths),
                                  booths);
}

int g_open = -1;

bool showHall(benchmark::State& state, int booths)
{
    if (!window() || !window()->isExposed()) {
        state.SkipWithError("no window on the display");
        return false;
    }
    if (g_open != booths) {
        const QString path = hallPath(booths);
        if (path.isEmpty() || !morva::instance()->open(path)) {
            state.SkipWithError("the hall did not open");
            return false;
        }
        g_open = booths;
    }
    view()->zoomExtents();
    view()->setFocus();
    settleFully();
    return true;
}

void BM_OpenToFirstFrame(benchmark::State& state)
{
    const int booths = int(state.range(0));
    const QString path = hallPath(booths);
    if (path.isEmpty() || !window() || !window()->isExposed()) {
        state.SkipWithError("no hall or no window");
        return;
    }
    double cpu = 0, frozen = 0, settled = 0;
    for (auto _ : state) {
        morva::instance()->newDb();
        g_open = -1;
        settleFully();
        FreezeMeter meter;
        const double cpu0 = processCpuSeconds();
        const qint64 start = g_paints->clock.elapsed();
        g_paints->metAt = -1;
        g_paints->condition = [&] {
            const cad::db::DatabasePtr db = AppContext::instance()->currentDocument()->database();
            return db && db->getFilename() == path && view()->isReady();
        };
        {
            const CallgrindRuns counted(state, "OpenToFirstFrame/" + std::to_string(booths), booths, 1);
            // The window's own open, as a planner's 文件 › 打开 runs it.
            QTimer::singleShot(0, [&] { morva::instance()->open(path); });
            while (g_paints->metAt < 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        g_paints->condition = nullptr;
        const double wall = double(g_paints->metAt - start) * 1e-3;
        cpu = std::max(cpu, g_paints->metCpu - cpu0);
        QElapsedTimer clock;
        clock.start();
        settleFully();
        settled = std::max(settled, wall + double(clock.elapsed() - 400) * 1e-3);
        frozen = std::max(frozen, meter.stop());
        state.SetIterationTime(wall);
    }
    g_open = booths;
    state.counters["cpu_s"] = cpu;
    state.counters["frozen_ms"] = frozen;
    state.counters["settled_s"] = settled;
}

void wheel(const QPoint& pos, int delta)
{
    QWheelEvent e(QPointF(pos), view()->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view(), &e);
}

void BM_WheelNotch(benchmark::State& state)
{
    const int booths = int(state.range(0));
    if (!showHall(state, booths))
        return;
    const QPoint pos(view()->width() / 2, view()->height() / 2);
    double worst = 0, rest = 0, frozen = 0;
    int i = 0;
    const CallgrindRuns counted(state, "WheelNotch/" + std::to_string(booths), 1);
    for (auto _ : state) {
        FreezeMeter meter;
        QElapsedTimer clock;
        clock.start();
        wheel(pos, (i++ & 2) ? -120 : 120);
        waitForPaint(5000);
        worst = std::max(worst, double(clock.nsecsElapsed()) * 1e-6);
        frozen = std::max(frozen, meter.stop());
        if (i % 4 == 0) {
            // The wheel rests: the exact frame follows.
            state.PauseTiming();
            FreezeMeter restMeter;
            const qint64 from = g_paints->clock.elapsed();
            settleFully(600);
            if (g_paints->lastPaintEnd > from)
                rest = std::max(rest, restMeter.stop());
            state.ResumeTiming();
        }
    }
    state.counters["worst_ms"] = worst;
    state.counters["rest_ms"] = rest;
    state.counters["frozen_ms"] = frozen;
}

// From the extents in by 10 notches, the wheel resting after each: the longest stretch
// without a turn of the event loop over all (worst_ms: the exact frames at rest, among them
// the one where the booths' texts first show). Back to the extents after each run.
void BM_ZoomInToLegible(benchmark::State& state)
{
    const int booths = int(state.range(0));
    if (!showHall(state, booths))
        return;
    const QPoint pos(view()->width() / 2 + 7, view()->height() / 2 + 5);
    double worst = 0;
    for (auto _ : state) {
        FreezeMeter meter;
        for (int notch = 0; notch < 10; ++notch) {
            wheel(pos, 120);
            waitForPaint(5000);
            settleFully(300);
        }
        worst = std::max(worst, meter.stop());
        state.PauseTiming();
        view()->zoomExtents();
        settleFully();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}

// A booth near the middle of the hall's rows.
cad::db::ObjectId middleBooth()
{
    cad::db::Database* db = AppContext::instance()->currentDocument()->database().get();
    auto space = db->getModelSpaceId().tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead);
    if (!space)
        return cad::db::ObjectId();
    const cad::db::ObjectIdArray ids = space->entityIds();
    return ids.empty() ? cad::db::ObjectId() : ids[ids.size() / 2];
}

void button(QEvent::Type type, const QPoint& pos)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), view()->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view(), &e);
}

void BM_Click(benchmark::State& state)
{
    const int booths = int(state.range(0));
    if (!showHall(state, booths))
        return;
    const cad::db::ObjectId booth = middleBooth();
    view()->zoomToEntity(booth);
    settleFully();
    // On the booth's left edge, half way up.
    cad::ge::Extents3d box;
    auto entity = booth.tryOpen<cad::db::Entity>(cad::db::kForRead);
    if (!entity || !entity->getGeomExtents(box) || !view()->activeView()) {
        state.SkipWithError("no booth");
        return;
    }
    const cad::ge::Point3d edge = view()->activeView()->worldToDevice(
        cad::ge::Point3d(box.minPoint().x, (box.minPoint().y + box.maxPoint().y) / 2, 0));
    const QPoint pos(int(std::lround(edge.x)), int(std::lround(edge.y)));
    // A click that misses opens a selection window: it is closed (and the run fails).
    bool missed = false;
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        missed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view(), &esc);
    });
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), view()->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view(), &move);
        settleFully();
    }
    double worst = 0, frozen = 0;
    for (auto _ : state) {
        FreezeMeter meter;
        QElapsedTimer clock;
        clock.start();
        {
            const CallgrindRuns counted(state, "Click/" + std::to_string(booths), 1, 1);
            escape.start(3000);
            button(QEvent::MouseButtonPress, pos);
            escape.stop();
            button(QEvent::MouseButtonRelease, pos);
            waitForPaint(5000);
        }
        const cad::ed::SelectionSetPtr picked = view()->editor().workingSelectionSet();
        if (missed || !picked || picked->isEmpty()) {
            fprintf(stderr, "missed %d at %d,%d\n", int(missed), pos.x(), pos.y());
            state.SkipWithError("the click picked no booth");
            break;
        }
        worst = std::max(worst, double(clock.nsecsElapsed()) * 1e-6);
        frozen = std::max(frozen, meter.stop());
        state.PauseTiming();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view(), &esc);
        settleFully(200);
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["frozen_ms"] = frozen;
}

// With BIGHALL_SHOTS set to a folder: each hall opened, its view saved at the extents and
// after 1, 3, 6, 10 and 14 notches in about the middle (<folder>/<booths>-<notches>.png).
void takeShots(const QString& folder)
{
    for (int booths : {1000, 10000, 100000}) {
        if (!qEnvironmentVariable("BIGHALL_SHOT_SIZES", QStringLiteral("1000,10000,100000"))
                 .split(QLatin1Char(','))
                 .contains(QString::number(booths)))
            continue;
        if (!morva::instance()->open(hallPath(booths)))
            continue;
        view()->zoomExtents();
        settleFully();
        const QPoint pos(view()->width() / 2 + 7, view()->height() / 2 + 5);
        int notches = 0;
        for (int at : {0, 1, 3, 6, 10, 14}) {
            while (notches < at) {
                wheel(pos, 120);
                waitForPaint(5000);
                ++notches;
            }
            settleFully(700);
            view()->grabFramebuffer().save(QStringLiteral("%1/%2-%3.png").arg(folder).arg(booths).arg(at));
        }
    }
}

void registerAll()
{
    for (int booths : {1000, 10000, 100000}) {
        benchmark::RegisterBenchmark("BM_OpenToFirstFrame", BM_OpenToFirstFrame)
            ->Arg(booths)
            ->UseManualTime()
            ->Iterations(booths >= 100000 ? 2 : 3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ZoomInToLegible", BM_ZoomInToLegible)
            ->Arg(booths)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        // Wall time per event through to its frame, and the CPU of every thread.
        for (const auto& [name, fn, runs] :
             {std::tuple{"BM_WheelNotch", &BM_WheelNotch, 16}, {"BM_Click", &BM_Click, 8}})
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(booths)
                ->MeasureProcessCPUTime()
                ->UseRealTime()
                ->Iterations(runs)
                ->Unit(benchmark::kMillisecond);
    }
}

} // namespace bighall

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    editorwindow::showEditorWindow();
    bighall::PaintWatch paints;
    paints.clock.start();
    bighall::g_paints = &paints;
    bighall::view()->installEventFilter(&paints);
    if (qEnvironmentVariableIsSet("BIGHALL_SHOTS")) {
        bighall::takeShots(qEnvironmentVariable("BIGHALL_SHOTS"));
        DbService::release();
        return 0;
    }
    bighall::registerAll();
    return editorwindow::runBenchmarksAndClose();
}
