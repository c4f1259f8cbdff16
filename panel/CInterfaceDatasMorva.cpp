/*
 * Builds combo box editors for cells of a property table. createEditor takes the key and the shown
 * text from the cell's index, asks namesFor for the names of that key and fills the box; a key
 * without names gets no editor. A choice goes back through the delegate's signals at once, not
 * only when the cell loses the focus.
 */
#include "panel/CInterfaceDatasMorva.h"

#include "booth/ExhStyleMan.h"
#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"
#include "widgets/FormParts.h"
#include "widgets/GModelItemDelegate.h"

#include <QComboBox>
#include <QModelIndex>
#include <QTimer>

bool CInterfaceDatasMorva::namesFor(const QString& key, QStringList& names, bool& editable)
{
    DbDocument* doc = AppContext::instance()->currentDocument();
    editable = false;
    if (key == QLatin1String("layer"))
        names = doc->dbLayer()->layerNames();
    else if (key == QLatin1String("lineType"))
        names = doc->dbLinetype()->linetypeNames();
    else if (key == QLatin1String("zxzt"))
        names = ExhStyleMan::styleSheet()->styleNames();
    else if (key == QLatin1String("we")) {
        names = ExhStyleMan::weList();
        // The only list that also takes typed text.
        editable = true;
    } else if (key.contains(QLatin1String("_fontStyle_name")) || key == QLatin1String("fontName"))
        names = doc->dbModify()->textStyleNames();
    else
        return false;
    return true;
}

QWidget* CInterfaceDatasMorva::createEditor(int, QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index)
{
    const QString key = index.data(GModelItemDelegate::OptionRole).toString();
    const QString current = index.data(Qt::DisplayRole).toString();
    QStringList names;
    bool editable = false;
    if (!namesFor(key, names, editable))
        return nullptr;
    const bool listed = names.contains(current);
    if (!listed && !names.contains(QString()))
        names.prepend(QString());
    QComboBox* box = createComboBox(parent, listed ? current : QString(), names, editable);
    // A typed value of the objects' own stays to be edited; the text of mixed values does not.
    if (!listed && editable && current != m_multi)
        box->setEditText(current);
    // One click opens the list; choosing an entry (or Enter in the typed text) writes it.
    if (GModelItemDelegate* d = delegate())
        QObject::connect(box, &QComboBox::activated, d, [d, box] {
            // The order matters: commitData reads the value out of the box, and closeEditor lets
            // the view dispose of it.
            emit d->commitData(box);
            emit d->closeEditor(box);
        });
    // The view places the box only after createEditor returns, so the list opens from the event
    // loop. Passing box as context drops the call if the box is destroyed first.
    QTimer::singleShot(0, box, [box] { box->showPopup(); });
    return box;
}
