// Copy and paste of booth halls between drawings as the copy and paste commands do them:
// the booth references with their blocks cloned into a side drawing, the side drawing
// written and read back, its model space cloned into another drawing, and the pasted
// references moved to their place; each stage timed apart. And move, rotate and scale of
// the booth references as an accepted edit applies them (one transform of the ids).

#include "GuiBenchMain.h"
#include "HallGenerator.h"

#include "cad/db/BlockReference.h"
#include "cad/dwg/DwgIo.h"
#include "cad/ge/Matrix3d.h"
#include "db/DbModify.h"

#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>

namespace {

struct EditHall {
    cad::db::DatabasePtr db;
    cad::db::ObjectIdArray booths;
};

EditHall& hall(int count)
{
    static std::map<int, std::unique_ptr<EditHall>> halls;
    auto& h = halls[count];
    if (!h) {
        h = std::make_unique<EditHall>();
        h->db = cad::db::Database::create(true, cad::db::kMetric);
        hallgen::generateHall(h->db.get(), count);
        auto ms = h->db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
        for (const cad::db::ObjectId& id : ms->entityIds())
            if (id.open<cad::db::Entity>(cad::db::kForRead)->isKindOf<cad::db::BlockReference>())
                h->booths.push_back(id);
    }
    return *h;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_CopyPasteBooths(benchmark::State& state)
{
    EditHall& h = hall(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.dwg"));
    DbModify modify;
    double clone = 0, write = 0, read = 0, paste = 0, place = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const cad::db::DatabasePtr side = cad::db::Database::create(true, cad::db::kMetric);
        side->disableUndoRecording(true);
        modify.copyToDatabase(side, h.booths);
        const auto t1 = std::chrono::steady_clock::now();
        side->writeFile(path);
        const auto t2 = std::chrono::steady_clock::now();
        const cad::db::DatabasePtr back = cad::dwg::readDwgFile(path, nullptr);
        const auto t3 = std::chrono::steady_clock::now();
        const cad::db::DatabasePtr target = cad::db::Database::create(true, cad::db::kMetric);
        const cad::db::ObjectIdArray pasted = modify.pasteFromDatabase(back, target);
        const auto t4 = std::chrono::steady_clock::now();
        DbModify::transformIds(cad::ge::Matrix3d::translation(cad::ge::Vector3d(1000, 2000, 0)), pasted);
        const auto t5 = std::chrono::steady_clock::now();
        if (pasted.size() != h.booths.size())
            state.SkipWithError("not every booth was pasted");
        clone += seconds(t0, t1);
        write += seconds(t1, t2);
        read += seconds(t2, t3);
        paste += seconds(t3, t4);
        place += seconds(t4, t5);
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["clone ms"] = clone / n * 1e3;
    state.counters["write ms"] = write / n * 1e3;
    state.counters["read ms"] = read / n * 1e3;
    state.counters["paste ms"] = paste / n * 1e3;
    state.counters["place ms"] = place / n * 1e3;
    state.counters["beyond DWG ms"] = (clone + paste + place) / n * 1e3;
}

// 0 move, 1 rotate, 2 scale; each iteration applies the edit and its inverse.
void BM_TransformBooths(benchmark::State& state)
{
    EditHall& h = hall(int(state.range(0)));
    const cad::ge::Point3d base(5000, 5000, 0);
    cad::ge::Matrix3d m;
    switch (state.range(1)) {
    case 0: m = cad::ge::Matrix3d::translation(cad::ge::Vector3d(1000, 500, 0)); break;
    case 1: m = cad::ge::Matrix3d::rotation(0.5, cad::ge::Vector3d(0, 0, 1), base); break;
    default: m = cad::ge::Matrix3d::scaling(2.0, base); break;
    }
    const cad::ge::Matrix3d inverse = m.inverse();
    for (auto _ : state) {
        DbModify::transformIds(m, h.booths);
        DbModify::transformIds(inverse, h.booths);
    }
    state.counters["edits"] = benchmark::Counter(2.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["entities"] = double(h.booths.size());
}

} // namespace

BENCHMARK(BM_CopyPasteBooths)->Arg(1000)->Arg(10000)->ArgName("booths")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformBooths)
    ->ArgsProduct({{10000}, {0, 1, 2}})
    ->ArgNames({"booths", "edit"})
    ->Unit(benchmark::kMillisecond);

MORVA_GUI_BENCHMARK_MAIN();
