#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Pieces of the hand-built dialog forms.

// The form's grid layout "gridLayout" (spacing 6, margins 11) holding one vertical
// layout "verticalLayout" (spacing 6), which is returned.
QVBoxLayout* addFormColumn(QWidget* form);
// A push button of that object name and text, appended to the row.
QPushButton* addFormButton(QWidget* parent, QBoxLayout* row, const char* name, const QString& text);
// A combo box of the items, with the item equal to current selected when there is one.
QComboBox* createComboBox(QWidget* parent, const QString& current, const QStringList& items, bool editable);
