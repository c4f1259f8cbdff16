/*
 * Builds the print dialog and prints the chosen area of the drawing on one page. The range box and
 * the window button change the shared PrintArea; OK leads to printToPrinter, which looks up the
 * chosen printer, and on to printPage, which sets up the paper, tries the drawing on a small
 * picture and then paints the page. printPage returns an empty text for success and otherwise the
 * message to show.
 */
#include "app/PrintSettingDlg.h"

#include "widgets/AppWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace printsettingdlg {

QString tr(const char* text) { return QCoreApplication::translate("printSettingDlg", text); }

void report(QWidget* parent, const QString& text) { QMessageBox::information(parent, QString(), text); }

} // namespace printsettingdlg

using printsettingdlg::tr;

PrintSettingDlg::PrintSettingDlg(cad::db::Database* db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("printSettingDlg"));
    resize(443, 162);
    setWindowTitle(tr("打印设置"));
    auto* body = new QWidget(this);
    body->setGeometry(0, 0, 442, 161);
    auto* column = new QVBoxLayout(body);

    auto* printerRow = new QHBoxLayout();
    printerRow->addWidget(new QLabel(tr("打印机：  "), body));
    m_printers = new QComboBox(body);
    m_printers->setObjectName(QStringLiteral("printerListCombo"));
    printerRow->addWidget(m_printers, 1);
    column->addLayout(printerRow);

    auto* rangeRow = new QHBoxLayout();
    rangeRow->addWidget(new QLabel(tr("打印范围："), body));
    m_range = new QComboBox(body);
    m_range->setObjectName(QStringLiteral("printRangeCombo"));
    m_range->addItems({tr("窗口"), tr("范围"), tr("显示")});
    rangeRow->addWidget(m_range, 1);
    m_windowButton = new QPushButton(tr("窗口"), body);
    m_windowButton->setObjectName(QStringLiteral("windowSelButton"));
    rangeRow->addWidget(m_windowButton);
    column->addLayout(rangeRow);

    auto* paperRow = new QHBoxLayout();
    paperRow->addWidget(new QLabel(tr("纸张大小："), body));
    m_paper = new QComboBox(body);
    m_paper->setObjectName(QStringLiteral("paperSizeCombo"));
    m_paper->addItems({tr("A3横向"), tr("A3纵向"), tr("A4横向"), tr("A4纵向")});
    paperRow->addWidget(m_paper, 1);
    paperRow->addStretch();
    column->addLayout(paperRow);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    auto* ok = new QPushButton(tr("打印"), body);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = new QPushButton(tr("关闭"), body);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttonRow->addWidget(ok);
    buttonRow->addWidget(cancel);
    column->addLayout(buttonRow);

    // Qt calls slots in the order they were connected, so this closes the dialog before
    // on_okButton_clicked, connected by name below, starts to print.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Works by the object names set above, so it has to follow the creation of the buttons.
    QMetaObject::connectSlotsByName(this);

    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        m_printers->addItem(info.printerName());
    if (m_printers->count() == 0) {
        // With an empty list the current index is -1 and printToPrinter would return without a
        // word, so the button is disabled and its tooltip says why.
        ok->setEnabled(false);
        ok->setToolTip(QCoreApplication::translate("printSettingDlg", "no printer is installed"));
    }
    // Index 2 is "显示" and index 3 below is "A4纵向"; both depend on the order in which the boxes
    // were filled. Since no slot runs, the mode m_area is constructed with has to agree with this
    // choice.
    m_range->setCurrentIndex(2);
    m_paper->setCurrentIndex(3);
    // Connected only now: the initial choice runs no slot.
    connect(m_range, &QComboBox::currentIndexChanged, this,
            [this](int index) { currentIndexChanged(m_range->itemText(index)); });
}

QString PrintSettingDlg::documentName() { return QStringLiteral("DWG图纸"); }

void PrintSettingDlg::on_okButton_clicked()
{
    printToPrinter();
    accept();
}

void PrintSettingDlg::on_cancelButton_clicked() { reject(); }

// Goes to the pick directly instead of through the range box, so another window can be picked
// while the box already shows "窗口".
void PrintSettingDlg::on_windowSelButton_clicked() { pickWindowArea(); }

void PrintSettingDlg::currentIndexChanged(const QString& text) { m_area.choose(text, this); }

void PrintSettingDlg::pickWindowArea() { m_area.pickWindow(this); }

void PrintSettingDlg::printToPrinter()
{
    const int index = m_printers->currentIndex();
    // No printer is selected when the list is empty.
    if (index < 0)
        return;
    // Messages belong to the main window, since the dialog is already hidden when printing starts.
    QWidget* parent = AppWindow::mainWindow();
    // The list is asked again: a printer that went away while the dialog was open is not
    // replaced by another one.
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    const auto found = std::find_if(printers.begin(), printers.end(), [&](const QPrinterInfo& info) {
        return info.printerName() == m_printers->itemText(index);
    });
    if (found == printers.end()) {
        printsettingdlg::report(parent, tr("打印机“%1”已不存在。").arg(m_printers->itemText(index)));
        return;
    }
    // At the printer's own resolution the logical dots per inch read in printPage match the dots
    // it prints.
    QPrinter printer(*found, QPrinter::PrinterResolution);
    const PaperEntry paper = findPaperSize(paperSizes(), m_paper->currentText());
    const QString failure = printPage(printer, m_db, m_area.mode(), m_area.rect(), paper);
    if (!failure.isEmpty())
        printsettingdlg::report(parent, failure);
}

QString PrintSettingDlg::printPage(QPrinter& printer, cad::db::Database* db, PrintAreaMode mode,
                                   const cad::ge::Extents3d& rect, const PaperEntry& paper)
{
    // Catches the {0, 0} entry findPaperSize returns for an unknown name, before the printer is
    // touched.
    if (paper.width_mm <= 0 || paper.height_mm <= 0)
        return tr("未知的纸张“%1”。").arg(paper.name);
    // The paper in its upright size and an orientation, as printers know their papers.
    const bool landscape = paper.width_mm > paper.height_mm;
    // A3横向, 420 × 297, becomes 297 × 420 with landscape orientation; A4纵向 stays 210 × 297 in
    // portrait.
    const QSizeF upright(std::min(paper.width_mm, paper.height_mm), std::max(paper.width_mm, paper.height_mm));
    printer.setDocName(documentName());
    // In full page mode the origin is the corner of the paper and not of the printable area, which
    // fits a pixel size computed from the whole sheet.
    printer.setFullPage(true);
    // Must happen before painter.begin, so that the first page already has this size and
    // orientation. It returns false when the printer does not take the layout.
    if (!printer.setPageLayout(QPageLayout(QPageSize(upright, QPageSize::Millimeter),
                                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                           QMarginsF(0, 0, 0, 0))))
        return tr("打印机“%1”不支持纸张“%2”。").arg(printer.printerName(), paper.name);
    // Uses the sides as listed, not the upright ones: on a landscape page the painter's x axis
    // already runs along the long side.
    const QSize pixels = paperPixels(paper.width_mm, paper.height_mm, printer.logicalDpiX(), printer.logicalDpiY());
    const cad::ge::Point3d& low = rect.minPoint();
    const cad::ge::Point3d& high = rect.maxPoint();
    // A drawing that cannot be rendered starts no page: it is tried on a small picture first.
    QImage probe(16, 16, QImage::Format_RGB32);
    // The trial uses the same mode and rectangle as the real page, so a view without direction or
    // a drawing error shows up here. The small picture is never looked at, so it needs no white
    // fill.
    if (pixels.isEmpty() || !plotToPixels(db, &probe, mode, low.x, low.y, high.x, high.y, probe.size()))
        return tr("无法绘制所选的打印范围。");
    QPainter painter;
    // This opens the print job, which is why the paper, the layout and the drawing are all checked
    // first.
    if (!painter.begin(&printer))
        return tr("无法在打印机“%1”上打印。").arg(printer.printerName());
    // The result is kept and not returned at once, because the painter still has to be ended.
    const bool drawn = plotToPainter(db, painter, mode, low.x, low.y, high.x, high.y, pixels,
                                     std::min(printer.logicalDpiX(), printer.logicalDpiY()));
    // Ends the job after a failed drawing too. A printer error is reported ahead of a drawing
    // error.
    if (!painter.end())
        return tr("无法在打印机“%1”上打印。").arg(printer.printerName());
    if (!drawn)
        return tr("无法绘制所选的打印范围。");
    // printToPrinter takes the empty text as success and shows nothing.
    return QString();
}

void runPrintSettingDlg(cad::db::Database* db, QWidget* parent)
{
    PrintSettingDlg dialog(db, parent ? parent : AppWindow::mainWindow());
    // A plain exec would return as soon as a window pick hides the dialog, with nothing printed
    // yet.
    dialog.area().execUntilDone(&dialog);
}

#include "moc_PrintSettingDlg.cpp"
