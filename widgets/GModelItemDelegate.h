#pragma once

#include <QItemDelegate>
#include <QList>
#include <QStringList>
#include <QVariant>

class CInterfaceDatas;
class QStandardItem;

// The item delegate of every property grid. Each cell carries its editor kind in its own
// item data (KindRole) and the delegate paints, sizes, edits and handles clicks by it.
// All changes go through the index's model, one model change per user action, so the
// grid's owner learns of them from the model's dataChanged signal (and from
// onButtonClicked for button cells). A cell without Qt::ItemIsEnabled is not changed by
// clicks; check and colour cells are changed by clicks only, whatever their editable flag.
class GModelItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    enum Role {
        OptionRole = Qt::UserRole,         // the owner's key for the cell; never read by the delegate
        KindRole = Qt::UserRole + 1,       // an ItemKind
        ImageListRole = Qt::UserRole + 2,  // QStringList of picture paths (image cyclers)
        ImageIndexRole = Qt::UserRole + 3, // index of the picture shown (image cyclers)
    };
    enum ItemKind {
        TextItem = 0,
        ComboItem = 1,
        ColorItem = 2,
        CheckItem = 3,
        FontItem = 4,
        ButtonItem = 5,
        EditableComboItem = 6,
        ImageCycleItem = 7,
    };

    explicit GModelItemDelegate(QObject* parent = nullptr);
    // Registered factories are not deleted here; see clearEditorFactories.
    ~GModelItemDelegate() override;

    // Tells the factory its delegate and appends it; a null factory is ignored.
    void addEditorFactory(CInterfaceDatas* factory);
    // Deletes every registered factory, in registration order, and empties the list.
    void clearEditorFactories();
    // The parent of the colour and font dialogs opened later.
    void setDialogParent(QWidget* parent);
    // The role the delegate is writing besides the display role (Qt::CheckStateRole while
    // it toggles a check cell, Qt::BackgroundRole while it stores a colour), else 0.
    int writingRole() const { return m_writingRole; }
    // The cell's KindRole as int (0 when it has none).
    static int itemKind(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void onButtonClicked(QAbstractItemModel* model, const QModelIndex& index);

private:
    void toggleCheck(QAbstractItemModel* model, const QModelIndex& index);
    void chooseColor(QAbstractItemModel* model, const QModelIndex& index);
    void chooseFont(QAbstractItemModel* model, const QModelIndex& index);
    void writeTwoRoles(QAbstractItemModel* model, const QModelIndex& index, const QVariant& display, int role,
                       const QVariant& value);

    int m_writingRole = 0;
    QList<CInterfaceDatas*> m_factories;
    QWidget* m_dialogParent = nullptr;
};

// A new grid cell of any kind but the image cycler; the caller's model takes it over.
// Colour, check, font and button cells (and unknown kinds) are never editable; a colour
// cell whose value names a colour has it as background; a check cell shows a bool.
QStandardItem* makePropertyItem(const QVariant& value, int kind, const QVariant& option, bool editable);
// A new image-cycler cell showing picture index of paths.
QStandardItem* makeImageCycleItem(const QStringList& paths, int index, const QVariant& option);
