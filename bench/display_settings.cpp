// The booth display settings on a hall of booths of four styles: the dialog built, one
// style's row toggled and OK pressed (sheet compared, stored, every booth shown or hidden
// by its style, the six layers switched); and OK with nothing changed (layers only).

#include "GuiBenchMain.h"
#include "booth/ui/DisplayExhDlg.h"
#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"

#include <QStandardItemModel>
#include <map>

using namespace cad::db;
using cad::ge::Point3d;

namespace {

DatabasePtr hall(int n)
{
    static std::map<int, DatabasePtr> halls;
    DbDocument* doc = AppContext::instance()->currentDocument();
    DatabasePtr& db = halls[n];
    if (db) {
        doc->setDatabase(db);
        return db;
    }
    db = Database::create(true, kMetric);
    doc->setDatabase(db);
    ExhStyleMan::styleSheet()->loadFile(supportFilePath(QStringLiteral("config/style.xml")));
    ExhStyleMan::exhMan().setDocument(doc);
    const QStringList styles = ExhStyleMan::styleSheet()->styleNames();
    db->disableUndoRecording(true);
    const int cols = 100;
    for (int i = 0; i < n; ++i) {
        ExhEntity b;
        b.setStyle(styles[i % styles.size()]);
        b.setSize(3000, 3000);
        b.numLabel().text = QStringLiteral("A%1").arg(i);
        b.createEntity(Point3d((i % cols) * 3000.0, (i / cols) * 3000.0, 0), true);
    }
    db->disableUndoRecording(false);
    return db;
}

void BM_DisplaySettingsToggleStyle(benchmark::State& state)
{
    hall(int(state.range(0)));
    for (auto _ : state) {
        DisplayExhDlg dialog;
        QStandardItem* row = dialog.model()->item(0);
        row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        dialog.on_pushButton_ok_clicked();
    }
}

void BM_DisplaySettingsUnchanged(benchmark::State& state)
{
    hall(int(state.range(0)));
    for (auto _ : state) {
        DisplayExhDlg dialog;
        dialog.on_pushButton_ok_clicked();
    }
}

} // namespace

BENCHMARK(BM_DisplaySettingsToggleStyle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplaySettingsUnchanged)->Arg(10000)->Unit(benchmark::kMillisecond);

MORVA_WIDGET_BENCHMARK_MAIN();
