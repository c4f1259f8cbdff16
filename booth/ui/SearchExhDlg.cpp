#include "booth/ui/SearchExhDlg.h"

#include "booth/BoothSearchModel.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "db/DbDocument.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/DialogProgress.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace searchexhdlg_detail {

QPointer<SearchExhDlg> g_window;

} // namespace searchexhdlg_detail

using namespace searchexhdlg_detail;

SearchExhDlg::SearchExhDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchExhDlg"));
    setWindowTitle(QStringLiteral("查找展位"));
    setWindowFlag(Qt::Window);
    auto* outer = new QSplitter(Qt::Vertical, this);
    outer->setObjectName(QStringLiteral("splitter_2"));
    auto* top = new QSplitter(Qt::Horizontal, outer);
    top->setObjectName(QStringLiteral("splitter"));
    auto* label = new QLabel(QStringLiteral("检索："), top);
    label->setObjectName(QStringLiteral("label"));
    m_filter = new QLineEdit(top);
    m_filter->setObjectName(QStringLiteral("lineEdit"));
    QFont font = m_filter->font();
    font.setPointSize(12);
    m_filter->setFont(font);
    m_table = new QTableView(outer);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new BoothSearchModel(this);
    m_table->setModel(m_model);
    outer->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(outer);
    resize(700, 500);
    QWidget* window = parent ? parent->window() : nullptr;
    if (window && window->metaObject()->indexOfSignal("onOpenDb()") >= 0)
        connect(window, SIGNAL(onOpenDb()), this, SLOT(clearBooths()));
    QMetaObject::connectSlotsByName(this);
}

SearchExhDlg* SearchExhDlg::instance() { return g_window; }

void SearchExhDlg::showSearch(DbDocument& doc, QWidget* parent, MvDwgViewCtrl* view)
{
    QList<ExhEntity> booths;
    {
        // Cancel leaves the window as it was.
        const DvQueryResultExt ids = ExhMan(&doc).query();
        DialogProgress progress(QObject::tr("reading booths..."), qsizetype(ids.size()), nullptr, true);
        booths = ids.booths(&progress);
        if (progress.cancelled())
            return;
    }
    if (!g_window)
        g_window = new SearchExhDlg(parent);
    g_window->m_view = view;
    {
        const QSignalBlocker quiet(g_window->m_filter);
        g_window->m_filter->clear();
    }
    g_window->setBooths(booths);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
}

void SearchExhDlg::setBooths(const QList<ExhEntity>& booths)
{
    m_model->setBooths(booths);
    fillTable(QString());
}

bool SearchExhDlg::fillTable(const QString& filter)
{
    m_model->setFilter(filter);
    m_table->setColumnWidth(BoothSearchModel::kNumber, 150);
    m_table->setColumnWidth(BoothSearchModel::kCompany, 300);
    return true;
}

void SearchExhDlg::on_lineEdit_textChanged(const QString& text)
{
    if (isVisible())
        fillTable(text);
}

void SearchExhDlg::on_tableView_doubleClicked(const QModelIndex& index)
{
    bool ok = false;
    const int position =
        m_model->index(index.row(), BoothSearchModel::kNumber).data(BoothSearchModel::kPositionRole).toInt(&ok);
    if (!ok || position < 0 || position >= m_model->booths().size())
        return;
    const cad::db::ObjectId id = m_model->booths().at(position).id();
    accept();
    if (!m_view || id.database() != m_view->database())
        return;
    m_view->zoomToEntity(id);
    m_view->redraw();
}

#include "moc_SearchExhDlg.cpp"
