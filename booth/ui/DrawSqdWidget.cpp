/*
 * Shows a library of symbol drawings in a dock and places copies of the one clicked. Choosing a
 * type in the combo box refills the icon list, and each item carries the full path of its file. A
 * click passes that path to placeSymbols, which inserts and drags copies into the current document
 * until the user stops. showSymbolDock keeps one dock and one widget in the shared pointers and
 * reads the types again each time it is called.
 */
#include "booth/ui/DrawSqdWidget.h"

#include "booth/ExhEntity.h"
#include "booth/SdqMan.h"
#include "common/AppContext.h"
#include "common/DwgPreview.h"
#include "db/DbModify.h"
#include "view/PointInput.h"
#include "widgets/AppWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace drawsqd_detail {

// Live as long as the main window that holds them.
QPointer<QDockWidget> g_dock;
QPointer<DrawSqdWidget> g_widget;

} // namespace drawsqd_detail

using namespace drawsqd_detail;

DrawSqdWidget::DrawSqdWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DrawSqdWidget"));
    resize(167, 698);
    setWindowTitle(tr("draw sdq"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("comboBox"));
    m_button = new QPushButton(QStringLiteral("==>"), this);
    m_button->setObjectName(QStringLiteral("pushButton"));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button->setMaximumWidth(40);
    row->addWidget(m_combo);
    row->addWidget(m_button);
    grid->addLayout(row, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(128, 128));
    m_list->setSpacing(10);
    m_list->setAcceptDrops(false);
    m_list->setDropIndicatorShown(true);
    grid->addWidget(m_list, 1, 0);
    // The slots are connected by hand, and this one listens to the text, not the index its name
    // suggests. Adding connectSlotsByName here would connect the two click slots a second time, so
    // one click would act twice.
    connect(m_combo, &QComboBox::currentTextChanged, this, &DrawSqdWidget::on_comboBox_currentIndexChanged);
    connect(m_button, &QPushButton::clicked, this, &DrawSqdWidget::on_pushButton_clicked);
    connect(m_list, &QListWidget::itemClicked, this, &DrawSqdWidget::on_listWidget_itemClicked);
}

void DrawSqdWidget::refreshSymbolTypes()
{
    // Clearing a filled combo box and adding items to an empty one both change the current text,
    // so the icon list is emptied and refilled through the signal. With no types at all, the slot
    // is called directly to leave the list empty.
    m_combo->clear();
    m_combo->addItems(SdqMan::symbolTypes());
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
    else
        on_comboBox_currentIndexChanged(QString());
}

void DrawSqdWidget::on_comboBox_currentIndexChanged(const QString& type)
{
    m_list->clear();
    if (type.isEmpty())
        return;
    // The same folder prefix serves the preview and the path stored in the item, so a click opens
    // the file whose icon was shown.
    const QString folder = SdqMan::libraryDir() + QLatin1Char('/') + type + QLatin1Char('/');
    for (const QString& file : SdqMan::symbolFiles(type)) {
        auto* item = new QListWidgetItem;
        // Only the preview is read; a file without one shows an empty icon.
        const QImage preview = readDwgPreview(folder + file);
        // A new pixmap has undefined contents, which is why the case without a preview fills it
        // explicitly.
        QPixmap icon(128, 128);
        if (preview.isNull())
            icon.fill(Qt::transparent);
        else
            icon = QPixmap::fromImage(preview);
        item->setIcon(QIcon(icon));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        item->setData(Qt::UserRole, type);
        item->setData(Qt::UserRole + 1, file);
        // on_listWidget_itemClicked reads this role; the type and the bare file name are stored in
        // the two roles before it.
        item->setData(Qt::UserRole + 2, folder + file);
        // Cuts the last four characters, a dot and a three-letter extension: "tap.dwg" is shown as
        // "tap".
        item->setToolTip(file.left(file.size() - 4));
        m_list->addItem(item);
    }
}

void DrawSqdWidget::on_pushButton_clicked()
{
    QMenu menu(this);
    QAction* refresh = menu.addAction(tr("refresh"));
    QAction* modify = menu.addAction(tr("modify"));
    connect(refresh, &QAction::triggered, this, &DrawSqdWidget::ref_triggered);
    connect(modify, &QAction::triggered, this, &DrawSqdWidget::mod_triggered);
    // exec() blocks until the menu closes, so the menu can live on the stack. It opens at the
    // button's lower-left corner.
    menu.exec(m_button->mapToGlobal(QPoint(0, m_button->height())));
}

// Reads the files of the current type again; the list of types itself is left as it is.
void DrawSqdWidget::ref_triggered(bool) { on_comboBox_currentIndexChanged(m_combo->currentText()); }

void DrawSqdWidget::mod_triggered(bool) { QDesktopServices::openUrl(QUrl::fromLocalFile(SdqMan::libraryDir())); }

void DrawSqdWidget::on_listWidget_itemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    // The path is copied out first and the item is not touched again, since placing runs
    // interactively for as long as the user likes.
    const QString path = item->data(Qt::UserRole + 2).toString();
    if (!placeSymbols(AppContext::instance()->currentDocument(), path))
        QMessageBox::information(AppWindow::mainWindow(), tr("error"),
                                 tr("The symbol file cannot be read as a drawing:\n%1").arg(path), QMessageBox::Ok);
}

bool placeSymbols(DbDocument* doc, const QString& path)
{
    SdqMan sdq(doc);
    for (;;) {
        // Each round inserts a new copy at the origin and drags it by its centre. If the user
        // places two and cancels the third, the third is erased, the two stay, and the result is
        // true.
        cad::db::ObjectPtr<cad::db::BlockReference> ref = sdq.insertSymbol(path, cad::ge::Point3d());
        if (!ref)
            return false;
        const cad::db::ObjectId id = ref->objectId();
        const cad::ge::Point3d centre = DbModify::entityCenter(cad::db::EntityPtr(ref));
        // The reference is let go before the drag, which works from the id alone.
        ref.reset();
        if (!placeEntity(id, centre, 0, QString(), cad::ge::Extents3d())) {
            // The unplaced copy goes with its definition.
            ExhEntity::eraseExh(id);
            return true;
        }
    }
}

void showSymbolDock()
{
    QMainWindow* window = AppWindow::mainWindow();
    // The pointer turns null when Qt deletes the dock along with its window, so the next call
    // builds a new dock instead of using a dead one.
    if (!g_dock) {
        g_dock = new QDockWidget(DrawSqdWidget::tr("draw sdq"), window);
        g_dock->setObjectName(QStringLiteral("dockWidget_sdq"));
        g_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        g_dock->setFixedWidth(200);
        g_widget = new DrawSqdWidget(g_dock);
        g_widget->refreshSymbolTypes();
        g_dock->setWidget(g_widget);
        if (window)
            window->addDockWidget(Qt::RightDockWidgetArea, g_dock);
    } else {
        g_widget->refreshSymbolTypes();
    }
    g_dock->show();
}

#include "moc_DrawSqdWidget.cpp"
