/*
 * Runs the export dialog on a sample drawing and checks its controls, the files it writes and the
 * box it shows when a file cannot be written. Tests that go through runPrintDialog prepare
 * everything before the call: Steps pairs conditions with the actions to take once they hold, and
 * DialogAnswers keeps the replies for file dialogs and message boxes. Results are checked after
 * the call has returned. The picture test compares the exported files with pictures of the view
 * showing the same area.
 */
#include "PrinterTestSupport.h"
#include "ShellTestSupport.h"

#include "app/PrintDialog.h"
#include "cad/gs/View.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

using namespace shelltest;
using namespace printertest;

namespace printdialogtest {

class ExportDialog : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        openSample();
        settle();
    }
    // Looked up anew on every use, because the dialog can be gone while a window is being picked.
    // The steps therefore wait for a non-null result first.
    static PrintDialog* dialog() { return openDialog<PrintDialog>(); }
    // Needs an open dialog that holds a button of this name, as neither lookup is checked for
    // null.
    static void click(const char* name) { dialog()->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }
};

} // namespace printdialogtest

using namespace printdialogtest;

// Fractions are cut off here too: 297 mm at 72 dots per inch is 841.9 and gives 841, and 420 mm is
// 1190.6 and gives 1190. A name missing from the table ends as 0 by 0 through the empty entry of
// findPaperSize.
TEST(ExportDialogSizes, BmpPixelsOfThePapers)
{
    const struct {
        const char* paper;
        int dpi;
        QSize pixels;
    } cases[] = {{"A4纵向", 96, QSize(793, 1122)},
                 {"A4横向", 96, QSize(1122, 793)},
                 {"A3横向", 96, QSize(1587, 1122)},
                 {"A3纵向", 72, QSize(841, 1190)},
                 {"none", 96, QSize(0, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(PrintDialog::bmpPixels(findPaperSize(paperSizes(), QString::fromUtf8(c.paper)), c.dpi), c.pixels)
            << c.paper;
}

// The PDF format forces "范围" and greys out the area box and the window button; BMP gives
// both back and keeps "范围".
TEST_F(ExportDialog, PdfForcesTheExtents)
{
    // The dialog is built but not run, so its controls can be read and clicked directly, without
    // Steps.
    PrintDialog d(window(), database().get());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("打印"));
    EXPECT_EQ(d.paperCombo()->currentText(), QStringLiteral("A3横向"));
    EXPECT_EQ(d.areaCombo()->currentText(), QStringLiteral("范围"));
    EXPECT_TRUE(d.bmpButton()->isChecked());
    EXPECT_EQ(d.area().mode(), AreaExtents);
    // The area is moved away from "范围" first; otherwise the PDF button would have nothing to force
    // back.
    d.areaCombo()->setCurrentText(QStringLiteral("显示"));
    EXPECT_EQ(d.area().mode(), AreaDisplay);
    d.pdfButton()->click();
    EXPECT_EQ(d.format(), 1);
    EXPECT_EQ(d.areaCombo()->currentText(), QStringLiteral("范围"));
    EXPECT_EQ(d.area().mode(), AreaExtents);
    EXPECT_FALSE(d.areaCombo()->isEnabled());
    EXPECT_FALSE(d.windowButton()->isEnabled());
    d.bmpButton()->click();
    EXPECT_EQ(d.format(), 0);
    EXPECT_TRUE(d.areaCombo()->isEnabled());
    EXPECT_TRUE(d.windowButton()->isEnabled());
    EXPECT_EQ(d.areaCombo()->currentText(), QStringLiteral("范围"));
}

// The window button picks through the area box: a second click while "窗口" is chosen
// starts no pick.
TEST_F(ExportDialog, WindowButtonPicksOnlyWhenTheWindowIsNotChosen)
{
    bool secondPick = false;
    // The first click starts a pick, which the second step cancels. The third step waits until the
    // dialog is back, still with "窗口" chosen, and clicks again.
    Steps steps({{[] { return dialog() != nullptr; }, [] { click("pushButton"); }},
                 {promptWaits, [] { window()->view()->cancelRunningInput(); }},
                 {[] { return dialog() != nullptr; },
                  [&] {
                      EXPECT_EQ(dialog()->areaCombo()->currentText(), QStringLiteral("窗口"));
                      click("pushButton");
                      // A pick shows itself by a waiting prompt or by the missing dialog. Both are
                      // read before reject(), which takes the dialog away as well.
                      secondPick = promptWaits() || !dialog();
                      dialog()->reject();
                  }}});
    runPrintDialog(database().get(), window());
    EXPECT_TRUE(steps.done());
    EXPECT_FALSE(secondPick);
}

// A cancelled file dialog exports nothing (no failure to report) and the export dialog still closes.
TEST_F(ExportDialog, CancelledFileDialogExportsNothing)
{
    for (const char* format : {"radioBmp", "radioPdf"}) {
        // Answers and steps are made anew for each format, so the counts below cover one export
        // only.
        DialogAnswers answers;
        // An empty name is what QFileDialog returns when the user cancels.
        answers.file(QString());
        Steps steps({{[] { return dialog() != nullptr; },
                      [format] {
                          click(format);
                          click("pushButton_ok");
                      }}});
        runPrintDialog(database().get(), window());
        EXPECT_TRUE(steps.done());
        EXPECT_TRUE(answers.allUsed()) << format;
        EXPECT_EQ(answers.fileDialogs(), 1);
        EXPECT_EQ(answers.boxes().size(), 0) << "no failure reported for an export not asked for";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A BMP of the view's rectangle at the paper's size on this screen, and a PDF of the extents,
// each looking like the view that shows the same area.
TEST_F(ExportDialog, BmpAndPdfShowWhatTheViewShows)
{
    // Taken before the export, while the view shows the area that "显示" has to reproduce.
    const QImage shown = viewPicture();
    const QString bmp = testpaths::tempDir() + QStringLiteral("/plan.bmp");
    int dpi = 0;
    {
        DialogAnswers answers;
        answers.file(bmp);
        Steps steps({{[] { return dialog() != nullptr; },
                      [&dpi] {
                          // The BMP size follows the resolution of the screen, which can be asked
                          // only while the dialog exists. The expected size is worked out from it
                          // later: 96 would give 1122 by 793.
                          dpi = dialog()->physicalDpiX();
                          dialog()->paperCombo()->setCurrentText(QStringLiteral("A4横向"));
                          dialog()->areaCombo()->setCurrentText(QStringLiteral("显示"));
                          click("pushButton_ok");
                      }}});
        runPrintDialog(database().get(), window());
        EXPECT_TRUE(answers.allUsed());
        EXPECT_EQ(answers.lastFileCaption(), QStringLiteral("请选择保存路径"));
    }
    QImage picture;
    ASSERT_TRUE(picture.load(bmp, "BMP"));
    EXPECT_EQ(picture.size(), PrintDialog::bmpPixels(findPaperSize(paperSizes(), QStringLiteral("A4横向")), dpi));
    EXPECT_GT(likeness(picture, shown, qRgb(255, 255, 255)), 0.8);

    // The PDF always covers the extents, so the view has to show them too before it is pictured
    // again for the comparison.
    window()->view()->zoomExtents();
    settle();
    const QImage whole = viewPicture();
    const QString pdf = testpaths::tempDir() + QStringLiteral("/plan.pdf");
    {
        DialogAnswers answers;
        answers.file(pdf);
        Steps steps({{[] { return dialog() != nullptr; },
                      [] {
                          click("radioPdf");
                          click("pushButton_ok");
                      }}});
        runPrintDialog(database().get(), window());
        EXPECT_TRUE(answers.allUsed());
    }
    const QImage page = rasterise(pdf, 30);
    ASSERT_FALSE(page.isNull());
    // The page is the extents with a unit of margin; the view shows them 2 % larger.
    cad::gs::View* view = window()->view()->activeView();
    cad::ge::Extents3d eye;
    ASSERT_TRUE(view->plotExtents(eye));
    // The extents come in eye coordinates, so each corner goes through world space to device
    // pixels, where the picture can be cropped.
    const cad::ge::Point3d a = view->worldToDevice(view->eyeToWorldMatrix() * eye.minPoint());
    const cad::ge::Point3d b = view->worldToDevice(view->eyeToWorldMatrix() * eye.maxPoint());
    // The device's y axis may run against the eye's, which would give the rectangle a negative
    // height; normalized() puts the corners in order before the crop.
    const QImage extentsInView = whole.copy(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized().toRect());
    // The page has a white background and the view a black one, so each grid is told its own.
    // Comparing 48 by 32 cells instead of pixels allows for the different sizes of the two
    // pictures.
    EXPECT_GT(correlation(inkGrid(page, qRgb(255, 255, 255), 48, 32), inkGrid(extentsInView, qRgb(0, 0, 0), 48, 32)),
              0.8);
}

// A PDF that cannot be written is reported in a box.
TEST_F(ExportDialog, PdfFailureIsReported)
{
    // A folder where no file can be made, even by root.
    DialogAnswers answers;
    answers.file(QStringLiteral("/proc/morva-plan.pdf"));
    // This reply closes the failure box, after the path above has been used in the file dialog.
    answers.button(QStringLiteral("OK"));
    Steps steps({{[] { return dialog() != nullptr; },
                  [] {
                      click("radioPdf");
                      click("pushButton_ok");
                  }}});
    runPrintDialog(database().get(), window());
    // The wait covers a box that is answered only after runPrintDialog has returned, so that
    // boxes() is complete when it is read.
    ASSERT_TRUE(printertest::waitFor([&] { return answers.allUsed(); }));
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_TRUE(answers.boxes().front().text.contains(QStringLiteral("/proc/morva-plan.pdf")));
}
