#pragma once

#include "widgets/CInterfaceDatas.h"

#include <QString>
#include <QStringList>

// The property panel's editor factory: the name lists of the current drawing for the
// cells whose key names a layer, linetype, booth style, hall or text style.
class CInterfaceDatasMorva : public CInterfaceDatas {
public:
    // multi: the text of cells whose objects hold different values.
    explicit CInterfaceDatasMorva(const QString& multi = QString()) : m_multi(multi) {}

    // A combo box of the key's names, or null for a key without a list. The cell's text
    // is selected when the list holds it; otherwise the box starts on a blank entry, so
    // that a cell showing another text (the "multi" text among them) is not changed to
    // the first name by being opened and left.
    QWidget* createEditor(int kind, QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) override;

    // The names offered for a key, and whether other text may be typed; false when the key
    // has no list.
    static bool namesFor(const QString& key, QStringList& names, bool& editable);

private:
    QString m_multi;
};
