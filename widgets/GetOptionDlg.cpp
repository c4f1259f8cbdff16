#include "widgets/GetOptionDlg.h"

#include "widgets/AppWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>

GetOptionDlg::GetOptionDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GetOptionDlg"));
    resize(326, 529);
    setWindowTitle(QCoreApplication::translate("GetOptionDlg", "请选择"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    grid->addWidget(m_label, 0, 0);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("listView"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(m_list, 1, 0);
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(QCoreApplication::translate("GetOptionDlg", "确定"), this);
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QCoreApplication::translate("GetOptionDlg", "取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0);
    m_model = new QStandardItemModel(m_list);
    m_list->setModel(m_model);
    QMetaObject::connectSlotsByName(this);
}

void GetOptionDlg::on_pushButton_ok_clicked() { accept(); }

void GetOptionDlg::on_pushButton_cancel_clicked() { reject(); }

void GetOptionDlg::on_listView_doubleClicked(const QModelIndex&) { accept(); }

int getListOption(const QString& prompt, const QStringList& items, bool numbered, QWidget* parent)
{
    if (items.isEmpty())
        return -1;
    GetOptionDlg dialog(parent ? parent : AppWindow::mainWindow());
    dialog.label()->setText(prompt);
    dialog.listView()->setFocus();
    dialog.model()->clear();
    for (int i = 0; i < items.size(); ++i) {
        const QString text = numbered ? QStringLiteral("%1\t").arg(i + 1) + items[i] : items[i];
        dialog.model()->appendRow(new QStandardItem(text));
    }
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    const QModelIndex current = dialog.listView()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int getKeywordOption(const QString& text, bool numbered)
{
    const int open = text.indexOf(QLatin1Char('['));
    const int close = text.indexOf(QLatin1Char(']'));
    if (open < 0 || close < 0)
        return -1;
    // A "]" before the "[" leaves no items between them.
    const QString inside = close > open ? text.mid(open + 1, close - open - 1) : QString();
    return getListOption(text.left(open), inside.split(QLatin1Char('/'), Qt::KeepEmptyParts), numbered);
}

#include "moc_GetOptionDlg.cpp"
