// Saving and reading generated halls as AC1021 files. Saving is the whole atomic save
// (temporary file, flush, rename). Reading is timed three ways: reading into a database
// (the database is destroyed outside the timing), destroying the read database, and both
// together. Halls of 1,000 / 10,000 / 30,000 / 100,000 booths show how the time grows with
// the file: MB/s and entities/s should stay about the same.

#include "BenchRun.h"
#include "DwgHall.h"

#include "cad/Error.h"
#include "cad/FileWrite.h"
#include "cad/HugePageHeap.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>

namespace {

struct HallFile {
    QTemporaryDir dir;
    QString path;
    int64_t size = 0;
    int64_t entities = 0;
    QString error; // why there is no file
};

int64_t hallEntityCount(cad::db::Database* db)
{
    int64_t n = 0;
    db->forEachObject([&](cad::db::Object* o) {
        if (o->isKindOf<cad::db::Entity>())
            ++n;
    });
    return n;
}

// The file of a hall of `booths` booths, written once per run.
HallFile& hallFile(int booths)
{
    static std::map<int, std::unique_ptr<HallFile>> files;
    std::unique_ptr<HallFile>& f = files[booths];
    if (!f) {
        f = std::make_unique<HallFile>();
        cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        dwghall::generate(db.get(), booths);
        f->entities = hallEntityCount(db.get());
        // MORVA_HALL_DIR keeps the files (hall-<booths>.dwg) for timing other readers on them.
        const QString keep = qEnvironmentVariable("MORVA_HALL_DIR");
        f->path = keep.isEmpty() ? f->dir.filePath(QStringLiteral("hall.dwg"))
                                 : QStringLiteral("%1/hall-%2.dwg").arg(keep).arg(booths);
        try {
            cad::dwg::writeDwgFile(db.get(), f->path);
            f->size = QFileInfo(f->path).size();
        } catch (const cad::Error& e) {
            f->error = e.description();
        }
    }
    return *f;
}

HallFile* hallOrSkip(benchmark::State& state)
{
    HallFile& f = hallFile(int(state.range(0)));
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return nullptr;
    }
    return &f;
}

void reportFile(benchmark::State& state, const HallFile& f)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
    state.SetItemsProcessed(int64_t(state.iterations()) * f.entities);
    state.counters["file_MB"] = double(f.size) / 1e6;
    state.counters["booths"] = double(state.range(0));
    state.counters["entities"] = double(f.entities);
}

// Resets the process's peak resident size to what it uses now.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A size line of /proc/self/status ("VmHWM:" the peak resident size since the last reset,
// "VmRSS:" the resident size now) in MB; 0 where unknown.
double statusMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

void BM_SaveHall(benchmark::State& state)
{
    HallFile* f = hallOrSkip(state);
    if (!f)
        return;
    cad::db::DatabasePtr db = cad::dwg::readDwgFile(f->path, nullptr);
    for (auto _ : state)
        cad::dwg::writeDwgFile(db.get(), f->path);
    reportFile(state, *f);
}
BENCHMARK(BM_SaveHall)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same save with the objects written by a given number of threads (the second argument).
void BM_SaveHallThreads(benchmark::State& state)
{
    HallFile* f = hallOrSkip(state);
    if (!f)
        return;
    cad::db::DatabasePtr db = cad::dwg::readDwgFile(f->path, nullptr);
    for (auto _ : state) {
        cad::dwg::DwgWriter writer(db.get());
        writer.setMaxThreads(int(state.range(1)));
        cad::writeFileAtomically(f->path, cad::dwg::writeContainer(writer.write()));
    }
    reportFile(state, *f);
    state.counters["threads"] = double(state.range(1));
}
BENCHMARK(BM_SaveHallThreads)->Args({10000, 1})->Args({10000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading into a database; its destruction is left out (see BM_DestroyHall). The heap that
// earlier reads freed is reused, as when a drawing is opened again.
void BM_ReadHall(benchmark::State& state)
{
    HallFile* f = hallOrSkip(state);
    if (!f)
        return;
    for (auto _ : state) {
        cad::db::DatabasePtr db = cad::dwg::readDwgFile(f->path, nullptr);
        benchmark::DoNotOptimize(db.get());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    reportFile(state, *f);
}
BENCHMARK(BM_ReadHall)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same read with the freed heap given back to the system first, as in a process that
// opens its first drawing: every page the read touches is new. Reports the memory above
// what the process held before the read: the peak during it and what the database holds.
void BM_ReadHallFreshHeap(benchmark::State& state)
{
    HallFile* f = hallOrSkip(state);
    if (!f)
        return;
    double peak = 0, held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = statusMB("VmRSS:");
        resetPeakMemory();
        state.ResumeTiming();
        cad::db::DatabasePtr db = cad::dwg::readDwgFile(f->path, nullptr);
        benchmark::DoNotOptimize(db.get());
        state.PauseTiming();
        peak = std::max(peak, statusMB("VmHWM:") - before);
        held = statusMB("VmRSS:") - before;
        db.reset();
        state.ResumeTiming();
    }
    reportFile(state, *f);
    state.counters["peak_MB"] = peak;
    state.counters["db_MB"] = held;
}
BENCHMARK(BM_ReadHallFreshHeap)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Destroying a database just read.
void BM_DestroyHall(benchmark::State& state)
{
    HallFile* f = hallOrSkip(state);
    if (!f)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        cad::db::DatabasePtr db = cad::dwg::readDwgFile(f->path, nullptr);
        state.ResumeTiming();
        db.reset();
    }
    reportFile(state, *f);
}
BENCHMARK(BM_DestroyHall)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading and destroying, as opening and closing a drawing does.
void BM_ReadAndCloseHall(benchmark::State& state)
{
    HallFile* f = hallOrSkip(state);
    if (!f)
        return;
    for (auto _ : state) {
        cad::db::DatabasePtr db = cad::dwg::readDwgFile(f->path, nullptr);
        benchmark::DoNotOptimize(db.get());
    }
    reportFile(state, *f);
}
BENCHMARK(BM_ReadAndCloseHall)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Making the hall in memory, for scale.
void BM_GenerateHall(benchmark::State& state)
{
    for (auto _ : state) {
        cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        dwghall::generate(db.get(), int(state.range(0)));
        benchmark::DoNotOptimize(db.get());
    }
    state.counters["booths"] = double(state.range(0));
}
BENCHMARK(BM_GenerateHall)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    cad::restartWithHugePageHeap(argv); // as the editor reads
    return benchrun::runBenchmarks(argc, argv);
}
