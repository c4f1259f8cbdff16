// The drawing database at floor-plan sizes: appending entities in one undo record, walking
// and opening them, undoing and redoing the record, copying them into another drawing, and
// the memory an entity and its undo snapshot take.
#include "cad/db/Database.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Line.h"
#include "cad/db/SymbolTables.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace cad;
using namespace cad::db;

namespace {

void fillModelSpace(Database* db, int64_t n)
{
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    for (int64_t i = 0; i < n; ++i) {
        auto line = Line::createObject();
        line->setStartPoint(ge::Point3d(double(i), 0, 0));
        line->setEndPoint(ge::Point3d(double(i), 10, 0));
        ms->appendEntity(line);
    }
}

// Resident memory of the process in KB (Linux).
long residentKB()
{
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            f >> kb;
            return kb;
        }
        f.ignore(1 << 20, '\n');
    }
    return 0;
}

void BM_AppendLines(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        DatabasePtr db = Database::create();
        db->startUndoRecord();
        state.ResumeTiming();
        fillModelSpace(db.get(), state.range(0));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenEveryEntity(benchmark::State& state)
{
    DatabasePtr db = Database::create();
    fillModelSpace(db.get(), state.range(0));
    for (auto _ : state) {
        double sum = 0;
        auto ms = db->getModelSpaceId().open<BlockTableRecord>();
        for (BlockTableRecordIterator it = ms->newIterator(); !it.done(); it.step())
            sum += it.objectId().open<Line>()->endPoint().y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenEveryEntity)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UndoRedoOfAModifyAll(benchmark::State& state)
{
    DatabasePtr db = Database::create();
    fillModelSpace(db.get(), state.range(0));
    const ObjectIdArray ids = db->getModelSpaceId().open<BlockTableRecord>()->entityIds();
    db->startUndoRecord();
    for (const ObjectId& id : ids)
        id.open<Line>(kForWrite)->setEndPoint(ge::Point3d(0, 20, 0));
    for (auto _ : state) {
        db->undo();
        db->redo();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_UndoRedoOfAModifyAll)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WblockCloneIntoAnotherDrawing(benchmark::State& state)
{
    DatabasePtr src = Database::create();
    fillModelSpace(src.get(), state.range(0));
    const ObjectIdArray ids = src->getModelSpaceId().open<BlockTableRecord>()->entityIds();
    for (auto _ : state) {
        state.PauseTiming();
        DatabasePtr dest = Database::create();
        state.ResumeTiming();
        IdMapping map;
        map.setDestDb(dest.get());
        src->wblockCloneObjects(ids, dest->getModelSpaceId(), map, kDrcIgnore);
        state.PauseTiming();
        dest.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WblockCloneIntoAnotherDrawing)->Arg(10000)->Unit(benchmark::kMillisecond);

// Memory of 100 000 lines: resident, and with an undo record holding a snapshot of each.
void BM_MemoryOf100kLines(benchmark::State& state)
{
    for (auto _ : state) {
        long before = residentKB();
        DatabasePtr db = Database::create();
        db->disableUndoRecording(true);
        fillModelSpace(db.get(), 100000);
        db->disableUndoRecording(false);
        long filled = residentKB();
        const ObjectIdArray ids = db->getModelSpaceId().open<BlockTableRecord>()->entityIds();
        db->startUndoRecord();
        for (const ObjectId& id : ids)
            id.open<Line>(kForWrite)->setEndPoint(ge::Point3d(0, 20, 0));
        long withUndo = residentKB();
        state.counters["bytesPerLine"] = double(filled - before) * 1024.0 / 100000.0;
        state.counters["undoBytesPerLine"] = double(withUndo - filled) * 1024.0 / 100000.0;
    }
}
BENCHMARK(BM_MemoryOf100kLines)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
