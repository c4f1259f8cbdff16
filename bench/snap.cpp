// Object snap and grips on a synthetic hall of 10,000 booths (about 100,000 entities with
// the booths' block contents) in a 1600 x 1000 view: one snap search with every mode on
// (and a base point, so that perpendicular, tangent and parallel take part) at cursor
// positions spread over the view, at the whole hall and at a working scale (1 % of the
// hall's area in sight, a booth about 90 pixels wide); the grips of 100 selected objects
// built from an empty selection, and the hover test of a cursor move over them.

#include "GuiBenchMain.h"
#include "PainterHall.h"

#include "cad/ed/CommandContext.h"
#include "cad/ed/SelectionSet.h"
#include "view/GripManager.h"
#include "view/OSnapManager.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

using namespace cad;

using painterhall::Drawing;

Drawing& hall() { return painterhall::drawing(10000); }

// Cursor positions over the middle of the view, in pixels.
QPoint cursorAt(size_t i) { return QPoint(160 + int((i * 7919) % 1280), 100 + int((i * 104729) % 800)); }

// Argument: the area in sight, per mille of the hall's.
void BM_SnapSearchAllModes(benchmark::State& state)
{
    Drawing& h = hall();
    h.zoomedView(double(state.range(0)) / 1000.0);
    h.device->update();
    OSnapManager snap;
    snap.setModes(OSnapManager::kAllModes);
    size_t i = 0, snapped = 0;
    for (auto _ : state) {
        const QPoint c = cursorAt(i++);
        ge::Point3d p = h.view()->deviceToWorld(c.x(), c.y());
        const ge::Point3d base = h.view()->deviceToWorld(c.x() - 200, c.y() + 150);
        snap.reset();
        snap.snap(h.view(), p, &base);
        snapped += snap.snapMode() != OSnapManager::kNone;
    }
    state.counters["snapped%"] = 100.0 * double(snapped) / double(std::max<size_t>(1, i));
    state.counters["entities"] = double(h.hall.entities);
}
BENCHMARK(BM_SnapSearchAllModes)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The hall's last 100 objects (walls and column lines) selected, with the grip manager.
struct GripBench {
    Drawing& h = hall();
    cad::ed::CommandContextPtr context = cad::ed::CommandContext::create(nullptr, h.db);
    cad::ed::SelectionSetPtr selected = cad::ed::SelectionSet::create(h.db);
    cad::ed::SelectionSetPtr none = cad::ed::SelectionSet::create(h.db);
    cad::RefPtr<gs::Model> overlay = h.helper->createModel(gs::kDirect);
    GripManager grips;
    GripBench()
    {
        h.fullView();
        h.device->update();
        const db::ObjectIdArray ids = h.db->getModelSpaceId().open<db::BlockTableRecord>(db::kForRead)->entityIds();
        for (size_t i = ids.size() - 100; i < ids.size(); ++i)
            selected->append(ids[i]);
        grips.initialize(h.helper.get(), overlay.get(), context.get(), [this] { return selected; });
    }
    ~GripBench() { grips.uninitialize(); }
    size_t count()
    {
        size_t n = 0;
        for (const db::ObjectId& id : selected->objectIds())
            if (auto g = grips.gripsOf(id))
                n += g->size();
        return n;
    }
};

void BM_GripsOf100Objects(benchmark::State& state)
{
    GripBench b;
    for (auto _ : state) {
        state.PauseTiming();
        b.grips.selectionChanged(b.none);
        state.ResumeTiming();
        b.grips.selectionChanged(b.selected);
    }
    state.counters["grips"] = double(b.count());
}
BENCHMARK(BM_GripsOf100Objects)->Unit(benchmark::kMicrosecond);

void BM_GripHover(benchmark::State& state)
{
    GripBench b;
    b.grips.selectionChanged(b.selected);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const QPoint c = cursorAt(i++);
        hits += b.grips.hoverAt(c.x(), c.y());
    }
    state.counters["grips"] = double(b.count());
}
BENCHMARK(BM_GripHover)->Unit(benchmark::kMicrosecond);

} // namespace

MORVA_GUI_BENCHMARK_MAIN();
