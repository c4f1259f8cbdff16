/*
 * Shows a style as a tree, with a branch for each part and a row for each of its values, and
 * writes accepted edits straight into the style object. Each value cell carries the two indexes
 * that lead back to its value, so an edit needs no search by name. The model's change signal
 * brings edits to dataChanged(), which stores the new text or queues the old one to be put back.
 */
#include "panel/FormStandStyle.h"

#include "common/AppPaths.h"
#include "panel/CInterfaceDatasStyle.h"
#include "panel/EntityProperty.h"
#include "widgets/GModelItemDelegate.h"
#include "xmlconfig/CXMLSS.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QTreeView>

namespace formstandstyle_detail {

// The cell kind of a face style; -1 for a style the editor does not know.
int cellKindOfFace(int faceStyle)
{
    // The numbers are the face styles held by the style sheet. A new style needs a case here, or
    // its values get a plain text cell.
    switch (faceStyle) {
    case 0: return GModelItemDelegate::TextItem;
    case 1: return GModelItemDelegate::EditableComboItem;
    case 2: return GModelItemDelegate::ComboItem;
    case 3: return GModelItemDelegate::ColorItem;
    default: return -1;
    }
}

QStandardItem* fixedText(const QString& text)
{
    return makePropertyItem(text, GModelItemDelegate::TextItem, QString(), false);
}

// Why the text cannot be the value (its id, its name shown), "" when it can: text heights
// are numbers above zero, offsets numbers, as the property panel takes them.
QString refusal(const QString& id, const QString& name, const QString& text)
{
    // A height of "0" is refused while an offset of "0" passes, because only the height asks for a
    // number above zero. Values with other ids are taken as they are.
    const bool height = id == QLatin1String("fontheight");
    if (!height && id != QLatin1String("offx") && id != QLatin1String("offy"))
        return QString();
    return numberRefusal(name, text, height);
}

} // namespace formstandstyle_detail

using namespace formstandstyle_detail;

FormStandStyle::FormStandStyle(CSSItem* style, QWidget* parent) : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("FormStandStyle"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    grid->addWidget(m_tree, 0, 0);

    m_model = new QStandardItemModel(m_tree);
    m_tree->setModel(m_model);
    m_tree->header()->hide();
    connect(m_model, &QStandardItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { dataChanged(topLeft, bottomRight); });
    m_dictionary.loadFile(supportFilePath(QStringLiteral("config/dict.xml")));
    m_delegate = new GModelItemDelegate(this);
    m_delegate->setDialogParent(this);
    m_delegate->addEditorFactory(new CInterfaceDatasStyle(this));
    m_tree->setItemDelegate(m_delegate);
    fillTree();
}

// The factories are dropped first, while the form's members still exist; the delegate itself is a
// child and goes later, with the QWidget base.
FormStandStyle::~FormStandStyle() { m_delegate->clearEditorFactories(); }

void FormStandStyle::fillTree()
{
    m_model->clear();
    m_model->setHorizontalHeaderLabels(
        {QCoreApplication::translate("QObject", "item name"), QCoreApplication::translate("QObject", "item info")});
    for (size_t i = 0; i < m_style->size(); ++i) {
        const CSSItemInfo& info = m_style->at(i);
        QStandardItem* part = fixedText(info.name());
        for (size_t j = 0; j < info.size(); ++j) {
            const CSSVaItem& value = info.at(j);
            const int kind = cellKindOfFace(value.face().style());
            QStandardItem* cell = nullptr;
            // An unknown face style still gives an editable cell. It receives the same indexes
            // below, so its edits are stored too.
            if (kind < 0) {
                qDebug() << "style setting error!!!!!!!";
                cell = new QStandardItem(value.value());
                cell->setEditable(true);
            } else {
                cell = makePropertyItem(value.value(), kind, value.face().dict(), true);
            }
            // Both indexes must match the style's present order: value 2 of part 1 is stored as 1
            // and 2, and dataChanged() reads it back as (*m_style)[1][2]. Reordering the style
            // calls for a new fillTree().
            cell->setData(int(i), ItemInfoRole);
            cell->setData(int(j), VaItemRole);
            part->appendRow({fixedText(value.name()), cell});
        }
        m_model->appendRow(part);
    }
}

void FormStandStyle::dataChanged(const QModelIndex& topLeft, const QModelIndex&)
{
    const int i = topLeft.data(ItemInfoRole).toInt();
    const int j = topLeft.data(VaItemRole).toInt();
    // The signs are tested before the casts, since a negative int turned into size_t would become
    // a huge index. The part is checked before its value count is read.
    if (i < 0 || size_t(i) >= m_style->size() || j < 0 || size_t(j) >= m_style->at(size_t(i)).size()) {
        qDebug() << "error FormStandStyle::dataChanged !!";
        return;
    }
    const QVariant data = topLeft.data(Qt::DisplayRole);
    // A colour reads as "#rrggbb" in lower case.
    const QString text = data.metaType().id() == QMetaType::QColor ? data.value<QColor>().name() : data.toString();
    CSSVaItem& value = (*m_style)[size_t(i)][size_t(j)];
    const QString why = refusal(value.id(), value.name(), text);
    if (why.isEmpty()) {
        value.setValue(text);
        // On refusal the style is left untouched, so value.value() below is still the text from
        // before the edit.
        return;
    }
    // The cell shows the stored value again once the editor has gone, and says why.
    const QPersistentModelIndex cell(topLeft);
    // The stored text is copied into the call now, and the persistent index follows the cell if
    // rows move. Should the tree be refilled before the call runs, the index is invalid and only
    // the message appears.
    QMetaObject::invokeMethod(
        this,
        [this, cell, why, stored = value.value()] {
            if (cell.isValid())
                m_model->setData(cell, stored, Qt::DisplayRole);
            QMessageBox::information(this, tr("error"), why);
        },
        Qt::QueuedConnection);
}

#include "moc_FormStandStyle.cpp"
