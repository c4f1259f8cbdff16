#pragma once

#include "booth/ExhEntity.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <vector>

// The rows of the booth search window: number, style, Chinese name and hall of each booth
// of a list, narrowed by a filter. The texts and their lower-case search keys are made once
// per list, so a new filter only picks rows again.
class BoothSearchModel : public QAbstractTableModel {
public:
    // Column 0 also holds the booth's position in the list under this role.
    static constexpr int kPositionRole = Qt::UserRole + 1;
    enum Column { kNumber = 0, kStyle, kCompany, kHall, kColumns };

    explicit BoothSearchModel(QObject* parent = nullptr);

    // The booths the rows come from (empty: no rows); the filter is emptied.
    void setBooths(const QList<ExhEntity>& booths);
    const QList<ExhEntity>& booths() const { return m_booths; }
    // The booths whose Chinese name, English name or number contains the filter, letter
    // case ignored; an empty filter or "\n\n" shows every booth.
    void setFilter(const QString& filter);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString cells[kColumns];
        QString keys[3]; // Chinese name, English name, number, in lower case
    };
    QList<ExhEntity> m_booths;
    std::vector<Row> m_rows;
    std::vector<int> m_shown;
};
