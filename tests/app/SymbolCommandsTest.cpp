/*
 * Runs the symbol commands in the application window and checks what they leave in the drawing,
 * the message boxes or the picker. The fixture writes a symbol library under the support folder
 * and opens a new drawing; tests then place symbols directly through the helpers or let a command
 * place them. A command that waits for input does not return until it is answered, so a timer
 * watches the drawing from inside that wait and sends key presses to the view. The helpers look up
 * the current document anew at each call, so they show the state at that moment.
 */
#include "BoothToolsSupport.h"

#include "booth/ExhEntity.h"
#include "booth/SdqMan.h"
#include "booth/SymbolLibrary.h"
#include "booth/ui/DrawSqdWidget.h"
#include "booth/ui/SdqSetDlg.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Table.h"
#include "db/DbModify.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/GModelItemDelegate.h"
#include "widgets/GetOptionDlg.h"

#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTreeView>

using namespace shelltest;
using cad::ge::Point3d;

namespace symbolcommandstest {

class SymbolCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QString error;
        // A fatal failure in here keeps the test body from running, so no test works with a
        // missing library or without a new drawing.
        ASSERT_TRUE(symbollibrary::writeLibrary(support + QStringLiteral("/maps"), &error)) << error.toStdString();
        ASSERT_TRUE(window()->newDb());
    }
    void run(const char* command)
    {
        window()->view()->executeCommand(QString::fromLatin1(command), true);
        settle();
    }
    static int symbolCount() { return int(SdqMan(document()).selectSymbols().size()); }
    cad::db::ObjectId symbol(const char* type, const char* name, double x, double y)
    {
        // The type is the folder and the name is the file without its ending: "水" and "水龙头 Tap"
        // give support/maps/水/水龙头 Tap.dwg.
        const QString path = support + QStringLiteral("/maps/") + QString::fromUtf8(type) + QLatin1Char('/')
                             + QString::fromUtf8(name) + QStringLiteral(".dwg");
        return SdqMan(document()).insertSymbol(path, Point3d(x, y, 0))->objectId();
    }
    static void key(Qt::Key k, const QString& text)
    {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack. It goes straight to the view, whichever widget has the focus.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(window()->view(), &e);
    }
    static void type(const QString& text)
    {
        // Qt's codes for letters, digits and ASCII punctuation equal the upper case character
        // code, so 'a' becomes Key_A while the event's text keeps the small letter. Return then
        // ends the entry.
        for (const QChar c : text)
            key(Qt::Key(c.toUpper().unicode()), QString(c));
        key(Qt::Key_Return, QStringLiteral("\r"));
    }
    static int blockCount()
    {
        // The table also holds the records of the spaces, so a test compares two counts and does
        // not expect an absolute one.
        auto t = database()->getBlockTableId().open<cad::db::BlockTable>(cad::db::kForRead);
        return int(t->recordIds().size());
    }
};

} // namespace symbolcommandstest
using namespace symbolcommandstest;

TEST_F(SymbolCommands, DockListsTheTypesAndPlacesCopiesUntilEscape)
{
    run("drawSdq");
    auto* dock = window()->findChild<QDockWidget*>(QStringLiteral("dockWidget_sdq"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(window()->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("绘制水电气"));
    auto* widget = dock->findChild<DrawSqdWidget*>();
    ASSERT_NE(widget, nullptr);
    QStringList types;
    for (int i = 0; i < widget->comboBox()->count(); ++i)
        types << widget->comboBox()->itemText(i);
    EXPECT_EQ(types, (QStringList{QStringLiteral("气"), QStringLiteral("水"), QStringLiteral("电")}));
    // Index 2 is "电", the last of the three types listed above; choosing it fills the list with
    // that type's symbols.
    widget->comboBox()->setCurrentIndex(2);
    QListWidget* list = widget->listWidget();
    ASSERT_EQ(list->count(), 3);
    QListWidgetItem* item = list->item(1);
    EXPECT_EQ(item->data(Qt::UserRole).toString(), QStringLiteral("电"));
    EXPECT_EQ(item->data(Qt::UserRole + 1).toString(), QStringLiteral("单相插座 Socket.dwg"));
    const QImage icon = item->icon().pixmap(128, 128).toImage();
    EXPECT_FALSE(icon.isNull());
    // Counts the pixels that differ from the top left corner, which stands for the background. A
    // blank icon gives 0, and so does a null one, since its width and height are 0.
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            drawn += icon.pixelColor(x, y) != icon.pixelColor(0, 0);
    EXPECT_GT(drawn, 100) << "the icon is the symbol's preview";

    // One click: a copy at the typed point, the next one follows the cursor until Escape.
    const int blocks = blockCount();
    int step = 0;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // The copy that follows the cursor is already in the drawing, so one symbol means the
        // first copy waits for its point, and two mean it was placed and the next one follows. The
        // step moves on before the keys are sent, so a tick that comes while they are handled does
        // not send them twice.
        if (step == 0 && symbolCount() == 1) {
            step = 1;
            type(QStringLiteral("1000,2000"));
        } else if (step == 1 && symbolCount() == 2) {
            step = 2;
            key(Qt::Key_Escape, QStringLiteral("\x1b"));
        }
    });
    driver.start();
    // Comes back only when the placing has ended, which is why the timer has to be running before
    // this call.
    widget->on_listWidget_itemClicked(item);
    driver.stop();
    EXPECT_EQ(step, 2);
    const DvQueryResult placed = SdqMan(document()).selectSymbols();
    ASSERT_EQ(placed.size(), 1u);
    auto ref = placed[0].open<cad::db::BlockReference>(cad::db::kForRead);
    // The typed point becomes the centre of the symbol, which need not be the insertion point of
    // its block.
    const Point3d centre = DbModify::entityCenter(cad::db::EntityPtr(ref));
    EXPECT_NEAR(centre.x, 1000, 1e-6);
    EXPECT_NEAR(centre.y, 2000, 1e-6);
    EXPECT_EQ(ref->layer(), QStringLiteral("lumo_电"));
    // The copy Escape dropped took its definition along.
    EXPECT_EQ(blockCount(), blocks + 1);
}

TEST_F(SymbolCommands, CheckSdqNamesTheSymbolsOutsideBooths)
{
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        run("checkSdq");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("没有发现水电气符号！"));
    }
    ExhEntity b(document());
    b.setSize(3000, 3000);
    b.createEntity(Point3d(0, 0, 0), true);
    // The booth covers 0 to 3000 both ways, so this symbol lies in its middle and the check finds
    // nothing stray.
    symbol("电", "单相插座 Socket", 1500, 1500);
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        run("checkSdq");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("恭喜您，所有水电气均在展位内！"));
    }
    // At x 9000 the symbol is 6000 to the right of the booth's edge. The result is now a list of
    // rows, no longer a message box.
    symbol("水", "水龙头 Tap", 9000, 1500);
    EXPECT_EQ(pickerRows([this] { run("checkSdq"); }), QStringList{QStringLiteral("展位号水龙头 Tap\t水")});
    // A booth whose outline crosses itself: its symbol is not stray, the booth is named.
    ExhEntity bow(document());
    bow.numLabel().text = QStringLiteral("X");
    // The first and third edges cross at (1500, 1500), which leaves a triangle on the left and one
    // on the right. The symbol placed at 22500 is at local (2500, 1500), within the right one.
    bow.edge().points = {Point3d(0, 0, 0), Point3d(3000, 3000, 0), Point3d(3000, 0, 0), Point3d(0, 3000, 0),
                         Point3d(0, 0, 0)};
    bow.createEntity(Point3d(20000, 0, 0), true);
    symbol("电", "单相插座 Socket", 22500, 1500);
    EXPECT_EQ(pickerRows([this] { run("checkSdq"); }),
              (QStringList{QStringLiteral("展位号水龙头 Tap\t水"),
                           QStringLiteral("展位号X\t展位轮廓已损坏（自相交或不是单个多边形）")}));
}

// The check shows its progress; Cancel stops it, and nothing is listed or said.
TEST_F(SymbolCommands, CheckSdqCancelledSaysNothing)
{
    ExhEntity b(document());
    b.setSize(3000, 3000);
    b.createEntity(Point3d(0, 0, 0), true);
    // A stray symbol, so a check that ran to its end would have something to list.
    symbol("水", "水龙头 Tap", 9000, 1500);
    DialogAnswers none;
    boothtools::CancelProgress cancel;
    run("checkSdq");
    EXPECT_EQ(cancel.label, QStringLiteral("正在检查水电气符号…"));
    EXPECT_TRUE(none.boxes().isEmpty());
}

TEST_F(SymbolCommands, LegendOfTheDrawingIsDraggedIntoPlaceOrDropped)
{
    symbol("电", "单相插座 Socket", 0, 0);
    symbol("电", "单相插座 Socket", 500, 0);
    symbol("水", "水龙头 Tap", 1000, 0);
    auto tables = [] {
        int n = 0;
        auto ms = database()->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
        // tryOpen gives a null pointer for an entity of another class, so each table adds 1 and
        // anything else 0.
        for (const cad::db::ObjectId& id : ms->entityIds(true))
            n += bool(id.tryOpen<cad::db::Table>(cad::db::kForRead));
        return n;
    };
    int step = 0;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (step == 0 && window()->view()->isPromptWaiting()) {
            step = 1;
            type(QStringLiteral("2"));
        } else if (step == 1 && tables() == 2) {
            // The tables are in model space while they are still being dragged, so their number
            // shows that the command now waits for the point.
            step = 2;
            type(QStringLiteral("50000,0"));
        }
    });
    driver.start();
    run("drawSDQCur");
    driver.stop();
    ASSERT_EQ(tables(), 2);
    // Escape at the drag drops the new tables again.
    step = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (step == 0 && window()->view()->isPromptWaiting()) {
            step = 1;
            type(QStringLiteral("1"));
        } else if (step == 1 && tables() == 4) {
            step = 2;
            key(Qt::Key_Escape, QStringLiteral("\x1b"));
        }
    });
    driver.start();
    run("drawSDQCur");
    driver.stop();
    EXPECT_EQ(tables(), 2);
}

TEST_F(SymbolCommands, ReplacementDialogListsTypeAndNamePairsInOrder)
{
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        run("refreshSDQ");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("图纸上没有水电气！"));
    }
    const cad::db::ObjectId a1 = symbol("水", "水龙头 Tap", 0, 0);
    symbol("水", "水龙头 Tap", 100, 0);
    const cad::db::ObjectId b = symbol("水", "排水点 Drain", 200, 0);
    SdqSetDlg dialog(SdqMan(document()).selectSymbols(), window());
    QStandardItemModel* model = dialog.model();
    ASSERT_EQ(model->rowCount(), 2);
    // The tap was placed first, yet the drain is row 0: the order is not that of the drawing. The
    // two taps share one row.
    EXPECT_EQ(model->item(0, 1)->text(), QStringLiteral("排水点 Drain"));
    EXPECT_EQ(model->item(1, 1)->text(), QStringLiteral("水龙头 Tap"));
    EXPECT_FALSE(model->item(0, 0)->isEnabled());
    EXPECT_TRUE(model->item(0, 3)->isEnabled());
    // A row renamed to a missing name stays; the other row is inserted again. The name is
    // typed into the grid delegate's line edit.
    ASSERT_NE(qobject_cast<GModelItemDelegate*>(dialog.treeView()->itemDelegate()), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QModelIndex newName = model->index(0, 3);
    dialog.treeView()->setCurrentIndex(newName);
    dialog.treeView()->edit(newName);
    auto* edit = qobject_cast<QLineEdit*>(dialog.treeView()->indexWidget(newName));
    ASSERT_NE(edit, nullptr);
    // The editor opens with the present name, so it is all selected first and the typing replaces
    // it.
    EXPECT_EQ(edit->text(), QStringLiteral("排水点 Drain"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("missing"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Qt's item delegates queue the commit on Return until the editor has handled the key, so
    // events must run before the model is read.
    settle();
    EXPECT_EQ(model->item(0, 3)->text(), QStringLiteral("missing"));
    dialog.on_pushButton_ok_clicked();
    EXPECT_FALSE(b.isErased());
    EXPECT_TRUE(a1.isErased());
    // The drain that stayed and two newly inserted taps: the number of symbols is the same as
    // before.
    EXPECT_EQ(symbolCount(), 3);
}
