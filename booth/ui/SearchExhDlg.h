#pragma once

#include "booth/ExhEntity.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QPointer>

class BoothSearchModel;
class DbDocument;
class MvDwgViewCtrl;
class QLineEdit;
class QTableView;

// The booth search window: the booths of the drawing in a table, narrowed as the user
// types a part of a number or company name; a double click brings the booth into view.
// One window per process, not modal. It empties itself when the window it was made over
// opens or creates another drawing, and zooms only to booths of the drawing its view shows.
class SearchExhDlg : public QDialog {
    Q_OBJECT
public:
    explicit SearchExhDlg(QWidget* parent = nullptr);

    // Creates the window over parent on first use, reads the booths of doc afresh, empties
    // the filter and shows the window; a double-clicked booth is zoomed to in view.
    static void showSearch(DbDocument& doc, QWidget* parent, MvDwgViewCtrl* view);
    // The window of the process (null before the first showSearch).
    static SearchExhDlg* instance();

    void setBooths(const QList<ExhEntity>& booths);
    bool fillTable(const QString& filter);
    QTableView* table() const { return m_table; }
    QLineEdit* filterField() const { return m_filter; }

public slots:
    void on_lineEdit_textChanged(const QString& text);
    void on_tableView_doubleClicked(const QModelIndex& index);

private slots:
    // The rows name objects of the drawing they were read from: a newly opened one drops them.
    void clearBooths() { setBooths({}); }

private:
    QLineEdit* m_filter;
    QTableView* m_table;
    BoothSearchModel* m_model;
    QPointer<MvDwgViewCtrl> m_view;
};
