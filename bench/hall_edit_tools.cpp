// The edit tools a planner uses on a whole hall, in the real main window (1600 x 1000) on
// halls of 1,000, 10,000 and 100,000 booths as tools/makehall writes them (written once to
// the temporary folder, opened through the window): every booth selected, then mirror
// (old ones deleted), move, repeated copy (one copy) and rotate through their prompts, the
// cursor moved over the view at the last prompt (the preview follows it) and the last
// point clicked; and a block of 100 x 100 booths drawn into the hall through the booth
// drawing dialog and placed beside it; every booth copied to the clipboard, and pasted
// and placed beside the hall (or into a new drawing); scale, erase, undo and redo of a
// move, and the booth tools that work on every booth (merge, edge marks, overlap check).
// Each run is taken back by undo (not timed).
//
// Counters: preview_first_ms, the first cursor move at the last prompt through to its
// frame drawn (the preview is made then), preview_ms the longest of the moves after it; progress_ms, from the last click (for the block: from the dialog's OK) until a
// progress dialog first paints (-1: none did); frozen_ms, the longest time the event loop
// did not run while no progress dialog showed; the time is from that click or OK to the
// command's end. Wall-clock time.
//
// MORVA_BENCH_MOVES sets the number of cursor moves (8 unless set); MORVA_BENCH_SHOTS, a
// folder, gets a picture of the view at the last preview move and of the screen when a
// progress dialog first shows.
//
// Needs an X display of 1600 x 1000:  xvfb-run -s "-screen 0 1600x1000x24" bench_hall_edit_tools

#include "BoothHall.h"
#include "EditorWindow.h"
#include "ProgressMeter.h"

#include "app/CommandRegistration.h"
#include "app/morva.h"
#include "cad/dwg/DwgIo.h"
#include "cad/gs/View.h"
#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "db/DbService.h"
#include "support/StepDriver.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/GetOptionDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <deque>
#include <functional>

namespace halledittools {

using cad::ge::Point3d;

MvDwgViewCtrl* view() { return morva::instance()->view(); }

// Booths of 3 x 3 m, 4 m apart, in a square (as makehall lays them out).
double hallSide(int n) { return std::ceil(std::sqrt(double(n))) * 4000.0; }

QString hallPath(int n)
{
    const QString path = QDir::tempPath() + QStringLiteral("/morva-bench-edit-tools-hall-%1.dwg").arg(n);
    if (!QFileInfo::exists(path)) {
        const cad::db::DatabasePtr db = makeBoothHall(n, int(std::ceil(std::sqrt(double(n)))));
        db->setSaved();
        cad::dwg::writeDwgFile(db.get(), path);
    }
    return path;
}

int g_open = 0;

bool openHall(benchmark::State& state, int n)
{
    if (!morva::instance()->windowHandle() || !morva::instance()->windowHandle()->isExposed()) {
        state.SkipWithError("no window on the display");
        return false;
    }
    if (g_open != n) {
        // Undone to the hall as it was: nothing to save.
        if (const cad::db::DatabasePtr db = AppContext::instance()->currentDocument()->database())
            db->setSaved();
        g_open = 0;
        if (!morva::instance()->open(hallPath(n))) {
            state.SkipWithError("the hall did not open");
            return false;
        }
        g_open = n;
    }
    // No autosave writes the hall while it is changed (the drawings are left as they are).
    morva::instance()->autosaveTimer()->stop();
    view()->zoomExtents();
    view()->repaint();
    return true;
}

// Answers the command's prompts and dialogs one after the other while it runs.
class Script : public stepdriver::StepDriver {
public:
    Script() : StepDriver(2) {}
    // Where pictures of the preview and the progress go (MORVA_BENCH_SHOTS: a folder).
    QString shot(const char* what) const
    {
        const QString dir = qEnvironmentVariable("MORVA_BENCH_SHOTS");
        return dir.isEmpty() ? QString() : QStringLiteral("%1/%2-%3.png").arg(dir, name, QLatin1String(what));
    }
    QString name;
    // The next prompt: the cursor moved over the view (the moves timed), then the click
    // that ends the command (the meter started).
    void lastClick(const Point3d& point)
    {
        prompt([this, point](MvDwgViewCtrl* v) {
            const QPoint at = stepdriver::devicePoint(v, point);
            // Across the view and back to the point, each move drawn.
            const int moves = qEnvironmentVariableIntValue("MORVA_BENCH_MOVES") > 0
                                  ? qEnvironmentVariableIntValue("MORVA_BENCH_MOVES")
                                  : 8;
            for (int i = 0; i <= moves; ++i) {
                const QPoint p = i < moves ? QPoint(200 + 1200 * i / moves, 150 + 640 * i / moves) : at;
                QElapsedTimer move;
                move.start();
                stepdriver::mouse(v, QEvent::MouseMove, p);
                v->repaint();
                if (i == 0)
                    firstPreviewMs = double(move.elapsed());
                else
                    previewMs = std::max(previewMs, double(move.elapsed()));
            }
            if (const QString path = shot("preview"); !path.isEmpty())
                v->grabFramebuffer().save(path);
            if (!meter.started())
                meter.start();
            stepdriver::mouse(v, QEvent::MouseButtonPress, at);
            stepdriver::mouse(v, QEvent::MouseButtonRelease, at);
        });
    }
    // The next prompt: Escape (the meter stopped first).
    void escape()
    {
        prompt([this](MvDwgViewCtrl* v) {
            endMs = meter.elapsed();
            stepdriver::pressEscape(v);
        });
    }

    ProgressMeter meter{false};
    double firstPreviewMs = 0, previewMs = 0;
    double endMs = -1; // when Escape ended the command

protected:
    void polled() override { shootProgress(); }

private:
    void shootProgress()
    {
        if (m_shot || shot("progress").isEmpty())
            return;
        bool showing = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            showing = showing || (qobject_cast<QProgressDialog*>(w) && w->isVisible());
        if (!showing) {
            m_showing.invalidate();
            return;
        }
        // Once the display has had time to map and paint it.
        if (!m_showing.isValid())
            m_showing.start();
        if (m_showing.elapsed() < 300)
            return;
        m_shot = true;
        morva::instance()->screen()->grabWindow(0).save(shot("progress"));
    }
    bool m_shot = false;
    QElapsedTimer m_showing;
};

void chooseRow(Script& script, int row)
{
    script.dialog<GetOptionDlg>([row](GetOptionDlg* d) {
        d->listView()->setCurrentIndex(d->model()->index(row, 0));
        if (auto* ok = d->findChild<QAbstractButton*>(QStringLiteral("pushButton_ok")))
            ok->click();
    });
}

void report(benchmark::State& state, Script& script, double totalMs)
{
    state.counters["preview_first_ms"] = script.firstPreviewMs;
    state.counters["preview_ms"] = script.previewMs;
    state.counters["progress_ms"] = double(script.meter.firstPaint);
    state.counters["frozen_ms"] = script.meter.started() ? script.meter.stop() : -1;
    state.counters["change_ms"] = totalMs;
    state.counters["booths"] = double(g_open);
}

// The command through its prompts; the time from the last click to its end.
void runTool(benchmark::State& state, const char* command, const std::function<void(Script&)>& steps)
{
    const int n = int(state.range(0));
    if (!openHall(state, n))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        view()->selectAll();
        Script script;
        script.name = QStringLiteral("%1-%2").arg(QLatin1String(command)).arg(n);
        steps(script);
        state.ResumeTiming();
        view()->executeCommand(QString::fromLatin1(command), true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        const double total = script.endMs >= 0 ? script.endMs : script.meter.started() ? script.meter.elapsed() : -1;
        report(state, script, total);
        if (!script.done())
            state.SkipWithError("the command did not ask what was expected");
        // Back to the hall as it was.
        view()->executeCommand(QStringLiteral("undo"), false);
        QCoreApplication::processEvents();
        view()->unselect();
        state.ResumeTiming();
    }
}

void BM_Mirror(benchmark::State& state)
{
    const double side = hallSide(int(state.range(0)));
    runTool(state, "mirror", [side](Script& s) {
        chooseRow(s, 0);
        s.click(Point3d(side / 2, 0, 0));
        s.lastClick(Point3d(side / 2, side, 0));
    });
}

void BM_Move(benchmark::State& state)
{
    const double side = hallSide(int(state.range(0)));
    runTool(state, "move", [side](Script& s) {
        s.click(Point3d(0, 0, 0));
        s.lastClick(Point3d(side / 3, side / 5, 0));
    });
}

void BM_RepeatCopy(benchmark::State& state)
{
    const double side = hallSide(int(state.range(0)));
    runTool(state, "co", [side](Script& s) {
        s.click(Point3d(0, 0, 0));
        s.lastClick(Point3d(side * 1.1, 0, 0));
        // The next copy's prompt: Escape ends the command.
        s.escape();
    });
}

void BM_Rotate(benchmark::State& state)
{
    const double side = hallSide(int(state.range(0)));
    runTool(state, "rotate", [side](Script& s) {
        s.click(Point3d(side / 2, side / 2, 0));
        s.lastClick(Point3d(side / 2, side, 0));
    });
}

void BM_Scale(benchmark::State& state)
{
    const double side = hallSide(int(state.range(0)));
    runTool(state, "scale", [side](Script& s) {
        s.click(Point3d(side / 2, side / 2, 0));
        s.lastClick(Point3d(side / 2 + 0.5, side / 2, 0));
    });
}

// The command without prompts, timed from its start; with answered, the message it ends
// with is answered.
void runFromCommand(benchmark::State& state, const char* command, bool answered)
{
    runTool(state, command, [answered](Script& s) {
        s.meter.start();
        if (answered)
            s.dialog<QMessageBox>([](QMessageBox* b) { b->accept(); });
    });
}

// Every booth erased.
void BM_Erase(benchmark::State& state) { runFromCommand(state, "del", false); }

// The selected booths merged into one; they do not touch, so the merge ends with its message.
void BM_MergeEveryBooth(benchmark::State& state) { runFromCommand(state, "mergeExh", true); }

// Every booth's edge marks shown, then those that run into another booth hidden.
void BM_AutoHideMarks(benchmark::State& state) { runFromCommand(state, "exhAutoHideMark", false); }

// The overlap check of every booth ("all right!").
void BM_CheckOverlaps(benchmark::State& state) { runFromCommand(state, "checkExh", true); }

// A move of every booth (not timed), then its undo and its redo, each timed from the
// command to its end (counters undo_ and redo_).
void BM_UndoRedo(benchmark::State& state)
{
    const int n = int(state.range(0));
    if (!openHall(state, n))
        return;
    const double side = hallSide(n);
    for (auto _ : state) {
        state.PauseTiming();
        view()->selectAll();
        {
            Script move;
            move.click(Point3d(0, 0, 0));
            move.click(Point3d(side / 3, side / 5, 0));
            view()->executeCommand(QStringLiteral("move"), true);
            QCoreApplication::processEvents();
            if (!move.done())
                state.SkipWithError("the move did not ask what was expected");
        }
        view()->unselect();
        state.ResumeTiming();
        for (const char* command : {"undo", "redo"}) {
            ProgressMeter meter;
            view()->executeCommand(QString::fromLatin1(command), false);
            QCoreApplication::processEvents();
            const double ms = meter.elapsed();
            const std::string key(command);
            state.counters[key + "_progress_ms"] = double(meter.firstPaint);
            state.counters[key + "_frozen_ms"] = meter.stop();
            state.counters[key + "_ms"] = ms;
        }
        state.PauseTiming();
        state.counters["booths"] = double(n);
        // Back to the hall as it was.
        view()->executeCommand(QStringLiteral("undo"), false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Every booth copied to the clipboard (the side drawing written); the time from the command.
void BM_CopyToClipboard(benchmark::State& state) { runFromCommand(state, "copy", false); }

// The side drawing of every booth pasted and placed right of the hall (arg 1: 0, into the
// hall; 1, into a new drawing made after the copy); the time from the command (the
// preview's moves included).
void BM_Paste(benchmark::State& state)
{
    const int n = int(state.range(0));
    if (!openHall(state, n))
        return;
    {
        view()->selectAll();
        view()->executeCommand(QStringLiteral("copy"), false);
        QCoreApplication::processEvents();
        view()->unselect();
    }
    if (state.range(1) != 0) {
        AppContext::instance()->currentDocument()->database()->setSaved();
        g_open = 0;
        if (!morva::instance()->newDb()) {
            state.SkipWithError("no new drawing was made");
            return;
        }
        morva::instance()->autosaveTimer()->stop();
        QCoreApplication::processEvents();
    }
    const double side = hallSide(n);
    for (auto _ : state) {
        state.PauseTiming();
        Script script;
        script.name = QStringLiteral("paste-%1-%2").arg(n).arg(state.range(1) != 0 ? "new" : "hall");
        script.lastClick(Point3d(side * 1.1, 0, 0));
        state.ResumeTiming();
        script.meter.start();
        view()->executeCommand(QStringLiteral("paste"), true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        report(state, script, script.meter.elapsed());
        state.counters["booths"] = double(n);
        if (!script.done())
            state.SkipWithError("the command did not ask what was expected");
        view()->executeCommand(QStringLiteral("undo"), false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// A block of 100 x 100 booths, numbered B1 on, through the dialog; placed right of the hall.
void BM_DrawBlockIntoHall(benchmark::State& state)
{
    const int n = int(state.range(0));
    if (!openHall(state, n))
        return;
    const double side = hallSide(n);
    for (auto _ : state) {
        state.PauseTiming();
        Script script;
        script.name = QStringLiteral("block-%1").arg(n);
        script.dialog<QDialog>([&script](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_BoothNum"))->setText(QStringLiteral("B1"));
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_rownum"))->setText(QStringLiteral("100"));
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_colnum"))->setText(QStringLiteral("100"));
            script.meter.start();
            d->findChild<QAbstractButton*>(QStringLiteral("pushButton_Ok"))->click();
        });
        script.dialog<QMessageBox>([](QMessageBox* b) {
            for (QAbstractButton* a : b->buttons())
                if (b->buttonRole(a) == QMessageBox::YesRole)
                    a->click();
        });
        script.lastClick(Point3d(side * 1.1, 0, 0));
        state.ResumeTiming();
        view()->executeCommand(QStringLiteral("drawExh"), true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        report(state, script, script.meter.started() ? script.meter.elapsed() : -1);
        if (!script.done())
            state.SkipWithError("the command did not ask what was expected");
        view()->executeCommand(QStringLiteral("undo"), false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

#define HALLS Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Mirror)->HALLS;
BENCHMARK(BM_Move)->HALLS;
BENCHMARK(BM_RepeatCopy)->HALLS;
BENCHMARK(BM_Rotate)->HALLS;
BENCHMARK(BM_Scale)->HALLS;
BENCHMARK(BM_Erase)->HALLS;
BENCHMARK(BM_MergeEveryBooth)->HALLS;
BENCHMARK(BM_AutoHideMarks)->HALLS;
BENCHMARK(BM_CheckOverlaps)->HALLS;
BENCHMARK(BM_UndoRedo)->HALLS;
BENCHMARK(BM_CopyToClipboard)->HALLS;
BENCHMARK(BM_Paste)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBlockIntoHall)->HALLS;

} // namespace halledittools

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    editorwindow::showEditorWindow();
    return editorwindow::runBenchmarksAndClose();
}
