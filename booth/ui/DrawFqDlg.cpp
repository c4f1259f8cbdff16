/*
 * Collects the name, text height, text style and fill of a zone in a modal form, then turns a
 * picked outline into a group of drawing objects. drawZone runs the form, copies its values out
 * and builds the name as a text not yet in the drawing, so that it can follow the cursor while the
 * vertices are picked. Only an outline of at least 3 vertices is written: fill first, then the
 * polyline, then the name. The group comes last because it is made from the ids of those objects.
 */
#include "booth/ui/DrawFqDlg.h"

#include "cad/ge/Matrix3d.h"
#include "cad/text/MTextParser.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "view/MvDwgViewCtrl.h"
#include "view/PointInput.h"
#include "widgets/MvColorLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <cmath>

QColor defaultZoneColour() { return QColor(128, 128, 128); }

namespace drawfqdlg_detail {

// Sets name and fixed geometry in one go and hands the widget back with its own type. The names
// matter beyond layout: the two button slots are found through them.
template <class W>
W* place(W* widget, const char* name, int x, int y, int w, int h)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

double heightOf(const QString& text)
{
    bool ok = false;
    const double h = text.toDouble(&ok);
    return ok && std::isfinite(h) ? h : 0;
}

} // namespace drawfqdlg_detail

using namespace drawfqdlg_detail;

DrawFqDlg::DrawFqDlg(DbDocument& doc, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DrawFqDlg"));
    setWindowTitle(tr("绘制分区"));
    resize(454, 284);
    place(new QLabel(tr("分区名称："), this), "label", 50, 40, 51, 20);
    m_name = place(new QTextEdit(this), "textEdit", 120, 10, 291, 71);
    m_name->setAcceptRichText(false);
    place(new QLabel(tr("字高："), this), "label_2", 50, 100, 51, 20);
    m_height = place(new QLineEdit(QStringLiteral("1000"), this), "lineEdit_2", 120, 100, 81, 20);
    place(new QLabel(tr("字体："), this), "label_3", 220, 100, 51, 20);
    m_style = place(new QComboBox(this), "comboBox", 260, 100, 151, 22);
    m_style->addItems(doc.dbModify()->textStyleNames());
    m_fill = place(new QCheckBox(tr("填充"), this), "checkBox", 50, 160, 71, 16);
    m_colour = place(new MvColorLabel(this), "label_4", 120, 160, 281, 21);
    // Mid grey: the booths lie on top of the fill, and the zone's name (white on screen,
    // black on paper) stays readable on it.
    m_colour->setColor(defaultZoneColour());
    m_colour->setStyleSheet(QStringLiteral("background-color: rgb(128, 128, 128);"));
    m_error = place(new QLabel(this), "label_error", 50, 192, 361, 30);
    m_error->setStyleSheet(QStringLiteral("color: #c00000"));
    m_error->setWordWrap(true);
    m_error->hide();
    auto* ok = place(new QPushButton(tr("确定"), this), "pushButton_ok", 110, 230, 75, 23);
    auto* cancel = place(new QPushButton(tr("取消"), this), "pushButton_cancel", 260, 230, 75, 23);
    setTabOrder(m_name, m_height);
    setTabOrder(m_height, m_style);
    setTabOrder(m_style, m_fill);
    setTabOrder(m_fill, ok);
    setTabOrder(ok, cancel);
    // Matches on_pushButton_ok_clicked and on_pushButton_cancel_clicked to the children of those
    // names, so it has to run after the buttons exist and are named. Renaming a button or its slot
    // silently breaks the link.
    QMetaObject::connectSlotsByName(this);
}

void DrawFqDlg::zoneValues(QString& name, bool& fill, QColor& colour, double& textHeight, QString& textStyle) const
{
    name = m_name->toPlainText();
    fill = m_fill->isChecked();
    colour = m_colour->color();
    textHeight = heightOf(m_height->text());
    textStyle = m_style->currentText();
}

// isVisible() also depends on the dialog, so the text reads as empty while the form itself is not
// shown.
QString DrawFqDlg::errorText() const { return m_error->isVisible() ? m_error->text() : QString(); }

void DrawFqDlg::on_pushButton_ok_clicked()
{
    // "abc" reads as 0 and "-5" as -5; both fail here. The form then stays open with the entry
    // selected for retyping.
    if (!(heightOf(m_height->text()) > 0)) {
        m_error->setText(tr("The text height must be a number above 0."));
        m_error->show();
        m_height->setFocus();
        m_height->selectAll();
        return;
    }
    accept();
}

void DrawFqDlg::on_pushButton_cancel_clicked() { reject(); }

void drawZone(DbDocument& document, const Prompts& prompts, QWidget* parent)
{
    QString name;
    bool fill = false;
    QColor colour;
    double height = 0;
    QString style;
    {
        // The dialog lives only in this block: its values are copied out and it is destroyed
        // before the picking starts.
        DrawFqDlg dialog(document, parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.zoneValues(name, fill, colour, height, style);
    }
    DbDocument* doc = &document;
    DbDraw* draw = doc->dbDraw();
    // Built on the current layer and outside the drawing: nothing changes until the
    // outline is there.
    cad::db::ObjectPtr<cad::db::MText> text =
        draw->addMText(QString(), cad::text::escapeMText(name), height, cad::ge::Point3d(), false);
    // With no style chosen, or one the document does not know, the text keeps the style it was
    // created with.
    if (!style.isEmpty())
        if (const cad::db::ObjectId styleId = doc->dbModify()->textStyleId(style); styleId.isValid())
            text->setTextStyle(styleId);
    const cad::ge::Point3dArray vertices = prompts.polygonPoints(QString(), text);
    // The zone goes under what the picking's preview painted last: the whole view is
    // painted again once the command is done.
    if (auto* view = dynamic_cast<MvDwgViewCtrl*>(prompts.view())) {
        view->redraw();
        view->update();
    }
    // The view has been repainted by now, so a pick given up early leaves no preview behind
    // either.
    if (vertices.size() < 3)
        return;
    // The cursor may have left the outline before the last answer: the name goes back to
    // the middle of the outline's box.
    const cad::ge::Point3d middle = DbModify::pointsExtents(vertices).center();
    // The text is moved by the gap between the two centres: a box centred on (10, 5) and a middle
    // of (110, 55) give a shift of (100, 50). Without a box, its location point is put on the
    // middle instead.
    cad::ge::Extents3d textBox;
    if (text->getGeomExtents(textBox))
        text->transformBy(cad::ge::Matrix3d::translation(middle - textBox.center()));
    else
        text->setLocation(middle);

    cad::db::ObjectPtr<cad::db::Hatch> hatch =
        draw->addPolygonHatch(QStringLiteral("0"), vertices, true, colour, QStringLiteral("SOLID"));
    if (hatch) {
        // An unwanted fill is hidden rather than left out, so it still becomes a member of the
        // group.
        if (!fill)
            hatch->setVisibility(cad::db::kInvisible);
        // The fill lies behind everything drawn before it (the booths of the zone).
        doc->dbModify()->moveToBottom(hatch->objectId());
    }
    cad::db::ObjectPtr<cad::db::Polyline> outline = draw->addPolyline(QStringLiteral("fq_line"), vertices, true);
    outline->setClosed(true);
    // The name enters the drawing only here; its object id is needed for the member list that
    // follows.
    draw->addEntity(QStringLiteral("fq_text"), text, true);
    cad::db::ObjectIdArray members{text->objectId(), outline->objectId()};
    if (hatch)
        members.push_back(hatch->objectId());
    const cad::db::ObjectPtr<cad::db::Group> group = draw->createGroup(QString(), members);
    // The tag is put on the group, not on the name, outline or fill.
    doc->dbDict()->setXData(group, QStringLiteral("object_type"), QStringLiteral("morvafq"));
}

#include "moc_DrawFqDlg.cpp"
