// The booth style editor's save on a hall of 10,000 booths (four styles, 2,500 booths
// each) with one style changed, and opening the layer manager on a drawing of 1,000
// layers and 100,000 entities.

#include "GuiBenchMain.h"
#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/db/SymbolTables.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "panel/FormStandStyle.h"
#include "panel/LayerManagerDlg.h"
#include "panel/LumoStyleDlg.h"

#include <QStandardItemModel>
#include <cmath>
#include <map>

using namespace cad::db;

namespace {

DbDocument* doc() { return AppContext::instance()->currentDocument(); }

// Booths of 3 x 3 m in rows, the styles of the shipped sheet in turn.
DatabasePtr boothHall(int n)
{
    static std::map<int, DatabasePtr> halls;
    DatabasePtr& db = halls[n];
    if (db) {
        doc()->setDatabase(db);
        return db;
    }
    db = Database::create(true, kMetric);
    doc()->setDatabase(db);
    ExhStyleMan::styleSheet()->loadFile(supportFilePath(QStringLiteral("config/style.xml")));
    ExhStyleMan::exhMan().setDocument(doc());
    const QStringList styles = ExhStyleMan::styleSheet()->styleNames();
    db->disableUndoRecording(true);
    const int cols = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        ExhEntity b(doc());
        b.setStyle(styles.at(i % styles.size()));
        b.setSize(3000, 3000);
        b.numLabel().text = QStringLiteral("A%1").arg(i);
        b.createEntity(cad::ge::Point3d((i % cols) * 3500.0, (i / cols) * 3500.0, 0), true);
    }
    db->disableUndoRecording(false);
    return db;
}

// Changes the number height of the second style in the editor and saves; the save is
// timed, then undone.
void BM_SaveOneChangedStyle(benchmark::State& state)
{
    const DatabasePtr db = boothHall(int(state.range(0)));
    const QString original = [] {
        QString text;
        ExhStyleMan::styleSheet()->toXmlString(text);
        return text;
    }();
    const QString style = ExhStyleMan::styleSheet()->at(1).name();
    state.counters["booths_of_style"] = double(ExhStyleMan::exhMan().query(style).size());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LumoStyleDlg dialog;
        FormStandStyle* form = dialog.page(1);
        const QModelIndex part = form->model()->index(0, 0);
        form->model()->setData(form->model()->index(1, 1, part), QString::number(600 + (++round % 50)));
        db->startUndoRecord();
        state.ResumeTiming();
        dialog.saveStyleSheet();
        state.PauseTiming();
        db->undo();
        ExhStyleMan::styleSheet()->fromXmlString(original);
        state.ResumeTiming();
    }
}

// 1,000 layers, 100,000 lines spread over them (a tenth inside block definitions).
DatabasePtr layerDrawing()
{
    static DatabasePtr db;
    if (db) {
        doc()->setDatabase(db);
        return db;
    }
    db = Database::create(true, kMetric);
    doc()->setDatabase(db);
    db->disableUndoRecording(true);
    std::vector<ObjectId> layers;
    {
        ObjectPtr<LayerTable> table = db->getLayerTableId().open<LayerTable>(kForWrite);
        for (int i = 0; i < 1000; ++i) {
            auto layer = LayerTableRecord::createObject();
            layer->setName(QStringLiteral("Layer-%1").arg(i, 4, 10, QLatin1Char('0')));
            layers.push_back(table->add(ObjectPtr<SymbolTableRecord>(layer)));
        }
    }
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    ObjectPtr<BlockTable> blocks = db->getBlockTableId().open<BlockTable>(kForWrite);
    ObjectPtr<BlockTableRecord> block;
    for (int i = 0; i < 100000; ++i) {
        auto line = Line::createObject();
        line->setDatabaseDefaults(db.get());
        line->setStartPoint(cad::ge::Point3d(i, 0, 0));
        line->setEndPoint(cad::ge::Point3d(i, 100, 0));
        // Only the first 900 layers carry entities.
        line->setLayer(layers[size_t(i % 900)]);
        if (i % 10 == 0) {
            if (i % 1000 == 0) {
                block = BlockTableRecord::createObject();
                block->setName(QStringLiteral("B%1").arg(i));
                blocks->add(ObjectPtr<SymbolTableRecord>(block));
            }
            block->appendEntity(line);
        } else {
            ms->appendEntity(line);
        }
    }
    db->disableUndoRecording(false);
    return db;
}

void BM_OpenLayerManager(benchmark::State& state)
{
    layerDrawing();
    for (auto _ : state) {
        LayerManagerDlg dialog;
        benchmark::DoNotOptimize(dialog.model()->rowCount());
        state.counters["rows"] = dialog.model()->rowCount();
        state.counters["last_layer_in_use"] = dialog.layerHasEntities(QStringLiteral("Layer-0999")) ? 1 : 0;
    }
}

} // namespace

BENCHMARK(BM_SaveOneChangedStyle)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenLayerManager)->Unit(benchmark::kMillisecond);

MORVA_WIDGET_BENCHMARK_MAIN();
