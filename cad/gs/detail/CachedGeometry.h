#pragma once

#include "cad/db/ObjectId.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Point3d.h"
#include "cad/gi/WorldDraw.h"

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace cad::gi {
class Drawable;
}

namespace cad::gs::detail {

// A colour as cached: an index looked up in the device's palette when drawn, or a true colour.
struct CacheColor {
    static constexpr uint32_t kTrue = 0x01000000u;
    static uint32_t index(int i) { return uint32_t(i & 0xFF); }
    static uint32_t rgb(uint32_t rgb) { return kTrue | (rgb & 0xFFFFFF); }
    static bool isTrue(uint32_t c) { return (c & kTrue) != 0; }
};

enum class PrimKind : uint8_t { Polyline, Fill, Arc, Text, Point, XLine, Ray, Picture };

// Properties of primitives, resolved (ByLayer, ByBlock) when they were made.
struct PrimTraits {
    uint32_t color = 7;
    int16_t lineWeight = 0; // hundredths of a millimetre
    uint16_t layer = 0;     // index in the model's layer table (0: none)
    uint16_t path = 0;      // index in the geometry's path table
    uint8_t alpha = 255;
    int64_t marker = 0;
    bool sameAs(const PrimTraits& o) const
    {
        return color == o.color && lineWeight == o.lineWeight && layer == o.layer && path == o.path && alpha == o.alpha
               && marker == o.marker;
    }
};

struct Prim {
    PrimKind kind = PrimKind::Polyline;
    uint8_t closed = 0;
    uint16_t traits = 0; // index in the traits table
    uint32_t first = 0;  // first point (polylines, fills, points, lines) or index of the arc / text
    uint32_t count = 0;  // number of points; fills: number of loops
    uint32_t loops = 0;  // fills: first entry in the loop-size table
};

// A circular arc in world coordinates: centre + cos t * xAxis + sin t * yAxis, t in [0, sweep].
struct ArcData {
    ge::Point3d center;
    ge::Vector3d xAxis; // radius long
    ge::Vector3d yAxis; // radius long
    double sweep = 0.0;
};

// A run of text. Font coordinates (pixels at the font's size, y down) map to world
// through origin, xAxis (world per font pixel along the baseline) and yAxis (world per
// font pixel, up).
struct TextData {
    uint16_t font = 0;
    QString text;
    ge::Point3d origin;
    ge::Vector3d xAxis;
    ge::Vector3d yAxis;
    double advance = 0.0; // font pixels
    double ascent = 0.0;
    double descent = 0.0;
    // World height of the letters (ascent along yAxis); below 0: not known.
    double letter = -1.0;
    // Glyphs laid out at the font's size, made when first needed.
    mutable std::shared_ptr<const QList<QGlyphRun>> glyphs;
    // A run of a shape font: its stroke glyphs instead of the font's (font units are
    // then text heights).
    bool strokeFont = false;
    std::vector<gi::PlacedGlyph> strokes;
    // Names the glyphs for the caches of back ends (0 until first drawn).
    mutable uint64_t runId = 0;
    // World corners of the text box: baseline start and end at descent, then at ascent.
    ge::Point3d corner(int i) const
    {
        double x = (i == 1 || i == 2) ? advance : 0.0;
        double y = i < 2 ? -descent : ascent;
        return origin + xAxis * x + yAxis * y;
    }
};

// A raster picture: its top left pixel at origin + v, its rows along u, its columns down
// against v (world coordinates). Its clip boundary, when it has one, is a loop of points
// of the geometry.
struct PictureData {
    std::shared_ptr<const QImage> picture;
    ge::Point3d origin;
    ge::Vector3d u, v;
    uint32_t boundary = 0, boundarySize = 0; // first point and number of points (0: none)
    bool clipOutside = false;                // shown outside the boundary
    bool showUnaligned = true;               // shown in views not straight at its plane
    ge::Point3d corner(int i) const { return origin + u * double(i == 1 || i == 2) + v * double(i >= 2); }
};

// One node of a path: a database id, or the drawable itself when it is transient.
struct PathEntry {
    db::ObjectId id;
    const gi::Drawable* drawable = nullptr;
};

// Path of geometry drawn by a nested drawable: the innermost drawable first, then the
// block references that contain it, outward.
struct NestedPath {
    std::vector<PathEntry> nodes;
    ge::Matrix3d modelToWorld;
};

// The vectorised geometry of one drawable, in world coordinates.
struct EntityGeometry {
    std::vector<PrimTraits> traits;
    std::vector<Prim> prims;
    std::vector<ge::Point3d> points;
    std::vector<int> loopSizes;
    std::vector<ArcData> arcs;
    std::vector<TextData> texts;
    std::vector<PictureData> pictures;
    std::vector<NestedPath> paths; // paths[0]: the drawable itself
    // Triangles of fills (index triples into points), made when first needed; one entry per prim.
    mutable std::vector<std::vector<uint32_t>> triangles;
    ge::Extents3d box;      // world extents of the bounded geometry
    bool unbounded = false; // holds rays or construction lines

    // What the geometry was made from, to know when to make it again.
    std::vector<uint16_t> layers;
    std::vector<db::ObjectId> blocks;
    std::vector<db::ObjectId> linetypes;
    bool hasText = false;
    bool usedDeviation = false;
    // Above 0: texts of nested entities were left out (see Vectorizer::setLeaveOutNestedTexts),
    // whose letters are at most this high in world units.
    double leftOutLetter = 0.0;

    void clear() { *this = EntityGeometry(); }
    bool isEmpty() const { return prims.empty(); }
    const std::vector<uint32_t>& fillTriangles(size_t primIndex) const;
    // Glyphs of a text, laid out on first use.
    const QList<QGlyphRun>& glyphRuns(const TextData& text, const class DrawTables& tables) const;
};

} // namespace cad::gs::detail
