#pragma once

#include "app/Plotting.h"
#include "app/PrintArea.h"

#include <QDialog>
#include <QSize>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace cad::db {
class Database;
}

// The export dialog: the drawing as a BMP picture of an area at a paper's size, or as a
// PDF file of its extents.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(QWidget* parent, cad::db::Database* db);

    QComboBox* paperCombo() const { return m_paper; }
    QComboBox* areaCombo() const { return m_area; }
    QPushButton* windowButton() const { return m_windowButton; }
    QRadioButton* bmpButton() const { return m_bmp; }
    QRadioButton* pdfButton() const { return m_pdf; }
    const PrintArea& area() const { return m_printArea; }
    PrintArea& area() { return m_printArea; }
    // 0 BMP, 1 PDF.
    int format() const { return m_format; }

    // Ask for a path and write the file; failures are shown in a box.
    void saveBmp();
    void savePdf();

    // The picture's size for a paper on a screen of that many dots per inch.
    static QSize bmpPixels(const PaperEntry& paper, int dpi);

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_clicked();
    void currentIndexChanged(const QString& text);

public:
    // The format buttons (connected by hand: their names are no object's).
    void on_click_formatBmpButton(bool checked);
    void on_click_formatPdfButton(bool checked);

private:
    QString askPath(const char* filter);
    QComboBox* m_paper = nullptr;
    QRadioButton* m_bmp = nullptr;
    QRadioButton* m_pdf = nullptr;
    QComboBox* m_area = nullptr;
    QPushButton* m_windowButton = nullptr;
    cad::db::Database* m_db;
    PrintArea m_printArea{AreaExtents};
    int m_format = 0;
};

// Runs the export dialog until it is closed or has written its file.
void runPrintDialog(cad::db::Database* db, QWidget* parent);
