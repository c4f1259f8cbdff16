#pragma once

#include "cad/db/ObjectId.h"

#include <QDialog>
#include <QStringList>
#include <unordered_set>

class GModelItemDelegate;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTreeView;

// The layer table of the current drawing: one row per layer (name, on, frozen, locked,
// colour), narrowed by a name filter. A click on a state picture or the colour cell
// changes the layer in the drawing at once; the buttons add a layer, delete the selected
// one (never layer "0", the current layer, a locked or frozen layer, or one that any
// entity of the drawing lies on), and switch all listed layers off, on, locked or unlocked.
class LayerManagerDlg : public QDialog {
    Q_OBJECT
public:
    explicit LayerManagerDlg(QWidget* parent = nullptr);
    ~LayerManagerDlg() override;

    // Lists the layers whose name contains filter (case-sensitive), sorted by name.
    void refresh(const QString& filter);
    void addLayerRow(const cad::db::ObjectId& layer);
    // Whether an entity of the drawing (any block, model and paper space included) lay on
    // that layer when the dialog was built.
    bool layerHasEntities(const QString& name) const;
    // Index among the listed records of the first layer of that name; -1 when none.
    int indexOfLayer(const QString& name) const;

    QTreeView* treeView() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    QLineEdit* filterEdit() const { return m_filter; }

public slots:
    void on_pushButton_add_clicked();
    void on_pushButton_del_clicked();
    void on_pushButton_off_clicked();
    void on_pushButton_on_clicked();
    void on_pushButton_lock_clicked();
    void on_pushButton_unlock_clicked();
    void on_pushButton_exit_clicked();
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void serachTextChanged(const QString& text);

private:
    void setAllRows(int column, int imageIndex);

    bool m_filling = false;
    QLineEdit* m_filter;
    QTreeView* m_tree;
    GModelItemDelegate* m_delegate;
    QStandardItemModel* m_model;
    // The layers listed (and those added since), by id: each change opens its layer just
    // for that change, so that the drawing and the view see it at once.
    QList<cad::db::ObjectId> m_records;
    QStringList m_names;
    std::unordered_set<cad::db::ObjectId> m_usedLayers;
};
