/*
 * Checks the main window against tables of literal names and texts, and then by using it. The
 * helpers turn an action or a list of actions into plain strings, so that a whole menu or toolbar
 * is compared in one go and a difference shows as text. The first tests read how the window is
 * built: actions, menus, toolbars, icons and the column around the view. The later ones trigger
 * actions, press keys or type commands, then look at the view, its history lines, the drawing or
 * the action's check state. Where an action starts checked, the expected values count on that
 * start.
 */
#include "ShellTestSupport.h"

#include "app/MorvaForm.h"
#include "app/MvCmd.h"
#include "common/AppContext.h"
#include "panel/LayerComboBox.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

using namespace shelltest;

namespace mainwindowtest {

// Searches the window's whole tree of children by object name and gives null when nothing has that
// name. The name must match exactly, upper and lower case included.
QAction* action(const char* name) { return window()->findChild<QAction*>(QString::fromLatin1(name)); }

// Keeps the order of the list and writes a separator as "-". An entry that opens a submenu is
// named after the menu, not its action, which is how action_last_open can stand in the file menu's
// row although it is a QMenu.
QStringList actionNames(const QList<QAction*>& actions)
{
    QStringList names;
    for (QAction* a : actions)
        names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    return names;
}

// Cuts at single spaces and keeps empty parts, so a doubled space in a list would add an entry
// that matches nothing. A list continued over two literals therefore needs one space at the join,
// as after action_del in the edit menu.
QStringList split(const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); }

// The text is UTF-8 because it holds Chinese and must be read with fromUtf8; the other columns are
// plain ASCII and are read with fromLatin1.
struct ActionRow {
    const char* name;
    const char* text;
    const char* shortcut;
    const char* command; // sent when triggered in its initial state
};

// One row per window action whose name starts with "action_"; the first test compares the number
// of rows too, so a new action needs a row here. The command is the part of the name after its
// last underscore: action_nodb_new gives "new", and both UCS actions give "UCS". action_snap
// starts checked, so its first trigger switches it off and its row says "unsnap".
const ActionRow kActions[] = {
    {"action_nodb_new", "新建", "", "new"},
    {"action_nodb_open", "打开", "Ctrl+O", "open"},
    {"action_save", "保存", "Ctrl+S", "save"},
    {"action_saveas", "另存为", "Ctrl+Shift+S", "saveas"},
    {"action_layer", "图层", "", "layer"},
    {"action_pstyle", "整体格式", "", "pstyle"},
    {"action_undo", "撤销", "Ctrl+Z", "undo"},
    {"action_redo", "重做", "Ctrl+Y", "redo"},
    {"action_drawExh", "绘制展位", "", "drawExh"},
    {"action_editWe", "馆别管理", "", "editWe"},
    {"action_renameExh", "重排展位号", "", "renameExh"},
    {"action_drawSdq", "绘制水电气", "", "drawSdq"},
    {"action_drawTuli", "插入水电气图例", "", "drawTuli"},
    {"action_searchExh", "查找展位", "", "searchExh"},
    {"action_displayExh", "显示设置", "", "displayExh"},
    {"action_set_UCS", "设置UCS", "", "UCS"},
    {"action_resert_UCS", "恢复UCS", "", "UCS"},
    {"action_line", "直线", "", "line"},
    {"action_polyline", "多段线", "", "polyline"},
    {"action_rect", "矩形", "", "rect"},
    {"action_circle", "圆", "", "circle"},
    {"action_arc", "弧", "", "arc"},
    {"action_polygon", "多边形", "", "polygon"},
    {"action_text", "文字", "", "text"},
    {"action_dim", "标注", "", "dim"},
    {"action_print", "打印", "Ctrl+P", "print"},
    {"action_move", "移动", "", "move"},
    {"action_mirror", "镜像", "", "mirror"},
    {"action_del", "删除", "Del", "del"},
    {"action_copy", "复制", "Ctrl+C", "copy"},
    {"action_paste", "粘贴", "Ctrl+V", "paste"},
    {"action_selectall", "全选", "Ctrl+A", "selectall"},
    {"action_snap", "交点捕捉", "F3", "unsnap"},
    {"action_exhAutoHideMark", "避让展示标注", "", "exhAutoHideMark"},
    {"action_drawFQ", "绘制分区", "", "drawFQ"},
    {"action_refreshSDQ", "刷新水电气", "", "refreshSDQ"},
    {"action_drawSDQCur", "插入水电气图例(当前)", "", "drawSDQCur"},
    {"action_clound", "我的云盘", "", "clound"},
    {"action_batch", "展位批量关联", "", "batch"},
    {"action_orth", "正交", "F8", "orth"},
    {"action_rotate", "旋转", "", "rotate"},
    {"action_snapsetting", "捕捉设置", "", "snapsetting"},
    {"action_showProperty", "显示属性页", "Ctrl+1", "showProperty"},
    {"action_checkExh", "检查展位压盖", "", "checkExh"},
    {"action_checkSdq", "检查展位外水电气", "", "checkSdq"},
    {"action_sysConfig", "系统设置", "", "sysConfig"},
    {"action_mergeExh", "合并展位", "", "mergeExh"},
};

// The command name the action sends after it has been toggled by a trigger.
QString commandAfterTrigger(QAction* a)
{
    // A real trigger flips the check state before the command name is worked out, so the name is
    // read in the flipped state. toggle() emits toggled but not triggered.
    if (a->isCheckable())
        a->toggle();
    const QString name = MvCmd::commandName(a);
    // Flips back, so that the action ends in the state it had on entry and later checks find it
    // unchanged.
    if (a->isCheckable())
        a->toggle();
    return name;
}

} // namespace mainwindowtest

using namespace mainwindowtest;

class MainWindow : public ShellTest {};

TEST_F(MainWindow, EveryActionWithTextShortcutAndCommand)
{
    // Direct children only: separators and submenu entries belong to their menus and would
    // otherwise be in the list as well.
    const QList<QAction*> all = window()->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    int named = 0;
    for (QAction* a : all)
        named += a->objectName().startsWith(QLatin1String("action_")) ? 1 : 0;
    // The loop below looks up the rows of the table and would not notice an action that has no
    // row; comparing the counts does.
    EXPECT_EQ(named, int(std::size(kActions)));
    for (const ActionRow& row : kActions) {
        SCOPED_TRACE(row.name);
        QAction* a = action(row.name);
        // Stops the test here, since the lines below go through the pointer.
        ASSERT_TRUE(a);
        // The lookup by name also finds actions deeper in the tree; this makes sure that the
        // window itself owns the action, as the count above assumes.
        EXPECT_EQ(a->parent(), window());
        EXPECT_EQ(a->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
        EXPECT_EQ(commandAfterTrigger(a), QString::fromLatin1(row.command));
    }
}

// A checkable action sends its plain name when it has become checked and the name with "un" in
// front when it has become unchecked, so one action serves two commands.
TEST_F(MainWindow, CheckableActionsSendTheirNameOrUn)
{
    const struct {
        const char* name;
        bool checked; // at start
        const char* on;
        const char* off;
    } cases[] = {{"action_snap", true, "snap", "unsnap"},
                 {"action_orth", false, "orth", "unorth"},
                 {"action_showProperty", false, "showProperty", "unshowProperty"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* a = action(c.name);
        ASSERT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isChecked(), c.checked);
        // Sets both states outright, whatever the start was. For action_snap, which starts on,
        // this first call changes nothing and the second one switches it off.
        a->setChecked(true);
        EXPECT_EQ(MvCmd::commandName(a), QString::fromLatin1(c.on));
        a->setChecked(false);
        EXPECT_EQ(MvCmd::commandName(a), QString::fromLatin1(c.off));
        // Puts the start state back, so the row leaves the action as it found it.
        a->setChecked(c.checked);
    }
    // Actions without a "_" in their name, such as the recent-file entries, send nothing.
    QAction plain(QStringLiteral("1 无"));
    EXPECT_TRUE(MvCmd::commandName(&plain).isEmpty());
}

TEST_F(MainWindow, MenusAndToolbarsInOrder)
{
    const Ui::morvaClass& ui = window()->form();
    // The order is the one on the menu bar, which does not follow the numbers in the object names.
    EXPECT_EQ(actionNames(ui.menuBar->actions()), split("menu menu_3 menu_4 menu_2 menuLumo_2 menu_5"));
    const struct {
        QMenu* menu;
        const char* title;
        const char* entries;
    } menus[] = {
        {ui.menu, "文件",
         "action_clound - action_nodb_new action_nodb_open action_last_open action_save action_saveas - action_print"},
        {ui.menu_3, "编辑",
         "action_undo action_redo action_set_UCS action_resert_UCS action_move action_rotate action_mirror action_del "
         "action_copy action_paste action_selectall action_snap action_orth"},
        {ui.menu_4, "基本绘制",
         "action_line action_polyline action_rect action_circle action_polygon action_text action_arc action_dim"},
        {ui.menu_2, "设置",
         "action_pstyle action_editWe action_displayExh - action_layer action_snapsetting action_showProperty "
         "action_sysConfig"},
        {ui.menuLumo_2, "lumo-绘制",
         "action_drawExh action_mergeExh action_batch action_renameExh action_searchExh action_exhAutoHideMark - "
         "action_drawSdq action_refreshSDQ action_drawSDQCur action_drawTuli - action_drawFQ -"},
        {ui.menu_5, "辅助", "action_checkExh action_checkSdq"},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.title);
        EXPECT_EQ(m.menu->title(), QString::fromUtf8(m.title));
        // Separators count as entries, also the one that ends the menuLumo_2 row, so moving or
        // dropping one fails the comparison.
        EXPECT_EQ(actionNames(m.menu->actions()), split(m.entries));
    }
    EXPECT_EQ(ui.action_last_open->title(), QStringLiteral("最近访问的文件"));

    // Collects the names in the order findChildren returns them, that is the order of the window's
    // children, not positions measured on screen. Toolbars docked elsewhere are passed over.
    QStringList bars;
    for (QToolBar* bar : window()->findChildren<QToolBar*>())
        if (window()->toolBarArea(bar) == Qt::TopToolBarArea)
            bars << bar->objectName();
    EXPECT_EQ(bars, split("mainToolBar toolBar toolBar_2 toolBar_3 toolBar_layer toolBar_4"));
    // Asked with isEmpty because split never returns an empty list, so no literal could stand for
    // a toolbar without actions.
    EXPECT_TRUE(ui.mainToolBar->actions().isEmpty());
    EXPECT_EQ(actionNames(ui.toolBar->actions()),
              split("action_nodb_new action_nodb_open action_save action_saveas action_undo action_redo"));
    EXPECT_EQ(actionNames(ui.toolBar_2->actions()), split("action_line action_polyline action_circle action_rect "
                                                          "action_arc action_polygon action_text action_dim"));
    EXPECT_EQ(actionNames(ui.toolBar_3->actions()), split("action_move action_rotate action_mirror action_selectall"));
    EXPECT_EQ(actionNames(ui.toolBar_4->actions()),
              split("action_drawExh action_renameExh action_searchExh action_exhAutoHideMark action_drawSdq "
                    "action_drawSDQCur action_drawTuli"));
    // The layer toolbar holds the layer box alone and carries the booth toolbar's title.
    ASSERT_EQ(ui.toolBar_layer->actions().size(), 1);
    // A widget in a toolbar is wrapped in an action; widgetForAction leads from that action back
    // to the box. The size check before it keeps front() from being called on an empty list.
    EXPECT_EQ(ui.toolBar_layer->widgetForAction(ui.toolBar_layer->actions().front()), window()->layerComboBox());
    EXPECT_EQ(window()->layerComboBox()->size(), QSize(260, 30));
    EXPECT_EQ(ui.toolBar_layer->windowTitle(), QStringLiteral("toolBar_4"));
    EXPECT_EQ(ui.toolBar_4->windowTitle(), QStringLiteral("toolBar_4"));
    EXPECT_EQ(ui.toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(ui.toolBar_layer->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(MainWindow, IconsDisabledActionsAndRoles)
{
    const Ui::morvaClass& ui = window()->form();
    // An icon whose picture could not be loaded gives a null pixmap, so this fails when the image
    // is missing and not just when no icon was set.
    for (QAction* a : {ui.action_undo, ui.action_redo, ui.action_drawExh, ui.action_renameExh})
        EXPECT_FALSE(a->icon().pixmap(32, 32).isNull()) << a->objectName().toStdString();
    EXPECT_TRUE(ui.action_line->icon().isNull());
    // The undo icon has a picture per check state.
    EXPECT_NE(ui.action_undo->icon().pixmap(32, 32, QIcon::Selected, QIcon::Off).toImage(),
              ui.action_undo->icon().pixmap(32, 32, QIcon::Selected, QIcon::On).toImage());
    EXPECT_FALSE(ui.action_set_UCS->isEnabled());
    EXPECT_FALSE(ui.action_resert_UCS->isEnabled());
    // On macOS this role moves the entry into the application menu; on other platforms it stays
    // where it was added.
    EXPECT_EQ(ui.action_clound->menuRole(), QAction::ApplicationSpecificRole);
}

TEST_F(MainWindow, ViewBelowItsHistoryAndCommandRow)
{
    const Ui::morvaClass& ui = window()->form();
    EXPECT_EQ(window()->centralWidget(), ui.centralWidget);
    EXPECT_EQ(ui.verticalLayout->spacing(), 0);
    auto* column = qobject_cast<QBoxLayout*>(ui.widget->layout());
    ASSERT_TRUE(column);
    // With BottomToTop the item at index 0 is the lowest on screen. The indexes below therefore
    // run from the command row up to the view, and reversing the direction would turn the window
    // upside down.
    EXPECT_EQ(column->direction(), QBoxLayout::BottomToTop);
    MvDwgViewCtrl* view = window()->view();
    ASSERT_EQ(column->count(), 3);
    EXPECT_EQ(column->itemAt(0)->widget(), static_cast<QWidget*>(view->commandRow()));
    EXPECT_EQ(column->itemAt(1)->widget(), view->historyBox());
    EXPECT_EQ(column->itemAt(2)->widget(), view);
    // On screen the view is above the history, which is above the command row.
    EXPECT_LT(view->geometry().bottom(), view->historyBox()->geometry().top());
    EXPECT_LT(view->historyBox()->geometry().bottom(), view->commandRow()->geometry().top());
}

// The panels and the booth dialogs reach the window's view through the application context.
TEST_F(MainWindow, ViewIsTheApplicationContextsView)
{
    // Checked first because two null pointers would also compare equal in the next line.
    ASSERT_NE(window()->view(), nullptr);
    EXPECT_EQ(AppContext::instance()->view(), window()->view());
}

// Follows the link both ways: the action shows and hides the dock, and closing the dock changes
// the action. The dock is looked at again after each settle, once pending events have had time to
// run.
TEST_F(MainWindow, PropertyDockStartsHiddenAndFollowsItsAction)
{
    QDockWidget* dock = window()->propertyDock();
    QAction* show = action("action_showProperty");
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(show->isChecked());
    EXPECT_EQ(window()->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    EXPECT_EQ(dock->allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_EQ(dock->widget()->objectName(), QStringLiteral("MvDocProperty"));

    openSample();
    // Ctrl+1 through the menu runs showProperty, and again unshowProperty.
    QApplication::setActiveWindow(window());
    window()->view()->setFocus();
    // The key goes to the view, which has the focus, and reaches action_showProperty through its
    // Ctrl+1 shortcut.
    QTest::keyClick(window()->view(), Qt::Key_1, Qt::ControlModifier);
    settle(50);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(show->isChecked());
    show->trigger();
    settle(50);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(show->isChecked());
    // Opens the dock once more, so that closing it below is a real change from visible to hidden.
    show->trigger();
    settle(50);
    EXPECT_TRUE(dock->isVisible());
    // The dock's own close button unchecks the action.
    dock->close();
    settle(50);
    EXPECT_FALSE(show->isChecked());
}

TEST_F(MainWindow, StatusBarShowsTheCursorPosition)
{
    // Emits the view's signal directly, so no mouse or screen position is involved. The x of
    // 1234.56789 is shown rounded as 1234.57, the y of -0.5 gets no padding zeros, and z is left
    // out.
    emit window()->view()->mousePosChanged(cad::ge::Point3d(1234.56789, -0.5, 0));
    EXPECT_EQ(window()->statusBar()->currentMessage(), QStringLiteral("1234.57,  -0.5"));
}

TEST_F(MainWindow, ActionsRunTheirCommandsThroughTheView)
{
    openSample();
    MvDwgViewCtrl* view = window()->view();
    view->historyBox()->clear();
    // The command's first prompt is answered with Escape.
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [view] {
        if (view->isPromptWaiting())
            view->cancelRunningInput();
    });
    // Runs before the trigger, so that it is already polling when the command puts up its first
    // prompt.
    escape.start(5);
    action("action_line")->trigger();
    settle();
    // Stopped before the next commands, whose input it would otherwise cancel as well.
    escape.stop();
    // The history was cleared above, so the echo is its first line and the prompt its second.
    // Whatever the cancel adds after them is not compared.
    EXPECT_EQ(view->historyLines().mid(0, 2), (QStringList{QStringLiteral("命令： line"), QStringLiteral("请选择点")}));

    // Switching snap off runs unsnap, on again snap.
    ASSERT_TRUE(view->isOsnapEnabled());
    // Snap is on at this point, so the first trigger unchecks the action and sends unsnap. The
    // results are read right after trigger() returns, without a settle.
    action("action_snap")->trigger();
    EXPECT_FALSE(view->isOsnapEnabled());
    EXPECT_TRUE(view->historyLines().contains(QStringLiteral("命令： unsnap")));
    action("action_snap")->trigger();
    EXPECT_TRUE(view->isOsnapEnabled());
    action("action_orth")->trigger();
    EXPECT_TRUE(view->isOrtho());
    action("action_orth")->trigger();
    EXPECT_FALSE(view->isOrtho());

    // A name no command has is said in Chinese too.
    view->executeCommand(QStringLiteral("nosuch"), true);
    // The echo repeats the name as it was typed, while the message gives it in capitals. Taking
    // the last two lines leaves out what the earlier commands wrote.
    EXPECT_EQ(view->historyLines().mid(view->historyLines().size() - 2),
              (QStringList{QStringLiteral("命令： nosuch"), QStringLiteral("未知命令“NOSUCH”。")}));
}

TEST_F(MainWindow, FunctionKeysSwitchSnapAndOrtho)
{
    openSample();
    // Shortcuts need the active window; without a window manager the display may never
    // activate it, so Qt is told directly.
    QApplication::setActiveWindow(window());
    ASSERT_EQ(QApplication::activeWindow(), window());
    MvDwgViewCtrl* view = window()->view();
    view->setFocus();
    // F3 and F8 are the shortcuts of action_snap and action_orth in the table. Each is pressed
    // twice, which brings snap back to on and ortho back to off.
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_FALSE(action("action_snap")->isChecked());
    EXPECT_FALSE(view->isOsnapEnabled());
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_TRUE(view->isOsnapEnabled());
    QTest::keyClick(view, Qt::Key_F8);
    EXPECT_TRUE(view->isOrtho());
    QTest::keyClick(view, Qt::Key_F8);
    EXPECT_FALSE(view->isOrtho());
}

// Follows one added line through undo, redo and a typed undo. Its id is kept all the way, and
// isErased tells whether the change is in force.
TEST_F(MainWindow, UndoAndRedoActionsActDirectlyAndFollowTheDrawing)
{
    openSample();
    MvDwgViewCtrl* view = window()->view();
    QAction* undo = action("action_undo");
    QAction* redo = action("action_redo");
    // The enabled states are read after a checkModify, here and after the change and the undo
    // below.
    checkModify();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    const cad::db::ObjectId line = changeDrawing();
    checkModify();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // Emptied so that the isEmpty check below speaks for the undo action alone.
    view->historyBox()->clear();
    undo->trigger();
    EXPECT_TRUE(line.isErased());
    EXPECT_TRUE(view->historyLines().isEmpty()); // no echo
    checkModify();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_FALSE(line.isErased());

    // Typed, undo is a command with its echo.
    view->executeCommand(QStringLiteral("undo"), true);
    // The redo above brought the line back, so there is again one change for the typed command to
    // undo.
    EXPECT_TRUE(line.isErased());
    EXPECT_EQ(view->historyLines().last(), QStringLiteral("命令： undo"));
}
