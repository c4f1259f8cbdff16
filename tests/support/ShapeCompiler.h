#pragma once

// Compiles shape descriptions written in tests into compiled shape files, so that the
// font reader and the text layout are tested on real files of our own.
//
// The source is a list of shapes, each a header line "*number,defbytes,name" followed by
// spec bytes separated by commas, ending with 0. Numbers and bytes with a leading 0 are
// hexadecimal, others decimal; parentheses, blanks and text after ';' are ignored;
// defbytes is not checked (the compiler counts). The first line chooses the form:
//   "*UNIFONT,6,name" + "above,below,modes,encoding,type,0"        a Unicode font
//   "*BIGFONT count,ranges,first1,last1,first2,last2..."           a big font (then *0)
//   otherwise a regular font, whose shape 0 holds "above,below,modes,0".
// In Unicode and big fonts the value after code 7 takes two bytes; in big fonts a 0 after
// code 7 starts the extended form "7,0,number,x,y,width,height" (number in two bytes).

#include <QByteArray>
#include <QString>

namespace shapecompiler {

// The compiled file; empty (with the reason in *error) on a syntax error.
QByteArray compile(const QString& source, QString* error = nullptr);
// Writes the compiled file; false on failure.
bool writeFont(const QString& path, const QString& source);

// Fonts used by several tests, in text heights of 10 units:
//  latin:   H (with a vertical-only command), O (octant arc), D (bulge arc), E (three
//           subshape bars), C (fractional arc), space, the degree sign (shape 256).
//  unicode: A, B (A as a subshape), U+4E2D.
//  big:     escape ranges B0-C0 and D0-F7; 中 (D6D0) drawn directly, 国 (B9FA) from two
//           extended subshapes of a box.
QString latinSource();
// A shape file (no font header), in units of its own: 1 BOX the unit square from (0,0) to
// (1,1) with its diagonal, 2 TICK a bar from (0,-1) to (0,1).
QString shapesSource();
QString unicodeSource();
QString bigSource();

} // namespace shapecompiler
