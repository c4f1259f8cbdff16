#pragma once

#include "cad/ge/Matrix3d.h"
#include "cad/gs/Canvas.h"
#include "cad/gs/GsDefs.h"
#include "cad/gs/Palette.h"
#include "cad/gs/detail/CachedGeometry.h"
#include "cad/gs/detail/DrawTables.h"

#include <QRectF>
#include <functional>
#include <vector>

namespace cad::gs::detail {

// How cached geometry is drawn in a frame.
struct RenderParams {
    ge::Matrix3d worldToDevice;
    const Palette* palette = nullptr;
    const DrawTables* tables = nullptr;
    // Per layer index: drawn or not (off layers). Missing entries are drawn.
    const std::vector<uint8_t>* layerVisible = nullptr;
    bool lineweights = false;
    double pixelsPerLineweight = 96.0 / 2540.0; // pixels per hundredth of a millimetre
    QRectF deviceRect;                          // for construction lines and rays
    // Drawing directly onto a canvas that keeps nothing: primitives wholly outside this
    // device rectangle are left out. Empty: all are drawn.
    QRectF cullRect;
    // Text whose letters are lower than greekPixels is drawn as a line, and below
    // hiddenTextPixels not at all. On a screen these are pixels the glyphs cannot show;
    // on a plot, sizes that cannot be read on paper (textRuleFor).
    double greekPixels = 5.0;
    double hiddenTextPixels = 1.5;
    // Names everything above but the matrix, for images of entities kept between frames.
    uint64_t styleKey = 0;
};

// Sets the text rule of the params for a device of that resolution: a plot measures the
// letters on paper (its pixels may be as coarse as a printer's 72 per inch, where texts that
// read well on paper are a few pixels high), a screen in pixels.
void setTextRule(RenderParams& params, bool plotting, double dpi);

// Highlighted parts of one geometry: none, all, or the listed paths.
struct HighlightSet {
    bool all = false;
    std::vector<uint16_t> paths;
    bool any() const { return all || !paths.empty(); }
    bool has(uint16_t path) const { return all || std::find(paths.begin(), paths.end(), path) != paths.end(); }
};

class GeometryRenderer {
public:
    // Block references (geometry with nested paths) smaller than this on the device, in
    // both directions, are drawn as the box of their lines and fills.
    static constexpr double kBoxPixels = 4.0;

    explicit GeometryRenderer(const RenderParams& params);
    // Draws the geometry; small geometry (under a pixel) is drawn as a dot, a small block
    // reference as its box.
    void draw(const EntityGeometry& g, Canvas& canvas, const HighlightSet* highlight = nullptr);
    // The most pixels a world length becomes on the device, in any direction.
    double maxPixelsPerUnit() const { return m_maxScale; }
    // Device box of the geometry's bounded part.
    QRectF deviceBox(const EntityGeometry& g) const;
    // Tells a canvas that defers clears which opaque fills draw(g) is going to paint.
    void announceOpaqueFills(const EntityGeometry& g, Canvas& canvas);

    QPointF toDevice(const ge::Point3d& p) const
    {
        const auto& m = m_p.worldToDevice.entry;
        return QPointF(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                       m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]);
    }
    QPointF toDeviceVector(const ge::Vector3d& v) const
    {
        const auto& m = m_p.worldToDevice.entry;
        return QPointF(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z);
    }
    // Device points of an arc, enough for a quarter pixel of chord error.
    void arcPoints(const ArcData& a, std::vector<QPointF>& out) const;
    // Device points of a construction line or ray across the device rectangle.
    void infinitePoints(const EntityGeometry& g, const Prim& p, QPointF& a, QPointF& b) const;
    uint32_t argbOf(const PrimTraits& t) const;
    bool layerVisible(uint16_t layer) const
    {
        return !m_p.layerVisible || layer >= m_p.layerVisible->size() || (*m_p.layerVisible)[layer];
    }
    const RenderParams& params() const { return m_p; }
    // Images of entities made in this frame are limited, so that a new scale is not
    // slowed down by making them all at once.
    bool takeImageBudget() { return m_imageBudget-- > 0; }

private:
    // The points of fill p's loops in device coordinates (valid until the next call).
    const QPointF* fillPointsOnDevice(const EntityGeometry& g, const Prim& p);
    void drawPicture(const EntityGeometry& g, const PictureData& pd, const PrimTraits& t, Canvas& canvas);

    // Draws a small block reference as the box of its lines and fills; false when it has none.
    bool drawAsBox(const EntityGeometry& g, Canvas& canvas);

    const RenderParams& m_p;
    double m_maxScale = 0.0;
    int m_imageBudget = 300;
    std::vector<QPointF> m_pts;
    std::vector<int> m_loopSizes;
};

// A selection by a device rectangle (window or crossing).
struct SelectionShape {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool window = false;
};

// Tests visible geometry against a selection; calls hit(path, marker) for every path and
// marker hit, in the order of the primitives, each pair once.
void hitTestGeometry(const EntityGeometry& g, GeometryRenderer& r, const SelectionShape& s,
                     const std::function<void(uint16_t path, int64_t marker)>& hit);

} // namespace cad::gs::detail
