#pragma once

#include <QDialog>

class DbDocument;
class DictStringList;
class QPlainTextEdit;

// Edits a list of texts kept in the drawing (the hall list) as plain text, one item per
// line; save replaces the list by the lines and stores it in the document's drawing at once.
class LumoItemEditDlg : public QDialog {
    Q_OBJECT
public:
    LumoItemEditDlg(DbDocument& doc, DictStringList* list, QWidget* parent = nullptr);

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    DbDocument& m_doc;
    DictStringList* m_list;
    QPlainTextEdit* m_text;
};
