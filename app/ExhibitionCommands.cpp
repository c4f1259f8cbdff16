#include "app/ExhibitionCommands.h"

#include "app/PrintSettingDlg.h"
#include "app/morva.h"
#include "booth/ExhStyleMan.h"
#include "booth/SdqMan.h"
#include "booth/ui/BoothTools.h"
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
#include "cad/ed/Exceptions.h"
#include "db/DbDocument.h"
#include "net/DlgSelExHibition.h"
#include "net/LoginYunDialog.h"
#include "net/exhlinkbatch.h"
#include "panel/LumoStyleDlg.h"
#include "view/MvDwgViewCtrl.h"
#include "view/PointInput.h"

#include <QMainWindow>

void Lumo_pstyle_Cmd::execute(cad::ed::CommandContext* context)
{
    LumoStyleDlg dialog(window(context));
    dialog.exec();
}

void Lumo_drawExh_Cmd::execute(cad::ed::CommandContext* context)
{
    runDrawExh(document(context), Prompts::of(context), window(context));
}

void Lumo_editWe_Cmd::execute(cad::ed::CommandContext* context)
{
    LumoItemEditDlg dialog(document(context), &ExhStyleMan::weList(), window(context));
    dialog.exec();
}

void Lumo_renameExh_Cmd::execute(cad::ed::CommandContext* context)
{
    runRenameExh(document(context), Prompts::of(context), window(context));
}

void Lumo_drawSdq_Cmd::execute(cad::ed::CommandContext*) { showSymbolDock(); }

void Lumo_refreshSDQ_Cmd::execute(cad::ed::CommandContext* context)
{
    remapSymbols(document(context), window(context));
}

void Lumo_drawSDQCur_Cmd::execute(cad::ed::CommandContext* context)
{
    promptLegend(document(context), Prompts::of(context), true);
}

void Lumo_drawTuli_Cmd::execute(cad::ed::CommandContext* context)
{
    promptLegend(document(context), Prompts::of(context), false);
}

void Lumo_searchExh_Cmd::execute(cad::ed::CommandContext* context)
{
    SearchExhDlg::showSearch(document(context), window(context), dynamic_cast<MvDwgViewCtrl*>(view(context)));
}

void Lumo_displayExh_Cmd::execute(cad::ed::CommandContext* context)
{
    DisplayExhDlg dialog(document(context), window(context));
    if (dialog.exec() != QDialog::Accepted) {
        // The command's undo record takes back what the cancelled update wrote.
        if (dialog.cancelled())
            throw cad::ed::Cancel();
        return;
    }
    // The scene changed under the dialog: the whole view is painted again.
    if (auto* v = dynamic_cast<MvDwgViewCtrl*>(view(context))) {
        v->redraw();
        v->update();
    }
}

void Lumo_exhAutoHideMark_Cmd::execute(cad::ed::CommandContext* context) { runExhAutoHideMark(document(context)); }

void Lumo_clound_Cmd::execute(cad::ed::CommandContext* context)
{
    QWidget* parent = window(context);
    if (!LoginYunDialog::ensureLoggedIn(parent))
        return;
    DlgSelExHibition dialog(parent);
    dialog.exec();
}

void Lumo_batch_Cmd::execute(cad::ed::CommandContext* context) { runBatchLink(window(context)); }

void Lumo_drawFQ_Cmd::execute(cad::ed::CommandContext* context)
{
    drawZone(document(context), Prompts::of(context), window(context));
}

void Lumo_showProperty_Cmd::execute(cad::ed::CommandContext*) { morva::instance()->showPropertyDock(true); }

void Lumo_unshowProperty_Cmd::execute(cad::ed::CommandContext*) { morva::instance()->showPropertyDock(false); }

void Lumo_mergeExh_Cmd::execute(cad::ed::CommandContext* context)
{
    runMergeExh(document(context), Prompts::of(context), window(context));
}

void Lumo_checkExh_Cmd::execute(cad::ed::CommandContext* context)
{
    runCheckExh(document(context), Prompts::of(context), window(context));
}

void Lumo_checkSdq_Cmd::execute(cad::ed::CommandContext* context)
{
    runCheckSdq(document(context), Prompts::of(context), window(context));
}

void Lumo_print_Cmd::execute(cad::ed::CommandContext* context)
{
    if (cad::db::Database* db = context ? context->database() : nullptr)
        runPrintSettingDlg(db, window(context));
}
