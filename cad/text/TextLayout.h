#pragma once

// Layout of texts with real font metrics: lines, wrapping, line spacing, attachment.
// Results are in the text's own plane: x along its direction, y up, in drawing units.

#include "cad/cm/Color.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gi/WorldDraw.h"
#include "cad/text/FontLookup.h"
#include "cad/text/MTextParser.h"

#include <vector>

namespace cad::text {

// Attachment points of multi-line text (1 top left ... 9 bottom right).
enum AttachmentPoint {
    kTopLeft = 1,
    kTopCenter = 2,
    kTopRight = 3,
    kMiddleLeft = 4,
    kMiddleCenter = 5,
    kMiddleRight = 6,
    kBottomLeft = 7,
    kBottomCenter = 8,
    kBottomRight = 9,
};

enum LineSpacingStyle { kAtLeast = 1, kExactly = 2 };

struct LaidOutRun {
    gi::TextRun run;
    bool hasColor = false; // false: the entity's colour
    cm::Color color;
};

// Underline, overline and strike-through strokes.
struct DecorationLine {
    ge::Point3d from;
    ge::Point3d to;
    bool hasColor = false;
    cm::Color color;
};

struct TextLayout {
    std::vector<LaidOutRun> runs;
    std::vector<DecorationLine> lines;
    // The box the attachment refers to: from the cap height of the first line to the
    // baseline of the last, as wide as the reference width (or the widest line).
    ge::Extents2d frame;
    // What the text covers: advance widths along the lines, glyph ink across them.
    ge::Extents2d extents;
    double actualWidth = 0.0;  // widest line
    double actualHeight = 0.0; // frame height
    int lineCount = 0;

    bool isEmpty() const { return runs.empty(); }
    // Transforms the runs and strokes from the text plane (the layout's frame) to the
    // drawable's coordinates.
    void transformBy(const ge::Matrix3d& xform);
};

struct MTextParams {
    double height = 1.0;         // default character height
    double referenceWidth = 0.0; // wrapping width; 0: no wrapping
    int attachment = kTopLeft;
    double lineSpacingFactor = 1.0;
    int lineSpacingStyle = kAtLeast;
    CharFormat base; // font of the style, width factor, oblique
};

// Lays out parsed multi-line text; the attachment point is at the origin.
TextLayout layoutMText(const ParsedText& parsed, const MTextParams& params, const FontLookup* fonts);
TextLayout layoutMText(const QString& contents, const MTextParams& params, const FontLookup* fonts);

// Lays out a single line (the first paragraph of parsed); its baseline starts at the
// origin. The frame runs from the baseline to the cap height.
TextLayout layoutLine(const ParsedText& parsed, const FontLookup* fonts);

// What a text style gives its texts.
struct TextStyleData {
    QString fontFamily; // TrueType face; empty: the font file decides
    QString fontFile;
    QString bigFontFile;
    bool bold = false;
    bool italic = false;
    double widthFactor = 1.0;
    double oblique = 0.0; // radians
};

// A style's font parts of a format: font file, big font and TrueType face.
void styleFontOf(const TextStyleData& style, CharFormat& format);

// The base format of a text style at a height: the style's font, width factor and
// oblique angle (each used unless given: a negative width factor takes the style's).
CharFormat baseFormat(const TextStyleData& style, double height, double widthFactor = -1.0, double oblique = 0.0);

// Horizontal and vertical fractions (0, 0.5, 1) of an attachment point.
double attachmentFractionX(int attachment);
double attachmentFractionY(int attachment); // 0 bottom, 1 top

// Draws a layout that has been placed in the drawable's coordinates: runs and strokes,
// with the colours of the format codes.
void drawLayout(const TextLayout& layout, gi::WorldDraw* wd);

} // namespace cad::text
