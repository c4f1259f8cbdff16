#include "app/DrawCommands.h"

#include "app/DrawingTools.h"
#include "cad/ed/CommandContext.h"

void Lumo_line_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawLine();
}

void Lumo_polyLine_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawPolyline();
}

void Lumo_rect_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawRect();
}

void Lumo_circle_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawCircle();
}

void Lumo_arc_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawArc();
}

void Lumo_polygon_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawPolygon();
}

void Lumo_text_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawText();
}

void Lumo_dim_Cmd::execute(cad::ed::CommandContext*)
{
    drawingtools::drawDimension();
}
