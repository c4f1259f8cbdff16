#pragma once

// The bodies of the drawing commands: each asks for its points through the prompts of the
// command's context (live previews) and creates its entity on the current layer of the given
// document's drawing. A prompt answered without a point ends the command; what it appended before
// stays (the text and the dimension add nothing then).
class DbDocument;
class Prompts;
class QWidget;

namespace drawingtools {

// Separate line segments from point to point until a prompt is cancelled.
void drawLine(DbDocument& doc, const Prompts& prompts);
void drawPolyline(DbDocument& doc, const Prompts& prompts);
void drawRect(DbDocument& doc, const Prompts& prompts);
void drawCircle(DbDocument& doc, const Prompts& prompts);
void drawArc(DbDocument& doc, const Prompts& prompts);
void drawPolygon(DbDocument& doc, const Prompts& prompts);
// The text dialog, then the new text dragged into place.
void drawText(DbDocument& doc, const Prompts& prompts, QWidget* parent);
// A dimension style from a list, two points, then the dimension line dragged into place.
void drawDimension(DbDocument& doc, const Prompts& prompts);

} // namespace drawingtools
