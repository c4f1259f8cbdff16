#include "cad/gs/detail/Vectorizer.h"

#include "cad/db/MText.h"
#include "cad/db/Object.h"
#include "cad/db/Text.h"
#include "cad/ge/Tol.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace cad::gs::detail {

namespace vectorizer_impl {

// Exact extents of c + cos t * x + sin t * y, t in [0, sweep].
void addArcToBox(ge::Extents3d& box, const ArcData& a)
{
    auto at = [&](double t) {
        double c = std::cos(t), s = std::sin(t);
        return a.center + a.xAxis * c + a.yAxis * s;
    };
    ge::Point3d p0 = at(0.0), p1 = at(a.sweep);
    box.addPoint(p0);
    box.addPoint(p1);
    const double xs[3] = {a.xAxis.x, a.xAxis.y, a.xAxis.z};
    const double ys[3] = {a.yAxis.x, a.yAxis.y, a.yAxis.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (xs[axis] == 0.0 && ys[axis] == 0.0)
            continue;
        double t0 = std::atan2(ys[axis], xs[axis]);
        for (int k = -2; k <= 3; ++k) {
            double t = t0 + k * ge::kPi;
            if (t >= 0.0 && t <= a.sweep) {
                ge::Point3d p = at(t);
                box.addPoint(p);
            }
        }
    }
}

void computeGeometryBox(EntityGeometry& g)
{
    ge::Extents3d box;
    for (const Prim& p : g.prims) {
        switch (p.kind) {
        case PrimKind::Polyline:
        case PrimKind::Point:
            for (uint32_t i = 0; i < p.count; ++i) {
                const ge::Point3d& q = g.points[p.first + i];
                box.addPoint(q);
            }
            break;
        case PrimKind::Fill: {
            uint32_t n = 0;
            for (uint32_t l = 0; l < p.count; ++l)
                n += uint32_t(g.loopSizes[p.loops + l]);
            for (uint32_t i = 0; i < n; ++i) {
                const ge::Point3d& q = g.points[p.first + i];
                box.addPoint(q);
            }
            break;
        }
        case PrimKind::Arc: addArcToBox(box, g.arcs[p.first]); break;
        case PrimKind::Text:
            for (int c = 0; c < 4; ++c) {
                ge::Point3d q = g.texts[p.first].corner(c);
                box.addPoint(q);
            }
            break;
        case PrimKind::XLine:
        case PrimKind::Ray: {
            const ge::Point3d& q = g.points[p.first];
            box.addPoint(q);
            g.unbounded = true;
            break;
        }
        case PrimKind::Picture:
            for (int c = 0; c < 4; ++c) {
                ge::Point3d q = g.pictures[p.first].corner(c);
                box.addPoint(q);
            }
            break;
        }
    }
    g.box = box;
}

uint32_t cacheColorOf(const cm::Color& c, uint32_t byBlock, uint32_t byLayer)
{
    switch (c.colorMethod()) {
    case cm::ColorMethod::ByLayer: return byLayer;
    case cm::ColorMethod::ByBlock: return byBlock;
    case cm::ColorMethod::ByColor: return CacheColor::rgb(c.rgb());
    case cm::ColorMethod::ByACI: {
        int i = c.colorIndex();
        if (i == 0)
            return byBlock;
        if (i >= 256)
            return byLayer;
        return CacheColor::index(i);
    }
    default: return CacheColor::index(7);
    }
}

} // namespace vectorizer_impl

using namespace vectorizer_impl;

Vectorizer::Vectorizer(DrawTables* tables, gi::Context* context, const ViewInfo* view, gi::RegenType regenType)
    : m_tables(tables), m_context(context), m_view(view), m_regenType(regenType)
{
}

double Vectorizer::deviation(const ge::Point3d&) const
{
    if (m_out)
        m_out->usedDeviation = true;
    return m_deviation;
}

void Vectorizer::vectorize(const gi::Drawable* drawable, EntityGeometry& out)
{
    out.clear();
    m_out = &out;
    m_frames.assign(1, Frame());
    m_xforms.clear();
    m_xform = ge::Matrix3d();
    m_identity = true;
    m_raw = RawTraits();
    m_dirty = true;
    m_lastTraits = -1;
    NestedPath root;
    root.nodes.push_back(PathEntry{drawable->drawableId(), drawable->isPersistent() ? nullptr : drawable});
    out.paths.push_back(std::move(root));
    drawNode(drawable, false);
    computeGeometryBox(out);
    m_out = nullptr;
}

uint16_t Vectorizer::effectiveLayer() const
{
    const Frame& f = m_frames.back();
    if (m_raw.layer.isNull())
        return f.depth > 0 ? f.layerForZero : 0;
    if (f.depth > 0 && m_raw.layer == m_tables->layerZero())
        return f.layerForZero;
    return m_tables->layerIndex(m_raw.layer);
}

void Vectorizer::addLayerDep(uint16_t layer)
{
    if (layer == 0)
        return;
    std::vector<uint16_t>& v = m_out->layers;
    if (std::find(v.begin(), v.end(), layer) == v.end())
        v.push_back(layer);
}

void Vectorizer::drawNode(const gi::Drawable* drawable, bool)
{
    RawTraits savedRaw = m_raw;
    int savedLast = m_lastTraits;
    m_raw = RawTraits();
    m_dirty = true;
    m_lastTraits = -1;
    uint32_t flags = drawable->setAttributes(this);
    if (!(flags & gi::Drawable::kDrawableIsInvisible)) {
        uint16_t layer = effectiveLayer();
        addLayerDep(layer);
        const LayerInfo& info = m_tables->layer(layer);
        if (!info.frozen && !(m_plotting && !info.plottable)) {
            bool done = drawable->worldDraw(this);
            if (!done && m_viewportDraw && m_view)
                drawable->viewportDraw(this);
        }
    }
    m_raw = savedRaw;
    m_dirty = true;
    m_lastTraits = savedLast;
}

void Vectorizer::draw(const gi::Drawable* drawable)
{
    if (!drawable || !m_out)
        return;
    resolve();
    Frame f;
    f.byBlockColor = m_resolved.color;
    f.byBlockLinetype = m_linetype ? m_linetype->id : db::ObjectId();
    f.byBlockLineWeight = m_resolved.lineWeight;
    f.layerForZero = m_resolved.layer;
    f.depth = m_frames.back().depth + 1;
    if (m_out->paths.size() < 0xFFFF) {
        NestedPath np;
        np.nodes.push_back(PathEntry{drawable->drawableId(), drawable->isPersistent() ? nullptr : drawable});
        const NestedPath& parent = m_out->paths[m_frames.back().path];
        np.nodes.insert(np.nodes.end(), parent.nodes.begin(), parent.nodes.end());
        np.modelToWorld = m_xform;
        f.path = uint16_t(m_out->paths.size());
        m_out->paths.push_back(std::move(np));
    } else {
        f.path = uint16_t(m_out->paths.size() - 1);
    }
    if (drawable->isPersistent()) {
        db::ObjectId id = drawable->drawableId();
        if (const db::Object* obj = id.objectPointer()) {
            db::ObjectId owner = obj->ownerId();
            std::vector<db::ObjectId>& blocks = m_out->blocks;
            if (!owner.isNull() && std::find(blocks.begin(), blocks.end(), owner) == blocks.end())
                blocks.push_back(owner);
        }
    }
    if (m_leaveOutTexts && leftOutText(drawable))
        return;
    m_frames.push_back(f);
    drawNode(drawable, true);
    m_frames.pop_back();
    m_dirty = true;
}

bool Vectorizer::leftOutText(const gi::Drawable* drawable)
{
    if (!drawable->isPersistent())
        return false;
    double height = 0.0;
    if (const auto* mtext = dynamic_cast<const db::MText*>(drawable)) {
        // Letters of other heights, or a background fill, are drawn as usual.
        if (mtext->backgroundFillOn() || mtext->contents().contains(QLatin1String("\\H"), Qt::CaseInsensitive))
            return false;
        height = mtext->textHeight();
    } else if (typeid(*drawable) == typeid(db::Text)) {
        height = static_cast<const db::Text*>(drawable)->height();
    } else {
        return false;
    }
    if (!(height > 0.0) || !std::isfinite(height))
        return false;
    // At most what a length grows through the transform: its longest column where the
    // columns are at right angles (turns, scales, mirrors), else its Frobenius norm; and room
    // for fonts whose letters rise above the text height (1.2 to 1.6 of it here).
    const auto& m = m_xform.entry;
    double col[3], cross = 0.0;
    for (int c = 0; c < 3; ++c)
        col[c] = m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c];
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            cross = std::max(cross, std::fabs(m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b])
                                        / std::max(std::sqrt(col[a] * col[b]), 1e-300));
    const double grow = cross < 1e-9 ? std::max({col[0], col[1], col[2]}) : col[0] + col[1] + col[2];
    constexpr double kLetterPerHeight = 2.0;
    m_out->leftOutLetter = std::max(m_out->leftOutLetter, height * std::sqrt(grow) * kLetterPerHeight);
    m_out->hasText = true;
    return true;
}

void Vectorizer::resolve()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const Frame& f = m_frames.back();
    uint16_t layer = effectiveLayer();
    addLayerDep(layer);
    const LayerInfo& li = m_tables->layer(layer);
    uint32_t layerColor =
        layer == 0 ? CacheColor::index(7) : cacheColorOf(li.color, CacheColor::index(7), CacheColor::index(7));
    m_resolved.color = cacheColorOf(m_raw.color, f.byBlockColor, layerColor);
    m_resolved.layer = layer;
    m_resolved.path = f.path;
    m_resolved.alpha = m_raw.alpha;
    m_resolved.marker = m_raw.marker;

    // Linetype
    db::ObjectId lt = m_raw.linetype;
    if (lt.isNull() || lt == m_tables->linetypeByLayer())
        lt = layer == 0 ? db::ObjectId() : li.linetype;
    else if (lt == m_tables->linetypeByBlock())
        lt = f.byBlockLinetype;
    if (lt == m_tables->linetypeByLayer() || lt == m_tables->linetypeByBlock())
        lt = db::ObjectId();
    m_linetype = m_tables->linetype(lt);
    if (m_linetype && !lt.isNull()) {
        std::vector<db::ObjectId>& lts = m_out->linetypes;
        if (std::find(lts.begin(), lts.end(), lt) == lts.end())
            lts.push_back(lt);
    }
    m_ltscaleResolved = m_raw.ltscale * m_tables->ltscale();

    // Lineweight
    int def = m_tables->lwdefault();
    int lw;
    switch (m_raw.lineWeight) {
    case db::kLnWtByLayer: lw = layer == 0 ? def : (li.lineWeight < 0 ? def : int(li.lineWeight)); break;
    case db::kLnWtByBlock: lw = f.byBlockLineWeight < 0 ? def : f.byBlockLineWeight; break;
    case db::kLnWtByLwDefault: lw = def; break;
    default: lw = std::max(0, int(m_raw.lineWeight)); break;
    }
    m_resolved.lineWeight = int16_t(lw);
    m_lastTraits = -1;
}

uint16_t Vectorizer::traitsIndex()
{
    resolve();
    std::vector<PrimTraits>& t = m_out->traits;
    if (m_lastTraits >= 0 && t[size_t(m_lastTraits)].sameAs(m_resolved))
        return uint16_t(m_lastTraits);
    if (!t.empty() && t.back().sameAs(m_resolved)) {
        m_lastTraits = int(t.size()) - 1;
        return uint16_t(m_lastTraits);
    }
    if (t.size() >= 0xFFFF) {
        m_lastTraits = int(t.size()) - 1;
        return uint16_t(m_lastTraits);
    }
    t.push_back(m_resolved);
    m_lastTraits = int(t.size()) - 1;
    return uint16_t(m_lastTraits);
}

void Vectorizer::addPrim(PrimKind kind, uint32_t first, uint32_t count, bool closed)
{
    Prim p;
    p.kind = kind;
    p.closed = closed ? 1 : 0;
    p.traits = traitsIndex();
    p.first = first;
    p.count = count;
    m_out->prims.push_back(p);
}

bool Vectorizer::filling() const
{
    bool wants = m_raw.fill == gi::kFillAlways || (m_raw.drawFlags & gi::kDrawSolidFill);
    if (!wants)
        return false;
    bool transientRoot = m_out && !m_out->paths.empty() && m_out->paths[0].nodes[0].drawable != nullptr;
    return m_tables->fillMode() || transientRoot;
}

void Vectorizer::emitPolyline(const ge::Point3d* pts, size_t n, bool closed)
{
    if (n == 0)
        return;
    resolve();
    if (m_linetype && !m_linetype->dashes.empty()) {
        emitDashed(pts, n, closed);
        return;
    }
    uint32_t first = uint32_t(m_out->points.size());
    m_out->points.insert(m_out->points.end(), pts, pts + n);
    addPrim(n == 1 ? PrimKind::Point : PrimKind::Polyline, first, uint32_t(n), closed && n > 2);
}

void Vectorizer::emitDashed(const ge::Point3d* pts, size_t n, bool closed)
{
    const std::vector<double>& dashes = m_linetype->dashes;
    double scale = m_ltscaleResolved * (m_identity ? 1.0 : m_xform.scale());
    double pattern = m_linetype->patternLength * scale;
    size_t segs = closed ? n : n - 1;
    double total = 0.0;
    for (size_t i = 0; i < segs; ++i)
        total += pts[i].distanceTo(pts[(i + 1) % n]);
    // Patterns too fine to matter (or without length) draw as continuous lines.
    if (!(pattern > 0.0) || total / pattern * double(dashes.size()) > 20000.0 || total <= 0.0) {
        uint32_t first = uint32_t(m_out->points.size());
        m_out->points.insert(m_out->points.end(), pts, pts + n);
        if (closed && n > 2)
            m_out->points.push_back(pts[0]);
        addPrim(PrimKind::Polyline, first, uint32_t(m_out->points.size() - first));
        return;
    }
    size_t k = 0;
    double left = std::fabs(dashes[0]) * scale;
    std::vector<ge::Point3d> dash;
    auto penDown = [&]() { return dashes[k] > 0.0; };
    auto flush = [&]() {
        if (dash.size() >= 2) {
            uint32_t first = uint32_t(m_out->points.size());
            m_out->points.insert(m_out->points.end(), dash.begin(), dash.end());
            addPrim(PrimKind::Polyline, first, uint32_t(dash.size()));
        }
        dash.clear();
    };
    auto dot = [&](const ge::Point3d& p) {
        uint32_t first = uint32_t(m_out->points.size());
        m_out->points.push_back(p);
        addPrim(PrimKind::Point, first, 1);
    };
    // The shape of element `index` at its end `at`, the line running along `dir`: its offset
    // along and across the line, turned from the line (or from the x axis).
    auto shapeAt = [&](size_t index, const ge::Point3d& at, const ge::Vector3d& dir) {
        if (m_linetype->shapes.empty() || !m_linetype->shapes[index].glyph)
            return;
        const LinetypeInfo::DashShape& sh = m_linetype->shapes[index];
        const ge::Vector3d u = dir.isZeroLength() ? ge::Vector3d::kXAxis() : dir;
        const ge::Vector3d v = ge::Vector3d::kZAxis().crossProduct(u);
        const ge::Vector3d ax = sh.absolute ? ge::Vector3d::kXAxis() : u, ay = sh.absolute ? ge::Vector3d::kYAxis() : v;
        const double c = std::cos(sh.rotation), sn = std::sin(sh.rotation), size = sh.scale * scale;
        const ge::Vector3d rx = ax * c + ay * sn, ry = ay * c - ax * sn;
        const ge::Point3d origin = at + u * (sh.offset.x * scale) + v * (sh.offset.y * scale);
        size_t from = 0;
        for (uint32_t count : sh.glyph->polylines) {
            const uint32_t first = uint32_t(m_out->points.size());
            for (uint32_t i = 0; i < count && from < sh.glyph->points.size(); ++i, ++from) {
                const ge::Point2d& p = sh.glyph->points[from];
                m_out->points.push_back(origin + rx * (p.x * size) + ry * (p.y * size));
            }
            if (m_out->points.size() - first >= 2)
                addPrim(PrimKind::Polyline, first, uint32_t(m_out->points.size() - first));
            else
                m_out->points.resize(first);
        }
    };
    auto advance = [&](const ge::Point3d& at, const ge::Vector3d& dir, bool ended = true) {
        bool wasDown = penDown();
        if (ended)
            shapeAt(k, at, dir);
        k = (k + 1) % dashes.size();
        left = std::fabs(dashes[k]) * scale;
        if (wasDown)
            flush();
        // Dots take no length.
        int guard = 0;
        while (dashes[k] == 0.0 && guard++ < int(dashes.size())) {
            dot(at);
            shapeAt(k, at, dir);
            k = (k + 1) % dashes.size();
            left = std::fabs(dashes[k]) * scale;
        }
        if (penDown())
            dash.push_back(at);
    };
    if (dashes[0] == 0.0) {
        const ge::Vector3d dir0 = pts[0].distanceTo(pts[1 % n]) > 0.0 ? (pts[1 % n] - pts[0]).normal() : ge::Vector3d();
        dot(pts[0]);
        k = dashes.size() - 1;
        advance(pts[0], dir0, false);
    } else if (penDown()) {
        dash.push_back(pts[0]);
    }
    for (size_t i = 0; i < segs; ++i) {
        ge::Point3d a = pts[i];
        const ge::Point3d& b = pts[(i + 1) % n];
        double segLen = a.distanceTo(b);
        ge::Vector3d dir = segLen > 0.0 ? (b - a) / segLen : ge::Vector3d();
        double pos = 0.0;
        while (segLen - pos > left) {
            pos += left;
            ge::Point3d at = a + dir * pos;
            if (penDown())
                dash.push_back(at);
            advance(at, dir);
        }
        left -= segLen - pos;
        if (penDown() && (dash.empty() || !(dash.back() == b)))
            dash.push_back(b);
    }
    if (penDown())
        flush();
}

void Vectorizer::polyline(int nPoints, const ge::Point3d* points, const ge::Vector3d*, int64_t baseSubEntMarker)
{
    if (nPoints <= 0 || !m_out)
        return;
    m_scratch.resize(size_t(nPoints));
    for (int i = 0; i < nPoints; ++i)
        m_scratch[size_t(i)] = toWorld(points[i]);
    if (baseSubEntMarker > 0 && nPoints > 2) {
        int64_t saved = m_raw.marker;
        std::vector<ge::Point3d> pts = m_scratch;
        for (int i = 0; i + 1 < nPoints; ++i) {
            setSelectionMarker(baseSubEntMarker + i);
            emitPolyline(&pts[size_t(i)], 2, false);
        }
        setSelectionMarker(saved);
        return;
    }
    std::vector<ge::Point3d> pts;
    pts.swap(m_scratch);
    emitPolyline(pts.data(), pts.size(), false);
    pts.swap(m_scratch);
}

void Vectorizer::polypoint(int nPoints, const ge::Point3d* points)
{
    if (!m_out)
        return;
    for (int i = 0; i < nPoints; ++i) {
        uint32_t first = uint32_t(m_out->points.size());
        m_out->points.push_back(toWorld(points[i]));
        addPrim(PrimKind::Point, first, 1);
    }
}

void Vectorizer::emitFill(int nLoops, const int* sizes, const ge::Point3d* pts)
{
    uint32_t first = uint32_t(m_out->points.size());
    uint32_t loops = uint32_t(m_out->loopSizes.size());
    size_t offset = 0;
    int used = 0;
    for (int l = 0; l < nLoops; ++l) {
        int s = sizes[l];
        if (s <= 0)
            continue;
        for (int i = 0; i < s; ++i)
            m_out->points.push_back(toWorld(pts[offset + size_t(i)]));
        offset += size_t(s);
        m_out->loopSizes.push_back(s);
        ++used;
    }
    if (used == 0)
        return;
    addPrim(PrimKind::Fill, first, uint32_t(used));
    m_out->prims.back().loops = loops;
}

void Vectorizer::polygon(int nPoints, const ge::Point3d* points)
{
    if (nPoints <= 0 || !m_out)
        return;
    if (filling() && nPoints >= 3) {
        emitFill(1, &nPoints, points);
        return;
    }
    std::vector<ge::Point3d> pts(static_cast<size_t>(nPoints));
    for (int i = 0; i < nPoints; ++i)
        pts[size_t(i)] = toWorld(points[i]);
    emitPolyline(pts.data(), pts.size(), nPoints > 2);
}

void Vectorizer::shell(int nLoops, const int* loopSizes, const ge::Point3d* points)
{
    if (nLoops <= 0 || !m_out)
        return;
    if (filling()) {
        emitFill(nLoops, loopSizes, points);
        return;
    }
    size_t offset = 0;
    for (int l = 0; l < nLoops; ++l) {
        int s = loopSizes[l];
        if (s <= 0)
            continue;
        std::vector<ge::Point3d> pts(static_cast<size_t>(s));
        for (int i = 0; i < s; ++i)
            pts[size_t(i)] = toWorld(points[offset + size_t(i)]);
        offset += size_t(s);
        emitPolyline(pts.data(), pts.size(), s > 2);
    }
}

void Vectorizer::circle(const ge::Point3d& center, double radius, const ge::Vector3d& normal)
{
    ge::Matrix3d ocs = ge::Matrix3d::planeToWorld(normal.isZeroLength() ? ge::Vector3d::kZAxis() : normal);
    ge::Vector3d x(ocs.entry[0][0], ocs.entry[1][0], ocs.entry[2][0]);
    circularArc(center, radius, normal, x, ge::k2Pi);
}

void Vectorizer::tessellateArc(const ge::Point3d& c, const ge::Vector3d& x, const ge::Vector3d& y, double sweep,
                               std::vector<ge::Point3d>& out) const
{
    double r = std::max(x.length(), y.length());
    int n = 4;
    if (r > 0.0) {
        double dev = std::max(m_deviation, r * 1e-6);
        double step = dev >= r ? ge::kHalfPi : 2.0 * std::acos(1.0 - dev / r);
        n = int(std::ceil(sweep / std::max(step, 1e-4)));
    }
    n = std::clamp(n, std::max(2, int(std::ceil(sweep / ge::k2Pi * 16.0))), 2048);
    out.resize(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double t = sweep * double(i) / double(n);
        out[size_t(i)] = c + x * std::cos(t) + y * std::sin(t);
    }
}

void Vectorizer::circularArc(const ge::Point3d& center, double radius, const ge::Vector3d& normal,
                             const ge::Vector3d& startVector, double sweepAngle, gi::ArcType arcType)
{
    if (!m_out || !(radius > 0.0) || sweepAngle == 0.0)
        return;
    ge::Vector3d n = normal.isZeroLength() ? ge::Vector3d::kZAxis() : normal.normal();
    ge::Vector3d s = startVector - n * startVector.dotProduct(n);
    if (s.isZeroLength())
        s = n.perpVector();
    s.normalize();
    ge::Vector3d yv = n.crossProduct(s);
    double sweep = sweepAngle;
    if (sweep < 0.0) {
        yv = -yv;
        sweep = -sweep;
    }
    sweep = std::min(sweep, ge::k2Pi);
    ge::Point3d wc = toWorld(center);
    ge::Vector3d wx = toWorld(s * radius);
    ge::Vector3d wy = toWorld(yv * radius);
    resolve();
    bool full = sweep >= ge::k2Pi - 1e-12;
    bool closedShape = arcType != gi::kOpenArc || full;
    if (closedShape && filling()) {
        std::vector<ge::Point3d> pts;
        tessellateArc(wc, wx, wy, sweep, pts);
        if (full)
            pts.pop_back();
        else if (arcType == gi::kPieArc)
            pts.push_back(wc);
        // Points are already in world coordinates.
        uint32_t first = uint32_t(m_out->points.size());
        uint32_t loops = uint32_t(m_out->loopSizes.size());
        m_out->points.insert(m_out->points.end(), pts.begin(), pts.end());
        m_out->loopSizes.push_back(int(pts.size()));
        addPrim(PrimKind::Fill, first, 1);
        m_out->prims.back().loops = loops;
        return;
    }
    ge::Point3d start = wc + wx, end = wc + wx * std::cos(sweep) + wy * std::sin(sweep);
    if (m_linetype && !m_linetype->dashes.empty()) {
        std::vector<ge::Point3d> pts;
        tessellateArc(wc, wx, wy, sweep, pts);
        if (m_out)
            m_out->usedDeviation = true;
        if (!full && arcType == gi::kPieArc)
            pts.push_back(wc);
        if (full)
            pts.pop_back();
        emitDashed(pts.data(), pts.size(), full || arcType != gi::kOpenArc);
        return;
    }
    m_out->arcs.push_back(ArcData{wc, wx, wy, sweep});
    addPrim(PrimKind::Arc, uint32_t(m_out->arcs.size() - 1), 1);
    if (!full && arcType == gi::kPieArc) {
        ge::Point3d pts[3] = {end, wc, start};
        emitPolyline(pts, 3, false);
    } else if (!full && arcType == gi::kChordArc) {
        ge::Point3d pts[2] = {end, start};
        emitPolyline(pts, 2, false);
    }
}

void Vectorizer::text(const gi::TextRun& run)
{
    if (!m_out || run.text.isEmpty())
        return;
    if (run.strokeFont) {
        strokeText(run);
        return;
    }
    uint16_t fi = m_tables->fontIndex(run.font);
    const FontInfo& font = m_tables->font(fi);
    double k = run.height * run.fontScale / font.pixels;
    if (!(k > 0.0))
        return;
    double wf = run.widthFactor > 0.0 ? run.widthFactor : 1.0;
    ge::Vector3d dir = run.direction.isZeroLength() ? ge::Vector3d::kXAxis() : run.direction.normal();
    // The up vector carries the oblique angle: its length is kept.
    ge::Vector3d up = run.up.isZeroLength() ? ge::Vector3d::kYAxis() : run.up;
    TextData td;
    td.font = fi;
    td.text = run.text;
    td.origin = toWorld(run.origin);
    td.xAxis = toWorld(dir * (k * wf));
    td.yAxis = toWorld(up * k);
    td.advance = run.width > 0.0 ? run.width / (k * wf) : font.metrics->horizontalAdvance(run.text);
    td.ascent = font.ascent;
    td.descent = font.descent;
    td.letter = td.yAxis.length() * td.ascent;
    m_out->texts.push_back(std::move(td));
    m_out->hasText = true;
    addPrim(PrimKind::Text, uint32_t(m_out->texts.size() - 1), 1);
}

void Vectorizer::strokeText(const gi::TextRun& run)
{
    // Font units are text heights: the strokes' points go through the run's axes.
    const double k = run.height;
    if (!(k > 0.0) || run.strokes.empty())
        return;
    double wf = run.widthFactor > 0.0 ? run.widthFactor : 1.0;
    ge::Vector3d dir = run.direction.isZeroLength() ? ge::Vector3d::kXAxis() : run.direction.normal();
    ge::Vector3d up = run.up.isZeroLength() ? ge::Vector3d::kYAxis() : run.up;
    TextData td;
    td.text = run.text;
    td.origin = toWorld(run.origin);
    td.xAxis = toWorld(dir * (k * wf));
    td.yAxis = toWorld(up * k);
    td.advance = run.width / (k * wf);
    double top = 0.0, bottom = 0.0;
    for (const gi::PlacedGlyph& g : run.strokes) {
        top = std::max(top, g.glyph->top);
        bottom = std::min(bottom, g.glyph->bottom);
    }
    td.ascent = top;
    td.descent = -bottom;
    td.letter = td.yAxis.length() * td.ascent;
    td.strokeFont = true;
    td.strokes = run.strokes;
    m_out->texts.push_back(std::move(td));
    m_out->hasText = true;
    addPrim(PrimKind::Text, uint32_t(m_out->texts.size() - 1), 1);
}

bool Vectorizer::rasterImage(const gi::RasterImage& image)
{
    if (!m_out || !image.picture || image.picture->isNull() || image.u.isZeroLength() || image.v.isZeroLength())
        return false;
    PictureData pd;
    pd.picture = image.picture;
    pd.origin = toWorld(image.origin);
    pd.u = toWorld(image.u);
    pd.v = toWorld(image.v);
    pd.showUnaligned = image.showUnaligned;
    if (image.boundary.size() >= 3) {
        pd.boundary = uint32_t(m_out->points.size());
        pd.boundarySize = uint32_t(image.boundary.size());
        for (const ge::Point3d& p : image.boundary)
            m_out->points.push_back(toWorld(p));
        pd.clipOutside = image.clipOutside;
    }
    m_out->pictures.push_back(std::move(pd));
    addPrim(PrimKind::Picture, uint32_t(m_out->pictures.size() - 1), 1);
    return true;
}

void Vectorizer::xline(const ge::Point3d& p1, const ge::Point3d& p2)
{
    if (!m_out || p1 == p2)
        return;
    uint32_t first = uint32_t(m_out->points.size());
    m_out->points.push_back(toWorld(p1));
    m_out->points.push_back(toWorld(p2));
    addPrim(PrimKind::XLine, first, 2);
}

void Vectorizer::ray(const ge::Point3d& base, const ge::Point3d& through)
{
    if (!m_out || base == through)
        return;
    uint32_t first = uint32_t(m_out->points.size());
    m_out->points.push_back(toWorld(base));
    m_out->points.push_back(toWorld(through));
    addPrim(PrimKind::Ray, first, 2);
}

void Vectorizer::pushModelTransform(const ge::Matrix3d& xform)
{
    m_xforms.push_back(m_xform);
    m_xform = m_xform * xform;
    m_identity = m_xform.isIdentity();
}

void Vectorizer::popModelTransform()
{
    if (m_xforms.empty())
        return;
    m_xform = m_xforms.back();
    m_xforms.pop_back();
    m_identity = m_xform.isIdentity();
}

// ---- traits --------------------------------------------------------------------------

void Vectorizer::setColor(uint16_t colorIndex)
{
    if (colorIndex == 0)
        m_raw.color = cm::Color::byBlock();
    else if (colorIndex >= 256)
        m_raw.color = cm::Color::byLayer();
    else
        m_raw.color = cm::Color::fromIndex(colorIndex);
    m_dirty = true;
}

void Vectorizer::setTrueColor(const cm::Color& color)
{
    m_raw.color = color;
    m_dirty = true;
}

void Vectorizer::setLayer(const db::ObjectId& layer)
{
    m_raw.layer = layer;
    m_dirty = true;
}

void Vectorizer::setLineType(const db::ObjectId& linetype)
{
    m_raw.linetype = linetype;
    m_dirty = true;
}

void Vectorizer::setLineTypeScale(double scale)
{
    m_raw.ltscale = scale > 0.0 ? scale : 1.0;
    m_dirty = true;
}

void Vectorizer::setLineWeight(db::LineWeight lw)
{
    m_raw.lineWeight = lw;
    m_dirty = true;
}

void Vectorizer::setFillType(gi::FillType fill) { m_raw.fill = fill; }

void Vectorizer::setSelectionMarker(int64_t marker)
{
    m_raw.marker = marker;
    m_dirty = true;
}

void Vectorizer::setTransparency(uint8_t alpha)
{
    m_raw.alpha = alpha;
    m_dirty = true;
}

void Vectorizer::setDrawFlags(uint32_t flags) { m_raw.drawFlags = flags; }
void Vectorizer::setMaterial(const db::ObjectId& material) { m_raw.material = material; }

uint16_t Vectorizer::color() const
{
    int i = m_raw.color.colorIndex();
    return uint16_t(std::clamp(i, 0, 256));
}

// ---- viewport ------------------------------------------------------------------------

ge::Matrix3d Vectorizer::getModelToEyeTransform() const
{
    ge::Matrix3d w2e = m_view ? m_view->worldToEye : ge::Matrix3d();
    return m_identity ? w2e : w2e * m_xform;
}
ge::Matrix3d Vectorizer::getWorldToEyeTransform() const { return m_view ? m_view->worldToEye : ge::Matrix3d(); }
ge::Matrix3d Vectorizer::getEyeToWorldTransform() const { return m_view ? m_view->eyeToWorld : ge::Matrix3d(); }
ge::Matrix3d Vectorizer::getEyeToModelTransform() const
{
    ge::Matrix3d e2w = getEyeToWorldTransform();
    if (m_identity)
        return e2w;
    ge::Matrix3d inv;
    if (!m_xform.inverse(inv))
        return e2w;
    return inv * e2w;
}
ge::Matrix3d Vectorizer::getWorldToDeviceTransform() const { return m_view ? m_view->worldToDevice : ge::Matrix3d(); }
ge::Point2d Vectorizer::getNumPixelsInUnitSquare(const ge::Point3d&) const
{
    return m_view ? ge::Point2d(m_view->pixelsPerUnitX, m_view->pixelsPerUnitY) : ge::Point2d(1.0, 1.0);
}
ge::Point3d Vectorizer::getCameraLocation() const { return m_view ? m_view->position : ge::Point3d(); }
ge::Point3d Vectorizer::getCameraTarget() const { return m_view ? m_view->target : ge::Point3d(0.0, 0.0, -1.0); }
ge::Vector3d Vectorizer::getCameraUpVector() const { return m_view ? m_view->up : ge::Vector3d::kYAxis(); }
ge::Vector3d Vectorizer::viewDir() const { return getCameraLocation() - getCameraTarget(); }
void Vectorizer::getViewportDcCorners(ge::Point2d& lowerLeft, ge::Point2d& upperRight) const
{
    if (m_view) {
        lowerLeft = m_view->eyeLowerLeft;
        upperRight = m_view->eyeUpperRight;
    } else {
        gi::Viewport::getViewportDcCorners(lowerLeft, upperRight);
    }
}
db::ObjectId Vectorizer::viewportObjectId() const { return m_view ? m_view->viewportId : db::ObjectId(); }

} // namespace cad::gs::detail
