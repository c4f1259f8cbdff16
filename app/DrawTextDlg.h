#pragma once

#include "cad/db/MText.h"

#include <QDialog>

class DbDocument;
class QCheckBox;
class QComboBox;
class QTextEdit;

// The text dialog of the text command: the text, its height, style and alignment. The
// styles are those of the document its caller gives (none while it has no drawing), and the
// text it makes is of that document's drawing.
class DrawTextDlg : public QDialog {
    Q_OBJECT
public:
    explicit DrawTextDlg(DbDocument& doc, QWidget* parent = nullptr);

    // A new multi-line text (not in the drawing) from the accepted dialog, at the origin.
    cad::db::ObjectPtr<cad::db::MText> createMText() const;
    // The attachment (1 to 9) of a horizontal (0 left, 1 centre, else right) and a vertical
    // (0 top, 1 middle, else bottom) alignment.
    static int mtextAttachment(int horizontal, int vertical);

    QTextEdit* textEdit() const { return m_text; }
    QComboBox* heightBox() const { return m_height; }
    QComboBox* styleBox() const { return m_style; }
    QComboBox* horizontalBox() const { return m_horizontal; }
    QComboBox* verticalBox() const { return m_vertical; }

public slots:
    // Accepts unless the text is empty or the height is no number above 0 (that field then
    // takes the focus).
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    DbDocument& m_doc;
    QTextEdit* m_text;
    QComboBox* m_height;
    QComboBox* m_style;
    QComboBox* m_horizontal;
    QComboBox* m_vertical;
};
