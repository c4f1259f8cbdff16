#include "app/FileViewCommands.h"

#include "app/Sysconfigdialog.h"
#include "app/morva.h"
#include "cad/ed/CommandContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "panel/LayerManagerDlg.h"
#include "view/MvDwgViewCtrl.h"
#include "view/SnapSettingDlg.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace fileviewcommands_detail {

MvDwgViewCtrl* commandView() { return morva::instance()->view(); }

// Runs the window's slot 300 ms after the command has returned, so that the drawing is
// not replaced inside a running command; while another command runs it waits for it.
void deferToWindow(bool (*slot)(morva*))
{
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setInterval(300);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, slot] {
        MvDwgViewCtrl* view = commandView();
        if (view->isCommandRunning() || view->isPromptWaiting()) {
            timer->start();
            return;
        }
        slot(morva::instance());
        timer->deleteLater();
    });
    timer->start();
}

} // namespace fileviewcommands_detail

using namespace fileviewcommands_detail;

void Lumo_new_Cmd::execute(cad::ed::CommandContext*)
{
    deferToWindow([](morva* window) { return window->newDb(); });
}

void Lumo_open_Cmd::execute(cad::ed::CommandContext*)
{
    deferToWindow([](morva* window) { return window->open(); });
}

void Lumo_saveas_Cmd::execute(cad::ed::CommandContext*) { morva::instance()->saveAs(QString()); }

void Lumo_save_Cmd::execute(cad::ed::CommandContext*) { morva::instance()->save(); }

void Lumo_layer_Cmd::execute(cad::ed::CommandContext* context)
{
    LayerManagerDlg dialog(window(context));
    dialog.exec();
}

void Lumo_undo_Cmd::execute(cad::ed::CommandContext* context)
{
    cad::db::Database* db = context ? context->database() : nullptr;
    if (db && db->hasUndo())
        db->undo();
}

void Lumo_redo_Cmd::execute(cad::ed::CommandContext* context)
{
    cad::db::Database* db = context ? context->database() : nullptr;
    if (db && db->hasRedo())
        db->redo();
}

void Lumo_setUCS_Cmd::execute(cad::ed::CommandContext*) {}

void Lumo_resetUCS_Cmd::execute(cad::ed::CommandContext*) {}

void Lumo_selectall_Cmd::execute(cad::ed::CommandContext* context)
{
    if (CDwgViewCtrl* v = view(context))
        v->selectAll();
}

void Lumo_opend_Cmd::execute(cad::ed::CommandContext*)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(appFilePath(QString())));
}

void Lumo_zoom_Cmd::execute(cad::ed::CommandContext* context)
{
    if (CDwgViewCtrl* v = view(context))
        v->zoomExtents();
}

void Lumo_snap_Cmd::execute(cad::ed::CommandContext* context)
{
    if (CDwgViewCtrl* v = view(context))
        v->setOsnapEnabled(true);
}

void Lumo_unsnap_Cmd::execute(cad::ed::CommandContext* context)
{
    if (CDwgViewCtrl* v = view(context))
        v->setOsnapEnabled(false);
}

void Lumo_snapsetting_Cmd::execute(cad::ed::CommandContext* context)
{
    if (CDwgViewCtrl* v = view(context))
        v->setOsnapModes(static_cast<uint32_t>(runSnapSettingDlg(static_cast<int>(v->osnapModes()), window(context))));
}

void Lumo_orth_Cmd::execute(cad::ed::CommandContext* context)
{
    if (CDwgViewCtrl* v = view(context))
        v->setOrtho(true);
}

void Lumo_unorth_Cmd::execute(cad::ed::CommandContext* context)
{
    if (CDwgViewCtrl* v = view(context))
        v->setOrtho(false);
}

void Lumo_sysConfig_Cmd::execute(cad::ed::CommandContext*) { Sysconfigdialog::run(); }
