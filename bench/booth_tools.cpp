// Booth tools at hall scale, on square blocks of about 1,000, 10,000 and 100,000 booths
// (sides 32, 100 and 316; time per booth in "s_per_booth") drawn as the booth drawing
// dialog draws it: drawing that block (its numbers checked against the drawing's, the
// booths written in one undo record, moved where the corner drag put them, the view
// drawn), one renumbering pick (the hit at the booth's edge in the drawing view,
// then the booth renumbered), and one keystroke in the booth search window's filter (the
// table narrowed and painted). Wall-clock time; needs a display (offscreen unless a
// platform is given).

#include "GuiBenchMain.h"
#include "ViewWindow.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/DrawExhbDlg.h"
#include "booth/ui/RenameExhNumDlg.h"
#include "booth/ui/SearchExhDlg.h"
#include "cad/gs/ViewPicker.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "db/DbModify.h"
#include "view/MvDwgViewCtrl.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <map>

namespace {

// Booths a row and a column of the three halls.
#define HALL_SIDES Arg(32)->Arg(100)->Arg(316)

// The booth the block repeats, numbered from first.
ExhEntity templateBooth(const QString& first)
{
    ExhEntity booth(AppContext::instance()->currentDocument());
    booth.setSize(3000, 3000);
    booth.numLabel().text = first;
    booth.cnLabel().text = QStringLiteral("展商");
    return booth;
}

// side rows and columns, a metre apart.
BoothBlock hallBlock(int side)
{
    BoothBlock block;
    block.rows = block.columns = side;
    block.rowSpacing = block.columnSpacing = 1000;
    return block;
}

struct Hall : ViewWindow {
    cad::db::DatabasePtr db;
    int side;

    explicit Hall(int side) : side(side)
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        DbDocument* doc = AppContext::instance()->currentDocument();
        doc->setDatabase(db);
        ExhStyleMan::styleSheet()->loadFile(supportFilePath(QStringLiteral("config/style.xml")));
        ExhStyleMan::exhMan().setDocument(doc);
        db->disableUndoRecording(true);
        const ExhEntity booth = templateBooth(QStringLiteral("A00001"));
        writeBoothBlock(booth, hallBlock(side), cad::ge::Point3d());

        view->attachDatabase(db, 0);
        view->repaint();
    }
    int booths() const { return side * side; }
    // A point on the bottom edge of booth i (row by row).
    cad::ge::Point3d edgeOf(int i) const
    {
        return cad::ge::Point3d((i % side) * 4000.0 + 1500.0, (i / side) * 4000.0, 0);
    }
};

// Kept to the end of the process (their widgets go with the application); the hall's
// drawing becomes the current one.
Hall& hall(int side)
{
    static std::map<int, Hall*> halls;
    Hall*& h = halls[side];
    if (!h)
        h = new Hall(side);
    AppContext::instance()->currentDocument()->setDatabase(h->db);
    ExhStyleMan::exhMan().setDocument(AppContext::instance()->currentDocument());
    return *h;
}

void perBooth(benchmark::State& state, int booths)
{
    state.counters["s_per_booth"] =
        benchmark::Counter(double(booths), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// From the dialog's OK to the booths placed: the block's numbers checked against the
// drawing's, the booths written in one undo record, shifted to the picked corner, drawn.
void BM_DrawBlock(benchmark::State& state)
{
    const int side = int(state.range(0));
    hall(side);
    ViewWindow w;
    const ExhEntity booth = templateBooth(QStringLiteral("B00001"));
    const BoothBlock block = hallBlock(side);
    size_t written = 0;
    qint64 writeMs = 0, moveMs = 0, drawMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = cad::db::Database::create(true, cad::db::kMetric);
        DbDocument* doc = AppContext::instance()->currentDocument();
        doc->setDatabase(db);
        ExhStyleMan::exhMan().setDocument(doc);
        w.view->attachDatabase(db, 0);
        w.view->repaint();
        state.ResumeTiming();

        const QStringList numbers = blockNumbers(booth.numLabel().text, block.rows * block.columns);
        const QStringList used = ExhStyleMan::exhMan().query().numbers();
        const QSet<QString> inUse(used.begin(), used.end());
        for (const QString& n : numbers)
            if (inUse.contains(n))
                state.SkipWithError("a number of the block is in use");
        QElapsedTimer phase;
        phase.start();
        db->startUndoRecord();
        const cad::db::ObjectIdArray ids = writeBoothBlock(booth, block, cad::ge::Point3d());
        writeMs += phase.restart();
        DbModify::transformIds(cad::ge::Matrix3d::translation(cad::ge::Vector3d(50000, 20000, 0)), ids);
        moveMs += phase.restart();
        w.view->zoomExtents();
        w.view->repaint();
        drawMs += phase.restart();
        written = ids.size();
    }
    state.counters["booths"] = double(written);
    state.counters["write_ms"] = double(writeMs) / state.iterations();
    state.counters["move_ms"] = double(moveMs) / state.iterations();
    state.counters["draw_ms"] = double(drawMs) / state.iterations();
    perBooth(state, int(written));
}
BENCHMARK(BM_DrawBlock)->HALL_SIDES->Unit(benchmark::kMillisecond)->Iterations(3);

// One pick and renumbering: time per booth of the hall is the pick's time over the
// hall's size, so flat growth shows as "s_per_booth" falling with the size.
void BM_RenumberPick(benchmark::State& state)
{
    Hall& h = hall(int(state.range(0)));
    RenameExhNumDlg dialog(*AppContext::instance()->currentDocument());
    dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_Pre"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Pre"))->setText(QStringLiteral("R"));
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_StartNum"))->setText(QStringLiteral("1"));
    dialog.beginRun();
    int i = 0;
    int missed = 0;
    for (auto _ : state) {
        const std::vector<cad::ed::SelectionPath> hits = h.view->picker()->pickAt(h.edgeOf(i++ % h.booths()));
        if (hits.empty() || !dialog.renumber(hits.front().topId()))
            ++missed;
    }
    state.counters["booths"] = h.booths();
    state.counters["missed"] = missed;
    perBooth(state, h.booths());
}
BENCHMARK(BM_RenumberPick)->HALL_SIDES->Unit(benchmark::kMillisecond)->Iterations(200);

// For comparison: the hit alone.
void BM_PickOnly(benchmark::State& state)
{
    Hall& h = hall(int(state.range(0)));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(h.view->picker()->pickAt(h.edgeOf(i++ % h.booths())));
}
BENCHMARK(BM_PickOnly)->HALL_SIDES->Unit(benchmark::kMillisecond);

void BM_SearchFilterKeystroke(benchmark::State& state)
{
    hall(int(state.range(0)));
    SearchExhDlg dialog;
    const QList<ExhEntity> booths = ExhStyleMan::exhMan().query().booths();
    dialog.setBooths(booths);
    dialog.show();
    const QStringList typed = {QStringLiteral("a"),
                               QStringLiteral("a0"),
                               QStringLiteral("a00"),
                               QStringLiteral("a001"),
                               QStringLiteral("a00"),
                               QStringLiteral("a0"),
                               QString()};
    int i = 0;
    for (auto _ : state) {
        dialog.filterField()->setText(typed[i++ % typed.size()]);
        dialog.table()->viewport()->repaint();
    }
    state.counters["booths"] = double(booths.size());
    dialog.filterField()->setText(QStringLiteral("a001"));
    state.counters["rows_a001"] = dialog.table()->model()->rowCount();
    state.counters["visible"] = dialog.isVisible();
    dialog.filterField()->setText(QString());
    state.counters["rows_all"] = dialog.table()->model()->rowCount();
    perBooth(state, int(booths.size()));
}
BENCHMARK(BM_SearchFilterKeystroke)->HALL_SIDES->Unit(benchmark::kMillisecond);

} // namespace

MORVA_WIDGET_BENCHMARK_MAIN()
