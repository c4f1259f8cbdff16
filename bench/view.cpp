// The drawing view widget on a synthetic hall of 1,000 booths (about 10,000 entities with
// the booths' block contents), in a 1600 x 1000 window: a mouse move with its frame (the
// cross-hair over the kept scene), a wheel step with its frame, REGEN with its frame, and
// attaching the drawing up to its first frame. A frame is the widget's synchronous repaint
// (Mesa's software renderer under Xvfb, whose threads do the drawing: the iterations are
// counted in wall-clock time); the benchmark needs a display.

#include "HallGenerator.h"
#include "ViewWindow.h"

#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "view/MvDwgViewCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct ViewBench : ViewWindow {
    cad::db::DatabasePtr db;
    hallgen::Hall hall;

    explicit ViewBench(int booths)
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        hall = hallgen::generateHall(db.get(), booths,
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/support/acad.lin"));
        if (exposed)
            attach();
    }
    void attach()
    {
        view->attachDatabase(db, 0);
        frame();
    }
    // One frame as the user sees it: the widget's synchronous repaint and flush.
    void frame() { view->repaint(); }
    void move(const QPoint& pos)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), view->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void wheel(const QPoint& pos, int delta)
    {
        QWheelEvent e(QPointF(pos), view->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    }
};

std::unique_ptr<ViewBench> theBench;

ViewBench& bench()
{
    if (!theBench)
        theBench = std::make_unique<ViewBench>(1000);
    return *theBench;
}

bool ready(benchmark::State& state)
{
    if (!bench().exposed || !bench().view->isReady()) {
        state.SkipWithError("no window or no device");
        return false;
    }
    return true;
}

size_t vectorizeCount() { return bench().view->device()->gsModel()->vectorizeCount(); }

// The entities of the drawing, and the entities vectorised again per iteration.
void setCounters(benchmark::State& state, size_t vectorizedBefore)
{
    state.counters["entities"] = double(bench().hall.entities);
    state.counters["vectorized/iter"] =
        double(vectorizeCount() - vectorizedBefore) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_ViewMouseMove(benchmark::State& state)
{
    if (!ready(state))
        return;
    ViewBench& b = bench();
    b.view->zoomExtents();
    b.frame();
    const size_t before = vectorizeCount();
    int i = 0;
    for (auto _ : state) {
        b.move(QPoint(200 + (i * 37) % 1200, 150 + (i * 53) % 700));
        b.frame();
        ++i;
    }
    setCounters(state, before);
}

void BM_ViewWheelStep(benchmark::State& state)
{
    if (!ready(state))
        return;
    ViewBench& b = bench();
    b.view->zoomExtents();
    b.frame();
    const QPoint at(800, 500);
    b.move(at);
    const size_t before = vectorizeCount();
    int i = 0;
    for (auto _ : state) {
        // In twice, out twice: the view stays within the hall.
        b.wheel(at, (i & 2) ? -120 : 120);
        b.frame();
        ++i;
    }
    setCounters(state, before);
}

void BM_ViewRegen(benchmark::State& state)
{
    if (!ready(state))
        return;
    ViewBench& b = bench();
    b.view->zoomExtents();
    b.frame();
    const size_t before = vectorizeCount();
    for (auto _ : state) {
        b.view->regen();
        b.frame();
    }
    setCounters(state, before);
}

void BM_ViewAttach(benchmark::State& state)
{
    if (!ready(state))
        return;
    ViewBench& b = bench();
    for (auto _ : state) {
        b.view->releaseDevice();
        b.attach();
    }
    state.counters["entities"] = double(b.hall.entities);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_ViewMouseMove", BM_ViewMouseMove)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ViewWheelStep", BM_ViewWheelStep)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ViewRegen", BM_ViewRegen)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ViewAttach", BM_ViewAttach)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theBench.reset();
    return 0;
}
