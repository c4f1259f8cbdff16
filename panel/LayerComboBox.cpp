#include "panel/LayerComboBox.h"

#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/SymbolTables.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "db/DbLayer.h"
#include "view/MvDwgViewCtrl.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QWheelEvent>

using namespace cad::db;

namespace layercombobox_detail {

DbDocument* currentDoc() { return AppContext::instance()->currentDocument(); }

MvDwgViewCtrl* currentView() { return AppContext::instance()->view(); }

} // namespace layercombobox_detail

using namespace layercombobox_detail;

LayerComboBox::LayerComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setFocusPolicy(Qt::ClickFocus);
    // Only a pick in the opened list applies a layer (activated also comes from the wheel
    // and the arrow keys, which this box takes no part in).
    connect(this, &QComboBox::activated, this, [this](int index) { defLayerChanged(itemText(index)); });
}

void LayerComboBox::wheelEvent(QWheelEvent* event)
{
    // A turn over the box must not change the drawing.
    event->ignore();
}

void LayerComboBox::keyPressEvent(QKeyEvent* event)
{
    // Arrows, paging keys and letters would step through the layers of the closed box; they
    // open the list instead, where a choice is confirmed with Enter.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        showPopup();
        event->accept();
        return;
    default:
        // Typed letters would pick a layer by its first letters and apply it.
        if (!event->text().isEmpty() && event->text().front().isPrint()) {
            showPopup();
            event->accept();
            return;
        }
        QComboBox::keyPressEvent(event);
    }
}

LayerComboBox::~LayerComboBox() { detach(); }

void LayerComboBox::detach()
{
    if (!m_database)
        return;
    m_database->removeReactor(this);
    m_database->removeObserver(this);
    m_database = nullptr;
}

void LayerComboBox::init()
{
    detach();
    const DatabasePtr db = currentDoc()->database();
    if (db) {
        m_database = db.get();
        m_database->addReactor(this);
        m_database->addObserver(this);
    }
    fillLayers();
    showCurrentLayer();
    MvDwgViewCtrl* view = currentView();
    if (view && !m_selectionConnected) {
        connect(view, &MvDwgViewCtrl::onSelectionChange, this, &LayerComboBox::selectionChange);
        m_selectionConnected = true;
    }
}

void LayerComboBox::fillLayers()
{
    const QScopedValueRollback<bool> updating(m_updating, true);
    clear();
    try {
        addItems(currentDoc()->dbLayer()->layerNames());
    } catch (const cad::Error&) {
        // A drawing without a readable layer table lists nothing.
    }
}

void LayerComboBox::showEntry(const QString& name)
{
    const QScopedValueRollback<bool> updating(m_updating, true);
    setCurrentIndex(name.isEmpty() ? -1 : findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void LayerComboBox::showCurrentLayer()
{
    QString name;
    try {
        name = currentDoc()->dbLayer()->currentLayerName();
    } catch (const cad::Error&) {
    }
    showEntry(name);
}

void LayerComboBox::defLayerChanged(const QString& name)
{
    if (m_updating)
        return;
    // A command that runs keeps its undo record to itself: it is cancelled first, as a
    // menu does, and the layer is applied once it has unwound.
    MvDwgViewCtrl* view = currentView();
    if (view && view->deferUntilIdle([this, name] { defLayerChanged(name); }))
        return;
    const DatabasePtr db = currentDoc()->database();
    if (!db)
        return;
    db->startUndoRecord();
    auto table = db->getLayerTableId().tryOpen<LayerTable>(kForRead);
    if (!table)
        return;
    const ObjectId layer = table->getAt(toOdString(name));
    if (layer.isNull() || layer.isErased())
        return;
    table.reset();
    db->setCLAYER(layer);
    if (!view)
        return;
    for (const ObjectId& id : view->selectedIds())
        if (auto entity = id.tryOpen<Entity>(kForWrite))
            entity->setLayer(layer);
    view->redraw();
}

void LayerComboBox::selectionChange()
{
    MvDwgViewCtrl* view = currentView();
    if (!view)
        return;
    const ObjectIdArray ids = view->selectedIds();
    if (ids.empty()) {
        showCurrentLayer();
        return;
    }
    QString common;
    for (const ObjectId& id : ids) {
        auto entity = id.tryOpen<Entity>(kForRead);
        const QString layer = entity ? toQString(entity->layer()) : QString();
        if (common.isEmpty()) {
            common = layer;
        } else if (layer != common) {
            common.clear();
            break;
        }
    }
    showEntry(common);
}

bool LayerComboBox::isLayerRecord(const Object* obj) { return obj && &obj->isA() == &LayerTableRecord::desc(); }

void LayerComboBox::objectAppended(const Database*, const Object* obj)
{
    if (!isLayerRecord(obj))
        return;
    fillLayers();
    showCurrentLayer();
}

void LayerComboBox::objectChanged(const Database* db, const Object* obj, ChangeKind kind)
{
    // Outside undo and redo, appends reach objectAppended.
    if (db->isUndoing() && isLayerRecord(obj) && (kind == ChangeKind::Appended || kind == ChangeKind::Erased))
        m_layersChangedInUndo = true;
}

void LayerComboBox::undoRedoDone(const Database*)
{
    // Undo and redo may have changed the current layer, the layers or the selection's.
    if (m_layersChangedInUndo)
        fillLayers();
    m_layersChangedInUndo = false;
    selectionChange();
}

void LayerComboBox::goodbye(const Database* db)
{
    if (db == m_database)
        m_database = nullptr;
}

void LayerComboBox::databaseGoodbye(const Database* db) { goodbye(db); }

#include "moc_LayerComboBox.cpp"
