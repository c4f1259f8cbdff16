#pragma once

#include "common/JsonVar.h"
#include "net/LumoAccessNet.h"

#include <QDialog>
#include <QModelIndex>
#include <QVector>

class OnlineBusyRow;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;

// A label "label_show" that names the client's current show.
QLabel* currentShowLabel(QWidget* parent);

// Picks one exhibitor of the current show (named in the dialog): the list arrives from the
// online service while the busy row shows, the search field narrows it by booth number or
// company name, a double click on a row takes that exhibitor and accepts. After 取消 or a
// failed list the row offers 刷新; a refused token brings the login again, then the list.
class DialogSearchDrawing : public QDialog {
    Q_OBJECT
public:
    explicit DialogSearchDrawing(QWidget* parent);

    // The exhibitor taken by the double click (five empty texts until then).
    ExhibitorInfo exhibitor() const { return m_chosen; }

    QLineEdit* searchField() const { return m_search; }
    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }
    // What the dialog says about a failed request ("" when it did not fail).
    QString statusText() const;
    OnlineBusyRow* busyRow() const { return m_busy; }
    // Asks for the exhibitors of the current show, unless a request is under way.
    void requestList();

public slots:
    void afterGetExhst(bool sucess, jsx::jsonVar obj, QString error);
    void on_lineEdit_textChanged(const QString& text);
    void on_tableView_doubleClicked(const QModelIndex& index);

public:
    void filterExhibitors(const QString& text);

private:
    void setHeader();
    void showFailure(const QString& error);

    LumoAccessNet* m_client;
    QVector<ExhibitorInfo> m_records;
    ExhibitorInfo m_chosen;
    QStandardItemModel* m_model;
    QLineEdit* m_search;
    QTableView* m_table;
    QLabel* m_status;
    OnlineBusyRow* m_busy;
};
