/*
 * Builds a small form and, on save, turns its fields into a layer of the current document. The
 * name is checked as text first and then against the existing layers; only a name that passes both
 * reaches ensureLayer(). The dialog is accepted only with a valid layer id, so a caller can read
 * layer() after acceptance.
 */
#include "panel/LayerEditDlg.h"

#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "db/DbLayer.h"
#include "widgets/FormParts.h"
#include "widgets/MvColorLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace layereditdlg_detail {

// One list serves both the check and the message shown to the user, so the two cannot drift apart.
const QString& forbiddenCharacters()
{
    static const QString chars = QStringLiteral("<>/\\\":;?*|,=`");
    return chars;
}

QCheckBox* layerStateBox(QWidget* parent, QHBoxLayout* row, const char* name, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QLatin1String(name));
    row->addWidget(box);
    return box;
}

} // namespace layereditdlg_detail

using namespace layereditdlg_detail;

LayerEditDlg::LayerEditDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LayerEditDlg"));
    resize(313, 248);
    setWindowTitle(QStringLiteral("图层"));
    auto* column = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("名称："), this);
    label->setObjectName(QStringLiteral("label"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("lineEdit"));
    nameRow->addWidget(label);
    nameRow->addWidget(m_name);
    column->addLayout(nameRow);
    auto* states = new QHBoxLayout();
    m_on = layerStateBox(this, states, "checkBox_on", "显示");
    // A new layer starts visible, unlocked and thawed unless the user changes the boxes.
    m_on->setChecked(true);
    m_lock = layerStateBox(this, states, "checkBox_lock", "锁定");
    m_frozen = layerStateBox(this, states, "checkBox_frozen", "冻结");
    column->addLayout(states);
    auto* colorRow = new QHBoxLayout();
    auto* colorLabel = new QLabel(QStringLiteral("颜色"), this);
    colorLabel->setObjectName(QStringLiteral("label_2"));
    m_color = new MvColorLabel(this);
    m_color->setObjectName(QStringLiteral("label_color"));
    m_color->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    m_color->setMinimumWidth(60);
    m_color->setFixedHeight(24);
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(m_color, 1);
    column->addLayout(colorRow);
    auto* buttons = new QHBoxLayout();
    QPushButton* save = addFormButton(this, buttons, "pushButton_save", QStringLiteral("保存"));
    QPushButton* cancel = addFormButton(this, buttons, "pushButton_cancel", QStringLiteral("取消"));
    column->addLayout(buttons);
    setTabOrder(m_name, m_on);
    setTabOrder(m_on, m_lock);
    setTabOrder(m_lock, m_frozen);
    setTabOrder(m_frozen, save);
    setTabOrder(save, cancel);
    // Slots are matched by object name, as in on_pushButton_save_clicked, so this must follow the
    // creation of the buttons, and renaming a button or its slot breaks the link.
    QMetaObject::connectSlotsByName(this);
}

// The first problem found is the one reported: empty, then a forbidden character, then the length.
// A name such as "a/b" is refused for its slash, whatever its length.
QString LayerEditDlg::nameProblem(const QString& name)
{
    if (name.isEmpty())
        return tr("the layer name is empty!");
    for (const QChar c : name)
        if (forbiddenCharacters().contains(c))
            return tr("the layer name may not contain any of these characters:") + QLatin1Char(' ')
                   + forbiddenCharacters();
    // The length counts UTF-16 units: 255 passes, 256 is refused.
    if (name.size() > kMaxNameLength)
        return tr("the layer name is too long!");
    return QString();
}

void LayerEditDlg::on_pushButton_save_clicked()
{
    const QString name = m_name->text();
    DbDocument* doc = AppContext::instance()->currentDocument();
    QString problem = nameProblem(name);
    // The document is asked only about a well-formed name, so an earlier problem is not replaced
    // by this one.
    if (problem.isEmpty() && doc && doc->dbLayer()->hasLayer(name))
        problem = tr("the layer has existed:") + name;
    if (!problem.isEmpty()) {
        QMessageBox::information(this, tr("error!"), problem, QMessageBox::Ok);
        m_name->setFocus();
        return;
    }
    if (!doc)
        return;
    // The order here is on, frozen, locked, unlike the order of the boxes on the form. All three
    // are plain bools, so a swap would still compile.
    m_layer = doc->dbLayer()->ensureLayer(name, m_color->color(), m_on->isChecked(), m_frozen->isChecked(),
                                          m_lock->isChecked());
    // With a null id the dialog stays open and keeps what the user entered.
    if (!m_layer.isNull())
        accept();
}

void LayerEditDlg::on_pushButton_cancel_clicked() { reject(); }

#include "moc_LayerEditDlg.cpp"
