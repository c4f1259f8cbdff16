#include "app/MorvaForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

namespace morvaform_detail {

using ActionMember = QAction* Ui::morvaClass::*;

struct ActionText {
    ActionMember member;
    const char* name;
    const char* text;
    const char* shortcut;
};

// Every action of the window, with its object name, text and shortcut.
const ActionText kActionTexts[] = {
    {&Ui::morvaClass::action_nodb_new, "action_nodb_new", "新建", nullptr},
    {&Ui::morvaClass::action_nodb_open, "action_nodb_open", "打开", "Ctrl+O"},
    {&Ui::morvaClass::action_save, "action_save", "保存", "Ctrl+S"},
    {&Ui::morvaClass::action_saveas, "action_saveas", "另存为", "Ctrl+Shift+S"},
    {&Ui::morvaClass::action_layer, "action_layer", "图层", nullptr},
    {&Ui::morvaClass::action_pstyle, "action_pstyle", "整体格式", nullptr},
    {&Ui::morvaClass::action_undo, "action_undo", "撤销", "Ctrl+Z"},
    {&Ui::morvaClass::action_redo, "action_redo", "重做", "Ctrl+Y"},
    {&Ui::morvaClass::action_drawExh, "action_drawExh", "绘制展位", nullptr},
    {&Ui::morvaClass::action_editWe, "action_editWe", "馆别管理", nullptr},
    {&Ui::morvaClass::action_renameExh, "action_renameExh", "重排展位号", nullptr},
    {&Ui::morvaClass::action_drawSdq, "action_drawSdq", "绘制水电气", nullptr},
    {&Ui::morvaClass::action_drawTuli, "action_drawTuli", "插入水电气图例", nullptr},
    {&Ui::morvaClass::action_searchExh, "action_searchExh", "查找展位", nullptr},
    {&Ui::morvaClass::action_displayExh, "action_displayExh", "显示设置", nullptr},
    {&Ui::morvaClass::action_set_UCS, "action_set_UCS", "设置UCS", nullptr},
    {&Ui::morvaClass::action_resert_UCS, "action_resert_UCS", "恢复UCS", nullptr},
    {&Ui::morvaClass::action_line, "action_line", "直线", nullptr},
    {&Ui::morvaClass::action_polyline, "action_polyline", "多段线", nullptr},
    {&Ui::morvaClass::action_rect, "action_rect", "矩形", nullptr},
    {&Ui::morvaClass::action_circle, "action_circle", "圆", nullptr},
    {&Ui::morvaClass::action_arc, "action_arc", "弧", nullptr},
    {&Ui::morvaClass::action_polygon, "action_polygon", "多边形", nullptr},
    {&Ui::morvaClass::action_text, "action_text", "文字", nullptr},
    {&Ui::morvaClass::action_dim, "action_dim", "标注", nullptr},
    {&Ui::morvaClass::action_print, "action_print", "打印", "Ctrl+P"},
    {&Ui::morvaClass::action_move, "action_move", "移动", nullptr},
    {&Ui::morvaClass::action_mirror, "action_mirror", "镜像", nullptr},
    {&Ui::morvaClass::action_del, "action_del", "删除", "Del"},
    {&Ui::morvaClass::action_copy, "action_copy", "复制", "Ctrl+C"},
    {&Ui::morvaClass::action_paste, "action_paste", "粘贴", "Ctrl+V"},
    {&Ui::morvaClass::action_selectall, "action_selectall", "全选", "Ctrl+A"},
    {&Ui::morvaClass::action_snap, "action_snap", "交点捕捉", "F3"},
    {&Ui::morvaClass::action_exhAutoHideMark, "action_exhAutoHideMark", "避让展示标注", nullptr},
    {&Ui::morvaClass::action_drawFQ, "action_drawFQ", "绘制分区", nullptr},
    {&Ui::morvaClass::action_refreshSDQ, "action_refreshSDQ", "刷新水电气", nullptr},
    {&Ui::morvaClass::action_drawSDQCur, "action_drawSDQCur", "插入水电气图例(当前)", nullptr},
    {&Ui::morvaClass::action_clound, "action_clound", "我的云盘", nullptr},
    {&Ui::morvaClass::action_batch, "action_batch", "展位批量关联", nullptr},
    {&Ui::morvaClass::action_orth, "action_orth", "正交", "F8"},
    {&Ui::morvaClass::action_rotate, "action_rotate", "旋转", nullptr},
    {&Ui::morvaClass::action_snapsetting, "action_snapsetting", "捕捉设置", nullptr},
    {&Ui::morvaClass::action_showProperty, "action_showProperty", "显示属性页", "Ctrl+1"},
    {&Ui::morvaClass::action_checkExh, "action_checkExh", "检查展位压盖", nullptr},
    {&Ui::morvaClass::action_checkSdq, "action_checkSdq", "检查展位外水电气", nullptr},
    {&Ui::morvaClass::action_sysConfig, "action_sysConfig", "系统设置", nullptr},
    {&Ui::morvaClass::action_mergeExh, "action_mergeExh", "合并展位", nullptr},
};

QString formText(const char* text) { return QCoreApplication::translate("morvaClass", text); }

QToolBar* addFormToolBar(QMainWindow* window, const char* name, bool textUnderIcon)
{
    auto* bar = new QToolBar(window);
    bar->setObjectName(QString::fromLatin1(name));
    if (textUnderIcon)
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    window->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QMenu* addFormMenu(QMenuBar* bar, const char* name)
{
    auto* menu = new QMenu(bar);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace morvaform_detail

namespace Ui {

void morvaClass::setupUi(QMainWindow* window)
{
    using namespace morvaform_detail;
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("morvaClass"));
    window->resize(1239, 885);

    for (const ActionText& a : kActionTexts) {
        QAction* action = new QAction(window);
        action->setObjectName(QString::fromLatin1(a.name));
        this->*a.member = action;
    }
    QIcon undoIcon;
    undoIcon.addFile(QStringLiteral(":/images/chexiao-1.png"), QSize(), QIcon::Selected, QIcon::Off);
    undoIcon.addFile(QStringLiteral(":/images/chexiao-2.png"), QSize(), QIcon::Selected, QIcon::On);
    action_undo->setIcon(undoIcon);
    QIcon redoIcon;
    redoIcon.addFile(QStringLiteral(":/images/huifu-1.png"), QSize(), QIcon::Selected, QIcon::Off);
    action_redo->setIcon(redoIcon);
    QIcon drawExhIcon;
    drawExhIcon.addFile(QStringLiteral(":/images/dangehuizhi-1.png"), QSize(), QIcon::Normal, QIcon::Off);
    action_drawExh->setIcon(drawExhIcon);
    QIcon renameExhIcon;
    renameExhIcon.addFile(QStringLiteral(":/images/chongpaizhanweihao-1.png"), QSize(), QIcon::Normal, QIcon::Off);
    action_renameExh->setIcon(renameExhIcon);
    action_set_UCS->setEnabled(false);
    action_resert_UCS->setEnabled(false);
    action_snap->setCheckable(true);
    action_snap->setChecked(true);
    action_orth->setCheckable(true);
    action_orth->setChecked(false);
    action_showProperty->setCheckable(true);
    action_showProperty->setChecked(false);
    action_clound->setMenuRole(QAction::ApplicationSpecificRole);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSizeConstraint(QLayout::SetMaximumSize);
    widget = new QWidget(centralWidget);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout->addWidget(widget);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 1239, 23));
    menu = addFormMenu(menuBar, "menu");
    action_last_open = new QMenu(menu);
    action_last_open->setObjectName(QStringLiteral("action_last_open"));
    menu_3 = addFormMenu(menuBar, "menu_3");
    menu_4 = addFormMenu(menuBar, "menu_4");
    menu_2 = addFormMenu(menuBar, "menu_2");
    menuLumo_2 = addFormMenu(menuBar, "menuLumo_2");
    menu_5 = addFormMenu(menuBar, "menu_5");
    window->setMenuBar(menuBar);

    mainToolBar = addFormToolBar(window, "mainToolBar", true);
    toolBar = addFormToolBar(window, "toolBar", true);
    toolBar_2 = addFormToolBar(window, "toolBar_2", true);
    toolBar_3 = addFormToolBar(window, "toolBar_3", true);
    toolBar_layer = addFormToolBar(window, "toolBar_layer", false);
    toolBar_4 = addFormToolBar(window, "toolBar_4", true);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFocusPolicy(Qt::ClickFocus);
    statusBar->setContextMenuPolicy(Qt::ActionsContextMenu);
    statusBar->setAutoFillBackground(true);
    window->setStatusBar(statusBar);

    for (QMenu* m : {menu, menu_3, menu_4, menu_2, menuLumo_2, menu_5})
        menuBar->addAction(m->menuAction());

    menu->addAction(action_clound);
    menu->addSeparator();
    menu->addAction(action_nodb_new);
    menu->addAction(action_nodb_open);
    menu->addAction(action_last_open->menuAction());
    menu->addAction(action_save);
    menu->addAction(action_saveas);
    menu->addSeparator();
    menu->addAction(action_print);

    for (QAction* a :
         {action_undo, action_redo, action_set_UCS, action_resert_UCS, action_move, action_rotate, action_mirror,
          action_del, action_copy, action_paste, action_selectall, action_snap, action_orth})
        menu_3->addAction(a);

    for (QAction* a : {action_line, action_polyline, action_rect, action_circle, action_polygon, action_text,
                       action_arc, action_dim})
        menu_4->addAction(a);

    menu_2->addAction(action_pstyle);
    menu_2->addAction(action_editWe);
    menu_2->addAction(action_displayExh);
    menu_2->addSeparator();
    for (QAction* a : {action_layer, action_snapsetting, action_showProperty, action_sysConfig})
        menu_2->addAction(a);

    for (QAction* a :
         {action_drawExh, action_mergeExh, action_batch, action_renameExh, action_searchExh, action_exhAutoHideMark})
        menuLumo_2->addAction(a);
    menuLumo_2->addSeparator();
    for (QAction* a : {action_drawSdq, action_refreshSDQ, action_drawSDQCur, action_drawTuli})
        menuLumo_2->addAction(a);
    menuLumo_2->addSeparator();
    menuLumo_2->addAction(action_drawFQ);
    menuLumo_2->addSeparator();

    menu_5->addAction(action_checkExh);
    menu_5->addAction(action_checkSdq);

    for (QAction* a : {action_nodb_new, action_nodb_open, action_save, action_saveas, action_undo, action_redo})
        toolBar->addAction(a);
    for (QAction* a : {action_line, action_polyline, action_circle, action_rect, action_arc, action_polygon,
                       action_text, action_dim})
        toolBar_2->addAction(a);
    for (QAction* a : {action_move, action_rotate, action_mirror, action_selectall})
        toolBar_3->addAction(a);
    for (QAction* a : {action_drawExh, action_renameExh, action_searchExh, action_exhAutoHideMark, action_drawSdq,
                       action_drawSDQCur, action_drawTuli})
        toolBar_4->addAction(a);

    retranslateUi(window);
    QMetaObject::connectSlotsByName(window);
}

void morvaClass::retranslateUi(QMainWindow* window)
{
    using namespace morvaform_detail;
    window->setWindowTitle(formText("morva"));
    for (const ActionText& a : kActionTexts) {
        QAction* action = this->*a.member;
        action->setText(formText(a.text));
        if (a.shortcut)
            action->setShortcut(QKeySequence(formText(a.shortcut)));
    }
    menu->setTitle(formText("文件"));
    action_last_open->setTitle(formText("最近访问的文件"));
    menu_3->setTitle(formText("编辑"));
    menu_4->setTitle(formText("基本绘制"));
    menu_2->setTitle(formText("设置"));
    menuLumo_2->setTitle(formText("lumo-绘制"));
    menu_5->setTitle(formText("辅助"));
    mainToolBar->setWindowTitle(QString());
    toolBar->setWindowTitle(formText("toolBar"));
    toolBar_2->setWindowTitle(formText("toolBar_2"));
    toolBar_3->setWindowTitle(formText("toolBar_3"));
    toolBar_layer->setWindowTitle(formText("toolBar_4"));
    toolBar_4->setWindowTitle(formText("toolBar_4"));
}

} // namespace Ui
