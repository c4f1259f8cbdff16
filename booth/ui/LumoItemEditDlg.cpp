/*
 * Edits a list of texts as lines in a plain text box and stores it with the drawing. The
 * constructor fills the box from the list; saving checks every line first, then replaces the list
 * and writes it to the document. Cancelling leaves the list as it was.
 */
#include "booth/ui/LumoItemEditDlg.h"

#include "booth/DictStringList.h"
#include "db/DbDict.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>

// The list is borrowed, not owned: it and the document must outlive the dialog.
LumoItemEditDlg::LumoItemEditDlg(DbDocument& doc, DictStringList* list, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_list(list)
{
    setObjectName(QStringLiteral("LumoItemEditDlg"));
    setWindowTitle(tr("数据维护"));
    resize(547, 400);
    auto* label = new QLabel(tr("请输入数据，每行一个："), this);
    label->setObjectName(QStringLiteral("label"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("plainTextEdit"));
    m_text->setPlainText(list->join());
    auto* ok = new QPushButton(tr("保存"), this);
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_text, 1, 0);
    grid->addLayout(buttons, 2, 0);
    // Connects the two button slots by object name, so it must follow the naming of the buttons.
    QMetaObject::connectSlotsByName(this);
}

void LumoItemEditDlg::on_pushButton_ok_clicked()
{
    // Booths keep these names as a property: the drawing must be able to hold each.
    const QStringList lines = m_text->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // The length is measured without surrounding blanks, so trailing spaces alone cannot make
        // a line too long.
        if (DbDict::fitsXData(line.trimmed()))
            continue;
        QMessageBox::information(this, windowTitle(),
                                 tr("a line has %1 characters, more than the %2 a drawing can keep")
                                     .arg(line.trimmed().size())
                                     .arg(DbDict::kMaxXDataText),
                                 QMessageBox::Ok);
        // The first line that does not fit stops the save with the list untouched; the dialog
        // stays open with the text as typed.
        return;
    }
    // The list has to take the new lines before save, which writes what the list holds.
    m_list->split(m_text->toPlainText());
    m_list->save(&m_doc);
    accept();
}

void LumoItemEditDlg::on_pushButton_cancel_clicked() { reject(); }

#include "moc_LumoItemEditDlg.cpp"
