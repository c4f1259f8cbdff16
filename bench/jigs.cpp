// One step of a drag preview in the drawing view: the cursor moves and the jig follows it,
// up to the finished frame, while 1,000 or 10,000 booth references of a synthetic hall are
// dragged, as themselves (left out of the cached scene meanwhile) or as the outline of their
// extents. For comparison, the same step with no drag (the cross-hair over the kept scene).
// Wall-clock time; needs a display.

#include "HallGenerator.h"
#include "ViewWindow.h"

#include "cad/db/BlockReference.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "db/DbModify.h"
#include "view/DwgJig.h"
#include "view/MvDwgViewCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

struct DragBench : ViewWindow {
    cad::db::DatabasePtr db;
    hallgen::Hall hall;
    cad::db::ObjectIdArray booths;

    explicit DragBench(int count)
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        hall = hallgen::generateHall(db.get(), count,
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/support/acad.lin"));
        auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
        for (const cad::db::ObjectId& id : ms->entityIds())
            if (id.open<cad::db::Entity>(cad::db::kForRead)->isKindOf<cad::db::BlockReference>())
                booths.push_back(id);
        if (exposed) {
            view->attachDatabase(db, 0);
            frame();
        }
    }
    // One frame as the user sees it: the widget's synchronous repaint and flush.
    void frame() { view->repaint(); }
    void move(const QPoint& pos)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), view->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
};

std::map<int, std::unique_ptr<DragBench>> benches;

DragBench& bench(int count)
{
    auto& b = benches[count];
    if (!b)
        b = std::make_unique<DragBench>(count);
    return *b;
}

// What is dragged: 0 nothing, 1 the booths themselves, 2 the outline of their extents.
void BM_DragStep(benchmark::State& state)
{
    DragBench& b = bench(int(state.range(0)));
    if (!b.exposed || !b.view->isReady()) {
        state.SkipWithError("no window or no device");
        return;
    }
    const int what = int(state.range(1));
    b.view->zoomExtents();
    b.frame();
    cad::RefPtr<DwgJigEntity> jig;
    cad::gs::Model* model = b.view->device()->gsModel();
    const cad::ge::Point3d base = b.view->screenToWorld(800, 500);
    if (what == 1) {
        jig = new DwgJigEntity(DbModify::openIds(b.booths, cad::db::kForRead), base);
        model->setHidden(b.booths, true);
    } else if (what == 2) {
        const cad::ge::Extents3d e = DbModify::extentsOf(b.booths);
        auto outline = cad::db::Polyline::createObject();
        const cad::ge::Point3dArray pts =
            DbModify::rectOutline(e.minPoint(), e.maxPoint().x - e.minPoint().x, e.maxPoint().y - e.minPoint().y);
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            outline->addVertexAt(unsigned(i), cad::ge::Point2d(pts[i].x, pts[i].y));
        outline->setClosed(true);
        jig = new DwgJigEntity({outline}, base);
    }
    if (jig)
        b.view->setInputTracker(jig.get());
    b.frame();
    const size_t before = model->vectorizeCount();
    int i = 0;
    for (auto _ : state) {
        const QPoint pos(700 + (i * 37) % 200, 450 + (i * 53) % 100);
        b.move(pos);
        if (jig)
            jig->setValue(b.view->screenToWorld(pos.x(), pos.y()));
        b.frame();
        ++i;
    }
    state.counters["dragged"] = what == 1 ? double(b.booths.size()) : double(what == 2);
    state.counters["scene vectorized/iter"] =
        double(model->vectorizeCount() - before) / double(std::max<int64_t>(1, state.iterations()));
    b.view->setInputTracker(nullptr);
    model->setHidden(b.booths, false);
    b.frame();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_DragStep", BM_DragStep)
        ->ArgsProduct({{1000, 10000}, {0, 1, 2}})
        ->ArgNames({"booths", "dragged"})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benches.clear();
    return 0;
}
