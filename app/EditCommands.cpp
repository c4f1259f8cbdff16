#include "app/EditCommands.h"

#include "app/EditingTools.h"
#include "cad/ed/CommandContext.h"

void Lumo_move_Cmd::execute(cad::ed::CommandContext*)
{
    editingtools::moveObjects();
}

void Lumo_mirror_Cmd::execute(cad::ed::CommandContext* context)
{
    editingtools::mirrorObjects(document(context));
}

void Lumo_del_Cmd::execute(cad::ed::CommandContext*)
{
    editingtools::deleteObjects();
}

void Lumo_rotate_Cmd::execute(cad::ed::CommandContext*)
{
    editingtools::rotateObjects();
}

void Lumo_co_Cmd::execute(cad::ed::CommandContext*)
{
    editingtools::repeatCopyObjects();
}

void Lumo_scale_Cmd::execute(cad::ed::CommandContext*)
{
    editingtools::scaleObjects();
}

void Lumo_copy_Cmd::execute(cad::ed::CommandContext* context)
{
    editingtools::copyToClipboard(document(context));
}

void Lumo_paste_Cmd::execute(cad::ed::CommandContext* context)
{
    editingtools::pasteFromClipboard(document(context));
}
