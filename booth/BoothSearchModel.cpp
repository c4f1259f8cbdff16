#include "booth/BoothSearchModel.h"

#include "cad/text/MTextParser.h"

#include <QCoreApplication>

BoothSearchModel::BoothSearchModel(QObject* parent) : QAbstractTableModel(parent) {}

void BoothSearchModel::setBooths(const QList<ExhEntity>& booths)
{
    beginResetModel();
    m_booths = booths;
    m_rows.clear();
    m_rows.reserve(size_t(booths.size()));
    for (const ExhEntity& b : booths) {
        Row r;
        r.cells[kNumber] = cad::text::mtextToPlainText(b.numLabel().text);
        r.cells[kStyle] = b.style();
        r.cells[kCompany] = cad::text::mtextToPlainText(b.cnLabel().text);
        r.cells[kHall] = b.we();
        r.keys[0] = r.cells[kCompany].toLower();
        r.keys[1] = cad::text::mtextToPlainText(b.enLabel().text).toLower();
        r.keys[2] = r.cells[kNumber].toLower();
        m_rows.push_back(std::move(r));
    }
    m_shown.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_shown[i] = int(i);
    endResetModel();
}

void BoothSearchModel::setFilter(const QString& filter)
{
    beginResetModel();
    m_shown.clear();
    const bool all = filter.isEmpty() || filter == QLatin1String("\n\n");
    const QString key = filter.toLower();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        if (all || r.keys[0].contains(key) || r.keys[1].contains(key) || r.keys[2].contains(key))
            m_shown.push_back(int(i));
    }
    endResetModel();
}

int BoothSearchModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

int BoothSearchModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant BoothSearchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.size()) || index.column() >= kColumns)
        return QVariant();
    const int position = m_shown[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return m_rows[size_t(position)].cells[index.column()];
    if (role == kPositionRole && index.column() == kNumber)
        return position;
    return QVariant();
}

QVariant BoothSearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headers[kColumns] = {"num", "style", "cn", "we"};
    return QCoreApplication::translate("SearchExhDlg", headers[section]);
}
