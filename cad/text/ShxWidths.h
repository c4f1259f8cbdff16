#pragma once

// Widths of the common SHX fonts as drawings made with them show them, for widening the
// installed face that draws them in their place.

#include <QString>

namespace cad::text {

class FontFace;
struct ShxWidthTable;

// The measured widths of an SHX font file (no folder needed, ".shx" optional; an empty
// name is the default font); null for fonts without a table.
const ShxWidthTable* shxWidthTable(const QString& fontFile);

// The advance of a character in text heights; negative when the table does not hold it.
double shxAdvance(const ShxWidthTable& table, char32_t cp);

// How much wider than the face the font draws the characters its table does not hold,
// from the font's measured texts.
double shxOtherScale(const ShxWidthTable& table, const FontFace& face);

} // namespace cad::text
