/*
 * Shows the properties of the selected objects in a tree and writes edited cells back to them. A
 * selection is sorted by entity kind into m_idsByEntity and the combo box; the chosen kind's
 * definition then gives the groups and cells, each filled with the value its objects share. An
 * edit arrives through dataChanged, and writeCell applies it to all objects of that kind.
 * m_loading mutes signals while the panel is being filled, and m_busy postpones selection changes
 * and reloads while objects are read or written. Errors go to the command history, after which the
 * objects still valid are shown again.
 */
#include "panel/MvDocProperty.h"

#include "booth/ExhEntity.h"
#include "booth/SdqMan.h"
#include "cad/Error.h"
#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "panel/CInterfaceDatasMorva.h"
#include "panel/EntityProperty.h"
#include "panel/EntityPropertyReadCache.h"
#include "view/ErrorMessage.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/GModelItemDelegate.h"
#include "widgets/LoopProgress.h"

#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <utility>

namespace mvdocproperty_detail {

// Asked anew at each use and possibly null, so callers test it.
MvDwgViewCtrl* view() { return AppContext::instance()->view(); }

bool isComboKind(int kind)
{
    return kind == GModelItemDelegate::ComboItem || kind == GModelItemDelegate::EditableComboItem;
}

// Sets a flag for a scope and puts its old value back.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    // Restoring the old value instead of false lets scopes nest: an inner one ending leaves the
    // flag set for the outer one.
    ~FlagScope() { m_flag = m_was; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

} // namespace mvdocproperty_detail

using mvdocproperty_detail::view;

// Matches the style text exactly, case included; anything else, an empty style too, becomes a
// plain text cell.
int editorKind(const QString& style)
{
    if (style == QLatin1String("combobox"))
        return GModelItemDelegate::ComboItem;
    if (style == QLatin1String("button"))
        return GModelItemDelegate::ButtonItem;
    if (style == QLatin1String("checkbox"))
        return GModelItemDelegate::CheckItem;
    if (style == QLatin1String("color"))
        return GModelItemDelegate::ColorItem;
    return GModelItemDelegate::TextItem;
}

MvDocProperty::MvDocProperty(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MvDocProperty"));
    resize(269, 878);
    m_layout = new QGridLayout(this);
    m_layout->setObjectName(QStringLiteral("gridLayout"));
    m_layout->setSpacing(6);
    m_layout->setContentsMargins(11, 11, 11, 11);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("comboBox"));
    m_layout->addWidget(m_combo, 0, 0);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    m_layout->addWidget(m_tree, 1, 0);
    setWindowTitle(tr("MvDocProperty"));

    m_definition.loadFile(supportFilePath(QStringLiteral("config/entities.xml")));

    m_model = new QStandardItemModel(m_tree);
    m_tree->setModel(m_model);
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);

    m_delegate = new GModelItemDelegate(this);
    m_delegate->setDialogParent(this);
    // The factory receives the definition's mixed-values text, so the definition has to be loaded
    // before this.
    m_delegate->addEditorFactory(new CInterfaceDatasMorva(m_definition.multi()));
    m_tree->setItemDelegate(m_delegate);

    connect(m_model, &QStandardItemModel::dataChanged, this, &MvDocProperty::dataChanged);
    connect(m_delegate, &GModelItemDelegate::onButtonClicked, this, &MvDocProperty::onButtonClicked);
    // The signal's index is dropped; the slot reads the current entry from the combo box itself.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { on_comboBox_currentIndexChanged(QString()); });
}

MvDocProperty::~MvDocProperty()
{
    detachDatabase();
    m_delegate->clearEditorFactories();
}

void MvDocProperty::attachDatabase()
{
    // Leaving the former database first keeps the panel from being registered twice or staying
    // registered with a drawing it no longer shows.
    detachDatabase();
    MvDwgViewCtrl* v = view();
    m_database = v ? v->database() : nullptr;
    if (m_database)
        m_database->addObserver(this);
}

void MvDocProperty::detachDatabase()
{
    if (m_database)
        m_database->removeObserver(this);
    m_database = nullptr;
}

void MvDocProperty::databaseGoodbye(const cad::db::Database* db)
{
    // The pointer is only forgotten, so that a later detachDatabase does not call into a database
    // that has gone.
    if (db == m_database)
        m_database = nullptr;
}

void MvDocProperty::undoRedoDone(const cad::db::Database*)
{
    // After the step, not inside it.
    QTimer::singleShot(0, this, &MvDocProperty::showAgain);
}

void MvDocProperty::showAgain()
{
    if (!isVisible())
        return;
    if (m_busy) {
        m_selectionPending = true;
        return;
    }
    // Undo or redo may have erased shown objects. If none is left, the current selection is shown
    // instead; otherwise the remaining ones are read again.
    dropInvalidIds();
    if (m_idsByEntity.isEmpty()) {
        onSelectionChange();
        return;
    }
    showHeld();
}

void MvDocProperty::showHeld()
{
    // The kind is read and the ids are gathered into a separate array first, because showObjects
    // clears the combo box and fillKindCombo clears m_idsByEntity.
    const int entity = currentEntity();
    cad::db::ObjectIdArray ids;
    for (const cad::db::ObjectIdArray& list : std::as_const(m_idsByEntity))
        ids.insert(ids.end(), list.begin(), list.end());
    showObjects(ids);
    const int row = m_combo->findData(entity);
    // Row 0 is already current after showObjects, and -1 means the kind is no longer present, so
    // only later rows need selecting, which builds the tree again for that kind.
    if (row > 0)
        m_combo->setCurrentIndex(row);
}

void MvDocProperty::setDefinition(const cxmlentityproperty& definition)
{
    m_definition = definition;
    m_delegate->clearEditorFactories();
    m_delegate->addEditorFactory(new CInterfaceDatasMorva(m_definition.multi()));
    // Stays set until showObjects has filled the panel again, so neither the clearing below nor a
    // reload still waiting builds a tree from the old ids.
    m_loading = true;
    m_combo->clear();
    m_model->clear();
    m_shownEntity = -1;
    m_idsByEntity.clear();
}

void MvDocProperty::onSelectionChange()
{
    // A hidden panel keeps what it showed until the next selection change it sees.
    if (!isVisible())
        return;
    if (m_busy) {
        m_selectionPending = true;
        return;
    }
    MvDwgViewCtrl* v = view();
    showObjects(v ? v->selectedIds() : cad::db::ObjectIdArray());
}

void MvDocProperty::showObjects(const cad::db::ObjectIdArray& ids)
{
    // Muted until the combo box is complete, since adding its first entry already signals an index
    // change. With no ids, or after an error, the flag stays set and the empty panel ignores
    // signals.
    m_loading = true;
    m_combo->clear();
    m_model->clear();
    if (ids.empty())
        return;
    try {
        fillKindCombo(ids);
    } catch (const cad::Error& e) {
        reportError(plannerErrorText(e, "property panel:"));
        return;
    }
    m_loading = false;
    // Called by hand because the index change signalled during filling was ignored.
    on_comboBox_currentIndexChanged(QString());
}

// Groups the ids by the definition's index for their class and adds one combo entry per kind with
// its count. Three objects of one kind and two of another give two entries, ending in (3) and (2),
// in the definition's order. Classes the definition does not know are left out. Of several read
// failures only the first is reported, once, after the list is filled.
void MvDocProperty::fillKindCombo(const cad::db::ObjectIdArray& ids)
{
    m_idsByEntity.clear();
    QMap<int, int> counts;
    QString failure;
    for (const cad::db::ObjectId& id : ids) {
        int index = -1;
        try {
            index = m_definition.indexOfEntity(propertyClassName(id));
        } catch (const cad::Error& e) {
            // An object that cannot be read is left out; the others are shown.
            if (failure.isEmpty())
                failure = plannerErrorText(e, "property panel:");
        }
        if (index < 0)
            continue;
        m_idsByEntity[index].push_back(id);
        ++counts[index];
    }
    for (auto c = counts.cbegin(); c != counts.cend(); ++c)
        m_combo->addItem(QStringLiteral("%1\t(%2)").arg(m_definition.at(size_t(c.key())).alias()).arg(c.value()),
                         c.key());
    if (!failure.isEmpty())
        showError(failure);
}

int MvDocProperty::currentEntity() const { return m_combo->currentData(Qt::UserRole).toInt(); }

void MvDocProperty::on_comboBox_currentIndexChanged(QString)
{
    if (m_loading)
        return;
    try {
        buildTree();
    } catch (const cad::Error& e) {
        reportError(plannerErrorText(e, "property panel:"));
    }
    // By now buildTree has ended its busy scope, so a selection change noted during reading can be
    // shown.
    replayPendingSelection();
}

void MvDocProperty::reloadUi()
{
    // While busy the tree must not be rebuilt underneath the running loop, so the reload is put
    // off by another delay.
    if (m_busy)
        scheduleReload();
    else
        on_comboBox_currentIndexChanged(QString());
}

void MvDocProperty::buildTree()
{
    const int index = currentEntity();
    if (index < 0 || size_t(index) >= m_definition.size()) {
        m_model->clear();
        m_shownEntity = -1;
        return;
    }
    const CXmlEntity& entity = m_definition.at(size_t(index));
    // A rebuild of the same kind keeps the place the user was looking at.
    const bool sameKind = index == m_shownEntity;
    // Scroll position and current cell are taken before the model is cleared, which would reset
    // them.
    const int scrolled = m_tree->verticalScrollBar()->value();
    const QModelIndex current = m_tree->currentIndex();
    // A group row has no parent and so gives -1 as its group; the current cell is then not
    // restored below.
    const int currentGroup = current.parent().row(), currentRow = current.row(), currentColumn = current.column();
    m_shownEntity = index;
    m_model->clear();
    m_model->setHorizontalHeaderLabels(entity.header().split(QLatin1Char(',')));
    const cad::db::ObjectIdArray ids = m_idsByEntity.value(index);
    // Booths are loaded once for the whole tree, each when a cell first needs it.
    EntityPropertyReadCache booths;
    LoopProgress progress(tr("Reading the properties..."), qsizetype(ids.size()), this);
    // The order of these locals matters, as they end in reverse: m_readProgress is cleared before
    // the progress object it points to is destroyed, also when a read throws.
    const mvdocproperty_detail::FlagScope busy(m_busy);
    m_readProgress = &progress;
    struct EndReading {
        LoopProgress*& progress;
        ~EndReading() { progress = nullptr; }
    } endReading{m_readProgress};
    for (const CXmlEntityGroup& group : entity) {
        // Owned here until it joins the model, so an exception while reading a cell frees the
        // unfinished group. Filling the children before appending also means they raise no
        // dataChanged, which would be taken for an edit.
        std::unique_ptr<QStandardItem> item(
            makePropertyItem(group.name(), GModelItemDelegate::TextItem, QString(), false));
        for (size_t j = 0; j < group.size(); ++j)
            for (size_t k = 0; k < group[j].size(); ++k)
                item->setChild(int(j), int(k), createColumnItem(ids, group[j][k]));
        m_model->appendRow(item.release());
    }
    m_tree->expandAll();
    m_tree->resizeColumnToContents(0);
    if (sameKind) {
        if (currentGroup >= 0)
            m_tree->setCurrentIndex(m_model->index(currentRow, currentColumn, m_model->index(currentGroup, 0)));
        m_tree->verticalScrollBar()->setValue(scrolled);
    }
}

// Compares the values by their text and stops at the first difference: 2, 2, 3 returns the
// definition's mixed-values text at the third object. An empty id list gives an invalid value.
QVariant MvDocProperty::commonValue(const cad::db::ObjectIdArray& ids, const QString& key) const
{
    QVariant value;
    for (size_t i = 0; i < ids.size(); ++i) {
        const QVariant v = getEntityProperty(ids[i], key);
        if (m_readProgress)
            m_readProgress->step(qsizetype(i));
        if (i == 0)
            value = v;
        else if (v.toString() != value.toString())
            return m_definition.multi();
    }
    return value;
}

QStandardItem* MvDocProperty::createColumnItem(const cad::db::ObjectIdArray& ids, const CXmlEntityColumn& column)
{
    const int kind = editorKind(column.style());
    // Only a keyed cell is read from the objects; buttons and unnamed columns show the fixed value
    // from the definition.
    const bool keyed = !column.name().isEmpty() && kind != GModelItemDelegate::ButtonItem;
    const QVariant value = keyed ? commonValue(ids, column.name()) : QVariant(column.value());
    QStandardItem* item = makePropertyItem(value, kind, column.name(), column.isEnabled());
    // Objects that disagree have neither state in common, so the box is shown half checked.
    if (kind == GModelItemDelegate::CheckItem && keyed && value == QVariant(m_definition.multi())) {
        item->setData(value, Qt::DisplayRole);
        item->setCheckState(Qt::PartiallyChecked);
    }
    // A keyed cell that may not be edited takes no clicks either.
    if (!column.name().isEmpty() && !column.isEnabled())
        item->setEnabled(false);
    // The cell carries its own column definition as text; writeCell and onButtonClicked parse it
    // back to learn the key and the editor kind.
    QString text;
    column.toXmlString(text);
    item->setData(text, ColumnRole);
    return item;
}

void MvDocProperty::dataChanged(const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles)
{
    // Qt passes an empty role list when any role may have changed, so that counts as an edit; a
    // change that names only other roles does not.
    if (m_loading || (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)))
        return;
    try {
        writeCell(topLeft);
    } catch (const cad::Error& e) {
        reportError(plannerErrorText(e, "property panel:"));
    }
}

// Applies one edited cell to every object of the current kind. The write may replace ids, so the
// new list is stored on success and on failure alike. Cells without a key, and buttons, have
// nothing to write.
void MvDocProperty::writeCell(const QModelIndex& index)
{
    const int entity = currentEntity();
    if (!m_idsByEntity.contains(entity))
        return;
    CXmlEntityColumn column;
    if (!column.fromXmlString(m_model->data(index, ColumnRole).toString()))
        return;
    const int kind = editorKind(column.style());
    if (column.name().isEmpty() || kind == GModelItemDelegate::ButtonItem)
        return;
    const QVariant value = m_model->data(index, Qt::DisplayRole);
    // Nothing chosen (a list left on its blank entry), the mixed-values text kept, or a cell
    // that may not change: the cell shows the objects' values again.
    if (!column.isEnabled() || value.toString() == m_definition.multi()
        || (mvdocproperty_detail::isComboKind(kind) && value.toString().isEmpty())) {
        // Delayed because a rebuild clears the model, whose change signal is still being handled
        // here.
        scheduleReload();
        return;
    }
    bool reload = false;
    // The old ids are kept to find out which objects were replaced and to let the selection follow
    // them.
    const cad::db::ObjectIdArray before = m_idsByEntity.value(entity);
    cad::db::ObjectIdArray ids = before;
    bool written = false;
    {
        LoopProgress progress(tr("Writing the properties..."), qsizetype(ids.size()), this);
        const mvdocproperty_detail::FlagScope busy(m_busy);
        try {
            written = applyEntityProperty(ids, column.name(), value, &reload,
                                          [&progress](size_t done) { progress.step(qsizetype(done)); });
        } catch (const cad::Error&) {
            // The booths written so far are kept under their new ids.
            m_idsByEntity[entity] = ids;
            followInSelection(before, ids);
            throw;
        }
    }
    m_idsByEntity[entity] = ids;
    followInSelection(before, ids);
    replayPendingSelection();
    // Re-created booths may show other values too (a new style lays out their labels anew).
    reload = reload || ids != before;
    MvDwgViewCtrl* v = view();
    // Nothing was written: the history gets the check's message, and the reload below puts the
    // objects' real value back into the cell.
    if (!written && v)
        v->appendHistory(checkEntityPropertyOn(before, column.name(), value));
    if (v)
        v->redraw();
    if (!written || reload)
        scheduleReload();
}

void MvDocProperty::followInSelection(const cad::db::ObjectIdArray& before, const cad::db::ObjectIdArray& after)
{
    // Booths written anew have new ids: the view's selection names them, so that commands
    // and the next steps of undo find what the panel shows. After the write, not inside it.
    if (before == after)
        return;
    // The lambda holds copies of both lists, since the caller's arrays are gone when it runs; with
    // this as context it is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [before, after] {
        if (MvDwgViewCtrl* v = view())
            v->editor().replaceSelected(before, after);
    });
}

void MvDocProperty::onButtonClicked(QAbstractItemModel* model, const QModelIndex& index)
{
    CXmlEntityColumn column;
    if (!model || !column.fromXmlString(model->data(index, ColumnRole).toString()) || !column.isEnabled())
        return;
    if (!m_idsByEntity.contains(currentEntity()))
        return;
    try {
        if (column.name() == QLatin1String("sdq_redraw")) {
            replaceSymbols(QString(), QString());
        } else if (column.name() == QLatin1String("sdq_select_path")) {
            // Asks again until the chosen file is recognised as a symbol library, which also
            // yields type and name, or the user cancels.
            for (;;) {
                const QString path = QFileDialog::getOpenFileName(
                    this, tr("Open dwg file"), supportFilePath(QStringLiteral("maps")), tr("cad Files (*.dwg)"));
                if (path.isEmpty())
                    return;
                QString type, name;
                if (symbolLibraryPath(path, &type, &name)) {
                    replaceSymbols(type, name);
                    return;
                }
                QMessageBox::information(this, tr("error"),
                                         tr("please select file in support/maps/:") + supportFilePath(QString()),
                                         QMessageBox::Ok);
            }
        }
    } catch (const cad::Error& e) {
        reportError(plannerErrorText(e, "property panel:"));
    }
}

void MvDocProperty::replaceSymbols(const QString& type, const QString& name)
{
    const int entity = currentEntity();
    DbDocument* doc = AppContext::instance()->currentDocument();
    // Begins a new undo record before the replacement, so that it is kept apart from the steps
    // before it.
    if (const cad::db::DatabasePtr db = doc->database())
        db->startUndoRecord();
    // The returned ids replace the old ones, so that the panel does not go on holding symbols that
    // were exchanged.
    m_idsByEntity[entity] = SdqMan(doc).replaceSymbols(m_idsByEntity.value(entity), type, name);
    // The selection names the replaced symbols: it is cleared once the click has been handled,
    // which empties the panel.
    QTimer::singleShot(0, this, [] {
        if (MvDwgViewCtrl* v = view())
            v->unselect();
    });
}

void MvDocProperty::showError(const QString& text)
{
    if (MvDwgViewCtrl* v = view())
        v->appendHistory(text);
    else
        qWarning() << "property panel:" << text;
}

void MvDocProperty::reportError(const QString& text)
{
    showError(text);
    // Ids that are invalid or erased would only raise the same error when shown again.
    dropInvalidIds();
    // A second error while showing what is left stops there instead of trying forever.
    if (m_recovering)
        return;
    // showHeld runs to its end inside this call, so an error from it reaches reportError while
    // m_recovering is still set and starts no further attempt.
    QTimer::singleShot(0, this, [this] {
        m_recovering = true;
        showHeld();
        m_recovering = false;
    });
}

void MvDocProperty::dropInvalidIds()
{
    for (auto it = m_idsByEntity.begin(); it != m_idsByEntity.end();) {
        std::erase_if(it.value(), [](const cad::db::ObjectId& id) { return !id.isValid() || id.isErased(); });
        // Kinds left without objects are removed as well; showAgain relies on the map being empty
        // when nothing remains. erase returns the next position, so the iterator stays valid.
        it = it.value().empty() ? m_idsByEntity.erase(it) : std::next(it);
    }
}

void MvDocProperty::replayPendingSelection()
{
    // The busy test comes first, so the pending mark survives until a call that can act on it.
    if (!m_busy && std::exchange(m_selectionPending, false))
        QTimer::singleShot(0, this, &MvDocProperty::onSelectionChange);
}

void MvDocProperty::scheduleReload()
{
    // Several requests within the delay become one rebuild.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QTimer::singleShot(kReloadDelayMs, this, [this] {
        // Cleared before scheduleReload is called again below, which would otherwise return at
        // once and lose the reload.
        m_reloadPending = false;
        // An editor the user has opened meanwhile stays; the rebuild waits for it.
        if (m_tree->indexWidget(m_tree->currentIndex())) {
            scheduleReload();
            return;
        }
        reloadUi();
    });
}

#include "moc_MvDocProperty.cpp"
