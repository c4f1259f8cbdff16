#pragma once

#include "cad/db/DatabaseReactor.h"

#include <QComboBox>

namespace cad::db {
class Database;
class Object;
} // namespace cad::db

// The current-layer box of the layer toolbar: lists the layers of the current drawing,
// shows the layer of the selection (nothing when the selected objects lie on different
// layers, the current layer when nothing is selected), and when the user picks a layer
// in its opened list makes it current and puts the selected objects on it, as one undo
// step (the wheel, the arrow keys and typed letters change nothing). It refills when a layer is appended
// to the drawing, or such an append is undone or redone, and follows undo and redo.
class LayerComboBox : public QComboBox, public cad::db::DatabaseReactor, public cad::db::DatabaseObserver {
    Q_OBJECT
public:
    explicit LayerComboBox(QWidget* parent = nullptr);
    ~LayerComboBox() override;

    // Fills the list with the drawing's layer names, sorted.
    void fillLayers();
    // Shows the drawing's current layer (no entry when its name is not listed).
    void showCurrentLayer();

    // DatabaseReactor
    void objectAppended(const cad::db::Database* db, const cad::db::Object* obj) override;
    void goodbye(const cad::db::Database* db) override;
    // DatabaseObserver: undo and redo of layer appends.
    void objectChanged(const cad::db::Database* db, const cad::db::Object* obj, cad::db::ChangeKind kind) override;
    void undoRedoDone(const cad::db::Database* db) override;
    void databaseGoodbye(const cad::db::Database* db) override;

public slots:
    // Binds the box to the current drawing.
    void init();
    // The user picked an entry.
    void defLayerChanged(const QString& name);
    // The view's selection changed.
    void selectionChange();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Makes the entry of that name current without reaching defLayerChanged (-1 for none).
    void showEntry(const QString& name);
    void detach();
    static bool isLayerRecord(const cad::db::Object* obj);

    cad::db::Database* m_database = nullptr;
    bool m_updating = false;
    bool m_layersChangedInUndo = false;
    bool m_selectionConnected = false;
};
