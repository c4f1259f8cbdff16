#include "widgets/GModelItemDelegate.h"

#include "widgets/CInterfaceDatas.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStandardItem>
#include <QStyle>
#include <QStyleOptionButton>

#include <utility>

namespace {

// The colour a cell's display value names: a QColor as it is, else its text.
QColor gridCellColor(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor::fromString(value.toString());
}

bool isClickKind(int kind)
{
    return kind == GModelItemDelegate::ColorItem || kind == GModelItemDelegate::CheckItem
           || kind == GModelItemDelegate::FontItem || kind == GModelItemDelegate::ButtonItem
           || kind == GModelItemDelegate::ImageCycleItem;
}

} // namespace

GModelItemDelegate::GModelItemDelegate(QObject* parent) : QItemDelegate(parent) {}

GModelItemDelegate::~GModelItemDelegate() = default;

void GModelItemDelegate::addEditorFactory(CInterfaceDatas* factory)
{
    if (!factory)
        return;
    factory->set(this);
    m_factories.append(factory);
}

void GModelItemDelegate::clearEditorFactories()
{
    const QList<CInterfaceDatas*> factories = std::exchange(m_factories, {});
    for (CInterfaceDatas* factory : factories)
        delete factory;
}

void GModelItemDelegate::setDialogParent(QWidget* parent) { m_dialogParent = parent; }

int GModelItemDelegate::itemKind(const QModelIndex& index) { return index.data(KindRole).toInt(); }

void GModelItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int kind = itemKind(index);
    if (kind == ButtonItem) {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(1, 1, -1, -1);
        button.text = index.data(Qt::DisplayRole).toString();
        button.state = option.state | QStyle::State_Enabled;
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        painter->restore();
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
        return;
    }
    if (kind == CheckItem && index.data(Qt::DisplayRole).metaType().id() == QMetaType::Bool) {
        // A flag shows as its check box alone, never as the words true or false.
        QStyleOptionViewItem opt = setOptions(index, option);
        const QVariant state = index.data(Qt::CheckStateRole);
        QRect box = doCheck(opt, opt.rect, state);
        box.moveCenter(QPoint(opt.rect.left() + box.width() / 2 + 3, opt.rect.center().y()));
        painter->save();
        drawBackground(painter, opt, index);
        drawCheck(painter, opt, box, Qt::CheckState(state.toInt()));
        drawFocus(painter, opt, opt.rect);
        painter->restore();
        return;
    }
    QItemDelegate::paint(painter, option, index);
    if (kind == ImageCycleItem) {
        // Drawn over the base painting so that a selected row keeps its picture.
        const QStringList paths = index.data(ImageListRole).toStringList();
        const int shown = index.data(ImageIndexRole).toInt();
        if (shown < 0 || shown >= paths.size())
            return;
        const QPixmap picture(paths.at(shown));
        QRect square = option.rect;
        square.setWidth(option.rect.height());
        painter->drawPixmap(square, picture);
    }
}

QSize GModelItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    if (itemKind(index) == ButtonItem)
        size.setHeight(int(size.height() * 1.5));
    return size;
}

QWidget* GModelItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const int kind = itemKind(index);
    for (CInterfaceDatas* factory : m_factories) {
        if (QWidget* editor = factory->createEditor(kind, parent, option, index))
            return editor;
    }
    switch (kind) {
    case TextItem: {
        auto* edit = new QLineEdit(parent);
        edit->setText(index.data(Qt::DisplayRole).toString());
        return edit;
    }
    case ComboItem:
    case EditableComboItem: {
        auto* box = new QComboBox(parent);
        box->setEditable(kind == EditableComboItem);
        box->setGeometry(option.rect);
        box->showPopup();
        return box;
    }
    default: return QItemDelegate::createEditor(parent, option, index);
    }
}

void GModelItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // An editor closed on the text it opened with (the focus went elsewhere) changes nothing.
    const QString before = index.data(Qt::DisplayRole).toString();
    switch (itemKind(index)) {
    case TextItem:
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && edit->text() != before)
            model->setData(index, edit->text(), Qt::DisplayRole);
        break;
    case ComboItem:
    case EditableComboItem:
        if (auto* box = qobject_cast<QComboBox*>(editor); box && box->currentText() != before)
            model->setData(index, box->currentText(), Qt::DisplayRole);
        break;
    default: break;
    }
}

void GModelItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

bool GModelItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QItemDelegate::editorEvent(event, model, option, index);
    const int kind = itemKind(index);
    if (isClickKind(kind) && !(index.flags() & Qt::ItemIsEnabled))
        return true;
    if (kind == ImageCycleItem) {
        const qsizetype count = index.data(ImageListRole).toStringList().size();
        if (count > 0) {
            const qsizetype next = (index.data(ImageIndexRole).toLongLong() + 1) % count;
            model->setData(index, int(next < 0 ? next + count : next), ImageIndexRole);
        }
        return true;
    }
    if (type == QEvent::MouseButtonDblClick) {
        if (kind == ButtonItem)
            return true;
        if (kind == CheckItem) {
            toggleCheck(model, index);
            return true;
        }
        return QItemDelegate::editorEvent(event, model, option, index);
    }
    switch (kind) {
    case ButtonItem: emit onButtonClicked(model, index); return true;
    case CheckItem: toggleCheck(model, index); return true;
    case ColorItem: chooseColor(model, index); return true;
    case FontItem: chooseFont(model, index); return true;
    default: return QItemDelegate::editorEvent(event, model, option, index);
    }
}

void GModelItemDelegate::toggleCheck(QAbstractItemModel* model, const QModelIndex& index)
{
    const bool ticked = !model->data(index, Qt::DisplayRole).toBool();
    writeTwoRoles(model, index, ticked, Qt::CheckStateRole, ticked ? int(Qt::Checked) : int(Qt::Unchecked));
}

void GModelItemDelegate::chooseColor(QAbstractItemModel* model, const QModelIndex& index)
{
    QColorDialog dialog(gridCellColor(model->data(index, Qt::DisplayRole)), m_dialogParent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    writeTwoRoles(model, index, chosen, Qt::BackgroundRole, chosen);
}

void GModelItemDelegate::chooseFont(QAbstractItemModel* model, const QModelIndex& index)
{
    QFontDialog dialog(m_dialogParent);
    const QString family = model->data(index, Qt::DisplayRole).toString();
    if (!family.isEmpty())
        dialog.setCurrentFont(QFont(family));
    if (dialog.exec() != QDialog::Accepted)
        return;
    model->setData(index, dialog.selectedFont().family(), Qt::DisplayRole);
}

// The display value and the role that mirrors it in one model change, so that the owner
// sees one dataChanged per user action.
void GModelItemDelegate::writeTwoRoles(QAbstractItemModel* model, const QModelIndex& index, const QVariant& display,
                                       int role, const QVariant& value)
{
    m_writingRole = role;
    model->setItemData(index, {{Qt::DisplayRole, display}, {role, value}});
    m_writingRole = 0;
}

QStandardItem* makePropertyItem(const QVariant& value, int kind, const QVariant& option, bool editable)
{
    auto* item = new QStandardItem;
    item->setDragEnabled(false);
    item->setDropEnabled(false);
    item->setData(kind, GModelItemDelegate::KindRole);
    item->setData(option, GModelItemDelegate::OptionRole);
    item->setEditable(editable);
    switch (kind) {
    case GModelItemDelegate::TextItem:
    case GModelItemDelegate::ComboItem:
    case GModelItemDelegate::EditableComboItem: item->setData(value, Qt::DisplayRole); break;
    case GModelItemDelegate::ColorItem: {
        item->setEditable(false);
        item->setData(value, Qt::DisplayRole);
        const QColor color = gridCellColor(value);
        if (color.isValid())
            item->setData(color, Qt::BackgroundRole);
        break;
    }
    case GModelItemDelegate::CheckItem: {
        item->setEditable(false);
        const bool ticked = value.toBool();
        item->setData(ticked ? int(Qt::Checked) : int(Qt::Unchecked), Qt::CheckStateRole);
        item->setData(ticked, Qt::DisplayRole);
        break;
    }
    default:
        item->setEditable(false);
        item->setData(value, Qt::DisplayRole);
        break;
    }
    return item;
}

QStandardItem* makeImageCycleItem(const QStringList& paths, int index, const QVariant& option)
{
    auto* item = new QStandardItem;
    item->setDragEnabled(false);
    item->setDropEnabled(false);
    item->setData(option, GModelItemDelegate::OptionRole);
    item->setData(int(GModelItemDelegate::ImageCycleItem), GModelItemDelegate::KindRole);
    item->setData(paths, GModelItemDelegate::ImageListRole);
    item->setData(index, GModelItemDelegate::ImageIndexRole);
    item->setEditable(false);
    return item;
}

#include "moc_GModelItemDelegate.cpp"
