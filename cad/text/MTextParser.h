#pragma once

// Multi-line text contents: the format codes parsed into paragraphs of formatted
// fragments, the escaping of plain text, and the single-line text's %% codes.

#include "cad/cm/Color.h"

#include <QString>
#include <vector>

namespace cad::text {

// Format of a piece of text. The base format a parse starts from carries the text
// style's font and the entity's height, width factor and oblique angle.
struct CharFormat {
    QString fontFamily;  // TrueType family (\f); empty: the font file decides
    QString fontFile;    // font file (\F, or the style's), "txt.shx", "simsun.ttc", ...
    QString bigFontFile; // the style's big font, "gbcbig.shx"
    bool bold = false;
    bool italic = false;
    double height = 1.0;      // cap height in drawing units (\H)
    double widthFactor = 1.0; // \W
    double oblique = 0.0;     // radians (\Q is in degrees)
    double tracking = 1.0;    // \T
    bool hasColor = false;    // false: the entity's own colour
    cm::Color color;          // \C (index) or \c (true colour)
    bool underline = false;   // \L \l
    bool overline = false;    // \O \o
    bool strikeout = false;   // \K \k
    int valign = 0;           // \A: 0 bottom, 1 centre, 2 top
    bool operator==(const CharFormat& o) const = default;
};

struct Fragment {
    enum Kind { Text, Stack, Tab };
    Kind kind = Text;
    QString text; // Text: the characters (a non-breaking space is U+00A0)
    QString top;  // Stack: numerator and denominator
    QString bottom;
    QChar stackType; // Stack: '/', '#' or '^'
    CharFormat format;
};

struct Paragraph {
    std::vector<Fragment> fragments;
    int alignment = -1; // \pq: -1 follows the attachment, 0 left, 1 centre, 2 right
};

struct ParsedText {
    std::vector<Paragraph> paragraphs;
};

// Parses multi-line text contents. Unknown codes stay in the text as written.
ParsedText parseMText(const QString& contents, const CharFormat& base);
// The same into out, reusing the memory of its paragraphs.
void parseMText(const QString& contents, const CharFormat& base, ParsedText& out);

// Parses a single-line text: %%c %%d %%p %%% %%nnn, and %%u / %%o toggling underline
// and overline. Backslashes have no meaning there.
ParsedText parseTextString(const QString& text, const CharFormat& base);

// The characters of parsed text without formats, paragraphs joined with '\n'.
QString plainText(const ParsedText& parsed);

// Contents without format codes (the text a user reads), paragraphs joined with '\n'.
QString mtextToPlainText(const QString& contents);

// Escapes plain text (what a user typed) for use as multi-line text contents, so that it
// shows as typed: backslashes, braces, %% codes and caret codes are escaped, line breaks
// (\n, \r\n, \r) become \P. mtextToPlainText gives the text back, line breaks as '\n'.
QString escapeMText(const QString& plain);

} // namespace cad::text
