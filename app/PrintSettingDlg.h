#pragma once

#include "app/Plotting.h"
#include "app/PrintArea.h"

#include <QDialog>

class QComboBox;
class QPrinter;
class QPushButton;

namespace cad::db {
class Database;
}

// The print dialog: one of the system's printers, the area (a window picked in the view,
// the extents, or the stored display rectangle) and the paper; "打印" prints one page.
class PrintSettingDlg : public QDialog {
    Q_OBJECT
public:
    PrintSettingDlg(cad::db::Database* db, QWidget* parent);

    QComboBox* printerListCombo() const { return m_printers; }
    QComboBox* printRangeCombo() const { return m_range; }
    QComboBox* paperSizeCombo() const { return m_paper; }
    QPushButton* windowSelButton() const { return m_windowButton; }
    const PrintArea& area() const { return m_area; }
    PrintArea& area() { return m_area; }

    // Prints the chosen area on the chosen printer; failures are shown in a box.
    void printToPrinter();
    void pickWindowArea();

    // One page of the area on paper of the table on the printer, drawn from the vector model
    // at the printer's resolution. When the drawing cannot be rendered (tried on a small
    // picture first), or the printer refuses, no page is started and the reason comes back
    // (empty on success).
    static QString printPage(QPrinter& printer, cad::db::Database* db, PrintAreaMode mode,
                             const cad::ge::Extents3d& rect, const PaperEntry& paper);

    static QString documentName();

public slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_windowSelButton_clicked();
    void currentIndexChanged(const QString& text);

private:
    QComboBox* m_printers = nullptr;
    QComboBox* m_range = nullptr;
    QComboBox* m_paper = nullptr;
    QPushButton* m_windowButton = nullptr;
    cad::db::Database* m_db;
    PrintArea m_area{AreaDisplay};
};

// Runs the print dialog over parent (the main window when null) until it is closed or has
// printed.
void runPrintSettingDlg(cad::db::Database* db, QWidget* parent = nullptr);
