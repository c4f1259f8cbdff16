// Property access by key over a selection of a hall: one edit written to 1,000 selected
// booths (each re-created) as one undo record, in a hall of 1,000 and of 10,000 booths;
// and the reads of a property tree over 1,000 booths and 1,000 lines, each key read
// until two objects differ, as the property panel fills its cells.

#include "GuiBenchMain.h"
#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "panel/EntityProperty.h"
#include "panel/EntityPropertyReadCache.h"

#include <QLoggingCategory>
#include <cmath>
#include <map>
#include <optional>

using namespace cad::db;
using cad::ge::Point3d;

namespace {

struct PropertyHall {
    DatabasePtr db;
    ObjectIdArray booths;
    ObjectIdArray lines;
};

// Booths of 3 x 3 m in rows with 3 m aisles after every fifth, and one line per booth.
PropertyHall& hall(int n)
{
    static std::map<int, PropertyHall> halls;
    PropertyHall& h = halls[n];
    DbDocument* doc = AppContext::instance()->currentDocument();
    if (h.db) {
        doc->setDatabase(h.db);
        return h;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("morva.property.debug=false"));
    h.db = Database::create(true, kMetric);
    doc->setDatabase(h.db);
    ExhStyleMan::styleSheet()->loadFile(supportFilePath(QStringLiteral("config/style.xml")));
    ExhStyleMan::exhMan().setDocument(doc);
    h.db->disableUndoRecording(true);
    const int cols = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        const int c = i % cols, r = i / cols;
        ExhEntity b(doc);
        b.setStyle(ExhEntity::defaultStyleName());
        b.setSize(3000, 3000);
        b.numLabel().text = QStringLiteral("A%1").arg(i);
        b.createEntity(Point3d(c * 3000.0 + (c / 5) * 3000.0, r * 6000.0, 0), true);
        h.booths.push_back(b.id());
    }
    auto ms = h.db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    for (int i = 0; i < 1000; ++i) {
        auto line = Line::createObject();
        line->setDatabaseDefaults(h.db.get());
        line->setStartPoint(Point3d(i * 100.0, -5000, 0));
        line->setEndPoint(Point3d(i * 100.0, -9000, 0));
        h.lines.push_back(ms->appendEntity(line));
    }
    ms.reset();
    h.db->disableUndoRecording(false);
    h.db->clearUndo();
    return h;
}

// One edit of 1,000 selected booths; then one undo must bring every old booth back.
void BM_ApplyToThousandBooths(benchmark::State& state)
{
    PropertyHall& h = hall(int(state.range(0)));
    const char* keys[] = {"we", "num_text", "width"};
    const QVariant values[] = {QStringLiteral("3号馆"), QStringLiteral("B1"), 6.0};
    const int k = int(state.range(1));
    const ObjectIdArray selected(h.booths.begin(), h.booths.begin() + 1000);
    bool oneRecord = true;
    for (auto _ : state) {
        ObjectIdArray ids = selected;
        bool reload = false;
        applyEntityProperty(ids, QString::fromLatin1(keys[k]), values[k], &reload);
        state.PauseTiming();
        h.db->undo();
        for (const ObjectId& id : selected)
            oneRecord = oneRecord && !id.isErased();
        for (const ObjectId& id : ids)
            oneRecord = oneRecord && id.isErased();
        h.db->clearUndo();
        state.ResumeTiming();
    }
    state.counters["one_undo_record"] = oneRecord ? 1 : 0;
    state.SetLabel(keys[k]);
}

// The value rule of a cell: read until a value's text differs from the first.
void readCell(const ObjectIdArray& ids, const QString& key)
{
    QVariant first;
    for (size_t i = 0; i < ids.size(); ++i) {
        const QVariant v = getEntityProperty(ids[i], key);
        if (i == 0)
            first = v;
        else if (v.toString() != first.toString())
            break;
    }
}

void BM_ReadTreeOfThousandBoothsAndLines(benchmark::State& state)
{
    PropertyHall& h = hall(1000);
    QStringList boothKeys = {"layer", "x", "y", "angle", "width", "height", "we", "zxzt", "fill", "fillcolor"};
    for (const char* prefix : {"num_", "cn_", "en_", "squ_"})
        for (const char* rest : {"text", "bystyle", "fontStyle_name", "fontStyle_height", "fontStyle_color"})
            boothKeys << QString::fromLatin1(prefix) + QString::fromLatin1(rest);
    const QStringList lineKeys = {"layer", "x1", "y1", "x2", "y2", "lineType", "lineWeight", "color"};
    for (auto _ : state) {
        std::optional<EntityPropertyReadCache> cache;
        if (state.range(0))
            cache.emplace();
        for (const QString& key : boothKeys)
            readCell(h.booths, key);
        for (const QString& key : lineKeys)
            readCell(h.lines, key);
    }
}

} // namespace

BENCHMARK(BM_ApplyToThousandBooths)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// 0: each booth loaded for each key; 1: through a read cache, each booth loaded once.
BENCHMARK(BM_ReadTreeOfThousandBoothsAndLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

MORVA_GUI_BENCHMARK_MAIN();
