#include "booth/ui/SdqSetDlg.h"

#include "booth/SdqMan.h"
#include "widgets/GModelItemDelegate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTreeView>

SdqSetDlg::SdqSetDlg(const DvQueryResult& symbols, QWidget* parent) : QDialog(parent), m_doc(symbols.getDocument())
{
    setObjectName(QStringLiteral("SdqSetDlg"));
    resize(808, 660);
    setWindowTitle(tr("替换水电气符号"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    grid->addWidget(m_tree, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(ok);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(cancel);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(buttons, 1, 0);
    connect(ok, &QPushButton::clicked, this, &SdqSetDlg::on_pushButton_ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &SdqSetDlg::on_pushButton_cancel_clicked);

    m_model = new QStandardItemModel(m_tree);
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new GModelItemDelegate(this));
    m_model->setHorizontalHeaderLabels({tr("old path"), tr("old name"), tr("new path"), tr("new name")});

    SdqMan sdq(m_doc);
    for (const cad::db::ObjectId& id : symbols) {
        QString type, name;
        if (sdq.symbolInfo(id, type, name))
            m_symbols[type][name].push_back(id);
    }
    for (auto t = m_symbols.cbegin(); t != m_symbols.cend(); ++t)
        for (auto n = t.value().cbegin(); n != t.value().cend(); ++n) {
            auto* oldType = new QStandardItem(t.key());
            auto* oldName = new QStandardItem(n.key());
            oldType->setEnabled(false);
            oldName->setEnabled(false);
            m_model->appendRow({oldType, oldName, new QStandardItem(t.key()), new QStandardItem(n.key())});
        }
}

void SdqSetDlg::on_pushButton_ok_clicked()
{
    accept();
    SdqMan sdq(m_doc);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString oldType = m_model->item(row, 0)->text();
        const QString oldName = m_model->item(row, 1)->text();
        const QString newType = m_model->item(row, 2)->text();
        const QString newName = m_model->item(row, 3)->text();
        sdq.replaceSymbols(m_symbols.value(oldType).value(oldName), newType, newName);
    }
}

void SdqSetDlg::on_pushButton_cancel_clicked() { reject(); }

void remapSymbols(DbDocument& doc, QWidget* parent)
{
    const DvQueryResult symbols = SdqMan(&doc).selectSymbols();
    if (symbols.empty()) {
        QMessageBox::information(parent, QObject::tr("error"), QObject::tr("has no info!"), QMessageBox::Ok);
        return;
    }
    SdqSetDlg dialog(symbols, parent);
    dialog.exec();
}

#include "moc_SdqSetDlg.cpp"
