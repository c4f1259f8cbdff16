#pragma once

class GModelItemDelegate;
class QModelIndex;
class QStyleOptionViewItem;
class QWidget;

// An editor factory of a property grid: the grid's delegate asks its factories, in the
// order they were registered, for the editor of a cell before it builds its own. What
// a factory offers is usually chosen by the cell's option (GModelItemDelegate::OptionRole).
class CInterfaceDatas {
public:
    virtual ~CInterfaceDatas();

    // The editor for the cell, a child of parent; null leaves the cell to the next
    // factory or to the delegate's own editor for its kind.
    virtual QWidget* createEditor(int kind, QWidget* parent, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) = 0;
    // Called by GModelItemDelegate::addEditorFactory when the factory is registered.
    virtual void set(GModelItemDelegate* delegate);

    GModelItemDelegate* delegate() const { return m_delegate; }

protected:
    CInterfaceDatas() = default;
    CInterfaceDatas(const CInterfaceDatas&) = default;
    CInterfaceDatas& operator=(const CInterfaceDatas&) = default;

private:
    GModelItemDelegate* m_delegate = nullptr;
};
