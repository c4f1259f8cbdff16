#pragma once

class DbDocument;
class Prompts;

// Asks for the number of columns, builds the legend in doc (of the drawing's symbols, or of
// the whole library) and lets the user place it; the tables go again when placing is
// cancelled.
void promptLegend(DbDocument& doc, const Prompts& prompts, bool fromDrawing);
