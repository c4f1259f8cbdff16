#include "app/ExhibitionCommands.h"

#include "app/BoothCommands.h"
#include "app/PrintSettingDlg.h"
#include "app/SymbolCommands.h"
#include "app/morva.h"
#include "booth/ExhStyleMan.h"
#include "booth/SdqMan.h"
#include "booth/ui/DisplayExhDlg.h"
#include "booth/ui/DrawExhbDlg.h"
#include "booth/ui/DrawFqDlg.h"
#include "booth/ui/DrawSqdWidget.h"
#include "booth/ui/LegendPrompt.h"
#include "booth/ui/LumoItemEditDlg.h"
#include "booth/ui/RenameExhNumDlg.h"
#include "booth/ui/SdqSetDlg.h"
#include "booth/ui/SearchExhDlg.h"
#include "cad/ed/CommandContext.h"
#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "net/DlgSelExHibition.h"
#include "net/LoginYunDialog.h"
#include "net/exhlinkbatch.h"
#include "panel/LumoStyleDlg.h"
#include "view/MvDwgViewCtrl.h"

#include <QMainWindow>

void Lumo_pstyle_Cmd::execute(cad::ed::CommandContext*)
{
    LumoStyleDlg dialog(AppContext::instance()->mainWindow());
    dialog.exec();
}

void Lumo_drawExh_Cmd::execute(cad::ed::CommandContext*)
{
    runDrawExh();
}

void Lumo_editWe_Cmd::execute(cad::ed::CommandContext*)
{
    LumoItemEditDlg dialog(&ExhStyleMan::weList(), AppContext::instance()->mainWindow());
    dialog.exec();
}

void Lumo_renameExh_Cmd::execute(cad::ed::CommandContext*)
{
    runRenameExh();
}

void Lumo_drawSdq_Cmd::execute(cad::ed::CommandContext*)
{
    showSymbolDock();
}

void Lumo_refreshSDQ_Cmd::execute(cad::ed::CommandContext*)
{
    remapSymbols();
}

void Lumo_drawSDQCur_Cmd::execute(cad::ed::CommandContext*)
{
    promptLegend(true);
}

void Lumo_drawTuli_Cmd::execute(cad::ed::CommandContext*)
{
    promptLegend(false);
}

void Lumo_searchExh_Cmd::execute(cad::ed::CommandContext*)
{
    SearchExhDlg::showSearch();
}

void Lumo_displayExh_Cmd::execute(cad::ed::CommandContext*)
{
    DisplayExhDlg dialog(AppContext::instance()->mainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The scene changed under the dialog: the whole view is painted again.
    MvDwgViewCtrl* view = morva::instance()->view();
    view->redraw();
    view->update();
}

void Lumo_exhAutoHideMark_Cmd::execute(cad::ed::CommandContext*)
{
    runExhAutoHideMark();
}

void Lumo_clound_Cmd::execute(cad::ed::CommandContext*)
{
    QWidget* parent = AppContext::instance()->mainWindow();
    if (!LoginYunDialog::ensureLoggedIn(parent))
        return;
    DlgSelExHibition dialog(parent);
    dialog.exec();
}

void Lumo_batch_Cmd::execute(cad::ed::CommandContext*)
{
    runBatchLink(AppContext::instance()->mainWindow());
}

void Lumo_drawFQ_Cmd::execute(cad::ed::CommandContext*)
{
    drawZone();
}

void Lumo_showProperty_Cmd::execute(cad::ed::CommandContext*)
{
    morva::instance()->showPropertyDock(true);
}

void Lumo_unshowProperty_Cmd::execute(cad::ed::CommandContext*)
{
    morva::instance()->showPropertyDock(false);
}

void Lumo_mergeExh_Cmd::execute(cad::ed::CommandContext*)
{
    runMergeExh();
}

void Lumo_checkExh_Cmd::execute(cad::ed::CommandContext*)
{
    runCheckExh();
}

void Lumo_checkSdq_Cmd::execute(cad::ed::CommandContext*)
{
    runCheckSdq();
}

void Lumo_print_Cmd::execute(cad::ed::CommandContext*)
{
    if (const cad::db::DatabasePtr db = AppContext::instance()->currentDocument()->database())
        runPrintSettingDlg(db.get());
}
