#pragma once

// Where the text engine finds the fonts of a drawing. The drawing's side implements it
// (a database searches through its host services and its file's folder); without one, a
// font file is found only at the path given.

#include <QString>

namespace cad::text {

class FontLookup {
public:
    // Full path of a font file (".shx", ".ttf", ...); empty when not found.
    virtual QString findFontFile(const QString& fileName) const = 0;
    // The drawing's code page ("ANSI_936"): it numbers the characters of big fonts.
    virtual QString fontCodePage() const = 0;
    // What findFontFile depends on besides the name: the host that searches (by address)
    // and the drawing's file. Faces are kept apart by both.
    virtual const void* fontSearchHost() const = 0;
    virtual const QString& fontSearchFile() const = 0;

protected:
    ~FontLookup() = default;
};

} // namespace cad::text
