#pragma once

// The bodies of the drawing commands: each asks for its points through the point-input
// routines (live previews) and creates its entity on the current layer of the given
// document's drawing. A prompt answered without a point ends the command; what it appended before
// stays (the text and the dimension add nothing then).
class DbDocument;
class QWidget;

namespace drawingtools {

// Separate line segments from point to point until a prompt is cancelled.
void drawLine(DbDocument& doc);
void drawPolyline(DbDocument& doc);
void drawRect(DbDocument& doc);
void drawCircle(DbDocument& doc);
void drawArc(DbDocument& doc);
void drawPolygon(DbDocument& doc);
// The text dialog, then the new text dragged into place.
void drawText(DbDocument& doc, QWidget* parent);
// A dimension style from a list, two points, then the dimension line dragged into place.
void drawDimension(DbDocument& doc);

} // namespace drawingtools
