#pragma once

#include "cad/cm/Color.h"
#include "cad/db/LineWeight.h"
#include "cad/db/ObjectId.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"

#include <QFont>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;

namespace cad::db {
class Database;
}

namespace cad::gi {

class Drawable;

enum FillType { kFillAlways = 1, kFillNever = 2 };
enum ArcType { kOpenArc = 0, kPieArc = 1, kChordArc = 2 };
enum RegenType { kForDisplay = 0, kForExtents = 1, kForPrinting = 2, kForSelection = 3 };

// Flags of how the following geometry is drawn.
enum DrawFlags : uint32_t {
    kNoDrawFlags = 0,
    kDrawSolidFill = 0x10,
    kDrawNoLineWeight = 0x20,
    kDrawNoPlotstyle = 0x80,
    kDrawPolygonFill = 0x100000,
};

// Properties of the geometry that follows. ByLayer and ByBlock are resolved by the
// graphics system.
class SubEntityTraits {
public:
    virtual ~SubEntityTraits() = default;
    virtual void setColor(uint16_t colorIndex) = 0;
    virtual void setTrueColor(const cm::Color& color) = 0;
    virtual void setLayer(const db::ObjectId& layer) = 0;
    virtual void setLineType(const db::ObjectId& linetype) = 0;
    virtual void setLineTypeScale(double scale) = 0;
    virtual void setLineWeight(db::LineWeight lw) = 0;
    virtual void setFillType(FillType fill) = 0;
    virtual void setSelectionMarker(int64_t marker) = 0;
    virtual void setTransparency(uint8_t alpha) {}
    virtual void setDrawFlags(uint32_t flags) {}
    virtual void setMaterial(const db::ObjectId& material) {}
    virtual cm::Color trueColor() const = 0;
    virtual db::ObjectId layer() const = 0;
    virtual FillType fillType() const = 0;
    // Colour index of the current colour (0 ByBlock, 256 ByLayer, nearest index of a true colour).
    virtual uint16_t color() const { return uint16_t(trueColor().colorIndex()); }
    virtual db::ObjectId lineType() const { return db::ObjectId(); }
    virtual double lineTypeScale() const { return 1.0; }
    virtual db::LineWeight lineWeight() const { return db::kLnWtByLayer; }
    virtual int64_t selectionMarker() const { return 0; }
    virtual uint32_t drawFlags() const { return kNoDrawFlags; }
    virtual uint8_t transparency() const { return 255; }
    virtual db::ObjectId material() const { return db::ObjectId(); }
};

// The drawable's own traits, set in setAttributes.
class DrawableTraits : public SubEntityTraits {};

// A glyph of a vector (shape) font as strokes, in text heights: x along the baseline from
// the glyph's start, y up from the baseline.
struct StrokeGlyph {
    std::vector<ge::Point2d> points;
    std::vector<uint32_t> polylines; // points of each stroke, in order
    double advance = 0.0;
    double top = 0.0, bottom = 0.0; // ink above (negative: below) the baseline
    bool hasInk() const { return !polylines.empty(); }
};

// A stroke glyph of a run at x text heights from its start (before the width factor).
struct PlacedGlyph {
    const StrokeGlyph* glyph = nullptr;
    double x = 0.0;
};

// One run of text laid out by the text engine (cad/text): characters of one format on one
// line. A point (x, y) of a glyph outline of `font` at its own pixel size (x along the
// baseline from the run's start, y up from the baseline) is drawn at
//     origin + direction * (x * k * widthFactor) + up * (y * k),   k = height * fontScale / font.pixelSize().
// Kerning is off in `font`, so the glyph advances add up to `width`; tracking is the
// font's letter spacing. Colour and underlines are emitted by the entity around the run.
struct TextRun {
    QFont font; // face, weight, italic, pixel size, letter spacing
    QString text;
    ge::Point3d origin;                    // start of the baseline
    ge::Vector3d direction{1.0, 0.0, 0.0}; // baseline direction, unit length
    // Glyph vertical: its part perpendicular to the baseline has unit length; it leans
    // forward by the oblique angle. A mirrored run has direction x up against the normal.
    ge::Vector3d up{0.0, 1.0, 0.0};
    double height = 1.0; // cap height in drawing units
    double widthFactor = 1.0;
    double fontScale = 1.0; // em size (the font's pixel size) per drawing unit of height
    double width = 0.0;     // advance of the whole run along direction, in drawing units
    // A run of a vector font: its strokes, drawn instead of the glyphs of `font`; a glyph
    // point (x, y) goes to origin + direction * (x * height * widthFactor) + up * (y * height).
    bool strokeFont = false;
    std::vector<PlacedGlyph> strokes;
};

// A raster picture placed in the drawing: it covers the parallelogram origin, origin + u,
// origin + u + v, origin + v, its top left pixel at origin + v, its rows along u and its
// columns down against v.
struct RasterImage {
    std::shared_ptr<const QImage> picture;
    ge::Point3d origin; // lower left corner
    ge::Vector3d u, v;  // the whole width and the whole height
    // Clip boundary, a closed loop in the picture's plane (empty: the whole picture); with
    // clipOutside the picture shows outside it instead.
    std::vector<ge::Point3d> boundary;
    bool clipOutside = false;
    // Shown also in views that do not look straight at the picture's plane.
    bool showUnaligned = true;
};

// Geometry primitives a drawable emits.
class Geometry {
public:
    virtual ~Geometry() = default;
    virtual void polyline(int nPoints, const ge::Point3d* points, const ge::Vector3d* normal = nullptr,
                          int64_t baseSubEntMarker = -1) = 0;
    // Closed area, filled when the fill type says so.
    virtual void polygon(int nPoints, const ge::Point3d* points) = 0;
    // Several closed loops filled together (even-odd), e.g. a hatch with holes.
    virtual void shell(int nLoops, const int* loopSizes, const ge::Point3d* points) = 0;
    virtual void circle(const ge::Point3d& center, double radius, const ge::Vector3d& normal) = 0;
    virtual void circularArc(const ge::Point3d& center, double radius, const ge::Vector3d& normal,
                             const ge::Vector3d& startVector, double sweepAngle, ArcType arcType = kOpenArc) = 0;
    virtual void text(const TextRun& run) = 0;
    // A raster picture; false when the geometry shows none (the drawable then draws what
    // stands for it).
    virtual bool rasterImage(const RasterImage& image) { return false; }
    // Points (one pixel each).
    virtual void polypoint(int nPoints, const ge::Point3d* points)
    {
        for (int i = 0; i < nPoints; ++i) {
            ge::Point3d p[2] = {points[i], points[i]};
            polyline(2, p);
        }
    }
    virtual void xline(const ge::Point3d& p1, const ge::Point3d& p2) = 0;
    virtual void ray(const ge::Point3d& base, const ge::Point3d& through) = 0;
    // Draws a nested drawable (block contents) under the current transform.
    virtual void draw(const Drawable* drawable) = 0;
    virtual void pushModelTransform(const ge::Matrix3d& xform) = 0;
    virtual void popModelTransform() = 0;
};

// Context of a vectorisation.
class Context {
public:
    virtual ~Context() = default;
    virtual db::Database* database() const = 0;
    virtual bool isPlotGeneration() const { return false; }
};

class WorldDraw {
public:
    virtual ~WorldDraw() = default;
    virtual Geometry& geometry() = 0;
    virtual SubEntityTraits& subEntityTraits() = 0;
    virtual RegenType regenType() const { return kForDisplay; }
    virtual bool regenAbort() const { return false; }
    // Chord deviation for curves, in drawing units.
    virtual double deviation(const ge::Point3d& p) const { return 0.01; }
    virtual Context* context() = 0;
    virtual bool isDragging() const { return false; }
};

// Information about the viewport being drawn.
class Viewport {
public:
    virtual ~Viewport() = default;
    virtual ge::Matrix3d getModelToEyeTransform() const = 0;
    virtual ge::Matrix3d getWorldToEyeTransform() const = 0;
    virtual ge::Matrix3d getEyeToWorldTransform() const = 0;
    // Pixels per drawing unit along x and y at a point.
    virtual ge::Point2d getNumPixelsInUnitSquare(const ge::Point3d& p) const = 0;
    virtual ge::Point3d getCameraLocation() const = 0;
    virtual ge::Point3d getCameraTarget() const = 0;
    virtual ge::Vector3d getCameraUpVector() const = 0;
    virtual ge::Vector3d viewDir() const = 0;
    virtual ge::Matrix3d getEyeToModelTransform() const { return getModelToEyeTransform().inverse(); }
    // World to device pixels (y grows downwards).
    virtual ge::Matrix3d getWorldToDeviceTransform() const { return ge::Matrix3d(); }
    // The rectangle the viewport shows, in eye coordinates.
    virtual void getViewportDcCorners(ge::Point2d& lowerLeft, ge::Point2d& upperRight) const
    {
        lowerLeft = ge::Point2d(-0.5, -0.5);
        upperRight = ge::Point2d(0.5, 0.5);
    }
    virtual bool isPerspective() const { return false; }
    // Applies the perspective of the view to a point in eye coordinates (parallel views: nothing).
    virtual bool doPerspective(ge::Point3d& p) const { return true; }
    virtual bool doInversePerspective(ge::Point3d& p) const { return true; }
    // Id of the viewport object the view shows (null when none).
    virtual db::ObjectId viewportObjectId() const { return db::ObjectId(); }
};

class ViewportDraw : public WorldDraw {
public:
    virtual Viewport& viewport() = 0;
    virtual uint32_t sequenceNumber() const { return 0; }
};

} // namespace cad::gi
