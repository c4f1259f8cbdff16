#include "app/DrawTextDlg.h"

#include "cad/text/MTextParser.h"
#include "db/DbDocument.h"
#include "db/DbModify.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <cmath>

namespace drawtextdlg_detail {

QString tx(const char* text) { return QCoreApplication::translate("DrawTextDlg", text); }

QComboBox* labelledBox(QWidget* parent, QGridLayout* grid, int row, int column, const char* labelName,
                       const char* labelText, const char* boxName)
{
    auto* layout = new QHBoxLayout();
    auto* label = new QLabel(tx(labelText), parent);
    label->setObjectName(QLatin1String(labelName));
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(boxName));
    layout->addWidget(label);
    layout->addWidget(box, 1);
    grid->addLayout(layout, row, column);
    return box;
}

QCheckBox* checkBox(QWidget* parent, QGridLayout* grid, int row, const char* name, const char* text)
{
    auto* box = new QCheckBox(tx(text), parent);
    box->setObjectName(QLatin1String(name));
    grid->addWidget(box, row, 2);
    return box;
}

// The height typed or chosen; false when it is no number above 0.
bool heightOf(const QComboBox* box, double& height)
{
    bool ok = false;
    height = box->currentText().trimmed().toDouble(&ok);
    return ok && std::isfinite(height) && height > 0.0;
}

} // namespace drawtextdlg_detail

using namespace drawtextdlg_detail;

DrawTextDlg::DrawTextDlg(DbDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("DrawTextDlg"));
    resize(344, 269);
    setWindowTitle(tx("绘制文字"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("textEdit"));
    m_text->setAcceptRichText(false);
    grid->addWidget(m_text, 0, 0, 1, 3);
    m_height = labelledBox(this, grid, 1, 0, "label_2", "字高", "comboBox");
    m_height->setEditable(true);
    m_height->addItems({QStringLiteral("300"), QStringLiteral("500"), QStringLiteral("800"), QStringLiteral("1000")});
    m_style = labelledBox(this, grid, 1, 1, "label_3", "字体", "comboBox_2");
    QCheckBox* italic = checkBox(this, grid, 1, "checkBox", "斜体");
    m_horizontal = labelledBox(this, grid, 2, 0, "label_4", "水平", "comboBox_3");
    m_horizontal->addItems({tx("左对齐"), tx("居中对齐"), tx("右对齐")});
    m_vertical = labelledBox(this, grid, 2, 1, "label_5", "垂直", "comboBox_4");
    m_vertical->addItems({tx("上对齐"), tx("居中对齐"), tx("下对齐")});
    QCheckBox* bold = checkBox(this, grid, 2, "checkBox_2", "加粗");
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(tx("确定"), this);
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    ok->setMinimumSize(120, 20);
    auto* cancel = new QPushButton(tx("取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    cancel->setMinimumSize(100, 30);
    cancel->setMaximumWidth(100);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 4, 0, 1, 3);
    if (m_doc.database())
        m_style->addItems(m_doc.dbModify()->textStyleNames());
    setTabOrder(m_text, m_height);
    setTabOrder(m_height, m_style);
    setTabOrder(m_style, italic);
    setTabOrder(italic, m_horizontal);
    setTabOrder(m_horizontal, m_vertical);
    setTabOrder(m_vertical, bold);
    setTabOrder(bold, ok);
    setTabOrder(ok, cancel);
    QMetaObject::connectSlotsByName(this);
}

int DrawTextDlg::mtextAttachment(int horizontal, int vertical)
{
    const int h = horizontal == 0 || horizontal == 1 ? horizontal : 2;
    const int v = vertical == 0 || vertical == 1 ? vertical : 2;
    return 3 * v + h + 1;
}

void DrawTextDlg::on_pushButton_ok_clicked()
{
    if (m_text->toPlainText().isEmpty()) {
        m_text->setFocus();
        return;
    }
    double height = 0.0;
    if (!heightOf(m_height, height)) {
        m_height->setFocus();
        return;
    }
    accept();
}

void DrawTextDlg::on_pushButton_cancel_clicked() { reject(); }

cad::db::ObjectPtr<cad::db::MText> DrawTextDlg::createMText() const
{
    auto mtext = cad::db::MText::createObject();
    const cad::db::DatabasePtr db = m_doc.database();
    if (db)
        mtext->setDatabaseDefaults(db.get());
    double height = 0.0;
    if (heightOf(m_height, height))
        mtext->setTextHeight(height);
    if (db) {
        const cad::db::ObjectId style = m_doc.dbModify()->textStyleId(m_style->currentText());
        if (!style.isNull())
            mtext->setTextStyle(style);
    }
    mtext->setContents(cad::text::escapeMText(m_text->toPlainText()));
    mtext->setAttachment(
        cad::db::MText::AttachmentPoint(mtextAttachment(m_horizontal->currentIndex(), m_vertical->currentIndex())));
    mtext->setLocation(cad::ge::Point3d(0, 0, 0));
    return mtext;
}

#include "moc_DrawTextDlg.cpp"
