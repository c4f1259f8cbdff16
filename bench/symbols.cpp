// Utility symbols at hall scale: the check for symbols outside booths (10,000 booths, 2,000
// symbols), replacing 2,000 symbols of one kind, and filling the library dock with a type
// folder of 200 symbol files.

#include "GuiBenchMain.h"
#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/SdqMan.h"
#include "booth/SymbolLibrary.h"
#include "booth/ui/DrawSqdWidget.h"
#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

using namespace cad::db;
using cad::ge::Point3d;

namespace {

struct SymbolHall {
    DatabasePtr db;
    ObjectIdArray symbols;
};

QTemporaryDir& supportDir()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QString error;
        symbollibrary::writeLibrary(dir.path() + QStringLiteral("/maps"), &error);
        // A type folder of 200 symbols.
        const QString socket = dir.path() + QStringLiteral("/maps/电/单相插座 Socket.dwg");
        QDir().mkpath(dir.path() + QStringLiteral("/maps/many"));
        for (int i = 0; i < 200; ++i)
            QFile::copy(socket, dir.path() + QStringLiteral("/maps/many/s%1.dwg").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/support/config/style.xml"),
                    dir.path() + QStringLiteral("/style.xml"));
        made = true;
    }
    return dir;
}

// 100 x 100 booths of 3 x 3 m in blocks of 5 x 4 between 3 m aisles; 2,000 sockets, one in
// every fifth booth, every tenth of them in the aisle beside its booth.
SymbolHall& hall()
{
    static SymbolHall h;
    DbDocument* doc = AppContext::instance()->currentDocument();
    overrideSupportDir(supportDir().path());
    if (h.db) {
        doc->setDatabase(h.db);
        return h;
    }
    h.db = Database::create(true, kMetric);
    doc->setDatabase(h.db);
    ExhStyleMan::styleSheet()->loadFile(supportDir().path() + QStringLiteral("/style.xml"));
    ExhStyleMan::exhMan().setDocument(doc);
    h.db->disableUndoRecording(true);
    const QString socket = supportDir().path() + QStringLiteral("/maps/电/单相插座 Socket.dwg");
    SdqMan sdq(doc);
    for (int i = 0; i < 10000; ++i) {
        const int c = i % 100, r = i / 100;
        const double x = c * 3000.0 + (c / 5) * 3000.0;
        const double y = r * 3000.0 + (r / 4) * 3000.0;
        ExhEntity b(doc);
        b.setSize(3000, 3000);
        b.numLabel().text = QStringLiteral("A%1").arg(i);
        b.createEntity(Point3d(x, y, 0), false);
        if (i % 5 == 0) {
            const bool stray = (i / 5) % 10 == 0;
            h.symbols.push_back(sdq.insertSymbol(socket, Point3d(x + (stray ? 3200 : 1500), y + 1500, 0))->objectId());
        }
    }
    h.db->disableUndoRecording(false);
    return h;
}

void BM_CheckSdq(benchmark::State& state)
{
    hall();
    size_t stray = 0;
    for (auto _ : state) {
        const DvQueryResult symbols = SdqMan(AppContext::instance()->currentDocument()).selectSymbols();
        const QList<ExhEntity> booths = ExhMan::outlines(ExhStyleMan::exhMan().query(), false);
        stray = SdqMan::straySymbols(symbols, booths).size();
    }
    state.counters["stray"] = double(stray);
}

void BM_ReplaceSymbols2000(benchmark::State& state)
{
    SymbolHall& h = hall();
    for (auto _ : state) {
        h.db->startUndoRecord();
        const DvQueryResult symbols = SdqMan(AppContext::instance()->currentDocument()).selectSymbols();
        const ObjectIdArray replaced =
            SdqMan(AppContext::instance()->currentDocument()).replaceSymbols(symbols, QString(), QString());
        state.PauseTiming();
        state.counters["replaced"] = double(replaced.size());
        h.db->undo();
        state.ResumeTiming();
    }
}

void BM_DockFill200(benchmark::State& state)
{
    supportDir();
    overrideSupportDir(supportDir().path());
    DrawSqdWidget widget;
    for (auto _ : state) {
        widget.on_comboBox_currentIndexChanged(QStringLiteral("many"));
        benchmark::DoNotOptimize(widget.listWidget()->count());
    }
    state.counters["icons"] = double(widget.listWidget()->count());
}

} // namespace

BENCHMARK(BM_CheckSdq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceSymbols2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DockFill200)->Unit(benchmark::kMillisecond);

MORVA_WIDGET_BENCHMARK_MAIN();
