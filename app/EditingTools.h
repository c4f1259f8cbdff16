#pragma once

#include "cad/db/ObjectId.h"
#include "cad/ge/Point3d.h"

#include <QString>

// The bodies of the editing commands, and copy and paste between drawings through a side
// drawing in tmp/ beside the executable and a marker text on the system clipboard. Each
// works on the selected objects (or asks for a selection); Escape at a prompt leaves the
// drawing as it was, an accepted edit is one change of the command's undo record. The
// prompts are those of the command's context.
class DbDocument;
class Prompts;

namespace editingtools {

void moveObjects(const Prompts& prompts);
// Asks whether to keep the old objects, then mirrors them about a line of two points.
void mirrorObjects(DbDocument& doc, const Prompts& prompts);
void deleteObjects(const Prompts& prompts);
void rotateObjects(const Prompts& prompts);
// Places copies one after the other until Escape (above 40 objects an outline is dragged).
void repeatCopyObjects(const Prompts& prompts);
void scaleObjects(const Prompts& prompts);
// Writes the objects into the side drawing and puts its marker on the clipboard; an error
// (the side drawing could not be written) leaves the command, the clipboard unchanged.
void copyToClipboard(DbDocument& doc, const Prompts& prompts);
// Inserts the side drawing the clipboard names and drags it into place; Escape leaves the
// drawing as it was (also the layers, styles and blocks the insert brought).
void pasteFromClipboard(DbDocument& doc, const Prompts& prompts);

// The side drawing: tmp/copy.dwg beside the executable.
QString sideDrawingPath();
// The clipboard's marker for the side drawing.
QString clipboardMarker(const QString& path);
// The side drawing a clipboard text names: only "copy#" followed by the path of a regular
// file in our tmp/ folder; empty for any other text.
QString sideDrawingOfMarker(const QString& text);

} // namespace editingtools
