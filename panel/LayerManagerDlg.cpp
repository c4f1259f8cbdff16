/*
 * Lists the drawing's layers in a table and writes each changed cell straight to its layer record.
 * Two parallel lists, m_records and m_names, hold every layer read from the drawing, while the
 * model holds only the rows that pass the filter; a row finds its record through the name kept in
 * its first cell. The buttons that act on all rows only set cells, so their changes take the same
 * path through dataChanged() as single edits. m_filling marks changes made by the dialog itself,
 * which must not be written back.
 */
#include "panel/LayerManagerDlg.h"

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/SymbolTables.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "db/DbDocument.h"
#include "db/DbLayer.h"
#include "panel/LayerEditDlg.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/FormParts.h"
#include "widgets/GModelItemDelegate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

using namespace cad::db;

namespace layermanagerdlg_detail {

// The order must match the header labels in refresh() and the items in addLayerRow().
enum Column { NameColumn, OnColumn, FreezeColumn, LockColumn, ColorColumn };

DbDocument* layerDlgDocument() { return AppContext::instance()->currentDocument(); }

// The position in the list is the cell's image index: the first picture stands for 0, the second
// for 1.
QStringList layerPictures(const char* zero, const char* one)
{
    return {supportFilePath(QLatin1String(zero)), supportFilePath(QLatin1String(one))};
}

QPushButton* addLayerButton(QWidget* parent, QHBoxLayout* row, const char* name, const char* text)
{
    return addFormButton(parent, row, name, QString::fromUtf8(text));
}

// The layers that entities lie on: every block of the drawing (model and paper spaces
// among them), each entity's layer read once.
std::unordered_set<ObjectId> layersInUse(const DatabasePtr& db)
{
    std::unordered_set<ObjectId> used;
    if (!db)
        return used;
    // Going through the block table also finds entities inside block definitions, so a layer used
    // only there counts as used.
    ObjectPtr<BlockTable> blocks = db->getBlockTableId().open<BlockTable>(kForRead);
    for (const ObjectId& blockId : blocks->recordIds(true)) {
        ObjectPtr<BlockTableRecord> block = blockId.tryOpen<BlockTableRecord>(kForRead);
        if (!block)
            continue;
        for (BlockTableRecordIterator it(block.get()); !it.done(); it.step()) {
            try {
                used.insert(it.entity(kForRead)->layerId());
            } catch (const cad::Error&) {
                // An entity that cannot be opened keeps no layer in use.
            }
        }
    }
    return used;
}

// A colour cell may hold a QColor or its text, so both forms are accepted.
QColor layerCellColor(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor::fromString(value.toString());
}

void redrawLayerView()
{
    if (MvDwgViewCtrl* view = AppContext::instance()->view())
        view->redraw();
}

} // namespace layermanagerdlg_detail

using namespace layermanagerdlg_detail;

LayerManagerDlg::LayerManagerDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LayerManagerDlg"));
    resize(707, 537);
    setWindowTitle(QStringLiteral("图层管理"));
    QVBoxLayout* column = addFormColumn(this);
    auto* filterRow = new QHBoxLayout();
    filterRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("lineEdit"));
    m_filter->setPlaceholderText(QStringLiteral("输入图层名称进行过滤"));
    filterRow->addWidget(m_filter);
    column->addLayout(filterRow);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_tree->setRootIsDecorated(false);
    column->addWidget(m_tree);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->setSpacing(6);
    // Tab order follows this list rather than the layout: the tree, the filter, then the buttons
    // from left to right.
    QList<QWidget*> order{m_tree, m_filter};
    order << addLayerButton(this, buttons, "pushButton_add", "添加")
          << addLayerButton(this, buttons, "pushButton_del", "删除");
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    order << addLayerButton(this, buttons, "pushButton_off", "全部关闭")
          << addLayerButton(this, buttons, "pushButton_on", "全部显示")
          << addLayerButton(this, buttons, "pushButton_lock", "全部锁定")
          << addLayerButton(this, buttons, "pushButton_unlock", "全部解锁");
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    order << addLayerButton(this, buttons, "pushButton_exit", "退出");
    column->addLayout(buttons);
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    m_delegate = new GModelItemDelegate(this);
    m_model = new QStandardItemModel(m_tree);
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(m_delegate);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first fill comes before the connections, so building the rows cannot reach
    // dataChanged(). The empty filter lists every layer.
    refresh(QString());
    connect(m_model, &QStandardItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { dataChanged(topLeft, bottomRight); });
    connect(m_filter, &QLineEdit::textChanged, this, &LayerManagerDlg::serachTextChanged);
    // The drawing is scanned once here, as it means opening every entity; layerHasEntities() then
    // answers from this set.
    m_usedLayers = layersInUse(layerDlgDocument() ? layerDlgDocument()->database() : DatabasePtr());
    // The button slots are found by object name, so the buttons must already exist and keep the
    // names that the slots carry.
    QMetaObject::connectSlotsByName(this);
}

LayerManagerDlg::~LayerManagerDlg() = default;

// Rebuilds both lists and the rows from the drawing. An empty filter is contained in every name
// and so hides nothing; "wall" does not match "Wall", as case counts.
void LayerManagerDlg::refresh(const QString& filter)
{
    m_model->clear();
    // Clearing the model drops its header labels as well, so they are set on each refresh.
    m_model->setHorizontalHeaderLabels({tr("name"), tr("on"), tr("freeze"), tr("lock"), tr("color")});
    m_records.clear();
    m_names.clear();
    QList<std::pair<QString, ObjectId>> listed;
    if (DbDocument* doc = layerDlgDocument()) {
        for (const ObjectPtr<LayerTableRecord>& record : doc->dbLayer()->layerRecords(true)) {
            const QString name = toQString(record->getName());
            // Both lists take each layer before the filter is applied, which keeps their indexes
            // equal and lets a hidden layer still be found by name.
            m_records.append(record->objectId());
            m_names.append(name);
            if (name.contains(filter, Qt::CaseSensitive))
                listed.append({name, record->objectId()});
        }
    }
    // Names compare by character code, so "B" comes before "a". Only the rows are sorted;
    // m_records and m_names stay in the order read.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) < 0; });
    for (const auto& [name, id] : listed)
        addLayerRow(id);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void LayerManagerDlg::addLayerRow(const ObjectId& layer)
{
    ObjectPtr<LayerTableRecord> record = layer.tryOpen<LayerTableRecord>(kForRead);
    if (!record)
        return;
    const QString name = toQString(record->getName());
    QScopedValueRollback<bool> filling(m_filling, true);
    // Each picture index is 1 for the state that the record's flag names: an off layer has index 1
    // and shows off.png. dataChanged() relies on this when it passes the index on as the flag. The
    // name is also given as the option text, from which the row's layer is looked up later.
    m_model->appendRow({
        makePropertyItem(name, GModelItemDelegate::TextItem, name, true),
        makeImageCycleItem(layerPictures("images/on.png", "images/off.png"), record->isOff() ? 1 : 0, QString()),
        makeImageCycleItem(layerPictures("images/unfrozen.png", "images/frozen.png"), record->isFrozen() ? 1 : 0,
                           QString()),
        makeImageCycleItem(layerPictures("images/unlock.png", "images/lock.png"), record->isLocked() ? 1 : 0,
                           QString()),
        makePropertyItem(toQColor(record->color()), GModelItemDelegate::ColorItem, QString(), true),
    });
}

// Gives -1 for an unknown name; callers test for it before indexing m_records.
int LayerManagerDlg::indexOfLayer(const QString& name) const { return int(m_names.indexOf(name)); }

// A name that is not in the lists counts as having no entities.
bool LayerManagerDlg::layerHasEntities(const QString& name) const
{
    const int index = indexOfLayer(name);
    return index >= 0 && m_usedLayers.count(m_records.at(index)) > 0;
}

// Brings one changed cell into its layer record. It is reached by edits in the table and by
// setAllRows(), but does nothing while the dialog fills cells itself.
void LayerManagerDlg::dataChanged(const QModelIndex& topLeft, const QModelIndex&)
{
    if (m_filling || !topLeft.isValid())
        return;
    // The row number cannot index m_records, because the rows are sorted and filtered and the
    // lists are not.
    const QString name = m_model->index(topLeft.row(), NameColumn).data(GModelItemDelegate::OptionRole).toString();
    const int index = indexOfLayer(name);
    if (index < 0)
        return;
    ObjectPtr<LayerTableRecord> record = m_records.at(index).tryOpen<LayerTableRecord>(kForWrite);
    if (!record)
        return;
    // True for the second picture, meaning off, frozen or locked. In the colour column it goes
    // unused.
    const bool second = topLeft.data(GModelItemDelegate::ImageIndexRole).toInt() != 0;
    if (topLeft.column() == FreezeColumn && second && record->database()->getCLAYER() == m_records.at(index)) {
        // The layer new objects go on stays thawed: the cell shows it so again.
        record.reset();
        {
            // Without the guard this setData() would come back here and write the thawed state as
            // if the user had chosen it.
            QScopedValueRollback<bool> filling(m_filling, true);
            m_model->setData(topLeft, 0, GModelItemDelegate::ImageIndexRole);
        }
        QMessageBox::information(this, tr("error!"), tr("can not freeze the current layer"), QMessageBox::Ok);
        return;
    }
    switch (topLeft.column()) {
    case OnColumn: record->setIsOff(second); break;
    case FreezeColumn: record->setIsFrozen(second); break;
    case LockColumn: record->setIsLocked(second); break;
    case ColorColumn: record->setColor(toOdCmColor(layerCellColor(topLeft.data(Qt::DisplayRole)))); break;
    // A change in the name column writes nothing, so layers are not renamed here.
    default: return;
    }
    // The record is closed before the redraw, so the view does not meet a layer still open for
    // writing.
    record.reset();
    redrawLayerView();
}

void LayerManagerDlg::serachTextChanged(const QString& text) { refresh(text); }

void LayerManagerDlg::on_pushButton_add_clicked()
{
    LayerEditDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.layer().isNull())
        return;
    ObjectPtr<LayerTableRecord> record = dialog.layer().tryOpen<LayerTableRecord>(kForRead);
    if (!record)
        return;
    // The new layer joins both lists, so its row can be edited and deleted like the others. The
    // row itself goes to the end, whatever the sorting and filter; the next refresh() puts it in
    // its place.
    m_records.append(dialog.layer());
    m_names.append(toQString(record->getName()));
    // Closed first, because addLayerRow() opens the same record again.
    record.reset();
    addLayerRow(dialog.layer());
}

void LayerManagerDlg::on_pushButton_del_clicked()
{
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid())
        return;
    const QString name = m_model->index(current.row(), NameColumn).data(GModelItemDelegate::OptionRole).toString();
    const int index = indexOfLayer(name);
    // Layer "0" is passed over without a message, as is a row whose name is not in the lists.
    if (index < 0 || name == QLatin1String("0"))
        return;
    const ObjectId id = m_records.at(index);
    // The reasons are gathered first and reported after the block, when the record opened for
    // reading is closed again; the erase below opens it for writing.
    bool refused = layerHasEntities(name);
    bool isCurrent = false;
    {
        ObjectPtr<LayerTableRecord> record = id.tryOpen<LayerTableRecord>(kForRead);
        if (!record)
            return;
        isCurrent = record->database()->getCLAYER() == id;
        refused = refused || record->isLocked() || record->isFrozen();
    }
    // Being current is reported ahead of the other reasons, so a current layer that also holds
    // entities gets this message.
    if (isCurrent) {
        QMessageBox::information(this, tr("error!"), tr("can not delete the current layer"), QMessageBox::Ok);
        return;
    }
    if (refused) {
        QMessageBox::information(this, tr("error!"),
                                 tr("can not del layer when the layer own entitis or locked or frozen!"),
                                 QMessageBox::Ok);
        return;
    }
    // If the layer cannot be opened or erased, the lists and the row stay as they are, still
    // matching the drawing.
    try {
        id.open<LayerTableRecord>(kForWrite)->erase();
    } catch (const cad::Error&) {
        return;
    }
    // The lists use the layer's index and the model uses the row, which may differ: with a filter
    // on, row 0 can be index 5.
    m_records.removeAt(index);
    m_names.removeAt(index);
    m_model->removeRow(current.row());
    redrawLayerView();
}

// Only listed rows change, so with a filter on, the hidden layers keep their states. Each
// setData() that changes a cell leads through dataChanged() to its own record write and redraw.
void LayerManagerDlg::setAllRows(int column, int imageIndex)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setData(m_model->index(row, column), imageIndex, GModelItemDelegate::ImageIndexRole);
}

// Image index 1 is the off state, so "all off" passes 1 and "all on" passes 0; the lock buttons
// follow the same rule.
void LayerManagerDlg::on_pushButton_off_clicked() { setAllRows(OnColumn, 1); }

void LayerManagerDlg::on_pushButton_on_clicked() { setAllRows(OnColumn, 0); }

void LayerManagerDlg::on_pushButton_lock_clicked() { setAllRows(LockColumn, 1); }

void LayerManagerDlg::on_pushButton_unlock_clicked() { setAllRows(LockColumn, 0); }

void LayerManagerDlg::on_pushButton_exit_clicked() { accept(); }

#include "moc_LayerManagerDlg.cpp"
