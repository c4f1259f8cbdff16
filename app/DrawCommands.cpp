#include "app/DrawCommands.h"

#include "app/DrawingTools.h"
#include "cad/ed/CommandContext.h"
#include "view/PointInput.h"

void Lumo_line_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawLine(document(context), Prompts::of(context));
}

void Lumo_polyLine_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawPolyline(document(context), Prompts::of(context));
}

void Lumo_rect_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawRect(document(context), Prompts::of(context));
}

void Lumo_circle_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawCircle(document(context), Prompts::of(context));
}

void Lumo_arc_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawArc(document(context), Prompts::of(context));
}

void Lumo_polygon_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawPolygon(document(context), Prompts::of(context));
}

void Lumo_text_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawText(document(context), Prompts::of(context), window(context));
}

void Lumo_dim_Cmd::execute(cad::ed::CommandContext* context)
{
    drawingtools::drawDimension(document(context), Prompts::of(context));
}
