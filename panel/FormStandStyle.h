#pragma once

#include "xmlconfig/CDictItems.h"

#include <QWidget>

class CSSItem;
class GModelItemDelegate;
class QStandardItemModel;
class QTreeView;

// One tab of the booth style sheet editor: a two-column tree of one style's parts and
// their values, edited in place with the editors that each value's face asks for. The
// style must stay where it is for the form's whole life.
class FormStandStyle : public QWidget {
    Q_OBJECT
public:
    // Where a value cell keeps the indexes of its part and of its value within the style.
    static constexpr int ItemInfoRole = Qt::UserRole + 10;
    static constexpr int VaItemRole = Qt::UserRole + 11;

    explicit FormStandStyle(CSSItem* style, QWidget* parent = nullptr);
    ~FormStandStyle() override;

    void fillTree();

    CSSItem* style() const { return m_style; }
    const CDictItems& dictionary() const { return m_dictionary; }
    QTreeView* treeView() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    GModelItemDelegate* delegate() const { return m_delegate; }

public slots:
    // Writes an edited value back into the style.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

private:
    CSSItem* m_style;
    QTreeView* m_tree;
    GModelItemDelegate* m_delegate;
    QStandardItemModel* m_model;
    CDictItems m_dictionary;
};
