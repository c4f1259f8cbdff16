// Drawing services: queries by XData over a hall, XData writes, polygon operations on
// booth outlines, the style sheet and the JSON value.

#include "BenchSamples.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/dwg/DwgIo.h"
#include "common/JsonVar.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbModify.h"
#include "db/DbQuery.h"
#include "db/PolygonTool.h"
#include "xmlconfig/CXMLSS.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace cad::db;
using cad::ge::Point3d;

namespace {

// n lines in model space, every second one a "booth" of one of four styles.
std::unique_ptr<DbDocument> makeHall(int n)
{
    auto doc = std::make_unique<DbDocument>(Database::create(true, kMetric));
    DatabasePtr db = doc->database();
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    DbDict& dict = *doc->dbDict();
    for (int i = 0; i < n; ++i) {
        auto line = Line::createObject();
        line->setStartPoint(Point3d(i * 10.0, 0, 0));
        line->setEndPoint(Point3d(i * 10.0 + 5, 0, 0));
        const ObjectId id = ms->appendEntity(line);
        line.reset();
        if (i % 2 == 0) {
            dict.setXData(id, QStringLiteral("objtype"), QStringLiteral("lumo_exh"));
            dict.setXData(id, QStringLiteral("_style"), QStringLiteral("style%1").arg(i % 8 / 2));
        }
    }
    return doc;
}

void BM_QueryBooths(benchmark::State& state)
{
    auto doc = makeHall(int(state.range(0)));
    auto condition = TConditionAnd::create(TCondition::create(QStringLiteral("objtype"), QStringLiteral("lumo_exh")),
                                           TCondition::create(QStringLiteral("_style"), QStringLiteral("style1")));
    size_t found = 0;
    for (auto _ : state)
        found = doc->dbQuery()->query(condition).size();
    state.counters["found"] = double(found);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueryBooths)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteXData(benchmark::State& state)
{
    auto doc = makeHall(1000);
    const DvQueryResult all = doc->dbQuery()->query();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const ObjectId& id : all)
            doc->dbDict()->setXData(id, QStringLiteral("cnName"), round);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(all.size()));
}
BENCHMARK(BM_WriteXData)->Unit(benchmark::kMillisecond);

void BM_UniteTwoBooths(benchmark::State& state)
{
    const auto a = DbModify::rectOutline(0, 0, 3000, 3000);
    const auto b = DbModify::rectOutline(3000, 0, 3000, 3000);
    for (auto _ : state) {
        PolygonTool tool;
        benchmark::DoNotOptimize(tool.unite(a, b));
    }
}
BENCHMARK(BM_UniteTwoBooths);

void BM_UniteRowOfBooths(benchmark::State& state)
{
    QList<cad::ge::Point3dArray> row;
    for (int i = 0; i < state.range(0); ++i)
        row << DbModify::rectOutline(i * 3000.0, 0, 3000, 3000);
    for (auto _ : state) {
        PolygonTool tool;
        benchmark::DoNotOptimize(tool.uniteAll(row));
    }
}
BENCHMARK(BM_UniteRowOfBooths)->Arg(10)->Arg(100);

// One booth tested against all booths of a 40 x 25 hall, as the overlap check does.
void BM_OverlapCheck(benchmark::State& state)
{
    std::vector<cad::ge::Point3dArray> hall;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 40; ++c)
            hall.push_back(DbModify::rectOutline(c * 4000.0, r * 4000.0, 3000, 3000));
    const auto probe = DbModify::rectOutline(40000 + 1500, 40000, 3000, 3000);
    for (auto _ : state) {
        PolygonTool tool;
        int n = 0;
        for (const auto& b : hall)
            n += tool.overlaps(probe, b);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(hall.size()));
}
BENCHMARK(BM_OverlapCheck)->Unit(benchmark::kMillisecond);

void BM_StyleSheetTextRoundTrip(benchmark::State& state)
{
    CXMLSS sheet;
    sheet.loadFile(QCoreApplication::applicationDirPath() + QStringLiteral("/support/config/style.xml"));
    QString text;
    sheet.toXmlString(text);
    for (auto _ : state) {
        CXMLSS copy;
        copy.fromXmlString(text);
        QString back;
        copy.toXmlString(back);
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK(BM_StyleSheetTextRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_JsonParseAndWrite(benchmark::State& state)
{
    jsx::jsonVar list;
    for (int i = 0; i < 200; ++i) {
        jsx::jsonVar row;
        row.member("booth").setString(QStringLiteral("A-%1").arg(i));
        row.member("company").setString(QStringLiteral("上海某某展览有限公司 %1").arg(i));
        row.member("id").setInt(i);
        list.append(row);
    }
    const std::string text = list.toJson();
    for (auto _ : state) {
        jsx::jsonVar v;
        v.parse(text);
        benchmark::DoNotOptimize(v.toJson());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_JsonParseAndWrite)->Unit(benchmark::kMicrosecond);

// Opening a drawing through the document: reading, the linetypes of "acad.lin" and the
// reactors (booth settings from the shipped style sheet, the stamp switched on).
void BM_OpenDrawing(benchmark::State& state)
{
    const QByteArray bytes = benchsamples::example("example_2018.dwg");
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/plan.dwg");
    QFile f(path);
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        state.SkipWithError("sample drawing not found");
        return;
    }
    f.close();
    DbDocument doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.open(path));
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_OpenDrawing)->Unit(benchmark::kMillisecond);

// The booth settings of a drawing that stores a style sheet of about 100 KB.
void BM_LoadBoothSettings(benchmark::State& state)
{
    CXMLSS base;
    base.loadFile(QCoreApplication::applicationDirPath() + QStringLiteral("/support/config/style.xml"));
    CXMLSS big;
    QString text;
    for (int i = 0; text.size() < 100 * 1024 && base.size() > 0; ++i) {
        CSSItem style = base[size_t(i) % base.size()];
        style.setName(QStringLiteral("style %1").arg(i));
        style.setId(i + 1);
        big.push_back(style);
        big.toXmlString(text);
    }
    DbDocument doc(Database::create(true, kMetric));
    doc.dbDict()->setString(ExhStyleMan::dictName(), QStringLiteral("lumo_style"), text);
    for (auto _ : state)
        ExhStyleMan::loadStyles(&doc);
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK(BM_LoadBoothSettings)->Unit(benchmark::kMillisecond);

// A sheet of n bare styles read from its text: grows with n, not n².
void BM_ReadLongStyleList(benchmark::State& state)
{
    CXMLSS sheet;
    for (int i = 0; i < int(state.range(0)); ++i) {
        sheet.emplace_back();
        sheet.back().setName(QStringLiteral("s%1").arg(i));
    }
    QString text;
    sheet.toXmlString(text);
    for (auto _ : state) {
        CXMLSS copy;
        copy.fromXmlString(text);
        benchmark::DoNotOptimize(copy.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLongStyleList)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    cad::dwg::registerDwgFileFormat();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
