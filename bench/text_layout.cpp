// Text layout on the scale of a hall plan: about 40,000 short booth labels (number,
// Chinese and English names, area), laid out, measured and drawn.
#include "GuiBenchMain.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/MText.h"
#include "cad/gi/WorldDraw.h"
#include "cad/text/TextLayout.h"

#include <benchmark/benchmark.h>

using namespace cad;

namespace {

const char* kNames[] = {"上海国际会展有限公司", "Shanghai Expo Co.", "北京科技", "Hall A Booth",
                        "广州贸易中心",         "Smart Home Ltd",    "深圳电子", "9m\\U+00b2"};

QString labelText(int i)
{
    switch (i % 4) {
    case 0: return QStringLiteral("A-%1").arg(i);
    case 1: return QString::fromUtf8(kNames[(i / 4) % 8]);
    case 2: return QString::fromUtf8(kNames[(i / 4 + 1) % 8]);
    default: return QStringLiteral("%1m\\U+00b2").arg(9 + i % 20);
    }
}

// Counts what is drawn; no rendering.
class NullDraw : public gi::WorldDraw, public gi::Geometry, public gi::SubEntityTraits, public gi::Context {
public:
    size_t runs = 0;
    gi::Geometry& geometry() override { return *this; }
    gi::SubEntityTraits& subEntityTraits() override { return *this; }
    gi::Context* context() override { return this; }
    db::Database* database() const override { return nullptr; }
    void polyline(int, const ge::Point3d*, const ge::Vector3d*, int64_t) override {}
    void polygon(int, const ge::Point3d*) override {}
    void shell(int, const int*, const ge::Point3d*) override {}
    void circle(const ge::Point3d&, double, const ge::Vector3d&) override {}
    void circularArc(const ge::Point3d&, double, const ge::Vector3d&, const ge::Vector3d&, double, gi::ArcType) override
    {
    }
    void text(const gi::TextRun&) override { ++runs; }
    void xline(const ge::Point3d&, const ge::Point3d&) override {}
    void ray(const ge::Point3d&, const ge::Point3d&) override {}
    void draw(const gi::Drawable*) override {}
    void pushModelTransform(const ge::Matrix3d&) override {}
    void popModelTransform() override {}
    void setColor(uint16_t) override {}
    void setTrueColor(const cm::Color&) override {}
    void setLayer(const db::ObjectId&) override {}
    void setLineType(const db::ObjectId&) override {}
    void setLineTypeScale(double) override {}
    void setLineWeight(db::LineWeight) override {}
    void setFillType(gi::FillType) override {}
    void setSelectionMarker(int64_t) override {}
    cm::Color trueColor() const override { return cm::Color(); }
    db::ObjectId layer() const override { return db::ObjectId(); }
    gi::FillType fillType() const override { return gi::kFillNever; }
};

void BM_LayoutLabel(benchmark::State& state)
{
    text::MTextParams p;
    p.height = 500.0;
    p.attachment = text::kBottomLeft;
    p.base.fontFile = QStringLiteral("txt");
    int i = 0;
    for (auto _ : state) {
        text::TextLayout l = text::layoutMText(labelText(i++), p, nullptr);
        benchmark::DoNotOptimize(l.actualWidth);
    }
}
BENCHMARK(BM_LayoutLabel);

// The labels of a hall in model space; place(label, i) sets what a benchmark varies.
template <class Place>
db::ObjectIdArray hallLabels(db::Database* database, int n, Place place)
{
    db::ObjectIdArray ids;
    auto ms = database->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
    for (int i = 0; i < n; ++i) {
        auto m = db::MText::createObject();
        m->setContents(labelText(i));
        m->setTextHeight(300.0 + 100.0 * (i % 3));
        place(*m, i);
        ids.push_back(ms->appendEntity(m));
    }
    return ids;
}

// A hall of 40,000 labels in model space: extents of all, then drawing all.
void BM_HallLabels(benchmark::State& state)
{
    const int n = int(state.range(0));
    db::DatabasePtr database = db::Database::create(true, db::kMetric);
    const db::ObjectIdArray ids = hallLabels(database.get(), n, [](db::MText& m, int i) {
        m.setLocation(ge::Point3d((i % 200) * 3000.0, (i / 200) * 3000.0, 0.0));
        m.setAttachment(db::MText::kBottomLeft);
    });
    for (auto _ : state) {
        ge::Extents3d all;
        NullDraw wd;
        for (const db::ObjectId& id : ids) {
            auto m = id.open<db::MText>();
            ge::Extents3d e;
            if (m->getGeomExtents(e))
                all.addExt(e);
            m->worldDraw(&wd);
        }
        benchmark::DoNotOptimize(all);
        benchmark::DoNotOptimize(wd.runs);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HallLabels)->Arg(40000)->Unit(benchmark::kMillisecond);

// Asks each label of a hall for its width and height through size(label).
template <class Size>
void hallLabelSizes(benchmark::State& state, Size size)
{
    db::DatabasePtr database = db::Database::create(true, db::kMetric);
    const db::ObjectIdArray ids = hallLabels(database.get(), int(state.range(0)), [](db::MText& m, int) {
        m.setWidth(2700.0);
        m.setAttachment(db::MText::kMiddleCenter);
    });
    for (auto _ : state) {
        double sum = 0.0;
        for (const db::ObjectId& id : ids)
            sum += size(*id.open<db::MText>());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}

// What a save asks of each label: its width and height. The first iteration lays the
// labels out; later ones find the kept metrics (saving a hall again).
void BM_HallLabelMetrics(benchmark::State& state)
{
    hallLabelSizes(state, [](const db::MText& t) {
        const db::MText::LayoutMetrics m = t.layoutMetrics();
        return m.actualWidth + m.actualHeight;
    });
}
BENCHMARK(BM_HallLabelMetrics)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same from a fresh layout of each label every time.
void BM_HallLabelFreshLayout(benchmark::State& state)
{
    hallLabelSizes(state, [](const db::MText& t) {
        const text::TextLayout l = t.localLayout();
        return l.actualWidth + l.actualHeight;
    });
}
BENCHMARK(BM_HallLabelFreshLayout)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

MORVA_GUI_BENCHMARK_MAIN()
