// The booth display settings on a hall of booths of four styles: the dialog built, one
// style's row toggled and OK pressed (sheet compared, stored, every booth shown or hidden
// by its style, the six layers switched); and OK with nothing changed (layers only).
//
// In a window: the same toggle on a hall of booths of one style, all in a drawing view
// (its booths hidden and shown again, turn about), through to the view drawn. Counters:
// progress_ms, from OK until a progress dialog first paints (the longest of the runs; -1:
// none showed);
// frozen_ms, the longest time the event loop did not run while no progress dialog showed;
// s_per_booth. Taken back by undo, likewise (under callgrind the undo through to the view
// drawn is counted alone, see Callgrind.h). Run it on a display (QT_QPA_PLATFORM=xcb under Xvfb) to see the window's
// frames as a user does.

#include "BoothHall.h"
#include "Callgrind.h"
#include "GuiBenchMain.h"
#include "ProgressMeter.h"
#include "ViewWindow.h"
#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/DisplayExhDlg.h"
#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "widgets/AppWindow.h"
#include "xmlconfig/CXMLSS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <cmath>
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
        ExhEntity b(doc);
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
        DisplayExhDlg dialog(*AppContext::instance()->currentDocument());
        QStandardItem* row = dialog.model()->item(0);
        row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        dialog.on_pushButton_ok_clicked();
    }
}

void BM_DisplaySettingsUnchanged(benchmark::State& state)
{
    hall(int(state.range(0)));
    for (auto _ : state) {
        DisplayExhDlg dialog(*AppContext::instance()->currentDocument());
        dialog.on_pushButton_ok_clicked();
    }
}

struct ViewHall {
    QMainWindow window;
    ViewWindow shown;
    DatabasePtr db;
};

// Never freed: widgets deleted once the application has gone crash at exit.
ViewHall& viewHall(int n)
{
    static std::map<int, ViewHall*> halls;
    ViewHall*& h = halls[n];
    if (!h) {
        h = new ViewHall;
        h->window.resize(400, 300);
        h->window.show();
        h->db = makeBoothHall(n, int(std::ceil(std::sqrt(double(n)))), nullptr, 3000.0);
        h->shown.view->attachDatabase(h->db, 0);
        h->shown.view->zoomExtents();
        h->shown.view->repaint();
    }
    AppContext::instance()->currentDocument()->setDatabase(h->db);
    ExhStyleMan::exhMan().setDocument(AppContext::instance()->currentDocument());
    AppWindow::setMainWindow(&h->window);
    AppContext::setView(h->shown.view);
    return *h;
}

// The counters of a run in the view; the view and window are let go.
void reportInView(benchmark::State& state, int n, double progressMs, double frozenMs)
{
    state.counters["progress_ms"] = progressMs;
    state.counters["frozen_ms"] = frozenMs;
    state.counters["s_per_booth"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    AppContext::setView(nullptr);
    AppWindow::setMainWindow(nullptr);
}

void BM_DisplaySettingsInView(benchmark::State& state)
{
    const int n = int(state.range(0));
    ViewHall& h = viewHall(n);
    double progressMs = -1, frozenMs = 0;
    for (auto _ : state) {
        ProgressMeter meter;
        {
            DisplayExhDlg dialog(*AppContext::instance()->currentDocument(), &h.window);
            QStandardItem* row = dialog.model()->item(0);
            row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            dialog.on_pushButton_ok_clicked();
        }
        h.shown.view->repaint();
        QCoreApplication::processEvents();
        progressMs = std::max(progressMs, double(meter.firstPaint));
        frozenMs = std::max(frozenMs, meter.stop());
    }
    reportInView(state, n, progressMs, frozenMs);
}

// The display settings' change taken back (undo of the booths' visibility, through to the
// view drawn), with the program's undo progress (second argument 1) or without (0: the
// undo runs as a bare database undo). Counters as above.
void BM_DisplaySettingsUndoInView(benchmark::State& state)
{
    const int n = int(state.range(0));
    ViewHall& h = viewHall(n);
    UndoProgress* const progress = Database::undoProgress();
    if (state.range(1) == 0)
        Database::setUndoProgress(nullptr);
    double progressMs = -1, frozenMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The hall was never opened, so no reactor reads the sheet again after the undo.
        (*ExhStyleMan::styleSheet())[0].setVisible(true);
        h.db->startUndoRecord();
        {
            DisplayExhDlg dialog(*AppContext::instance()->currentDocument(), &h.window);
            dialog.model()->item(0)->setCheckState(Qt::Unchecked);
            dialog.on_pushButton_ok_clicked();
        }
        h.shown.view->repaint();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        ProgressMeter meter;
        {
            const CallgrindRuns counted(state, "UndoInView/" + std::to_string(n) + "/" + std::to_string(state.range(1)),
                                        n, 1);
            h.db->undo();
            h.shown.view->repaint();
            QCoreApplication::processEvents();
        }
        progressMs = std::max(progressMs, double(meter.firstPaint));
        frozenMs = std::max(frozenMs, meter.stop());
    }
    Database::setUndoProgress(progress);
    reportInView(state, n, progressMs, frozenMs);
}

} // namespace

BENCHMARK(BM_DisplaySettingsToggleStyle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplaySettingsUnchanged)->Arg(10000)->Unit(benchmark::kMillisecond);
// Two runs: the booths hidden, then shown again.
BENCHMARK(BM_DisplaySettingsInView)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DisplaySettingsUndoInView)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

MORVA_WIDGET_BENCHMARK_MAIN();
