#pragma once
// The cells of the property panel's tree, found by their property key.

#include "widgets/GModelItemDelegate.h"

#include <QStandardItemModel>

// The first cell whose column names the key (invalid when none does).
inline QModelIndex panelCell(QStandardItemModel* model, const QString& key)
{
    for (int g = 0; g < model->rowCount(); ++g) {
        QStandardItem* group = model->item(g);
        for (int r = 0; r < group->rowCount(); ++r)
            for (int c = 0; c < group->columnCount(); ++c)
                if (group->child(r, c)->data(GModelItemDelegate::OptionRole).toString() == key)
                    return group->child(r, c)->index();
    }
    return {};
}
