#pragma once

#include "cad/db/DatabaseReactor.h"
#include "cad/db/ObjectId.h"
#include "xmlconfig/cxmlentityproperty.h"

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QVariant>
#include <QWidget>

class GModelItemDelegate;
class LoopProgress;
class QAbstractItemModel;
class QComboBox;
class QGridLayout;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

// The property panel in the main window's left dock. It shows the objects selected in
// the view by kind: the combo box lists each kind of the definition ("entities.xml") that
// the selection holds, with its count, and the tree shows the chosen kind's groups, rows
// and cells, one value per cell over all its selected objects ("multi" text when they
// differ). An edit in a cell is written to every selected object of the kind under one
// undo record (with a progress dialog when that takes long); booths come back under new
// ids, which the panel keeps for the next edit.
// Errors of the drawing while reading or writing end in the view's command history; the
// panel then shows the objects that are still there.
class MvDocProperty : public QWidget, private cad::db::DatabaseObserver {
    Q_OBJECT
public:
    // The cell's own definition (CXmlEntityColumn as XML text).
    static constexpr int ColumnRole = Qt::UserRole + 77;
    // Milliseconds between a write that changes the tree's layout and its rebuild.
    static constexpr int kReloadDelayMs = 100;

    explicit MvDocProperty(QWidget* parent = nullptr);
    ~MvDocProperty() override;

    QComboBox* comboBox() const { return m_combo; }
    QTreeView* treeView() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    GModelItemDelegate* delegate() const { return m_delegate; }
    const cxmlentityproperty& definition() const { return m_definition; }
    // Replaces the definition (the panel is then empty until the next selection change).
    void setDefinition(const cxmlentityproperty& definition);
    // The selected ids by entity index of the definition.
    const QMap<int, cad::db::ObjectIdArray>& idsByEntity() const { return m_idsByEntity; }

    // Fills the kind list from the ids (entries in definition order).
    void fillKindCombo(const cad::db::ObjectIdArray& ids);
    // A tree cell for the column over the ids.
    QStandardItem* createColumnItem(const cad::db::ObjectIdArray& ids, const CXmlEntityColumn& column);
    // Shows the ids as a selection would (what onSelectionChange does with the view's).
    void showObjects(const cad::db::ObjectIdArray& ids);

public slots:
    // Follows the view's drawing: undo and redo there show here.
    void attachDatabase();
    void onSelectionChange();
    void on_comboBox_currentIndexChanged(QString str);
    void reloadUi();
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {});
    void onButtonClicked(QAbstractItemModel* model, const QModelIndex& index);

private:
    void objectChanged(const cad::db::Database*, const cad::db::Object*, cad::db::ChangeKind) override {}
    void undoRedoDone(const cad::db::Database* db) override;
    void databaseGoodbye(const cad::db::Database* db) override;
    void detachDatabase();
    // Shows again what the panel holds that is still in the drawing, or else the selection.
    void showAgain();
    // Shows the objects the panel holds, on the kind it showed.
    void showHeld();
    int currentEntity() const;
    void buildTree();
    void writeCell(const QModelIndex& index);
    void followInSelection(const cad::db::ObjectIdArray& before, const cad::db::ObjectIdArray& after);
    void replaceSymbols(const QString& type, const QString& name);
    // The value of the key over the ids: the common value, the multi text when they differ.
    QVariant commonValue(const cad::db::ObjectIdArray& ids, const QString& key) const;
    // Writes a drawing error into the view's history.
    void showError(const QString& text);
    // The same, and the panel then shows what is still there.
    void reportError(const QString& text);
    void dropInvalidIds();
    void scheduleReload();
    // A selection change that came while the panel was busy is handled now.
    void replayPendingSelection();

    QMap<int, cad::db::ObjectIdArray> m_idsByEntity;
    GModelItemDelegate* m_delegate = nullptr;
    QStandardItemModel* m_model = nullptr;
    QGridLayout* m_layout = nullptr;
    QComboBox* m_combo = nullptr;
    QTreeView* m_tree = nullptr;
    bool m_loading = true;
    bool m_reloadPending = false;
    bool m_recovering = false;
    // The entity whose tree is shown (-1: none).
    int m_shownEntity = -1;
    // A write or a rebuild is under way (its progress lets events through): selection
    // changes and rebuilds wait for its end.
    bool m_busy = false;
    bool m_selectionPending = false;
    // The progress of the rebuild under way, told of each object read.
    LoopProgress* m_readProgress = nullptr;
    cxmlentityproperty m_definition;
    cad::db::Database* m_database = nullptr;
};

// The delegate's item kind of a column style: "combobox" 1, "button" 5, "checkbox" 3,
// "color" 2, anything else 0.
int editorKind(const QString& style);
