#include "widgets/FormParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* addFormColumn(QWidget* form)
{
    auto* grid = new QGridLayout(form);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(6);
    grid->addLayout(column, 0, 0);
    return column;
}

QPushButton* addFormButton(QWidget* parent, QBoxLayout* row, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    row->addWidget(button);
    return button;
}

QComboBox* createComboBox(QWidget* parent, const QString& current, const QStringList& items, bool editable)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    const int index = box->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
    box->setEditable(editable);
    return box;
}
