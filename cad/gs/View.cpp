#include "cad/gs/View.h"

#include "cad/gi/Drawable.h"
#include "cad/gs/Canvas.h"
#include "cad/gs/Device.h"
#include "cad/gs/SelectionReactor.h"
#include "cad/gs/detail/ModelScene.h"
#include "cad/gs/detail/Render.h"
#include "cad/gs/detail/Vectorizer.h"

#include <algorithm>
#include <cmath>

namespace cad::gs {

namespace view_impl {

// Tables for drawables that belong to no database.
detail::DrawTables& transientTables()
{
    static detail::DrawTables tables(nullptr);
    return tables;
}

// What a selection reactor is told about the viewport of a node.
class SelectionViewportInfo final : public gi::Viewport {
public:
    SelectionViewportInfo(const detail::ViewInfo& v, const ge::Matrix3d& modelToWorld) : m_v(v), m_m2w(modelToWorld) {}
    ge::Matrix3d getModelToEyeTransform() const override { return m_v.worldToEye * m_m2w; }
    ge::Matrix3d getWorldToEyeTransform() const override { return m_v.worldToEye; }
    ge::Matrix3d getEyeToWorldTransform() const override { return m_v.eyeToWorld; }
    ge::Matrix3d getEyeToModelTransform() const override
    {
        ge::Matrix3d inv;
        if (!m_m2w.inverse(inv))
            return m_v.eyeToWorld;
        return inv * m_v.eyeToWorld;
    }
    ge::Matrix3d getWorldToDeviceTransform() const override { return m_v.worldToDevice; }
    ge::Point2d getNumPixelsInUnitSquare(const ge::Point3d&) const override
    {
        return ge::Point2d(m_v.pixelsPerUnitX, m_v.pixelsPerUnitY);
    }
    ge::Point3d getCameraLocation() const override { return m_v.position; }
    ge::Point3d getCameraTarget() const override { return m_v.target; }
    ge::Vector3d getCameraUpVector() const override { return m_v.up; }
    ge::Vector3d viewDir() const override { return m_v.position - m_v.target; }
    void getViewportDcCorners(ge::Point2d& ll, ge::Point2d& ur) const override
    {
        ll = m_v.eyeLowerLeft;
        ur = m_v.eyeUpperRight;
    }
    db::ObjectId viewportObjectId() const override { return m_v.viewportId; }

private:
    const detail::ViewInfo& m_v;
    ge::Matrix3d m_m2w;
};

// What besides the matrix decides how cached geometry looks.
uint64_t styleKeyOf(const detail::RenderParams& p, const Model* model)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    if (p.palette)
        for (ColorRef c : *p.palette)
            mix(c);
    mix(p.lineweights ? 1 : 0);
    mix(uint64_t(std::llround(p.pixelsPerLineweight * 1e9)));
    mix(uint64_t(std::llround(p.greekPixels * 1000)));
    mix(uint64_t(std::llround(p.hiddenTextPixels * 1000)));
    mix(model ? model->layerVisibilityStamp() : 0);
    mix(reinterpret_cast<uintptr_t>(model));
    return h;
}

int overlayRank(const RefPtr<Model>& m)
{
    if (!m)
        return 3;
    return m->renderType() == kMain ? 0 : (m->renderType() == kSprite ? 1 : 2);
}

} // namespace view_impl

using namespace view_impl;

RefPtr<View> View::create() { return RefPtr<View>(new View()); }

View::View() = default;

View::~View()
{
    for (Item& it : m_items)
        if (it.model)
            it.model->detachView(this);
}

void View::setDevice(Device* device)
{
    m_device = device;
    invalidate();
}

void View::changed() { invalidate(); }

void View::cameraMoved()
{
    // Rectangles waiting to be drawn are in the pixels of the camera before.
    bool onlyCamera = m_dirty.empty() && (!m_fullyInvalid || m_cameraOnly);
    invalidate();
    m_cameraOnly = onlyCamera;
}

// ---- camera --------------------------------------------------------------------------

void View::setView(const ge::Point3d& position, const ge::Point3d& target, const ge::Vector3d& upVector,
                   double fieldWidth, double fieldHeight, Projection projection)
{
    m_position = position;
    m_target = target;
    m_up = upVector.isZeroLength() ? ge::Vector3d::kYAxis() : upVector.normal();
    m_fieldWidth = std::fabs(fieldWidth);
    m_fieldHeight = std::fabs(fieldHeight);
    m_projection = projection;
    cameraMoved();
}

void View::setLensLength(double length)
{
    m_lensLength = length;
    changed();
}

void View::setMode(RenderMode mode)
{
    if (mode != m_mode) {
        m_mode = mode;
        changed();
    }
}

double View::aspect() const
{
    QRect r = deviceRect();
    if (r.width() <= 0 || r.height() <= 0)
        return 0.0;
    return double(r.width()) / double(r.height());
}

void View::effectiveField(double& w, double& h) const
{
    w = m_fieldWidth;
    h = m_fieldHeight;
    double a = aspect();
    if (a <= 0.0)
        return;
    if (h <= 0.0 && w <= 0.0)
        return;
    if (h <= 0.0 || w / h > a)
        h = w / a;
    else
        w = h * a;
}

double View::fieldWidth() const
{
    double w, h;
    effectiveField(w, h);
    return w;
}

double View::fieldHeight() const
{
    double w, h;
    effectiveField(w, h);
    return h;
}

void View::eyeAxes(ge::Vector3d& x, ge::Vector3d& y, ge::Vector3d& z) const
{
    z = (m_position - m_target).normal();
    if (z.isZeroLength())
        z = ge::Vector3d::kZAxis();
    x = m_up.crossProduct(z);
    if (x.isZeroLength())
        x = z.perpVector();
    x.normalize();
    y = z.crossProduct(x);
}

void View::dolly(const ge::Vector3d& v)
{
    ge::Vector3d x, y, z;
    eyeAxes(x, y, z);
    ge::Vector3d w = x * v.x + y * v.y + z * v.z;
    m_position += w;
    m_target += w;
    cameraMoved();
}

void View::roll(double angle)
{
    m_up = m_up.rotateBy(angle, m_position - m_target).normal();
    changed();
}

void View::orbit(double xAngle, double yAngle)
{
    ge::Vector3d x, y, z;
    eyeAxes(x, y, z);
    ge::Matrix3d r = ge::Matrix3d::rotation(yAngle, y, m_target) * ge::Matrix3d::rotation(xAngle, x, m_target);
    m_position = r * m_position;
    m_up = (r * m_up).normal();
    changed();
}

void View::zoom(double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    double w, h;
    effectiveField(w, h);
    m_fieldWidth = w / factor;
    m_fieldHeight = h / factor;
    changed();
}

void View::zoomExtents(const ge::Point3d& minPt, const ge::Point3d& maxPt)
{
    ge::Matrix3d w2e = viewingMatrix();
    ge::Extents3d e;
    for (int i = 0; i < 8; ++i)
        e.addPoint(
            w2e * ge::Point3d((i & 1) ? maxPt.x : minPt.x, (i & 2) ? maxPt.y : minPt.y, (i & 4) ? maxPt.z : minPt.z));
    zoomToEyeExtents(e, 1.0);
}

void View::zoomToEyeExtents(const ge::Extents3d& e, double margin)
{
    if (!e.isValidExtents())
        return;
    ge::Point3d c = e.center();
    double w = (e.maxPoint().x - e.minPoint().x) * margin;
    double h = (e.maxPoint().y - e.minPoint().y) * margin;
    ge::Vector3d x, y, z;
    eyeAxes(x, y, z);
    ge::Vector3d move = x * c.x + y * c.y;
    m_position += move;
    m_target += move;
    double tiny = 1e-10 * std::max({1.0, std::fabs(c.x), std::fabs(c.y)});
    if (w > tiny || h > tiny) {
        m_fieldWidth = w > tiny ? w : 0.0;
        m_fieldHeight = h > tiny ? h : 0.0;
        if (m_fieldWidth == 0.0)
            m_fieldWidth = m_fieldHeight * std::max(aspect(), 1e-6) * 1e-9;
        if (m_fieldHeight == 0.0)
            m_fieldHeight = m_fieldWidth / std::max(aspect(), 1e-6) * 1e-9;
    }
    changed();
}

bool View::viewExtents(ge::Extents3d& eyeExtents) const
{
    View* self = const_cast<View*>(this);
    self->prepareFrame();
    ge::Matrix3d w2e = viewingMatrix();
    ge::Extents3d ext;
    bool any = false;
    detail::ViewInfo info = viewInfo();
    for (const Item& it : m_items) {
        if (!it.block.isNull()) {
            if (it.model && it.model->extents(it.block, w2e, ext))
                any = true;
            continue;
        }
        detail::DrawTables* tables = it.model && it.model->tables() ? it.model->tables() : &transientTables();
        detail::Vectorizer vec(tables, it.model ? it.model->context() : nullptr, &info, gi::kForExtents);
        detail::EntityGeometry g;
        vec.vectorize(it.drawable, g);
        if (!g.box.isValidExtents())
            continue;
        any = true;
        for (int i = 0; i < 8; ++i)
            ext.addPoint(w2e * g.box.corner(i));
    }
    if (any)
        eyeExtents = ext;
    return any;
}

bool View::plotExtents(ge::Extents3d& eyeExtents) const
{
    const_cast<View*>(this)->prepareFrame();
    ge::Matrix3d w2e = viewingMatrix();
    ge::Extents3d ext;
    bool any = false;
    for (const Item& it : m_items)
        if (!it.block.isNull() && it.model && it.model->extents(it.block, w2e, ext))
            any = true;
    if (any)
        eyeExtents = ext;
    return any;
}

bool View::zoomToExtents(double marginFactor)
{
    ge::Extents3d e;
    if (!viewExtents(e))
        return false;
    zoomToEyeExtents(e, marginFactor);
    return true;
}

// ---- place on the device -------------------------------------------------------------

void View::setViewport(const ge::Point2d& lowerLeft, const ge::Point2d& upperRight)
{
    m_vpLowerLeft = lowerLeft;
    m_vpUpperRight = upperRight;
    changed();
}

void View::getViewport(ge::Point2d& lowerLeft, ge::Point2d& upperRight) const
{
    lowerLeft = m_vpLowerLeft;
    upperRight = m_vpUpperRight;
}

void View::getViewport(DCRect& r) const
{
    DCRect d = m_device ? m_device->outputRect() : DCRect();
    auto lerp = [](long a, long b, double t) { return long(std::lround(double(a) + double(b - a) * t)); };
    r.m_min.x = lerp(d.m_min.x, d.m_max.x, m_vpLowerLeft.x);
    r.m_max.x = lerp(d.m_min.x, d.m_max.x, m_vpUpperRight.x);
    r.m_min.y = lerp(d.m_min.y, d.m_max.y, m_vpLowerLeft.y);
    r.m_max.y = lerp(d.m_min.y, d.m_max.y, m_vpUpperRight.y);
}

QRect View::deviceRect() const
{
    DCRect r;
    getViewport(r);
    return QRect(int(r.left()), int(r.top()), int(r.width()), int(r.height()));
}

// ---- matrices ------------------------------------------------------------------------

ge::Matrix3d View::eyeToWorldMatrix() const
{
    ge::Vector3d x, y, z;
    eyeAxes(x, y, z);
    return ge::Matrix3d::coordSystem(m_target, x, y, z);
}

ge::Matrix3d View::viewingMatrix() const
{
    ge::Vector3d x, y, z;
    eyeAxes(x, y, z);
    ge::Matrix3d m;
    const ge::Vector3d axes[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        m.entry[r][0] = axes[r].x;
        m.entry[r][1] = axes[r].y;
        m.entry[r][2] = axes[r].z;
        m.entry[r][3] = -axes[r].dotProduct(m_target.asVector());
    }
    return m;
}

ge::Matrix3d View::projectionMatrix() const
{
    double w, h;
    effectiveField(w, h);
    ge::Matrix3d m;
    m.entry[0][0] = w > 0.0 ? 2.0 / w : 1.0;
    m.entry[1][1] = h > 0.0 ? 2.0 / h : 1.0;
    return m;
}

ge::Matrix3d View::screenMatrix() const
{
    DCRect r;
    getViewport(r);
    ge::Matrix3d m;
    double sx = double(r.m_max.x - r.m_min.x) * 0.5;
    double sy = double(r.m_max.y - r.m_min.y) * 0.5;
    m.entry[0][0] = sx;
    m.entry[0][3] = double(r.m_min.x) + sx;
    m.entry[1][1] = sy;
    m.entry[1][3] = double(r.m_min.y) + sy;
    return m;
}

ge::Matrix3d View::worldToDeviceMatrix() const { return screenMatrix() * projectionMatrix() * viewingMatrix(); }

ge::Point2d View::getNumPixelsInUnitSquare(const ge::Point3d&) const
{
    double w, h;
    effectiveField(w, h);
    QRect r = deviceRect();
    return ge::Point2d(w > 0.0 ? r.width() / w : 0.0, h > 0.0 ? r.height() / h : 0.0);
}

double View::pixelsPerUnit() const { return getNumPixelsInUnitSquare().x; }

ge::Point3d View::deviceToWorld(double x, double y) const
{
    ge::Matrix3d sp = screenMatrix() * projectionMatrix();
    ge::Matrix3d inv;
    if (!sp.inverse(inv))
        return m_target;
    ge::Point3d eye = inv * ge::Point3d(x, y, 0.0);
    eye.z = 0.0;
    return eyeToWorldMatrix() * eye;
}

ge::Point3d View::worldToDevice(const ge::Point3d& p) const { return worldToDeviceMatrix() * p; }

detail::ViewInfo View::viewInfo() const
{
    detail::ViewInfo v;
    v.worldToEye = viewingMatrix();
    v.eyeToWorld = eyeToWorldMatrix();
    v.worldToDevice = worldToDeviceMatrix();
    v.position = m_position;
    v.target = m_target;
    v.up = m_up;
    ge::Point2d ppu = getNumPixelsInUnitSquare();
    v.pixelsPerUnitX = ppu.x;
    v.pixelsPerUnitY = ppu.y;
    double w, h;
    effectiveField(w, h);
    v.eyeLowerLeft = ge::Point2d(-w * 0.5, -h * 0.5);
    v.eyeUpperRight = ge::Point2d(w * 0.5, h * 0.5);
    v.viewportId = m_viewportId;
    return v;
}

// ---- contents ------------------------------------------------------------------------

bool View::add(const gi::Drawable* drawable, Model* model)
{
    if (!drawable)
        return false;
    for (const Item& it : m_items)
        if (it.drawable == drawable)
            return false;
    Item item;
    item.drawable = drawable;
    item.model = model;
    m_items.push_back(item);
    if (model)
        model->attachView(this, db::ObjectId());
    requestRedraw();
    return true;
}

bool View::add(const db::ObjectId& blockId, Model* model)
{
    if (blockId.isNull() || !model)
        return false;
    for (const Item& it : m_items)
        if (it.block == blockId && it.model.get() == model)
            return false;
    Item item;
    item.block = blockId;
    item.model = model;
    m_items.push_back(item);
    model->attachView(this, blockId);
    invalidate();
    return true;
}

bool View::erase(const gi::Drawable* drawable)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->drawable != drawable)
            continue;
        RefPtr<Model> model = it->model;
        m_items.erase(it);
        if (model && std::none_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.model == model; }))
            model->detachView(this);
        requestRedraw();
        return true;
    }
    return false;
}

bool View::erase(const db::ObjectId& blockId)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->block != blockId || blockId.isNull())
            continue;
        RefPtr<Model> model = it->model;
        m_items.erase(it);
        if (model && std::none_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.model == model; }))
            model->detachView(this);
        invalidate();
        return true;
    }
    return false;
}

void View::eraseAll()
{
    for (Item& it : m_items)
        if (it.model)
            it.model->detachView(this);
    m_items.clear();
    invalidate();
}

bool View::hasOverlays() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const Item& i) { return i.drawable != nullptr; });
}

std::vector<Model*> View::models() const
{
    std::vector<Model*> out;
    for (const Item& it : m_items)
        if (it.model && std::find(out.begin(), out.end(), it.model.get()) == out.end())
            out.push_back(it.model.get());
    return out;
}

// ---- redrawing -----------------------------------------------------------------------

void View::invalidate()
{
    m_fullyInvalid = true;
    m_cameraOnly = false;
    m_dirty.clear();
    requestRedraw();
}

void View::invalidate(const DCRect& rect)
{
    invalidate(QRect(int(rect.left()), int(rect.top()), int(rect.width()), int(rect.height())));
}

void View::invalidate(const QRect& r)
{
    if (m_fullyInvalid && !m_cameraOnly)
        return;
    QRect clipped = r.intersected(deviceRect());
    if (clipped.isEmpty())
        return;
    for (QRect& d : m_dirty) {
        if (d.contains(clipped))
            return;
        if (clipped.contains(d)) {
            d = clipped;
            requestRedraw();
            return;
        }
    }
    if (m_dirty.size() >= 48) {
        invalidate();
        return;
    }
    m_dirty.push_back(clipped);
    requestRedraw();
}

void View::invalidateWorldBox(const ge::Extents3d& b)
{
    if ((m_fullyInvalid && !m_cameraOnly) || !b.isValidExtents())
        return;
    ge::Matrix3d m = worldToDeviceMatrix();
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (int i = 0; i < 8; ++i) {
        ge::Point3d d = m * b.corner(i);
        xmin = std::min(xmin, d.x);
        xmax = std::max(xmax, d.x);
        ymin = std::min(ymin, d.y);
        ymax = std::max(ymax, d.y);
    }
    // Room for wide lines and rounding.
    double pad = m_lineweights ? 2.0 + 2.11 / 25.4 * (m_device ? m_device->dpi() : 96.0) : 3.0;
    QRect dr = deviceRect();
    xmin = std::max(xmin - pad, double(dr.left()) - 1.0);
    ymin = std::max(ymin - pad, double(dr.top()) - 1.0);
    xmax = std::min(xmax + pad, double(dr.right()) + 2.0);
    ymax = std::min(ymax + pad, double(dr.bottom()) + 2.0);
    if (xmax < xmin || ymax < ymin)
        return;
    invalidate(QRect(QPoint(int(std::floor(xmin)), int(std::floor(ymin))),
                     QPoint(int(std::ceil(xmax)), int(std::ceil(ymax)))));
}

void View::requestRedraw()
{
    if (m_device)
        m_device->requestRedraw();
}

bool View::takeInvalid(std::vector<QRect>& rects)
{
    bool full = m_fullyInvalid;
    if (full)
        rects.push_back(deviceRect());
    else
        rects.insert(rects.end(), m_dirty.begin(), m_dirty.end());
    m_fullyInvalid = false;
    m_cameraOnly = false;
    m_dirty.clear();
    return full;
}

bool View::takeScroll(QPoint& shift)
{
    if (!m_fullyInvalid || !m_cameraOnly || !m_drawn || deviceRect() != m_drawnRect)
        return false;
    const ge::Matrix3d m = worldToDeviceMatrix();
    const auto& a = m.entry;
    const auto& b = m_drawnMatrix.entry;
    double scale = std::fabs(a[0][0]) + std::fabs(a[0][1]) + std::fabs(a[1][0]) + std::fabs(a[1][1]);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(a[r][c] - b[r][c]) <= 1e-9 * scale))
                return false;
    double dx = a[0][3] - b[0][3], dy = a[1][3] - b[1][3];
    QRect vr = deviceRect();
    if (!(std::fabs(dx - std::round(dx)) < 0.01 && std::fabs(dy - std::round(dy)) < 0.01)
        || !(std::fabs(dx) < vr.width() && std::fabs(dy) < vr.height()))
        return false;
    shift = QPoint(int(std::lround(dx)), int(std::lround(dy)));
    // What the move brings into sight, with the rectangles that changed meanwhile.
    std::vector<QRect> dirty;
    dirty.swap(m_dirty);
    m_fullyInvalid = false;
    m_cameraOnly = false;
    m_drawnMatrix = m;
    if (shift.x() > 0)
        invalidate(QRect(vr.left(), vr.top(), shift.x(), vr.height()));
    else if (shift.x() < 0)
        invalidate(QRect(vr.right() + 1 + shift.x(), vr.top(), -shift.x(), vr.height()));
    if (shift.y() > 0)
        invalidate(QRect(vr.left(), vr.top(), vr.width(), shift.y()));
    else if (shift.y() < 0)
        invalidate(QRect(vr.left(), vr.bottom() + 1 + shift.y(), vr.width(), -shift.y()));
    for (const QRect& r : dirty)
        invalidate(r);
    return true;
}

void View::setLineweightDisplay(bool on)
{
    if (on != m_lineweights) {
        m_lineweights = on;
        invalidate();
    }
}

void View::prepareFrame()
{
    for (Model* m : models())
        m->prepare(this);
}

void View::renderScene(Canvas& canvas, const QRect& clip, bool cleared)
{
    QRect vr = deviceRect().intersected(clip);
    if (vr.isEmpty())
        return;
    // Drawn whole, or in part at the matrix the kept pixels were drawn at.
    if (vr == deviceRect()) {
        m_drawn = true;
        m_drawnMatrix = worldToDeviceMatrix();
        m_drawnRect = vr;
    }
    canvas.setClipRect(&vr);
    ColorRef bg = m_device ? m_device->getBackgroundColor() : 0;
    if (!cleared)
        canvas.clearRect(vr, bg);
    ge::Matrix3d sp = screenMatrix() * projectionMatrix();
    ge::Matrix3d inv;
    if (!sp.inverse(inv)) {
        canvas.setClipRect(nullptr);
        return;
    }
    // The eye rectangle of the clip, a little larger for wide lines.
    double pad = m_lineweights ? 2.0 + 2.11 / 25.4 * (m_device ? m_device->dpi() : 96.0) : 2.0;
    ge::Point3d a = inv * ge::Point3d(vr.left() - pad, vr.top() - pad, 0.0);
    ge::Point3d b = inv * ge::Point3d(vr.right() + 1 + pad, vr.bottom() + 1 + pad, 0.0);
    double exmin = std::min(a.x, b.x), exmax = std::max(a.x, b.x);
    double eymin = std::min(a.y, b.y), eymax = std::max(a.y, b.y);
    for (const Item& it : m_items) {
        if (it.block.isNull() || !it.model || !it.model->tables())
            continue;
        detail::RenderParams params;
        params.worldToDevice = worldToDeviceMatrix();
        params.palette = m_device ? &m_device->logicalPalette() : &darkBackgroundPalette();
        params.tables = it.model->tables();
        params.layerVisible = &it.model->layerVisibility();
        params.lineweights = m_lineweights;
        params.pixelsPerLineweight = (m_device ? m_device->dpi() : 96.0) / 2540.0;
        detail::setTextRule(params, it.model->context() && it.model->context()->isPlotGeneration(),
                            m_device ? m_device->dpi() : 96.0);
        params.deviceRect = QRectF(deviceRect());
        params.cullRect = QRectF(vr);
        params.styleKey = styleKeyOf(params, it.model.get());
        detail::GeometryRenderer renderer(params);
        it.model->drawScene(it.block, this, renderer, canvas, exmin, exmax, eymin, eymax);
    }
    canvas.setClipRect(nullptr);
}

void View::renderOverlays(Canvas& canvas)
{
    bool any = std::any_of(m_items.begin(), m_items.end(), [](const Item& i) { return i.drawable != nullptr; });
    if (!any)
        return;
    QRect vr = deviceRect();
    canvas.setClipRect(&vr);
    detail::ViewInfo info = viewInfo();
    detail::EntityGeometry g;
    for (int rank = 0; rank <= 3; ++rank) {
        for (Item& it : m_items) {
            if (!it.drawable || overlayRank(it.model) != rank)
                continue;
            detail::DrawTables* tables = it.model && it.model->tables() ? it.model->tables() : &transientTables();
            const bool keeps = it.drawable->keepsOverlayGeometry();
            detail::EntityGeometry* drawn = &g;
            if (!keeps || !it.kept || it.keptScale != info.pixelsPerUnitX) {
                if (keeps) {
                    it.kept = std::make_shared<detail::EntityGeometry>();
                    it.keptScale = info.pixelsPerUnitX;
                    drawn = it.kept.get();
                }
                detail::Vectorizer vec(tables, it.model ? it.model->context() : nullptr, &info, gi::kForDisplay);
                vec.setDeviation(0.25 / std::max(1e-300, info.pixelsPerUnitX));
                vec.vectorize(it.drawable, *drawn);
            } else {
                drawn = it.kept.get();
            }
            detail::RenderParams params;
            params.worldToDevice = keeps ? info.worldToDevice * it.drawable->overlayTransform() : info.worldToDevice;
            params.palette = m_device ? &m_device->logicalPalette() : &darkBackgroundPalette();
            params.tables = tables;
            params.layerVisible = it.model ? &it.model->layerVisibility() : nullptr;
            params.lineweights = m_lineweights;
            params.pixelsPerLineweight = (m_device ? m_device->dpi() : 96.0) / 2540.0;
            detail::setTextRule(params, it.model && it.model->context() && it.model->context()->isPlotGeneration(),
                                m_device ? m_device->dpi() : 96.0);
            params.deviceRect = QRectF(vr);
            detail::GeometryRenderer renderer(params);
            renderer.draw(*drawn, canvas);
        }
    }
    canvas.setClipRect(nullptr);
}

// ---- selection -----------------------------------------------------------------------

void View::select(const DCPoint* points, int nPoints, SelectionReactor* reactor, SelectionMode mode)
{
    if (!reactor || !points || nPoints < 1)
        return;
    // A held scene is hit as it shows: what changed meanwhile is vectorised once the hold
    // ends (a snap while many pasted entities wait would vectorise them all at once).
    const bool held = m_device && m_device->isSceneHeld();
    if (!held)
        prepareFrame();
    detail::SelectionShape shape;
    shape.xmin = shape.ymin = 1e300;
    shape.xmax = shape.ymax = -1e300;
    for (int i = 0; i < nPoints; ++i) {
        shape.xmin = std::min(shape.xmin, double(points[i].x));
        shape.xmax = std::max(shape.xmax, double(points[i].x));
        shape.ymin = std::min(shape.ymin, double(points[i].y));
        shape.ymax = std::max(shape.ymax, double(points[i].y));
    }
    if (nPoints == 1) {
        shape.xmin -= 0.5, shape.xmax += 0.5;
        shape.ymin -= 0.5, shape.ymax += 0.5;
    }
    shape.window = mode == kWindow || mode == kWPoly;
    // Only what the view shows can be hit.
    QRect vr = deviceRect();
    shape.xmin = std::max(shape.xmin, double(vr.left()));
    shape.ymin = std::max(shape.ymin, double(vr.top()));
    shape.xmax = std::min(shape.xmax, double(vr.left() + vr.width()));
    shape.ymax = std::min(shape.ymax, double(vr.top() + vr.height()));
    if (shape.xmin > shape.xmax || shape.ymin > shape.ymax)
        return;
    ge::Matrix3d sp = screenMatrix() * projectionMatrix();
    ge::Matrix3d inv;
    if (!sp.inverse(inv))
        return;
    ge::Point3d a = inv * ge::Point3d(shape.xmin - 1.0, shape.ymin - 1.0, 0.0);
    ge::Point3d b = inv * ge::Point3d(shape.xmax + 1.0, shape.ymax + 1.0, 0.0);
    double exmin = std::min(a.x, b.x), exmax = std::max(a.x, b.x);
    double eymin = std::min(a.y, b.y), eymax = std::max(a.y, b.y);
    detail::ViewInfo info = viewInfo();

    // Reports the hits of one geometry; answers false when the selection is to stop.
    auto reportHits = [&](const detail::EntityGeometry& g, detail::GeometryRenderer& renderer) {
        std::vector<std::pair<uint16_t, int64_t>> hits;
        detail::hitTestGeometry(g, renderer, shape,
                                [&](uint16_t path, int64_t marker) { hits.emplace_back(path, marker); });
        for (const auto& [path, marker] : hits) {
            const detail::NestedPath& np = g.paths[path];
            size_t n = np.nodes.size();
            std::vector<gi::PathNode> nodes(n);
            for (size_t i = n; i-- > 0;) {
                // The transform of an outer node is that of the path that ends at it.
                ge::Matrix3d xform;
                if (i == 0) {
                    xform = np.modelToWorld;
                } else if (i + 1 < n) {
                    for (const detail::NestedPath& other : g.paths) {
                        if (other.nodes.size() != n - i)
                            continue;
                        bool same = true;
                        for (size_t k = 0; k < other.nodes.size() && same; ++k)
                            same = other.nodes[k].id == np.nodes[i + k].id
                                   && other.nodes[k].drawable == np.nodes[i + k].drawable;
                        if (same) {
                            xform = other.modelToWorld;
                            break;
                        }
                    }
                }
                nodes[i] = gi::PathNode(i + 1 < n ? &nodes[i + 1] : nullptr, np.nodes[i].id, np.nodes[i].drawable,
                                        i == 0 ? marker : 0, xform);
            }
            SelectionViewportInfo vp(info, np.modelToWorld);
            uint32_t r = reactor->selected(nodes[0], vp);
            if (r == SelectionReactor::kBreak)
                return 0;
            if (r == SelectionReactor::kSkip)
                return 1;
        }
        return 2;
    };

    // Drawables over the scene first (they are on top), then the scenes, topmost first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (!it->drawable || !it->model)
            continue;
        detail::DrawTables* tables = it->model->tables() ? it->model->tables() : &transientTables();
        detail::Vectorizer vec(tables, it->model->context(), &info, gi::kForSelection);
        detail::EntityGeometry g;
        vec.vectorize(it->drawable, g);
        detail::RenderParams params;
        params.worldToDevice = info.worldToDevice;
        params.tables = tables;
        params.layerVisible = &it->model->layerVisibility();
        params.deviceRect = QRectF(deviceRect());
        detail::GeometryRenderer renderer(params);
        if (reportHits(g, renderer) == 0)
            return;
    }
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (it->block.isNull() || !it->model || !it->model->tables())
            continue;
        detail::ModelScene* scene = it->model->scene(it->block);
        if (!scene)
            continue;
        detail::RenderParams params;
        params.worldToDevice = info.worldToDevice;
        params.tables = it->model->tables();
        params.layerVisible = &it->model->layerVisibility();
        params.deviceRect = QRectF(deviceRect());
        detail::GeometryRenderer renderer(params);
        detail::EyeRectTest test(info.worldToEye, exmin, exmax, eymin, eymax);
        std::vector<detail::CachedEntity*> found;
        scene->candidates(test, found, true);
        for (detail::CachedEntity* ce : found) {
            if (held && ce->id.isErased())
                continue;
            if (reportHits(ce->geom, renderer) == 0)
                return;
        }
    }
}

} // namespace cad::gs
