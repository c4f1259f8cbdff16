// The property panel at hall scale: filling it for a selection of 1,000 booths and 1,000
// lines (the booth kind's tree is the one shown), and one edit written through the panel
// to 1,000 selected booths, each re-created, as one undo record.

#include "BoothHall.h"
#include "GuiBenchMain.h"
#include "PanelCells.h"
#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "panel/MvDocProperty.h"
#include "widgets/GModelItemDelegate.h"

#include <QComboBox>
#include <QStandardItemModel>

using namespace cad::db;
using cad::ge::Point3d;

namespace {

constexpr int kBooths = 1000;
constexpr int kLines = 1000;

struct Hall {
    DatabasePtr db;
    ObjectIdArray booths;
    ObjectIdArray lines;
};

// 1,000 booths of 3 x 3 m in rows of 40, numbered A0 to A999 with names, and 1,000 lines.
Hall& hall()
{
    static Hall h;
    if (h.db)
        return h;
    h.db = makeBoothHall(kBooths, 40, &h.booths);
    h.db->disableUndoRecording(true);
    auto ms = h.db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    for (int i = 0; i < kLines; ++i) {
        auto line = Line::createObject();
        line->setStartPoint(Point3d(i * 10.0, -5000, 0));
        line->setEndPoint(Point3d(i * 10.0, -9000, 0));
        h.lines.push_back(ms->appendEntity(line));
    }
    ms.reset();
    h.db->disableUndoRecording(false);
    return h;
}

MvDocProperty& panel()
{
    static MvDocProperty p;
    return p;
}

// Booths and lines interleaved, as a window selection over both gives them.
void BM_PanelFill(benchmark::State& state)
{
    Hall& h = hall();
    ObjectIdArray ids;
    for (int i = 0; i < kBooths; ++i) {
        ids.push_back(h.booths[size_t(i)]);
        ids.push_back(h.lines[size_t(i)]);
    }
    for (auto _ : state)
        panel().showObjects(ids);
    state.counters["kinds"] = double(panel().comboBox()->count());
    state.counters["groups"] = double(panel().model()->rowCount());
}

// The decoration state of every booth changed from its cell; undone between runs.
void BM_PanelEditBooths(benchmark::State& state)
{
    Hall& h = hall();
    const QString to = ExhStyleMan::styleSheet()->styleNames().value(1);
    double undone = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel().showObjects(h.booths);
        const QModelIndex style = panelCell(panel().model(), QStringLiteral("zxzt"));
        state.ResumeTiming();
        panel().model()->setData(style, to);
        state.PauseTiming();
        h.db->undo();
        undone = 0;
        for (const ObjectId& id : h.booths)
            undone += !id.isErased() && ExhEntity(AppContext::instance()->currentDocument(), id).style() != to;
        state.ResumeTiming();
    }
    // One undo step brings every booth back as it was.
    state.counters["undone"] = undone;
}

} // namespace

BENCHMARK(BM_PanelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelEditBooths)->Unit(benchmark::kMillisecond)->Iterations(3);

MORVA_WIDGET_BENCHMARK_MAIN();
