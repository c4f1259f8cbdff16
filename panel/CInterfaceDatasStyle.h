#pragma once

#include "widgets/CInterfaceDatas.h"

#include <QString>

class FormStandStyle;
class QComboBox;

// The editor factory of a style tab: combo boxes of the tab's value dictionary for the
// combo cells, and of the drawing's text style names for the cells of list "font_name".
class CInterfaceDatasStyle : public CInterfaceDatas {
public:
    explicit CInterfaceDatasStyle(FormStandStyle* form = nullptr) : m_form(form) {}

    QWidget* createEditor(int kind, QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) override;
    // A box of the entries of dictionary list id with the cell's text current (put first
    // when the list lacks it); null when the dictionary has no such list.
    QComboBox* createDictComboBox(bool editable, const QString& id, QWidget* parent, const QModelIndex& index);

    FormStandStyle* form() const { return m_form; }
    void setForm(FormStandStyle* form) { m_form = form; }

private:
    FormStandStyle* m_form;
};
