#include "cad/text/ShxWidths.h"

#include "cad/text/FontManager.h"

#include <QFileInfo>

namespace cad::text {

// A string and its advance width in text heights as the original font draws it.
struct MeasuredText {
    const char16_t* text;
    double width;
};

struct ShxChar {
    char32_t cp;
    double width; // advance in text heights
};

struct ShxWidthTable {
    const char* name; // file name in lower case without ".shx"
    const ShxChar* chars;
    size_t charCount;
    const MeasuredText* texts;
    size_t textCount;
};

namespace {

// txt, from drawings made with it: the extents of multi-line texts (dimension values, table
// cells, a paragraph) and an aligned text. Extents end at the last character's ink; the
// font leaves two of its six cap-height units after the ink, added here to give advances.
// The characters solve the digit strings and the letter strings exactly.
const ShxChar kTxtChars[] = {
    {U'0', 5.0 / 6}, {U'1', 4.0 / 6}, {U'2', 1.0}, {U'3', 1.0}, {U'4', 1.0}, {U'5', 1.0},
    {U'6', 1.0},     {U'7', 1.0},     {U'8', 1.0}, {U'9', 1.0}, {U',', 0.5}, {U'\u00B0', 4.0 / 6},
    {U'e', 1.0},     {U's', 1.0},     {U't', 1.0}, {U'x', 1.0},
};
const MeasuredText kTxtTexts[] = {
    {u"1504,68", 36.0 / 6},
    {u"2675,62", 39.0 / 6},
    {u"277,87", 33.0 / 6},
    {u"317,88", 31.0 / 6},
    {u"4177,65", 37.0 / 6},
    {u"449,6", 27.0 / 6},
    {u"4630,52", 38.0 / 6},
    {u"4701,85", 36.0 / 6},
    {u"514,34", 31.0 / 6},
    {u"108\u00B0", 19.0 / 6},
    {u"test", 24.0 / 6},
    {u"xx", 12.0 / 6},
    {u"Teksto granda nur por testi.", 160.0 / 6},
};

const ShxWidthTable kTables[] = {
    {"txt", kTxtChars, std::size(kTxtChars), kTxtTexts, std::size(kTxtTexts)},
};

} // namespace

const ShxWidthTable* shxWidthTable(const QString& fontFile)
{
    QString name = QFileInfo(fontFile.trimmed()).fileName().toLower();
    if (name.endsWith(QLatin1String(".shx")))
        name.chop(4);
    if (name.isEmpty())
        name = QStringLiteral("txt");
    for (const ShxWidthTable& t : kTables)
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

double shxAdvance(const ShxWidthTable& table, char32_t cp)
{
    for (size_t i = 0; i < table.charCount; ++i)
        if (table.chars[i].cp == cp)
            return table.chars[i].width;
    return -1.0;
}

double shxOtherScale(const ShxWidthTable& table, const FontFace& face)
{
    // What the measured texts leave to the characters the table does not hold, against
    // the face's advances of those characters.
    double left = 0.0, faceWidth = 0.0;
    for (size_t i = 0; i < table.textCount; ++i) {
        double known = 0.0, other = 0.0;
        for (const char16_t* c = table.texts[i].text; *c; ++c) {
            const double w = shxAdvance(table, char32_t(*c));
            if (w >= 0.0)
                known += w;
            else
                other += face.glyph(char32_t(*c)).advance * face.emPerHeight();
        }
        if (other > 0.0) {
            left += table.texts[i].width - known;
            faceWidth += other;
        }
    }
    return faceWidth > 0.0 && left > 0.0 ? left / faceWidth : 1.0;
}

} // namespace cad::text
