/*
 * Builds combo box editors for the cells of a style table. The cell's own kind role decides
 * whether there is an editor at all and whether it takes typed text; the option role names the
 * list. One list comes from the open drawing, the others from the dictionary of the form.
 */
#include "panel/CInterfaceDatasStyle.h"

#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "db/DbModify.h"
#include "panel/FormStandStyle.h"
#include "widgets/FormParts.h"
#include "widgets/GModelItemDelegate.h"

#include <QComboBox>

QWidget* CInterfaceDatasStyle::createEditor(int, QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index)
{
    const int kind = index.data(GModelItemDelegate::KindRole).toInt();
    if (kind != GModelItemDelegate::ComboItem && kind != GModelItemDelegate::EditableComboItem)
        return nullptr;
    const QString id = index.data(GModelItemDelegate::OptionRole).toString();
    if (id == QLatin1String("font_name")) {
        DbDocument* doc = AppContext::instance()->currentDocument();
        // Without an open database the box is made with no names to offer.
        const QStringList names = doc && doc->database() ? doc->dbModify()->textStyleNames() : QStringList();
        return createComboBox(parent, index.data(Qt::DisplayRole).toString(), names, false);
    }
    return createDictComboBox(kind == GModelItemDelegate::EditableComboItem, id, parent, index);
}

QComboBox* CInterfaceDatasStyle::createDictComboBox(bool editable, const QString& id, QWidget* parent,
                                                    const QModelIndex& index)
{
    const CDictItem* list = m_form ? m_form->dictionary().findItem(id) : nullptr;
    if (!list)
        return nullptr;
    auto* box = new QComboBox(parent);
    box->setEditable(editable);
    for (const CDictItemInfo& entry : *list)
        box->addItem(entry.text());
    const QString current = index.data(Qt::DisplayRole).toString();
    // Case counts: for a cell "red" and an entry "Red" nothing is found, and "red" becomes an
    // entry of its own, so opening the cell does not respell its text.
    int at = box->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        box->insertItem(0, current);
        at = 0;
    }
    box->setCurrentIndex(at);
    return box;
}
