#include "app/EditCommands.h"

#include "app/EditingTools.h"
#include "cad/ed/CommandContext.h"
#include "view/PointInput.h"

void Lumo_move_Cmd::execute(cad::ed::CommandContext* context) { editingtools::moveObjects(Prompts::of(context)); }

void Lumo_mirror_Cmd::execute(cad::ed::CommandContext* context)
{
    editingtools::mirrorObjects(document(context), Prompts::of(context));
}

void Lumo_del_Cmd::execute(cad::ed::CommandContext* context) { editingtools::deleteObjects(Prompts::of(context)); }

void Lumo_rotate_Cmd::execute(cad::ed::CommandContext* context) { editingtools::rotateObjects(Prompts::of(context)); }

void Lumo_co_Cmd::execute(cad::ed::CommandContext* context) { editingtools::repeatCopyObjects(Prompts::of(context)); }

void Lumo_scale_Cmd::execute(cad::ed::CommandContext* context) { editingtools::scaleObjects(Prompts::of(context)); }

void Lumo_copy_Cmd::execute(cad::ed::CommandContext* context)
{
    editingtools::copyToClipboard(document(context), Prompts::of(context));
}

void Lumo_paste_Cmd::execute(cad::ed::CommandContext* context)
{
    editingtools::pasteFromClipboard(document(context), Prompts::of(context));
}
