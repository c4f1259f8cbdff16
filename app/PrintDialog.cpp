/*
 * Builds the export dialog and turns its choices into a BMP or PDF file. The area box feeds
 * PrintArea::choose, the format buttons set m_format, and OK uses that to run saveBmp or savePdf,
 * which ask for a path and call the plotting functions. The dialog has to run through
 * execUntilDone, because a window pick hides it and so ends a plain exec.
 */
#include "app/PrintDialog.h"

#include "widgets/AppWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace printdialog {

QString tr(const char* text) { return QCoreApplication::translate("PrintDialog", text); }

} // namespace printdialog

using printdialog::tr;

PrintDialog::PrintDialog(QWidget* parent, cad::db::Database* db) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("PrintDialog"));
    resize(328, 271);
    setWindowTitle(tr("打印"));
    auto* grid = new QGridLayout(this);

    grid->addWidget(new QLabel(tr("图纸大小："), this), 0, 0);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("cmbPaper"));
    m_paper->addItems({tr("A3横向"), tr("A3纵向"), tr("A4横向"), tr("A4纵向")});
    grid->addWidget(m_paper, 0, 1, 1, 2);

    m_bmp = new QRadioButton(tr("bmp格式"), this);
    m_bmp->setObjectName(QStringLiteral("radioBmp"));
    m_bmp->setChecked(true);
    m_pdf = new QRadioButton(tr("pdf格式"), this);
    m_pdf->setObjectName(QStringLiteral("radioPdf"));
    grid->addWidget(m_bmp, 1, 1);
    grid->addWidget(m_pdf, 1, 2);

    grid->addWidget(new QLabel(tr("范    围："), this), 2, 0);
    m_area = new QComboBox(this);
    m_area->setObjectName(QStringLiteral("comboBox_3"));
    // The slots choose by position, 0 for the extents and 2 for the window, so this order must
    // stay.
    m_area->addItems({tr("范围"), tr("显示"), tr("窗口")});
    grid->addWidget(m_area, 2, 1);
    m_windowButton = new QPushButton(tr("窗口"), this);
    m_windowButton->setObjectName(QStringLiteral("pushButton"));
    grid->addWidget(m_windowButton, 2, 2);

    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    // Connects the on_..._clicked slots by the object names set above, so it must come after the
    // buttons are created and named. A renamed button would lose its slot.
    QMetaObject::connectSlotsByName(this);
    connect(m_bmp, &QRadioButton::clicked, this, &PrintDialog::on_click_formatBmpButton);
    connect(m_pdf, &QRadioButton::clicked, this, &PrintDialog::on_click_formatPdfButton);
    // Connected after the box is filled: the first item added moves the index from -1 to 0 and
    // would already run choose.
    connect(m_area, &QComboBox::currentIndexChanged, this,
            [this](int index) { currentIndexChanged(m_area->itemText(index)); });
}

QSize PrintDialog::bmpPixels(const PaperEntry& paper, int dpi)
{
    // A3横向 at 96 dots per inch: 420 × 96 / 25.4 = 1587.4 and 297 × 96 / 25.4 = 1122.5, so 1587 ×
    // 1122 pixels.
    const double perMm = dpi / 25.4;
    return QSize(int(paper.width_mm * perMm), int(paper.height_mm * perMm));
}

void PrintDialog::on_pushButton_ok_clicked()
{
    if (m_format == 1)
        savePdf();
    else
        saveBmp();
    accept();
}

void PrintDialog::on_pushButton_cancel_clicked() { reject(); }

void PrintDialog::on_pushButton_clicked()
{
    // Runs the pick through the area box; nothing while "窗口" is chosen already.
    m_area->setCurrentIndex(2);
}

void PrintDialog::currentIndexChanged(const QString& text) { m_printArea.choose(text, this); }

void PrintDialog::on_click_formatBmpButton(bool)
{
    m_format = 0;
    m_area->setEnabled(true);
    m_windowButton->setEnabled(true);
}

void PrintDialog::on_click_formatPdfButton(bool)
{
    m_format = 1;
    // exportPdf draws the extents only. Changing the index runs the same slot as a user's choice,
    // so m_printArea goes back to the extents along with the box.
    m_area->setCurrentIndex(0);
    m_area->setEnabled(false);
    m_windowButton->setEnabled(false);
}

QString PrintDialog::askPath(const char* filter)
{
    return QFileDialog::getSaveFileName(AppWindow::mainWindow(), tr("select path to save"), QString(), tr(filter));
}

void PrintDialog::saveBmp()
{
    const QString path = askPath("bitmap file (*.bmp)");
    // An empty path means the file box was cancelled, which is no failure and shows no message.
    if (path.isEmpty())
        return;
    const PaperEntry paper = findPaperSize(paperSizes(), m_paper->currentText());
    const QSize pixels = bmpPixels(paper, physicalDpiX());
    // The corners count only for a window or display area; for the extents plot measures the
    // drawing itself.
    const cad::ge::Extents3d& r = m_printArea.rect();
    if (!exportBmp(m_db, path, m_printArea.mode(), r.minPoint().x, r.minPoint().y, r.maxPoint().x, r.maxPoint().y,
                   pixels.width(), pixels.height()))
        QMessageBox::information(AppWindow::mainWindow(), QString(), tr("无法写入图片“%1”。").arg(path));
}

void PrintDialog::savePdf()
{
    const QString path = askPath("pdf file (*.pdf)");
    if (path.isEmpty())
        return;
    // Neither the paper nor the area is passed on: the page takes its shape from the extents.
    if (!exportPdf(m_db, path))
        QMessageBox::information(AppWindow::mainWindow(), QString(), tr("无法写入PDF文件“%1”。").arg(path));
}

void runPrintDialog(cad::db::Database* db, QWidget* parent)
{
    PrintDialog dialog(parent, db);
    dialog.area().execUntilDone(&dialog);
}

#include "moc_PrintDialog.cpp"
