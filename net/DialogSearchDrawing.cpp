#include "net/DialogSearchDrawing.h"

#include "net/LoginYunDialog.h"
#include "net/OnlineBusyRow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>

QLabel* currentShowLabel(QWidget* parent)
{
    auto* label = new QLabel(
        QCoreApplication::translate("DialogSearchDrawing", "Show: %1").arg(LumoAccessNet::showName()), parent);
    label->setObjectName(QStringLiteral("label_show"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

DialogSearchDrawing::DialogSearchDrawing(QWidget* parent)
    : QDialog(parent), m_client(LumoAccessNet::instance()), m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("DialogSearchDrawing"));
    resize(693, 539);
    setWindowTitle(QStringLiteral("搜索展位"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* outer = new QSplitter(Qt::Vertical, this);
    outer->setObjectName(QStringLiteral("splitter_2"));
    outer->setMinimumWidth(501);
    auto* row = new QSplitter(Qt::Horizontal, outer);
    row->setObjectName(QStringLiteral("splitter"));
    row->setMinimumWidth(501);
    auto* label = new QLabel(QStringLiteral("检索："), row);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedWidth(48);
    label->setMinimumHeight(26);
    label->setMaximumHeight(35);
    m_search = new QLineEdit(row);
    m_search->setObjectName(QStringLiteral("lineEdit"));
    m_search->setFixedHeight(30);
    QFont font = m_search->font();
    font.setPointSize(12);
    m_search->setFont(font);
    m_table = new QTableView(outer);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setMinimumSize(501, 361);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(currentShowLabel(this), 0, 0);
    grid->addWidget(outer, 1, 0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_status->hide();
    grid->addWidget(m_status, 2, 0);
    m_busy = new OnlineBusyRow(this);
    grid->addWidget(m_busy, 3, 0);
    connect(m_busy, &OnlineBusyRow::cancelled, this, [this] { showFailure(tr("Cancelled.")); });
    connect(m_busy, &OnlineBusyRow::refresh, this, &DialogSearchDrawing::requestList);
    setWindowFlags(Qt::Window);

    QMetaObject::connectSlotsByName(this);
    setHeader();
    m_table->setModel(m_model);
    requestList();
}

QString DialogSearchDrawing::statusText() const { return m_status->isVisible() ? m_status->text() : QString(); }

void DialogSearchDrawing::requestList()
{
    if (m_busy->isBusy())
        return;
    m_status->hide();
    m_busy->offerRefresh(false);
    const QString show = LumoAccessNet::showId();
    if (show.isEmpty()) {
        showFailure(tr("No show has been picked yet."));
        return;
    }
    LumoRequest* request = m_busy->track(m_client->getExhst(show));
    connect(request, &LumoRequest::finished, this, [this, request](bool sucess, jsx::jsonVar obj, QString error) {
        if (LoginYunDialog::renewedAfter(request, this)) {
            requestList();
            return;
        }
        afterGetExhst(sucess, obj, error);
    });
}

void DialogSearchDrawing::showFailure(const QString& error)
{
    m_status->setText(error);
    m_status->setVisible(!error.isEmpty());
    m_busy->offerRefresh(!error.isEmpty());
}

void DialogSearchDrawing::setHeader()
{
    m_model->setHorizontalHeaderLabels({tr("num"), tr("type"), tr("cn"), tr("we")});
}

void DialogSearchDrawing::afterGetExhst(bool sucess, jsx::jsonVar obj, QString error)
{
    m_records = sucess ? parseExhibitorList(obj, &error) : QVector<ExhibitorInfo>();
    showFailure(error);
    filterExhibitors(m_search->text());
}

void DialogSearchDrawing::on_lineEdit_textChanged(const QString& text) { filterExhibitors(text); }

void DialogSearchDrawing::filterExhibitors(const QString& text)
{
    m_model->clear();
    setHeader();
    const QString wanted = text.toLower();
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const ExhibitorInfo& e = m_records[i];
        if (!e.boothNumber.toLower().contains(wanted) && !e.companyName.toLower().contains(wanted))
            continue;
        auto* number = new QStandardItem(e.boothNumber);
        number->setData(int(i), Qt::UserRole + 1);
        QList<QStandardItem*> cells{number, new QStandardItem(e.decorationState), new QStandardItem(e.companyName),
                                    new QStandardItem(e.hall)};
        for (QStandardItem* cell : cells)
            cell->setEditable(false);
        m_model->appendRow(cells);
    }
}

void DialogSearchDrawing::on_tableView_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    qDebug() << "exhibitor row" << index.row();
    const QStandardItem* number = m_model->item(index.row(), 0);
    bool ok = false;
    const int position = number ? number->data(Qt::UserRole + 1).toInt(&ok) : -1;
    // Only a row of a listed exhibitor ends the pick.
    if (!ok || position < 0 || position >= m_records.size())
        return;
    m_chosen = m_records[position];
    qDebug() << "exhibitor id" << m_chosen.id;
    accept();
}

#include "moc_DialogSearchDrawing.cpp"
