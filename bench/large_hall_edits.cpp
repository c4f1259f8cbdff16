// Edits of every booth of a large hall, at 1,000, 10,000 and 100,000 booths: the batch
// link's auto link against as many exhibitors (one per booth number) and its OK, which
// re-creates the linked booths; and one property panel edit of every booth's width. The
// dialog and the panel stand over a shown main window, so that their progress can show.
//
// Counters: frozen_ms, the longest time the event loop did not run while no progress
// dialog was on screen (a window that does not repaint); progress, whether a progress
// dialog was shown; progress_ms, when one first painted (-1: none); peak_mb, the growth
// of the peak resident memory during the run; and drawing_mb, what building the hall added
// to the resident memory.

#include "BoothHall.h"
#include "GuiBenchMain.h"
#include "PanelCells.h"
#include "ProgressMeter.h"
#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/Database.h"
#include "common/AppPaths.h"
#include "common/JsonVar.h"
#include "db/DbDocument.h"
#include "net/exhlinkbatch.h"
#include "panel/MvDocProperty.h"
#include "widgets/AppWindow.h"
#include "widgets/GModelItemDelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QTimer>
#include <cmath>
#include <map>

using namespace cad::db;
using cad::ge::Point3d;

namespace {

// A field of /proc/self/status in MB.
double statusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Hall {
    DatabasePtr db;
    double mb = 0;
};

// The main window progress dialogs stand over; kept to the end of the process.
QMainWindow* mainWindow()
{
    static QMainWindow* window = nullptr;
    if (!window) {
        window = new QMainWindow;
        window->resize(800, 600);
        window->show();
        AppWindow::setMainWindow(window);
    }
    return window;
}

// n booths of 3 x 3 m in a square, numbered A0, A1, ...; a fresh hall on each call.
Hall makeHall(int n)
{
    QLoggingCategory::setFilterRules(QStringLiteral("morva.property.debug=false"));
    const double before = statusMb("VmRSS:");
    Hall h;
    h.db = makeBoothHall(n, int(std::ceil(std::sqrt(double(n)))));
    h.mb = statusMb("VmRSS:") - before;
    return h;
}

// One exhibitor per booth number, in reverse order of the booths.
jsx::jsonVar exhibitors(int n)
{
    const QString style = ExhStyleMan::styleSheet()->styleNames().value(1);
    jsx::jsonVar list;
    for (int i = n - 1; i >= 0; --i) {
        jsx::jsonVar e;
        e.member("id").setString(QStringLiteral("%1").arg(9000 + i));
        e.member("exhibitors018").setString(QStringLiteral("A%1").arg(i));
        e.member("exhibitors002").setString(QStringLiteral("公司%1").arg(i));
        e.member("exhibitors016").setString(style);
        e.member("exhibitors017").setString(QStringLiteral("2号馆"));
        list.append(e);
    }
    return list;
}

void report(benchmark::State& state, ProgressMeter& meter, double startMb, const Hall& h)
{
    state.counters["frozen_ms"] = meter.stop();
    state.counters["progress"] = meter.progressShown() ? 1 : 0;
    state.counters["progress_ms"] = double(meter.firstPaint);
    state.counters["peak_mb"] = statusMb("VmHWM:") - startMb;
    state.counters["drawing_mb"] = h.mb;
}

// Arg 0: auto link only; 1: auto link, then OK.
void BM_BatchLink(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool ok = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Hall h = makeHall(n);
        const jsx::jsonVar list = exhibitors(n);
        exhlinkbatch dialog(mainWindow());
        dialog.show();
        QApplication::processEvents();
        if (ok)
            dialog.afterGetExhst(true, list, QString());
        resetPeak();
        const double startMb = statusMb("VmRSS:");
        state.ResumeTiming();
        ProgressMeter meter;
        if (ok)
            dialog.on_pushButton_ok_clicked();
        else
            dialog.afterGetExhst(true, list, QString());
        state.PauseTiming();
        report(state, meter, startMb, h);
        int linked = 0;
        for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
            linked += b.we() == QStringLiteral("2号馆") ? 1 : 0;
        for (const ExhEntity& b : dialog.booths())
            linked += ok ? 0 : (b.we() == QStringLiteral("2号馆") ? 1 : 0);
        state.counters["linked"] = linked;
        state.ResumeTiming();
    }
}

// The width of every booth of the hall, written from its cell; the time includes the
// rebuild of the tree that follows.
void BM_PanelEditEveryBooth(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Hall h = makeHall(n);
        MvDocProperty panel(mainWindow());
        panel.show();
        const DvQueryResultExt found = ExhStyleMan::exhMan().query();
        panel.showObjects(ObjectIdArray(found.begin(), found.end()));
        const QModelIndex width = panelCell(panel.model(), QStringLiteral("width"));
        resetPeak();
        const double startMb = statusMb("VmRSS:");
        state.ResumeTiming();
        ProgressMeter meter;
        panel.model()->setData(width, QStringLiteral("6"));
        QElapsedTimer wait;
        wait.start();
        // The tree is rebuilt after a short delay.
        while (wait.elapsed() < 2 * MvDocProperty::kReloadDelayMs)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        report(state, meter, startMb, h);
        double wide = 0;
        for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
            wide += std::abs(b.width() - 6000) < 1e-6 ? 1 : 0;
        state.counters["written"] = wide;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_BatchLink)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PanelEditEveryBooth)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

MORVA_WIDGET_BENCHMARK_MAIN();
