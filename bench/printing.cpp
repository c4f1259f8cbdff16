// Printing a synthetic hall of 10,000 booths (about 100 thousand entities) on A3 landscape
// at 300 dots per inch: the page recorded from the vector model and played into a PDF
// printer, as the print dialog does. Counters: the PDF's size and the pictures in it (none:
// the page is drawn from vectors, not as a bitmap).

#include "GuiBenchMain.h"
#include "HallGenerator.h"

#include "app/Plotting.h"
#include "app/PrintSettingDlg.h"
#include "cad/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <benchmark/benchmark.h>

namespace {

cad::db::DatabasePtr hall(int booths)
{
    static std::map<int, cad::db::DatabasePtr> halls;
    cad::db::DatabasePtr& db = halls[booths];
    if (!db) {
        db = cad::db::Database::create(true, cad::db::kMetric);
        hallgen::generateHall(db.get(), booths,
                              QCoreApplication::applicationDirPath() + QStringLiteral("/support/acad.lin"));
    }
    return db;
}

void BM_PrintA3Page(benchmark::State& state)
{
    cad::db::DatabasePtr db = hall(int(state.range(0)));
    const QString path = QDir::temp().filePath(QStringLiteral("morva-bench-print.pdf"));
    const PaperEntry a3 = findPaperSize(paperSizes(), QStringLiteral("A3横向"));
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(300);
        const QString failure = PrintSettingDlg::printPage(printer, db.get(), AreaExtents, cad::ge::Extents3d(), a3);
        if (!failure.isEmpty())
            state.SkipWithError(failure.toStdString().c_str());
    }
    QFile pdf(path);
    if (pdf.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = pdf.readAll();
        state.counters["pdf_kB"] = double(bytes.size()) / 1024.0;
        state.counters["images"] = double(bytes.count("/Subtype /Image"));
    }
    QFile::remove(path);
}
BENCHMARK(BM_PrintA3Page)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same page drawn straight into the printer, without recording it first: what the
// recording costs.
void BM_PlotA3PageDirect(benchmark::State& state)
{
    cad::db::DatabasePtr db = hall(int(state.range(0)));
    const QString path = QDir::temp().filePath(QStringLiteral("morva-bench-plot.pdf"));
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(300);
        printer.setFullPage(true);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
        if (!plotToDevice(db.get(), &printer, AreaExtents, 0, 0, 0, 0, 1.0, 420, 297))
            state.SkipWithError("not drawn");
    }
    state.counters["pdf_kB"] = double(QFileInfo(path).size()) / 1024.0;
    QFile::remove(path);
}
BENCHMARK(BM_PlotA3PageDirect)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

MORVA_WIDGET_BENCHMARK_MAIN()
