#pragma once

// Asks for the number of columns, builds the legend (of the drawing's symbols, or of the
// whole library) and lets the user place it; the tables go again when placing is cancelled.
void promptLegend(bool fromDrawing);
