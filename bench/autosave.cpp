// Autosave of a large hall in the real main window, as the planner meets it: the hall
// (written by the hall tool) is open, one line is added, and the window's own autosave
// timer falls due and writes the hall in place.
//
// Counters: frozen_ms, the longest time the event loop did not run while no progress
// dialog showed, from the change until the hall was written (the window does not repaint
// meanwhile); progress_ms, from the write's start until its progress dialog first painted
// (-1: none did); save_ms, the time from the timer's turn to the end of the write;
// stall_ms, the longest time the event loop did not run at all (a progress dialog that
// stands still counts); status_shown, 1 when the status line said that the drawing is being autosaved while it
// was written; reopened, 1 when the written file was read back whole (file_mb its size).
//
// BM_SaveOfAHall: 文件 › 保存 of the hall in the window, the same counters.
//
// BM_LargeHallFileReadsBack: a hall of 400,000 booths written by the hall tool (its
// objects section is over 512 MiB), its sections read back: reopened, file_mb, objects_mb.
//
// Needs an X display:  xvfb-run -s "-screen 0 1600x1000x24" bench_autosave
// (the 100,000-booth hall takes 2-3 GB: --benchmark_filter=/100000 under the heavy lock).

#include "EditorWindow.h"
#include "ProgressMeter.h"

#include "app/CommandRegistration.h"
#include "app/morva.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "db/DbReactor.h"
#include "db/DbService.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace autosavebench {

// A support folder of the benchmark's own (the build's stays untouched), autosave on.
QString& supportDir()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty() && dir.isValid()) {
        path = dir.path();
        const QString from = QCoreApplication::applicationDirPath() + QStringLiteral("/support/");
        QDir(path).mkpath(QStringLiteral("config"));
        for (const char* name :
             {"template.dwg", "acad.lin", "config/style.xml", "config/entities.xml", "config/dict.xml"})
            QFile::copy(from + QLatin1String(name), path + QLatin1Char('/') + QLatin1String(name));
        QFile settings(path + QStringLiteral("/config/sysconfig.json"));
        if (settings.open(QIODevice::WriteOnly))
            settings.write(R"({"autosave": "1", "savetime": "1"})");
    }
    return path;
}

QString hallPath(int booths)
{
    // Its own folder: the benchmark's autosaves write into it.
    static QTemporaryDir dir;
    return editorwindow::madeHall(dir.filePath(QStringLiteral("hall-%1.dwg").arg(booths)), booths);
}

// What the status line said when the write began.
class StatusAtSave : public DbReactor {
public:
    void beforeSave() override
    {
        message = morva::instance()->statusBar()->currentMessage();
        // MORVA_AUTOSAVE_SHOT=file.png: what the screen shows as the write begins
        if (const QString shot = qEnvironmentVariable("MORVA_AUTOSAVE_SHOT"); !shot.isEmpty())
            if (QScreen* screen = morva::instance()->screen())
                screen->grabWindow(0).save(shot);
        start.start();
    }
    QString message;
    QElapsedTimer start;
};
StatusAtSave* g_status = nullptr;


// A change to the open drawing: one line in model space.
void addALine()
{
    const cad::db::DatabasePtr db = AppContext::instance()->currentDocument()->database();
    db->startUndoRecord();
    auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
    auto line = cad::db::Line::createObject();
    line->setEndPoint(cad::ge::Point3d(1000, 1000, 0));
    ms->appendEntity(line);
}

void BM_AutosaveOfAHall(benchmark::State& state)
{
    const QString path = hallPath(int(state.range(0)));
    morva* window = morva::instance();
    // (a file that is not there would wait for the answer of the open's error box)
    if (!QFileInfo::exists(path) || !window->open(path)) {
        state.SkipWithError("the hall could not be opened");
        return;
    }
    // minutes of 200 ms: the timer falls due soon after each change
    morva::setAutosaveMinuteLength(200);
    window->resetTime();
    double frozen = 0, stall = 0, saveMs = 0, shown = 1, progressMs = -1;
    for (auto _ : state) {
        addALine();
        g_status->message = QStringLiteral("-");
        g_status->start.invalidate();
        ProgressMeter meter;
        QElapsedTimer limit;
        limit.start();
        while (window->isModified() && limit.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const double f = meter.stop();
        frozen = std::max(frozen, f);
        stall = std::max(stall, meter.longestStall());
        const double saved = g_status->start.isValid() ? double(g_status->start.elapsed()) : -1;
        saveMs = std::max(saveMs, saved);
        // from the write's start (the meter began at the change)
        if (meter.firstPaint >= 0 && saved >= 0)
            progressMs = std::max(progressMs, double(meter.firstPaint) - (meter.elapsed() - saved));
        if (!g_status->message.contains(QStringLiteral("自动保存")))
            shown = 0;
    }
    window->autosaveTimer()->stop();
    state.counters["frozen_ms"] = frozen;
    state.counters["stall_ms"] = stall;
    state.counters["progress_ms"] = progressMs;
    state.counters["save_ms"] = saveMs;
    state.counters["status_shown"] = shown;
    // What the autosave wrote opens again.
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1 << 20);
    try {
        state.counters["reopened"] = cad::dwg::readDwgFile(path, nullptr) ? 1 : 0;
    } catch (const cad::Error& e) {
        state.counters["reopened"] = 0;
        state.SkipWithError(qPrintable(QStringLiteral("the autosaved hall does not open: ") + e.description()));
    }
    // The next case opens another hall without the save question.
    if (const cad::db::DatabasePtr db = AppContext::instance()->currentDocument()->database())
        db->setSaved();
}
BENCHMARK(BM_AutosaveOfAHall)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 文件 › 保存 of the open hall (its menu action), a line added before each: the first save of
// the session also keeps the old file as .bak. Counters as above, save_ms from the click.
void BM_SaveOfAHall(benchmark::State& state)
{
    const QString path = hallPath(int(state.range(0)));
    morva* window = morva::instance();
    if (!QFileInfo::exists(path) || !window->open(path)) {
        state.SkipWithError("the hall could not be opened");
        return;
    }
    window->autosaveTimer()->stop();
    QAction* save = window->findChild<QAction*>(QStringLiteral("action_save"));
    if (!save) {
        state.SkipWithError("no save action");
        return;
    }
    double frozen = 0, stall = 0, saveMs = 0, progressMs = -1;
    for (auto _ : state) {
        addALine();
        ProgressMeter meter;
        bool done = false;
        // MORVA_SAVE_SHOT=file.png: what the screen shows 800 ms into the save
        if (const QString shot = qEnvironmentVariable("MORVA_SAVE_SHOT"); !shot.isEmpty())
            QTimer::singleShot(800, [shot] {
                if (QScreen* screen = morva::instance()->screen())
                    screen->grabWindow(0).save(shot);
            });
        QTimer::singleShot(0, [&] {
            save->trigger();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        frozen = std::max(frozen, meter.stop());
        stall = std::max(stall, meter.longestStall());
        saveMs = std::max(saveMs, meter.elapsed());
        progressMs = std::max(progressMs, double(meter.firstPaint));
    }
    state.counters["frozen_ms"] = frozen;
    state.counters["stall_ms"] = stall;
    state.counters["progress_ms"] = progressMs;
    state.counters["save_ms"] = saveMs;
    // The next case opens another hall without the save question.
    if (const cad::db::DatabasePtr db = AppContext::instance()->currentDocument()->database())
        db->setSaved();
}
BENCHMARK(BM_SaveOfAHall)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeHallFileReadsBack(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path =
        editorwindow::madeHall(dir.filePath(QStringLiteral("large-%1.dwg").arg(state.range(0))), int(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("the hall tool failed");
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the hall cannot be read");
        return;
    }
    const QByteArray file = f.readAll();
    double objects = 0;
    for (auto _ : state) {
        try {
            const cad::dwg::DwgSections sections = cad::dwg::readContainer(file);
            const QByteArray* o = sections.section(QStringLiteral("AcDb:AcDbObjects"));
            objects = o ? double(o->size()) : 0;
        } catch (const cad::Error& e) {
            state.SkipWithError(qPrintable(QStringLiteral("the hall does not open: ") + e.description()));
            return;
        }
    }
    state.counters["reopened"] = objects > 0 ? 1 : 0;
    state.counters["file_mb"] = double(file.size()) / (1 << 20);
    state.counters["objects_mb"] = objects / (1 << 20);
}
BENCHMARK(BM_LargeHallFileReadsBack)->Arg(400000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace autosavebench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QTranslator translator;
    if (translator.load(QStringLiteral(":/cn.qm")))
        QCoreApplication::installTranslator(&translator);
    cad::dwg::registerDwgFileFormat();
    overrideSupportDir(autosavebench::supportDir());
    DbService::setCommandRegistration(registerDrawingCommands, registerExhibitionCommands);
    DbService::instance();
    autosavebench::g_status = new autosavebench::StatusAtSave;
    AppContext::instance()->currentDocument()->addReactor(autosavebench::g_status);
    morva::showMainWindow();
    QElapsedTimer wait;
    wait.start();
    while (!(morva::instance()->windowHandle() && morva::instance()->windowHandle()->isExposed())
           && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const cad::db::DatabasePtr db = AppContext::instance()->currentDocument()->database())
        db->setSaved();
    morva::instance()->hide();
    DbService::release();
    return 0;
}
