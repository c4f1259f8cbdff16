// Saving a hall again and again (autosave): the first save of a hall just made or read,
// whose multi-line texts were never laid out, against a later save of the same hall.
// With a GUI application, so that texts are measured with real fonts as in the editor.

#include "DwgHall.h"
#include "GuiBenchMain.h"

#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString& resavePath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("hall.dwg"));
    return path;
}

// The first save of a freshly generated hall.
void BM_FirstSaveOfGeneratedHall(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        dwghall::generate(db.get(), int(state.range(0)));
        state.ResumeTiming();
        cad::dwg::writeDwgFile(db.get(), resavePath());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSaveOfGeneratedHall)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Later saves of the same hall, nothing changed in between.
void BM_LaterSaveOfGeneratedHall(benchmark::State& state)
{
    cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
    dwghall::generate(db.get(), int(state.range(0)));
    cad::dwg::writeDwgFile(db.get(), resavePath());
    for (auto _ : state)
        cad::dwg::writeDwgFile(db.get(), resavePath());
}
BENCHMARK(BM_LaterSaveOfGeneratedHall)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first save of a hall just read from its file.
void BM_FirstSaveOfReadHall(benchmark::State& state)
{
    {
        cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        dwghall::generate(db.get(), int(state.range(0)));
        cad::dwg::writeDwgFile(db.get(), resavePath());
    }
    const QString source = resavePath() + QStringLiteral(".read.dwg");
    QFile::remove(source);
    QFile::copy(resavePath(), source);
    for (auto _ : state) {
        state.PauseTiming();
        cad::db::DatabasePtr db = cad::dwg::readDwgFile(source, nullptr);
        state.ResumeTiming();
        cad::dwg::writeDwgFile(db.get(), resavePath());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSaveOfReadHall)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Later saves of a hall read from its file.
void BM_LaterSaveOfReadHall(benchmark::State& state)
{
    const QString source = resavePath() + QStringLiteral(".read.dwg");
    if (!QFile::exists(source)) {
        cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        dwghall::generate(db.get(), int(state.range(0)));
        cad::dwg::writeDwgFile(db.get(), source);
    }
    cad::db::DatabasePtr db = cad::dwg::readDwgFile(source, nullptr);
    cad::dwg::writeDwgFile(db.get(), resavePath());
    for (auto _ : state)
        cad::dwg::writeDwgFile(db.get(), resavePath());
}
BENCHMARK(BM_LaterSaveOfReadHall)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

MORVA_GUI_BENCHMARK_MAIN()
