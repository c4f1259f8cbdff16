#pragma once

#include "cad/db/ObjectId.h"

#include <QDialog>

class MvColorLabel;
class QCheckBox;
class QLineEdit;

// Asks for the name, the states and the colour of a new layer and creates it in the
// current drawing on save. A name that exists, is empty, holds a character that layer
// names may not hold or is too long is refused with a message and the dialog stays open.
class LayerEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit LayerEditDlg(QWidget* parent = nullptr);

    // The longest layer name a drawing keeps.
    static constexpr int kMaxNameLength = 255;
    // Why name cannot be a layer name; empty when it can.
    static QString nameProblem(const QString& name);

    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* onBox() const { return m_on; }
    QCheckBox* lockBox() const { return m_lock; }
    QCheckBox* frozenBox() const { return m_frozen; }
    MvColorLabel* colorLabel() const { return m_color; }

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_cancel_clicked();

public:
    // The created layer; null before a successful save.
    cad::db::ObjectId layer() const { return m_layer; }

private:
    QLineEdit* m_name;
    QCheckBox* m_on;
    QCheckBox* m_lock;
    QCheckBox* m_frozen;
    MvColorLabel* m_color;
    cad::db::ObjectId m_layer;
};
