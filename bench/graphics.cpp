// The graphics system on synthetic halls of 1,000 and 10,000 booths (about 10 and 100
// thousand entities with the booths' block contents): vectorising the drawing once, a
// frame of the whole hall from the cache, frames zoomed in down to 1 % of the hall, a
// point pick and a window selection. Frames are drawn by the QPainter device into a
// 1600 x 1000 image.

#include "HallGenerator.h"
#include "PainterHall.h"

#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/SortentsTable.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/PainterDevice.h"
#include "cad/gs/ViewPicker.h"

#include "cad/gs/qt/GLWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using namespace cad;

using painterhall::Drawing;
using painterhall::drawing;

void BM_VectorizeOnce(benchmark::State& state)
{
    Drawing& d = drawing(int(state.range(0)));
    gs::Model* model = d.helper->gsModel();
    for (auto _ : state) {
        model->invalidate(gs::kInvalidateAll);
        d.view()->prepareFrame();
    }
    state.counters["entities"] = double(d.hall.entities);
    state.counters["cached"] = double(model->numCachedEntities());
    d.device->update();
}
BENCHMARK(BM_VectorizeOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A frame drawn whole from the cache, at a fraction (per mille) of the hall's area.
void BM_Frame(benchmark::State& state)
{
    Drawing& d = drawing(int(state.range(0)));
    double fraction = double(state.range(1)) / 1000.0;
    d.zoomedView(fraction);
    d.device->update();
    for (auto _ : state) {
        d.device->invalidate();
        d.device->update();
    }
    state.counters["drawn"] = double(d.helper->gsModel()->drawnCount());
    state.counters["area%"] = fraction * 100.0;
    d.fullView();
}
BENCHMARK(BM_Frame)
    ->Args({1000, 1000})
    ->Args({1000, 10})
    ->Args({10000, 1000})
    ->Args({10000, 250})
    ->Args({10000, 62})
    ->Args({10000, 10})
    ->Unit(benchmark::kMillisecond);

// The fixed cost of a frame: an empty drawing (clearing the 1600 x 1000 image).
void BM_FrameEmpty(benchmark::State& state)
{
    db::DatabasePtr db = db::Database::create(true, db::kMetric);
    gi::ContextForDbDatabase context(db.get());
    RefPtr<gs::PainterDevice> device = gs::PainterDevice::create();
    RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(device.get(), &context);
    device->onSize(gs::DCRect(0, 1600, 1000, 0));
    device->update();
    for (auto _ : state) {
        device->invalidate();
        device->update();
    }
}
BENCHMARK(BM_FrameEmpty)->Unit(benchmark::kMillisecond);

// What touching every pixel of the 1600 x 1000 image once costs, the floor of any frame
// drawn whole: filling it with a colour (as a clear or an opaque fill does), or drawing an
// opaque image of its size over it (as kept images of entities are drawn).
void BM_ImagePassFloor(benchmark::State& state)
{
    QImage target(1600, 1000, QImage::Format_RGB32);
    QImage opaque(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(30, 140, 200));
    QPainter p(&target);
    uint32_t c = 0;
    for (auto _ : state) {
        if (state.range(0) == 0)
            p.fillRect(target.rect(), QColor::fromRgb(QRgb(0xFF000000u | (c++ & 0xFF))));
        else
            p.drawImage(QPoint(0, 0), opaque);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ImagePassFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Moves one booth back and forth and draws a frame after each move; whole: the whole view
// is drawn again, else only what the move touched.
void frameAfterChange(benchmark::State& state, bool whole)
{
    Drawing& d = drawing(int(state.range(0)));
    d.fullView();
    d.device->update();
    db::ObjectIdArray ids = d.db->getModelSpaceId().open<db::BlockTableRecord>()->entityIds();
    double step = 500.0;
    for (auto _ : state) {
        {
            db::ObjectPtr<db::Entity> e = ids[ids.size() / 2].open<db::Entity>(db::kForWrite);
            e->transformBy(ge::Matrix3d::translation(ge::Vector3d(step, 0, 0)));
        }
        step = -step;
        if (whole)
            d.device->invalidate();
        d.device->update();
    }
}

// A frame after one booth moved: only its old and new places are drawn again.
void BM_FrameAfterChange(benchmark::State& state) { frameAfterChange(state, false); }
BENCHMARK(BM_FrameAfterChange)->Arg(10000)->Unit(benchmark::kMillisecond);

// A whole frame after one booth moved (the kept images of the others stay good).
void BM_FullFrameAfterChange(benchmark::State& state) { frameAfterChange(state, true); }
BENCHMARK(BM_FullFrameAfterChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A frame after a reorder in the order table of a block that n references show (a kiosk
// of a hatch, an outline and a text): what the references drew is sorted again.
void BM_FrameAfterSharedBlockReorder(benchmark::State& state)
{
    const int n = int(state.range(0));
    db::DatabasePtr db = db::Database::create(true, db::kMetric);
    db::ObjectId blockId;
    {
        db::ObjectPtr<db::BlockTable> blocks = db->getBlockTableId().open<db::BlockTable>(db::kForWrite);
        auto btr = db::BlockTableRecord::createObject();
        btr->setName(QStringLiteral("KIOSK"));
        blockId = blocks->add(db::ObjectPtr<db::SymbolTableRecord>(btr));
    }
    {
        db::ObjectPtr<db::BlockTableRecord> b = blockId.open<db::BlockTableRecord>(db::kForWrite);
        auto h = db::Hatch::createObject();
        h->setDatabaseDefaults(db.get());
        h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
        h->appendLoop(db::Hatch::kPolyline, {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}}, {0, 0, 0, 0});
        h->setColorIndex(30);
        b->appendEntity(db::EntityPtr(h));
        auto outline = db::Line::createObject();
        outline->setDatabaseDefaults(db.get());
        outline->setStartPoint(ge::Point3d(0, 1000, 0));
        outline->setEndPoint(ge::Point3d(2000, 1000, 0));
        b->appendEntity(db::EntityPtr(outline));
        auto t = db::Text::createObject();
        t->setDatabaseDefaults(db.get());
        t->setTextString(QStringLiteral("K 展位"));
        t->setHeight(300);
        t->setPosition(ge::Point3d(200, 800, 0));
        b->appendEntity(db::EntityPtr(t));
    }
    {
        db::ObjectPtr<db::BlockTableRecord> ms = db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        int cols = int(std::ceil(std::sqrt(double(n))));
        for (int i = 0; i < n; ++i) {
            auto r = db::BlockReference::createObject();
            r->setDatabaseDefaults(db.get());
            r->setBlockTableRecord(blockId);
            r->setPosition(ge::Point3d(3000.0 * (i % cols), 3000.0 * (i / cols), 0));
            ms->appendEntity(db::EntityPtr(r));
        }
    }
    gi::ContextForDbDatabase context(db.get());
    RefPtr<gs::PainterDevice> device = gs::PainterDevice::create();
    RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(device.get(), &context);
    device->onSize(gs::DCRect(0, 1600, 1000, 0));
    helper->activeView()->zoomToExtents(1.02);
    device->update();
    gs::Model* model = helper->gsModel();
    db::ObjectIdArray contents = blockId.open<db::BlockTableRecord>()->entityIds();
    // The block has its order table before: making it changes the block.
    blockId.open<db::BlockTableRecord>(db::kForWrite)->getSortentsTable(true, db::kForWrite)->moveToTop({contents[2]});
    device->update();
    const size_t before = model->vectorizeCount();
    int i = 0;
    for (auto _ : state) {
        {
            db::ObjectPtr<db::BlockTableRecord> b = blockId.open<db::BlockTableRecord>(db::kForWrite);
            b->getSortentsTable(true, db::kForWrite)->moveToTop({contents[size_t(i++ % 3)]});
        }
        device->update();
    }
    state.counters["vectorized/iter"] =
        double(model->vectorizeCount() - before) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_FrameAfterSharedBlockReorder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PointPick(benchmark::State& state)
{
    Drawing& d = drawing(int(state.range(0)));
    d.fullView();
    d.device->update();
    gs::ViewPicker picker(d.view());
    size_t hits = 0, i = 0;
    for (auto _ : state) {
        double x = d.hall.width * (0.1 + 0.8 * double((i * 7919) % 1000) / 1000.0);
        double y = d.hall.depth * (0.1 + 0.8 * double((i * 104729) % 1000) / 1000.0);
        ++i;
        hits += picker.pickAt(ge::Point3d(x, y, 0)).size();
    }
    state.counters["hits/pick"] = double(hits) / double(std::max<size_t>(1, i));
}
BENCHMARK(BM_PointPick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A window over a tenth of the hall's width and height (1 % of its area).
void BM_WindowSelection(benchmark::State& state)
{
    Drawing& d = drawing(int(state.range(0)));
    d.fullView();
    d.device->update();
    gs::ViewPicker picker(d.view());
    size_t hits = 0;
    for (auto _ : state) {
        hits = picker
                   .pickWindow(ge::Point3d(d.hall.width * 0.45, d.hall.depth * 0.45, 0),
                               ge::Point3d(d.hall.width * 0.55, d.hall.depth * 0.55, 0), ed::Picker::kWindow)
                   .size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["selected"] = double(hits);
}
BENCHMARK(BM_WindowSelection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same frames through the OpenGL device (with a display only: Mesa's software
// renderer under Xvfb).
struct GLBench {
    gs::GLWidget widget;
    RefPtr<gs::LayoutHelper> helper;
    bool ready = false;

    GLBench(Drawing& d, double areaFraction)
    {
        widget.resize(1600, 1000);
        widget.show();
        QElapsedTimer wait;
        wait.start();
        while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!widget.windowHandle() || !widget.windowHandle()->isExposed())
            return;
        widget.grabFramebuffer();
        helper = gs::setupActiveLayoutViews(widget.device(), d.context.get());
        widget.device()->onSize(gs::DCRect(0, 1600, 1000, 0));
        double s = std::sqrt(areaFraction);
        view()->setView(d.position, d.target, ge::Vector3d::kYAxis(), d.fieldWidth * s, d.fieldHeight * s);
        widget.makeCurrent();
        frame();
        ready = true;
    }
    ~GLBench()
    {
        if (ready)
            widget.doneCurrent();
    }
    gs::View* view() const { return helper->activeView(); }
    void frame()
    {
        widget.device()->update();
        QOpenGLContext::currentContext()->functions()->glFinish();
    }
};

void BM_GLFrame(benchmark::State& state)
{
    Drawing& d = drawing(int(state.range(0)));
    GLBench b(d, double(state.range(1)) / 1000.0);
    if (!b.ready) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        b.widget.device()->invalidate();
        b.frame();
    }
    state.counters["drawn"] = double(b.helper->gsModel()->drawnCount());
}

// Panning by 30 pixels a frame, 20 frames one way and 20 back.
void BM_GLPan(benchmark::State& state)
{
    Drawing& d = drawing(int(state.range(0)));
    GLBench b(d, double(state.range(1)) / 1000.0);
    if (!b.ready) {
        state.SkipWithError("no window");
        return;
    }
    double step = 30.0 / b.view()->pixelsPerUnit();
    int i = 0;
    for (auto _ : state) {
        b.view()->dolly((i / 20) % 2 ? -step : step, 0.0, 0.0);
        b.frame();
        ++i;
    }
    state.counters["drawn"] = double(b.helper->gsModel()->drawnCount());
}

} // namespace

int main(int argc, char** argv)
{
    bool display = qEnvironmentVariableIsSet("DISPLAY") && qgetenv("QT_QPA_PLATFORM") != "offscreen";
    if (!display && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (display) {
        benchmark::RegisterBenchmark("BM_GLFrame", BM_GLFrame)
            ->Args({10000, 1000})
            ->Args({10000, 10})
            ->Args({1000, 1000})
            ->Args({1000, 10})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_GLPan", BM_GLPan)
            ->Args({10000, 1000})
            ->Args({10000, 250})
            ->Args({1000, 10})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
