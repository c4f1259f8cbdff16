/*
 * Lets the user switch six label and fill layers and the visible flag of each booth style, then
 * writes the choices to the drawing. Ticks in the style list go through onDataChanged into the
 * dialog's own copy of the sheet, while the layer boxes are read only on OK. OK compares that copy
 * with the shared sheet, and only a difference leads to saving it and walking over the booths. The
 * layers come last, so a cancelled walk leaves them untouched.
 */
#include "booth/ui/DisplayExhDlg.h"

#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/BlockReference.h"
#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "db/DbLayer.h"
#include "widgets/LoopProgress.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>

namespace displayexhdlg_detail {

// The check boxes in form order, each with the layer it switches.
const struct {
    // The object name of the check box. A row's position here is also its index in m_boxes, and
    // the loops and that array are fixed at six, so a new row needs all of them changed together.
    const char* name;
    const char* text;
    const char* layer;
} kLayerBoxes[] = {
    {"checkBox_num", "展位号", "lumo_num"},         {"checkBox_squ", "展位面积", "lumo_squ"},
    {"checkBox_mark", "展位尺寸", "lumo_mark"},     {"checkBox_cn", "公司名称（中文）", "lumo_cn"},
    {"checkBox_en", "公司名称（英文）", "lumo_en"}, {"checkBox_fill", "展位填色", "lumo_fill"},
};

QGridLayout* grid(QWidget* parent, const char* name)
{
    auto* g = new QGridLayout(parent);
    g->setObjectName(QLatin1String(name));
    g->setSpacing(6);
    g->setContentsMargins(11, 11, 11, 11);
    return g;
}

} // namespace displayexhdlg_detail

using namespace displayexhdlg_detail;

DisplayExhDlg::DisplayExhDlg(DbDocument& doc, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("DisplayExhDlg"));
    setWindowTitle(tr("显示设置"));
    resize(512, 362);

    auto* layerGroup = new QGroupBox(tr("图层显示设置"), this);
    layerGroup->setObjectName(QStringLiteral("groupBox"));
    QGridLayout* layerGrid = grid(layerGroup, "gridLayout_2");
    for (int i = 0; i < 6; ++i) {
        m_boxes[i] = new QCheckBox(tr(kLayerBoxes[i].text), layerGroup);
        m_boxes[i]->setObjectName(QLatin1String(kLayerBoxes[i].name));
        layerGrid->addWidget(m_boxes[i], i, 0);
    }

    auto* styleGroup = new QGroupBox(tr("装修状态"), this);
    styleGroup->setObjectName(QStringLiteral("groupBox_2"));
    QGridLayout* styleGrid = grid(styleGroup, "gridLayout_3");
    m_list = new QListView(styleGroup);
    m_list->setObjectName(QStringLiteral("listView"));
    m_list->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    styleGrid->addWidget(m_list, 0, 0);

    auto* halves = new QHBoxLayout;
    halves->setObjectName(QStringLiteral("horizontalLayout_2"));
    halves->setSpacing(6);
    halves->addWidget(layerGroup);
    halves->addWidget(styleGroup);

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(6);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    QGridLayout* top = grid(this, "gridLayout");
    top->addLayout(halves, 0, 0);
    top->addLayout(buttons, 1, 0);

    const CXMLSS* styles = ExhStyleMan::styleSheet();
    // The ticks change this copy alone, which is what lets Cancel drop them without touching the
    // shared sheet.
    styles->copyTo(m_sheet);
    for (size_t i = 0; i < styles->size(); ++i) {
        const CSSItem& style = styles->at(i);
        auto* row = new QStandardItem(style.name());
        row->setCheckable(true);
        row->setCheckState(style.isVisible() ? Qt::Checked : Qt::Unchecked);
        // The style's position in the sheet travels with the row; onDataChanged uses it to find
        // the style again.
        row->setData(int(i), Qt::UserRole);
        m_model->appendRow(row);
    }
    m_list->setModel(m_model);
    connect(m_model, &QStandardItemModel::dataChanged, this, &DisplayExhDlg::onDataChanged);

    DbLayer* layer = m_doc.dbLayer();
    // The boxes start from the layers' present state in the drawing, so an OK without changes sets
    // them to what they were.
    for (int i = 0; i < 6; ++i)
        m_boxes[i]->setChecked(layer->isLayerOn(QLatin1String(kLayerBoxes[i].layer)));

    // Links the on_<object name>_clicked slots to the buttons, so it has to run after they are
    // created and named; renaming a button would cut its link.
    QMetaObject::connectSlotsByName(this);
}

DisplayExhDlg::~DisplayExhDlg() = default;

void DisplayExhDlg::onDataChanged(const QModelIndex& topLeft, const QModelIndex&)
{
    bool ok = false;
    const int i = topLeft.data(Qt::UserRole).toInt(&ok);
    // A row without a valid sheet position is ignored rather than used as an index.
    if (!ok || i < 0 || size_t(i) >= m_sheet.size())
        return;
    m_sheet[size_t(i)].setVisible(topLeft.data(Qt::CheckStateRole).toInt() != Qt::Unchecked);
}

bool DisplayExhDlg::applyStyleVisibility(DbDocument& doc, const CXMLSS& sheet,
                                         std::optional<AppContext::SceneHold>* rollBackHold)
{
    // Gives the caller its own hold while the local one below still stands, so the view is not
    // released between this return and the roll-back. Without rollBackHold the view is let go on
    // return.
    const auto cancelled = [rollBackHold] {
        if (rollBackHold) {
            rollBackHold->emplace();
            (*rollBackHold)->drawLater();
        }
        return false;
    };
    // The query counts towards the time before the progress shows.
    LoopProgress progress(QObject::tr("updating booths..."), 1, nullptr, true);
    const DvQueryResultExt booths = ExhMan(&doc).query();
    progress.setTotal(qsizetype(booths.size()));
    // Let go before the progress closes: the booths are drawn under it.
    AppContext::SceneHold hold;
    qsizetype done = 0;
    for (const cad::db::ObjectId& id : booths) {
        if (!progress.step(done++))
            return cancelled();
        // A booth that cannot be opened for writing is passed over, though it has already counted
        // as a step.
        const auto ref = id.tryOpen<cad::db::BlockReference>(cad::db::kForWrite);
        if (!ref)
            continue;
        if (const CSSItem* style = sheet.findStyle(ExhEntity::styleOf(ref.get())))
            ref->setVisibility(style->isVisible() ? cad::db::kVisible : cad::db::kInvisible, true);
    }
    // The view's share: the changed booths vectorised in parts, then drawn once.
    constexpr size_t kPart = 500;
    // Asks only for the number of changed booths waiting to be prepared. That number becomes the
    // second part of the progress, added behind the booths already walked.
    const size_t changed = hold.prepare(0);
    progress.startPart(done);
    progress.setTotal(done + qsizetype(changed));
    for (size_t left = changed; left > 0;) {
        if (!progress.step(qsizetype(changed - left)))
            return cancelled();
        // Returns how many are still left. If each call does a full part, 1200 changed booths go
        // 700, 200, 0, and a cancel is noticed between the parts.
        const size_t now = hold.prepare(kPart);
        // None done: the view does the rest when it draws.
        if (now >= left)
            break;
        left = now;
    }
    return true;
}

void DisplayExhDlg::on_pushButton_ok_clicked()
{
    CXMLSS* manager = ExhStyleMan::styleSheet();
    // With the styles unchanged no booth is opened, and the dialog goes straight to the layers.
    if (!m_sheet.isEqual(*manager)) {
        QString text;
        m_sheet.toXmlString(text);
        // The shared sheet is replaced before the booths are updated, so its old content is kept
        // here to be put back on a cancel. The undo record covers the drawing, not this sheet in
        // memory.
        CXMLSS before;
        manager->copyTo(before);
        m_sheet.copyTo(*manager);
        ExhStyleMan::saveStyle(text, &m_doc);
        if (!applyStyleVisibility(m_doc, m_sheet, &m_rollBackHold)) {
            before.copyTo(*manager);
            // Tells the caller that this rejection, unlike the Cancel button's, has left changes
            // in the drawing to be rolled back.
            m_cancelled = true;
            reject();
            return;
        }
    }
    DbLayer* layer = m_doc.dbLayer();
    // The numbers are indexes into kLayerBoxes; each of the six stands here once, though not in
    // form order.
    for (int i : {0, 2, 3, 4, 1, 5})
        layer->setLayerOn(QLatin1String(kLayerBoxes[i].layer), m_boxes[i]->isChecked());
    accept();
}

void DisplayExhDlg::on_pushButton_cancel_clicked() { reject(); }

#include "moc_DisplayExhDlg.cpp"
