// Reading speed of the DWG reader on the example drawings: MB/s and entities/s; the read
// database is destroyed outside the timing. Drawings
// named in MORVA_DWG_FILES (separated by ':') are read too (readFile/<name>), for timing
// other readers on the same files.

#include "cad/HugePageHeap.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/dwg/DwgIo.h"

#include "BenchRun.h"
#include "BenchSamples.h"

#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

QByteArray loadSample(const char* name) { return benchsamples::example(name); }

int64_t countEntities(cad::db::Database* d)
{
    int64_t n = 0;
    d->forEachObject([&](cad::db::Object* o) {
        if (o->isKindOf<cad::db::Entity>())
            ++n;
    });
    return n;
}

void readData(benchmark::State& state, const QByteArray& data)
{
    if (data.isEmpty()) {
        state.SkipWithError("sample missing");
        return;
    }
    int64_t entities = 0;
    for (auto _ : state) {
        cad::RefPtr<cad::db::Database> d = cad::dwg::readDwgData(data);
        benchmark::DoNotOptimize(d.get());
        // the database is destroyed outside the timing, as the other readers are timed
        state.PauseTiming();
        if (entities == 0)
            entities = countEntities(d.get());
        d.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * entities);
    state.counters["entities"] = double(entities);
}

void readExample(benchmark::State& state, const char* name) { readData(state, loadSample(name)); }

QByteArray loadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

BENCHMARK_CAPTURE(readExample, r13, "example_r13.dwg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readExample, r14, "example_r14.dwg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readExample, r2000, "example_2000.dwg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readExample, r2004, "example_2004.dwg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readExample, r2007, "example_2007.dwg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readExample, r2010, "example_2010.dwg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readExample, r2013, "example_2013.dwg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readExample, r2018, "example_2018.dwg")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    cad::restartWithHugePageHeap(argv); // as the editor reads
    const QStringList files = qEnvironmentVariable("MORVA_DWG_FILES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& path : files) {
        const QByteArray data = loadFile(path);
        benchmark::RegisterBenchmark(("readFile/" + path.section(QLatin1Char('/'), -2).toStdString()).c_str(),
                                     [data](benchmark::State& state) { readData(state, data); })
            ->Unit(benchmark::kMillisecond);
    }
    return benchrun::runBenchmarks(argc, argv);
}
