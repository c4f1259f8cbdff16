#include "PrinterTestSupport.h"
#include "ShellTestSupport.h"

#include "app/MorvaForm.h"
#include "app/PrintSettingDlg.h"
#include "cad/db/Text.h"
#include "cad/dwg/DwgIo.h"
#include "cad/gs/View.h"

#include <QComboBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <functional>
#include <iostream>
#include <vector>

using namespace shelltest;
using namespace printertest;
using cad::ge::Point3d;

namespace printingtest {

class Printing : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        openSample();
        settle();
    }
    static QStringList printerNames()
    {
        QStringList names;
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
            names << info.printerName();
        return names;
    }
};

// The rows of the picture from the first to the last with ink (pixels unlike the background).
int inkedRows(const QImage& image, QRgb background)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background))
                    + std::abs(qBlue(c) - qBlue(background))
                > 60) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace printingtest

using namespace printingtest;

TEST_F(Printing, DialogOpensWithTheFirstPrinterDisplayAndA4Portrait)
{
    CupsPdfSpooler::instance();
    PrintSettingDlg dialog(database().get(), window());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("printSettingDlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("打印设置"));
    QStringList listed;
    for (int i = 0; i < dialog.printerListCombo()->count(); ++i)
        listed << dialog.printerListCombo()->itemText(i);
    EXPECT_EQ(listed, printerNames());
    EXPECT_EQ(dialog.printerListCombo()->currentIndex(), listed.isEmpty() ? -1 : 0);
    EXPECT_EQ(dialog.printRangeCombo()->currentText(), QStringLiteral("显示"));
    EXPECT_EQ(dialog.paperSizeCombo()->currentText(), QStringLiteral("A4纵向"));
    QStringList papers;
    for (int i = 0; i < dialog.paperSizeCombo()->count(); ++i)
        papers << dialog.paperSizeCombo()->itemText(i);
    EXPECT_EQ(papers, (QStringList{"A3横向", "A3纵向", "A4横向", "A4纵向"}));
    // No slot ran: the first item "窗口" would have started a window pick.
    EXPECT_FALSE(promptWaits());
    EXPECT_EQ(dialog.area().mode(), AreaDisplay);
    // The stored rectangle is the view's.
    const cad::ge::Extents3d shown = window()->view()->viewExtents();
    EXPECT_TRUE(dialog.area().rect().minPoint().isEqualTo(shown.minPoint()));
    EXPECT_TRUE(dialog.area().rect().maxPoint().isEqualTo(shown.maxPoint()));
}

TEST_F(Printing, WithoutAPrinterPrintIsDisabledAndSaysWhy)
{
    // a spooler that is not there (the test's own is not started here)
    qputenv("CUPS_SERVER", QFile::encodeName(testpaths::tempDir() + QStringLiteral("/no-spooler.sock")));
    if (!printerNames().isEmpty())
        GTEST_SKIP() << "a printer is installed in this process";
    PrintSettingDlg dialog(database().get(), window());
    auto* print = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_TRUE(print);
    EXPECT_EQ(print->text(), QStringLiteral("打印"));
    EXPECT_FALSE(print->isEnabled());
    EXPECT_EQ(print->toolTip(), QStringLiteral("没有安装打印机"));
    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isEnabled());
}

// "范围" stores the view's rectangle; "显示" afterwards keeps that rectangle, wherever the
// view has gone since.
TEST_F(Printing, ExtentsThenDisplayKeepsTheRectangleStoredByExtents)
{
    PrintSettingDlg dialog(database().get(), window());
    window()->view()->onMouseWheel(QPoint(100, 100), 120, 0);
    const cad::ge::Extents3d zoomed = window()->view()->viewExtents();
    dialog.printRangeCombo()->setCurrentText(QStringLiteral("范围"));
    EXPECT_EQ(dialog.area().mode(), AreaExtents);
    EXPECT_TRUE(dialog.area().rect().maxPoint().isEqualTo(zoomed.maxPoint()));
    window()->view()->zoomExtents();
    dialog.printRangeCombo()->setCurrentText(QStringLiteral("显示"));
    EXPECT_EQ(dialog.area().mode(), AreaDisplay);
    EXPECT_TRUE(dialog.area().rect().minPoint().isEqualTo(zoomed.minPoint()));
    EXPECT_TRUE(dialog.area().rect().maxPoint().isEqualTo(zoomed.maxPoint()));
}

// The window button hides the dialog while two corners are picked in the view; the corners
// may come in either order; a cancelled corner keeps the area; the dialog comes back.
TEST_F(Printing, WindowPickInEitherOrderAndCancelled)
{
    const struct {
        const char* first;
        const char* second;
    } orders[] = {{"10,40", "30,5"}, {"30,5", "10,40"}};
    for (const auto& o : orders) {
        PrintArea seen(AreaDisplay);
        bool hiddenWhilePicking = false;
        Steps steps({{[] { return openDialog<PrintSettingDlg>() != nullptr; },
                      [] { openDialog<PrintSettingDlg>()->windowSelButton()->click(); }},
                     {promptWaits,
                      [&] {
                          hiddenWhilePicking = !QApplication::activeModalWidget();
                          window()->view()->answerPrompt(QString::fromLatin1(o.first));
                      }},
                     {promptWaits, [&] { window()->view()->answerPrompt(QString::fromLatin1(o.second)); }},
                     {[] { return openDialog<PrintSettingDlg>() != nullptr; },
                      [&] {
                          seen = openDialog<PrintSettingDlg>()->area();
                          openDialog<PrintSettingDlg>()->reject();
                      }}});
        runPrintSettingDlg(database().get());
        EXPECT_TRUE(steps.done());
        EXPECT_TRUE(hiddenWhilePicking);
        EXPECT_EQ(seen.mode(), AreaWindow);
        EXPECT_TRUE(seen.rect().minPoint().isEqualTo(Point3d(10, 5, 0))) << o.first;
        EXPECT_TRUE(seen.rect().maxPoint().isEqualTo(Point3d(30, 40, 0))) << o.first;
    }
    PrintArea seen(AreaExtents);
    Steps cancelled({{[] { return openDialog<PrintSettingDlg>() != nullptr; },
                      [] { openDialog<PrintSettingDlg>()->windowSelButton()->click(); }},
                     {promptWaits, [] { window()->view()->answerPrompt(QStringLiteral("10,40")); }},
                     {promptWaits, [] { window()->view()->cancelRunningInput(); }},
                     {[] { return openDialog<PrintSettingDlg>() != nullptr; },
                      [&] {
                          seen = openDialog<PrintSettingDlg>()->area();
                          openDialog<PrintSettingDlg>()->reject();
                      }}});
    runPrintSettingDlg(database().get());
    EXPECT_TRUE(cancelled.done());
    EXPECT_EQ(seen.mode(), AreaDisplay);
    EXPECT_TRUE(seen.rect().maxPoint().isEqualTo(window()->view()->viewExtents().maxPoint()));
}

// The print command prints the view's rectangle on A3 landscape through the spooler: the
// page is an A3 landscape PDF page drawn from vectors, and as a picture it shows what the
// view shows. Where the spooler cannot run the page is printed into a PDF file instead.
TEST_F(Printing, PrintedPageShowsWhatTheViewShows)
{
    CupsPdfSpooler& spooler = CupsPdfSpooler::instance();
    const QImage view = viewPicture();
    QString pdf;
    if (spooler.isRunning()) {
        const QStringList before = spooler.pages();
        Steps steps({{[] { return openDialog<PrintSettingDlg>() != nullptr; },
                      [&] {
                          PrintSettingDlg* dialog = openDialog<PrintSettingDlg>();
                          dialog->printerListCombo()->setCurrentText(spooler.printerName());
                          dialog->paperSizeCombo()->setCurrentText(QStringLiteral("A3横向"));
                          dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                      }}});
        window()->view()->executeCommand(QStringLiteral("print"), true);
        EXPECT_TRUE(steps.done());
        pdf = spooler.waitForNewPage(before);
    } else {
        std::cout << "[ NOTE     ] the print spooler cannot run (" << spooler.whyNot().toStdString()
                  << "): the page is printed into a PDF file instead" << std::endl;
        pdf = testpaths::tempDir() + QStringLiteral("/page.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        EXPECT_EQ(PrintSettingDlg::printPage(printer, database().get(), AreaDisplay, window()->view()->viewExtents(),
                                             findPaperSize(paperSizes(), QStringLiteral("A3横向"))),
                  QString());
    }
    ASSERT_FALSE(pdf.isEmpty()) << "no page came out of the printer";
    const QString info = popplerOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
    // A3: landscape as drawn, or on upright paper with the drawing turned as printers do it.
    EXPECT_TRUE(info.contains(QStringLiteral("1191 x 842 pts (A3)"))
                || info.contains(QStringLiteral("842 x 1191 pts (A3)")))
        << info.toStdString();
    const QStringList images = popplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(images.size(), 2) << "only the list's two heading lines: no picture on the page";
    QImage page = rasterise(pdf, 60);
    ASSERT_FALSE(page.isNull());
    // The spooler puts a landscape page on upright paper, turned a quarter to the left.
    if (page.height() > page.width())
        page = page.transformed(QTransform().rotate(90));
    EXPECT_GT(likeness(page, view, qRgb(255, 255, 255)), 0.8);
    // The same page upside down is not alike: the comparison sees where things are.
    EXPECT_LT(likeness(page.mirrored(false, true), view, qRgb(255, 255, 255)), 0.5);
}

// Small texts (booth numbers, areas, company names) that read on screen read on the page:
// printed on upright A4 by the spooler's printer (72 pixels an inch, so the letters have
// half the view's pixels), each shows the glyphs the view shows, not a bar.
TEST_F(Printing, SmallTextsPrintAsTheyShowInTheView)
{
    CupsPdfSpooler& spooler = CupsPdfSpooler::instance();
    if (!spooler.isRunning())
        GTEST_SKIP() << "the print spooler cannot run: " << spooler.whyNot().toStdString();
    const QString path = testpaths::tempDir() + QStringLiteral("/texts.dwg");
    std::vector<cad::ge::Extents3d> boxes;
    {
        const cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
        const double heights[] = {45, 50, 60, 300};
        for (int i = 0; i < 4; ++i) {
            auto t = cad::db::Text::createObject();
            t->setDatabaseDefaults(db.get());
            t->setPosition(Point3d(1000, 1000 + i * 1500, 0));
            t->setHeight(heights[i]);
            t->setTextString(i == 3 ? QStringLiteral("HALL 3") : QStringLiteral("A1%1 36.00m2 Morva Ltd").arg(i));
            ms->appendEntity(t);
            cad::ge::Extents3d box;
            ASSERT_TRUE(t->getGeomExtents(box));
            boxes.push_back(box);
        }
        cad::dwg::writeDwgFile(db.get(), path);
    }
    ASSERT_TRUE(window()->open(path));
    // Ten units a pixel: the texts' letters are a few pixels high, as in a hall seen whole.
    MvDwgViewCtrl* view = window()->view();
    cad::gs::View* gs = view->activeView();
    const QRect r = gs->deviceRect();
    const Point3d centre(r.width() * 5.0, r.height() * 5.0, 0);
    gs->setView(centre + cad::ge::Vector3d(0, 0, 1), centre, cad::ge::Vector3d::kYAxis(), r.width() * 10.0,
                r.height() * 10.0);
    const QImage shown = viewPicture();

    const QStringList before = spooler.pages();
    Steps steps({{[] { return openDialog<PrintSettingDlg>() != nullptr; },
                  [&] {
                      PrintSettingDlg* dialog = openDialog<PrintSettingDlg>();
                      dialog->printerListCombo()->setCurrentText(spooler.printerName());
                      dialog->paperSizeCombo()->setCurrentText(QStringLiteral("A4纵向"));
                      dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                  }}});
    view->executeCommand(QStringLiteral("print"), true);
    const QString pdf = spooler.waitForNewPage(before);
    ASSERT_FALSE(pdf.isEmpty()) << "no page came out of the printer";
    const QImage page = rasterise(pdf, 300);
    ASSERT_FALSE(page.isNull());
    ASSERT_LT(page.width(), page.height()) << "A4 upright";
    const QImage part = fittedPart(page, shown.width(), shown.height());
    const double scale = double(part.width()) / shown.width();
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const Point3d a = gs->worldToDevice(boxes[i].minPoint()), b = gs->worldToDevice(boxes[i].maxPoint());
        const QRectF box = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
        // With room above and below, so that a text placed a pixel apart is taken whole.
        const QRectF inViewBox = box.adjusted(-2, -box.height() / 2, 2, box.height() / 2);
        const QRectF onPage(inViewBox.topLeft() * scale, inViewBox.size() * scale);
        const QImage seen = shown.copy(inViewBox.toRect()), printed = part.copy(onPage.toRect());
        // How high the ink stands against the text's height: letters from the baseline to
        // their tops, a bar a thin band.
        const double inView = inkedRows(seen, qRgb(0, 0, 0)) / box.height();
        const double onPaper = inkedRows(printed, qRgb(255, 255, 255)) / (box.height() * scale);
        EXPECT_GT(inView, 0.6);
        EXPECT_NEAR(onPaper, inView, 0.25) << "text " << i << " of " << box.height() << " pixels in the view";
    }
}

// A drawing that cannot be rendered starts no page: the reason comes back (the dialog shows
// it in a box) and no file is written.
TEST_F(Printing, RenderingFailureStartsNoPage)
{
    const QString pdf = testpaths::tempDir() + QStringLiteral("/failed.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const PaperEntry a4 = findPaperSize(paperSizes(), QStringLiteral("A4纵向"));
    EXPECT_EQ(PrintSettingDlg::printPage(printer, nullptr, AreaExtents, cad::ge::Extents3d(), a4),
              QStringLiteral("无法绘制所选的打印范围。"));
    EXPECT_FALSE(PrintSettingDlg::printPage(printer, database().get(), AreaExtents, cad::ge::Extents3d(),
                                            findPaperSize(paperSizes(), QStringLiteral("B5")))
                     .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(Printing, RenderingFailureInTheDialogShowsABoxAndPrintsNothing)
{
    CupsPdfSpooler& spooler = CupsPdfSpooler::instance();
    if (!spooler.isRunning())
        GTEST_SKIP() << "the print spooler cannot run: " << spooler.whyNot().toStdString();
    const QStringList before = spooler.pages();
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    PrintSettingDlg dialog(nullptr, window());
    Steps steps({{[&] { return dialog.isVisible(); },
                  [&] {
                      dialog.printerListCombo()->setCurrentText(spooler.printerName());
                      dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                  }}});
    dialog.exec();
    ASSERT_TRUE(printertest::waitFor([&] { return answers.allUsed(); }));
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes().front().text, QStringLiteral("无法绘制所选的打印范围。"));
    settle(1500);
    EXPECT_TRUE(spooler.jobsDone());
    EXPECT_EQ(spooler.pages(), before);
}

TEST_F(Printing, PrintActionNeedsADrawing)
{
    QAction* print = window()->form().action_print;
    checkModify();
    EXPECT_TRUE(print->isEnabled());
    const cad::db::DatabasePtr db = database();
    document()->setDatabase(cad::db::DatabasePtr());
    checkModify();
    EXPECT_FALSE(print->isEnabled());
    document()->setDatabase(db);
    checkModify();
    EXPECT_TRUE(print->isEnabled());
}
