#pragma once

#include "db/DvQueryResult.h"

#include <QDialog>
#include <QMap>

class QStandardItemModel;
class DbDocument;
class QTreeView;

// The symbol replacement dialog: one row per symbol type and name with an editable new
// type and name; OK inserts every listed symbol again from the library file of its row.
class SdqSetDlg : public QDialog {
    Q_OBJECT
public:
    SdqSetDlg(const DvQueryResult& symbols, QWidget* parent = nullptr);

    QTreeView* treeView() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    DbDocument* m_doc; // the symbols' document
    QTreeView* m_tree;
    QStandardItemModel* m_model;
    QMap<QString, QMap<QString, cad::db::ObjectIdArray>> m_symbols;
};

// The replacement dialog over the symbols of doc (a message when there are none).
void remapSymbols(DbDocument& doc, QWidget* parent);
