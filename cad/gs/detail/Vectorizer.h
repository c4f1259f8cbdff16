/*
 * Lets one object play every part a drawable talks to: it is the draw context, the geometry sink,
 * the trait store and the viewport, since geometry(), subEntityTraits() and viewport() return the
 * object itself. Options are set first, then vectorize() runs once per drawable and directs the
 * results into the caller's EntityGeometry. Traits are held twice, raw as the drawable speaks of
 * them and resolved as the primitives need them, with a dirty flag between the two. Nesting is
 * carried by a stack of frames for inherited traits and a stack of matrices for placement. All of
 * this is mutable member state, so one instance cannot serve two threads at once.
 */
#pragma once

#include "cad/gi/Drawable.h"
#include "cad/gi/WorldDraw.h"
#include "cad/gs/detail/CachedGeometry.h"
#include "cad/gs/detail/DrawTables.h"

#include <vector>

namespace cad::gs::detail {

// What a view tells the drawables it draws (viewportDraw): its camera and matrices.
struct ViewInfo {
    ge::Matrix3d worldToEye;
    ge::Matrix3d eyeToWorld;
    ge::Matrix3d worldToDevice;
    ge::Point3d position;
    // Together with the up vector below, the default describes a view down the negative Z axis
    // with Y upwards, as seen from the origin.
    ge::Point3d target{0.0, 0.0, -1.0};
    ge::Vector3d up{0.0, 1.0, 0.0};
    double pixelsPerUnitX = 1.0;
    double pixelsPerUnitY = 1.0;
    // The default window is one eye unit wide and high, centred on the view axis: from -0.5 to 0.5
    // both ways.
    ge::Point2d eyeLowerLeft{-0.5, -0.5};
    ge::Point2d eyeUpperRight{0.5, 0.5};
    db::ObjectId viewportId;
};

// Turns drawables into cached geometry: runs setAttributes, worldDraw and viewportDraw,
// resolves ByLayer and ByBlock through the nesting of block references, applies
// linetypes, and records the primitives in world coordinates.
class Vectorizer final : public gi::ViewportDraw, public gi::Geometry, public gi::DrawableTraits, public gi::Viewport {
public:
    // The pointers are kept as plain members and the class has no destructor that frees them, so
    // the caller owns tables, context and view and must keep them alive as long as the vectorizer
    // is used. The context may be null, see context().
    Vectorizer(DrawTables* tables, gi::Context* context, const ViewInfo* view, gi::RegenType regenType);

    // Chord deviation (world units) for curves the drawables sample.
    void setDeviation(double d) { m_deviation = d; }
    // Skips layers that do not plot.
    void setPlotting(bool on) { m_plotting = on; }
    // Asks viewportDraw of drawables whose worldDraw answered false (needs a view).
    void setViewportDrawEnabled(bool on) { m_viewportDraw = on; }
    // Leaves out the texts (MText, Text) of block references, noting how high their letters
    // can be (EntityGeometry::leftOutLetter): what a small block reference shows without them.
    void setLeaveOutNestedTexts(bool on) { m_leaveOutTexts = on; }

    // Vectorises one drawable (and what it nests) into out, which is cleared first.
    void vectorize(const gi::Drawable* drawable, EntityGeometry& out);

    // gi::WorldDraw
    gi::Geometry& geometry() override { return *this; }
    gi::SubEntityTraits& subEntityTraits() override { return *this; }
    gi::RegenType regenType() const override { return m_regenType; }
    double deviation(const ge::Point3d& p) const override;
    // Drawables get a usable object even when the vectorizer was built without a context. Its
    // database() then answers null, so code that goes on to the database has to test for that.
    gi::Context* context() override { return m_context ? m_context : &m_nullContext; }
    // gi::ViewportDraw
    gi::Viewport& viewport() override { return *this; }

    // gi::Geometry
    void polyline(int nPoints, const ge::Point3d* points, const ge::Vector3d* normal = nullptr,
                  int64_t baseSubEntMarker = -1) override;
    void polygon(int nPoints, const ge::Point3d* points) override;
    void shell(int nLoops, const int* loopSizes, const ge::Point3d* points) override;
    void circle(const ge::Point3d& center, double radius, const ge::Vector3d& normal) override;
    void circularArc(const ge::Point3d& center, double radius, const ge::Vector3d& normal,
                     const ge::Vector3d& startVector, double sweepAngle, gi::ArcType arcType = gi::kOpenArc) override;
    void text(const gi::TextRun& run) override;
    void strokeText(const gi::TextRun& run);
    bool rasterImage(const gi::RasterImage& image) override;
    void xline(const ge::Point3d& p1, const ge::Point3d& p2) override;
    void ray(const ge::Point3d& base, const ge::Point3d& through) override;
    void polypoint(int nPoints, const ge::Point3d* points) override;
    void draw(const gi::Drawable* drawable) override;
    // Each push needs its matching pop: a transform left behind would stay in force for the
    // geometry that follows, because toWorld() works with whatever m_xform holds at that moment.
    void pushModelTransform(const ge::Matrix3d& xform) override;
    void popModelTransform() override;

    // gi::SubEntityTraits
    void setColor(uint16_t colorIndex) override;
    void setTrueColor(const cm::Color& color) override;
    void setLayer(const db::ObjectId& layer) override;
    void setLineType(const db::ObjectId& linetype) override;
    void setLineTypeScale(double scale) override;
    void setLineWeight(db::LineWeight lw) override;
    void setFillType(gi::FillType fill) override;
    void setSelectionMarker(int64_t marker) override;
    void setTransparency(uint8_t alpha) override;
    void setDrawFlags(uint32_t flags) override;
    void setMaterial(const db::ObjectId& material) override;
    // This getter and the inline ones below read m_raw, not m_resolved. A drawable that reads a
    // trait back in order to restore it later therefore gets the unresolved value, and a ByLayer
    // line weight stays ByLayer.
    cm::Color trueColor() const override { return m_raw.color; }
    db::ObjectId layer() const override { return m_raw.layer; }
    gi::FillType fillType() const override { return m_raw.fill; }
    uint16_t color() const override;
    db::ObjectId lineType() const override { return m_raw.linetype; }
    double lineTypeScale() const override { return m_raw.ltscale; }
    db::LineWeight lineWeight() const override { return m_raw.lineWeight; }
    int64_t selectionMarker() const override { return m_raw.marker; }
    uint32_t drawFlags() const override { return m_raw.drawFlags; }
    uint8_t transparency() const override { return m_raw.alpha; }
    db::ObjectId material() const override { return m_raw.material; }

    // gi::Viewport
    ge::Matrix3d getModelToEyeTransform() const override;
    ge::Matrix3d getWorldToEyeTransform() const override;
    ge::Matrix3d getEyeToWorldTransform() const override;
    ge::Matrix3d getEyeToModelTransform() const override;
    ge::Matrix3d getWorldToDeviceTransform() const override;
    ge::Point2d getNumPixelsInUnitSquare(const ge::Point3d& p) const override;
    ge::Point3d getCameraLocation() const override;
    ge::Point3d getCameraTarget() const override;
    ge::Vector3d getCameraUpVector() const override;
    ge::Vector3d viewDir() const override;
    void getViewportDcCorners(ge::Point2d& lowerLeft, ge::Point2d& upperRight) const override;
    db::ObjectId viewportObjectId() const override;

private:
    // Traits before resolution. Values may still refer to something else, as the default line
    // weight kLnWtByLayer does, so they cannot go into a primitive as they are.
    struct RawTraits {
        cm::Color color;
        db::ObjectId layer;
        db::ObjectId linetype;
        double ltscale = 1.0;
        db::LineWeight lineWeight = db::kLnWtByLayer;
        gi::FillType fill = gi::kFillNever;
        int64_t marker = 0;
        uint32_t drawFlags = 0;
        uint8_t alpha = 255;
        db::ObjectId material;
    };
    // What nested drawables inherit from the block reference that draws them.
    struct Frame {
        uint32_t byBlockColor = 7;
        db::ObjectId byBlockLinetype;
        int byBlockLineWeight = -1; // -1: default
        uint16_t layerForZero = 0;
        uint16_t path = 0;
        int depth = 0;
    };
    // A context without a database. It is held by value in the vectorizer, so the pointer that
    // context() returns stays valid as long as the vectorizer lives.
    struct NullContext : gi::Context {
        db::Database* database() const override { return nullptr; }
    };

    void drawNode(const gi::Drawable* drawable, bool nested);
    // With texts left out: true when the drawable is such a text (its letters noted).
    bool leftOutText(const gi::Drawable* drawable);
    void resolve();
    uint16_t traitsIndex();
    uint16_t effectiveLayer() const;
    void addLayerDep(uint16_t layer);
    void addPrim(PrimKind kind, uint32_t first, uint32_t count, bool closed = false);
    void emitPolyline(const ge::Point3d* worldPts, size_t n, bool closed);
    void emitDashed(const ge::Point3d* worldPts, size_t n, bool closed);
    void emitFill(int nLoops, const int* sizes, const ge::Point3d* pts);
    void tessellateArc(const ge::Point3d& c, const ge::Vector3d& x, const ge::Vector3d& y, double sweep,
                       std::vector<ge::Point3d>& out) const;
    bool filling() const;
    // The flag spares a matrix product per point for drawables that are not nested under a
    // transform. It has to change together with m_xform: if it stayed true after a push, points
    // would be recorded in block coordinates instead of world coordinates.
    ge::Point3d toWorld(const ge::Point3d& p) const { return m_identity ? p : m_xform * p; }
    // The result is not brought back to unit length, so under a transform that scales by 2 a unit
    // vector comes out with length 2.
    ge::Vector3d toWorld(const ge::Vector3d& v) const { return m_identity ? v : m_xform * v; }

    DrawTables* m_tables;
    gi::Context* m_context;
    NullContext m_nullContext;
    const ViewInfo* m_view;
    gi::RegenType m_regenType;
    // Holds until setDeviation() is called; like that setter's argument it is in world units, so a
    // suitable value depends on the size at which the geometry is shown.
    double m_deviation = 0.01;
    bool m_plotting = false;
    bool m_viewportDraw = true;
    bool m_leaveOutTexts = false;

    // Target of the current run, owned by the caller. It is null until a run has set it, so the
    // geometry calls make sense only while vectorize() is at work.
    EntityGeometry* m_out = nullptr;
    RawTraits m_raw;
    // Starts out true because m_resolved has not been worked out from m_raw yet.
    bool m_dirty = true;
    PrimTraits m_resolved;
    // Borrowed pointer, not freed here; null as long as no linetype has been resolved.
    const LinetypeInfo* m_linetype = nullptr;
    double m_ltscaleResolved = 1.0;
    // Wider than the uint16_t that traitsIndex() returns, so that -1 can mean "no index yet"
    // without clashing with a real one.
    int m_lastTraits = -1;
    std::vector<Frame> m_frames;
    std::vector<ge::Matrix3d> m_xforms;
    ge::Matrix3d m_xform;
    bool m_identity = true;
    // A member instead of a local vector, so that its capacity survives from one call to the next
    // and long runs of primitives do not allocate each time.
    std::vector<ge::Point3d> m_scratch;
};

} // namespace cad::gs::detail
