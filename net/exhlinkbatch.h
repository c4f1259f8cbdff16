#pragma once

#include "booth/ExhEntity.h"
#include "common/JsonVar.h"
#include "net/LumoAccessNet.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QVector>

class GModelItemDelegate;
class OnlineBusyRow;
class QAbstractItemModel;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTreeView;

// The first exhibitor whose booth number equals number exactly, or -1.
int findExhibitorByNumber(const QVector<ExhibitorInfo>& records, const QString& number);
// The position of the first exhibitor of each booth number, for lookups of many numbers.
QHash<QString, int> exhibitorsByNumber(const QVector<ExhibitorInfo>& records);

// Links the booths of the open drawing to the exhibitors of the current show (named in
// the dialog): all at once by booth number, or row by row through the exhibitor search.
// Nothing reaches the drawing before OK, which re-creates the booths that a link changed,
// with a progress dialog when that takes long. A link keeps the booth's web id. While the
// list is asked for, the busy row shows with 取消 and the auto link takes no other press;
// each auto link ends by saying how many booths it linked. A refused token brings the
// login again, then the list.
class exhlinkbatch : public QDialog {
    Q_OBJECT
public:
    explicit exhlinkbatch(QWidget* parent);
    ~exhlinkbatch() override;

    enum Column { Index, Number, CnName, EnName, Hall, Style, Link };

    QStandardItemModel* model() const { return m_model; }
    GModelItemDelegate* delegate() const { return m_delegate; }
    QTreeView* tree() const { return m_tree; }
    const QList<ExhEntity>& booths() const { return m_booths; }
    // What the dialog says about the last auto link: how many booths it linked, or why it
    // failed ("" before the first).
    QString statusText() const;
    OnlineBusyRow* busyRow() const { return m_busy; }

    // Copies the exhibitor into row r and its booth; false, with the row and the status
    // saying why, when the drawing could not keep the exhibitor's texts.
    bool linkRow(int r, const ExhibitorInfo& e);
    void setCellText(int row, int column, const QString& text, int role = Qt::DisplayRole);

public slots:
    void on_pushButton_link_clicked();
    void afterGetExhst(bool sucess, const jsx::jsonVar& obj, QString error);
    // The link button of a row: the exhibitor search, whose pick links the row.
    void onButtonClicked(QAbstractItemModel* model, const QModelIndex& index);
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    void appendRow(int index, const ExhEntity& booth);
    void showStatus(const QString& text, bool failure);
    // Each column as wide as its texts and its header.
    void fitColumns();

    QList<ExhEntity> m_booths;
    QVector<bool> m_changed;
    QStandardItemModel* m_model;
    QTreeView* m_tree;
    GModelItemDelegate* m_delegate;
    QLabel* m_status;
    OnlineBusyRow* m_busy;
    QPushButton* m_link; // 自动关联
    // OK is writing the booths: lists arriving meanwhile link nothing.
    bool m_writing = false;
    bool m_linking = false;
};

// The batch command's dialog, after the login; nothing when the login is cancelled.
void runBatchLink(QWidget* parent);
