#pragma once

// The bodies of the drawing commands: each asks for its points through the point-input
// routines (live previews) and creates its entity on the current layer of the document's
// drawing. A prompt answered without a point ends the command; what it appended before
// stays (the text and the dimension add nothing then).
namespace drawingtools {

// Separate line segments from point to point until a prompt is cancelled.
void drawLine();
void drawPolyline();
void drawRect();
void drawCircle();
void drawArc();
void drawPolygon();
// The text dialog, then the new text dragged into place.
void drawText();
// A dimension style from a list, two points, then the dimension line dragged into place.
void drawDimension();

} // namespace drawingtools
