/*
 * Draws the previews of point prompts as overlays on a view. Each cursor position arrives through
 * setValue, which stores the point and asks the view for a new frame; the frame then calls the
 * draw methods, which read the stored state. Entities handed over at construction sit in a
 * separate drawable that asks the jig for its current transform, while lines and shapes are drawn
 * afresh by the jig itself. Both drawables are registered with the view by raw pointer, so they
 * have to be erased from it before they are destroyed.
 */
#include "view/DwgJig.h"

#include "cad/ge/CircArc3d.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Line3d.h"
#include "cad/gi/WorldDraw.h"
#include "cad/gs/View.h"
#include "view/PreviewStandIn.h"

#include <cmath>
#include <numbers>
#include <utility>

using cad::ge::Matrix3d;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace dwgjig_detail {

// The scene's model of the view: the jig draws with the drawing's layers and styles.
cad::gs::Model* mainModelOf(cad::gs::View* view)
{
    // Takes the first main model that has a database; null tells addDrawables to fall back on a
    // model of the jig's own.
    for (cad::gs::Model* m : view->models())
        if (m->renderType() == cad::gs::kMain && m->database())
            return m;
    return nullptr;
}

// Centre of a box in x and y, z 0.
Point3d boxCenter(const cad::ge::Extents3d& e)
{
    return Point3d((e.minPoint().x + e.maxPoint().x) / 2.0, (e.minPoint().y + e.maxPoint().y) / 2.0, 0.0);
}

} // namespace dwgjig_detail

using namespace dwgjig_detail;

// ---- DwgJig ------------------------------------------------------------------------------

class DwgJig::KeptEntities : public cad::gi::Drawable {
public:
    // Keeps a reference to the jig, which owns this object and so outlives it. The jig may still
    // be under construction here, so the reference is only stored.
    KeptEntities(const DwgJig& jig, cad::db::EntityPtrArray entities, std::shared_ptr<const PreviewStandIn> standIn)
        : m_jig(jig), m_entities(std::move(entities)), m_standIn(std::move(standIn))
    {
    }
    uint32_t setAttributes(cad::gi::DrawableTraits*) const override { return kDrawableIsAnEntity; }
    bool worldDraw(cad::gi::WorldDraw* wd) const override
    {
        if (wd->regenType() == cad::gi::kForExtents)
            return true;
        if (m_standIn)
            m_standIn->draw(wd);
        else
            drawEntities(wd, m_entities, Matrix3d());
        return true;
    }
    bool keepsOverlayGeometry() const override { return true; }
    // Asked of the jig anew, so moving the cursor changes only this matrix and not the kept
    // geometry.
    Matrix3d overlayTransform() const override { return m_jig.previewTransform(); }

private:
    const DwgJig& m_jig;
    cad::db::EntityPtrArray m_entities;
    std::shared_ptr<const PreviewStandIn> m_standIn;
};

DwgJig::DwgJig() = default;

DwgJig::~DwgJig()
{
    // Still set only if removeDrawables has not run for this view. The erasing comes before m_kept
    // is freed, so the view is not left with pointers to dead drawables.
    if (m_view) {
        m_view->erase(this);
        if (m_kept)
            m_view->erase(m_kept.get());
    }
}

void DwgJig::setKeptEntities(cad::db::EntityPtrArray entities)
{
    m_kept = std::make_unique<KeptEntities>(*this, std::move(entities), m_standIn);
}

void DwgJig::setStandIn(std::shared_ptr<const PreviewStandIn> standIn)
{
    m_standIn = std::move(standIn);
    m_kept = std::make_unique<KeptEntities>(*this, cad::db::EntityPtrArray(), m_standIn);
}

int DwgJig::addDrawables(cad::gs::View* view)
{
    if (!view)
        return 0;
    // A jig belongs to one view at a time, so moving to another view first takes it out of the old
    // one.
    if (m_view && m_view != view)
        removeDrawables(m_view);
    m_view = view;
    cad::gs::Model* model = mainModelOf(view);
    if (!model) {
        // No drawing in the view: the jig draws in a model of its own, over everything else.
        if (!m_model)
            m_model = cad::gs::Model::create(cad::gs::kDirect);
        model = m_model.get();
    }
    // Kept entities go in before the jig, and into the same model. The result is 1 even when both
    // were added.
    if (m_kept)
        view->add(m_kept.get(), model);
    view->add(this, model);
    return 1;
}

void DwgJig::removeDrawables(cad::gs::View* view)
{
    if (!view)
        return;
    view->erase(this);
    if (m_kept)
        view->erase(m_kept.get());
    // Erasing from some other view leaves the remembered one in place, so redraws and the
    // destructor still reach it.
    if (view == m_view)
        m_view = nullptr;
}

void DwgJig::setValue(const Point3d& point)
{
    m_current = point;
    changed();
}

void DwgJig::changed()
{
    if (m_view)
        m_view->requestRedraw();
}

uint32_t DwgJig::setAttributes(cad::gi::DrawableTraits*) const { return kDrawableIsAnEntity; }

bool DwgJig::worldDraw(cad::gi::WorldDraw* wd) const
{
    // A preview is no part of the drawing's extents.
    if (wd->regenType() == cad::gi::kForExtents)
        return true;
    if (m_extra)
        wd->geometry().draw(m_extra.get());
    return true;
}

void DwgJig::drawLine(cad::gi::WorldDraw* wd, const Point3d& a, const Point3d& b)
{
    const Point3d points[2] = {a, b};
    wd->geometry().polyline(2, points);
}

void DwgJig::drawEntities(cad::gi::WorldDraw* wd, const cad::db::EntityPtrArray& entities, const Matrix3d& xform)
{
    cad::gi::Geometry& g = wd->geometry();
    // The transform is pushed and popped under the same flag, which keeps the geometry's transform
    // stack balanced. Null entries are skipped.
    const bool moved = !xform.isIdentity();
    if (moved)
        g.pushModelTransform(xform);
    for (const cad::db::EntityPtr& e : entities)
        if (e)
            g.draw(e.get());
    if (moved)
        g.popModelTransform();
}

// ---- DwgUserDrawJig ------------------------------------------------------------------------

bool DwgUserDrawJig::worldDraw(cad::gi::WorldDraw* wd) const
{
    if (wd->regenType() == cad::gi::kForExtents)
        return true;
    if (m_extra)
        wd->geometry().draw(m_extra.get());
    drawPreview(wd);
    return true;
}

// ---- DwgJigEntity --------------------------------------------------------------------------

DwgJigEntity::DwgJigEntity(cad::db::EntityPtrArray entities, const Point3d& base)
    : m_entities(std::move(entities)), m_base(base)
{
    // Starting on the base point makes the first offset zero, so the entities appear in place
    // until the cursor moves.
    m_current = base;
    setKeptEntities(m_entities);
}

void DwgJigEntity::setValue(const Point3d& point) { DwgJig::setValue(point); }

void DwgJigEntity::setBasePoint(const Point3d& base)
{
    m_base = base;
    changed();
}

// With base (2, 1) and cursor (5, 5) the entities are shown shifted by (3, 4).
Matrix3d DwgJigEntity::transform() const { return Matrix3d::translation(m_current - m_base); }

void DwgJigEntity::drawPreview(cad::gi::WorldDraw* wd) const
{
    if (m_rubberBand)
        drawLine(wd, m_base, m_current);
}

// ---- DwgJigPoint ---------------------------------------------------------------------------

DwgJigPoint::DwgJigPoint(const Point3d& base, const cad::db::EntityPtr& extra, bool rubberBand)
    : m_base(base), m_rubberBand(rubberBand)
{
    m_current = base;
    m_extra = extra;
}

bool DwgJigPoint::worldDraw(cad::gi::WorldDraw* wd) const
{
    if (wd->regenType() == cad::gi::kForExtents)
        return true;
    if (m_extra)
        wd->geometry().draw(m_extra.get());
    if (m_rubberBand)
        drawLine(wd, m_base, m_current);
    return true;
}

// ---- RectFrameJig --------------------------------------------------------------------------

RectFrameJig::RectFrameJig(const Point3d& firstCorner) : m_first(firstCorner), m_opposite(firstCorner)
{
    m_current = firstCorner;
}

void RectFrameJig::setValue(const Point3d& point)
{
    m_opposite = point;
    DwgJig::setValue(point);
}

bool RectFrameJig::worldDraw(cad::gi::WorldDraw* wd) const
{
    if (wd->regenType() == cad::gi::kForExtents)
        return true;
    if (m_extra)
        wd->geometry().draw(m_extra.get());
    // False, unlike the other jigs: the rectangle depends on the view's orientation and is drawn
    // in viewportDraw.
    return false;
}

void RectFrameJig::viewportDraw(cad::gi::ViewportDraw* vd) const
{
    // Upright on the screen: the corners are taken in eye coordinates.
    const Matrix3d toEye = vd->viewport().getWorldToEyeTransform();
    const Matrix3d toWorld = vd->viewport().getEyeToWorldTransform();
    // With eye corners a (0, 0) and b (4, 3) the other two become (0, 3) and (4, 0), then go back
    // to world coordinates. In a twisted view the sides therefore follow the screen and not the
    // world axes.
    const Point3d a = toEye * m_first;
    const Point3d b = toEye * m_opposite;
    const Point3d corners[4] = {m_first, toWorld * Point3d(a.x, b.y, b.z), m_opposite,
                                toWorld * Point3d(b.x, a.y, b.z)};
    vd->subEntityTraits().setFillType(cad::gi::kFillNever);
    vd->geometry().polygon(4, corners);
}

// ---- CircleJig, ArcJig ---------------------------------------------------------------------

void CircleJig::drawPreview(cad::gi::WorldDraw* wd) const
{
    drawLine(wd, m_center, m_current);
    const double r = m_center.distanceTo(m_current);
    // With the cursor on the centre there is no circle to draw.
    if (r > 0.0)
        wd->geometry().circle(m_center, r, Vector3d(0, 0, 1));
}

void ArcJig::drawPreview(cad::gi::WorldDraw* wd) const
{
    drawLine(wd, m_end, m_current);
    const Vector3d a = m_current - m_start, b = m_end - m_start;
    // Three points on one line make no arc.
    if (std::fabs(a.x * b.y - a.y * b.x) < 1e-12 * std::max(1.0, a.length() * b.length()))
        return;
    try {
        const cad::ge::CircArc3d arc(m_start, m_current, m_end);
        const Vector3d startVector = m_start - arc.center();
        const Vector3d endVector = m_end - arc.center();
        double sweep = startVector.angleTo(endVector, arc.normal());
        // The sweep has to be positive to run from start to end about the normal: -π/2 becomes
        // 3π/2, and 0 a full turn.
        if (sweep <= 0.0)
            sweep += 2.0 * std::numbers::pi;
        wd->geometry().circularArc(arc.center(), arc.radius(), arc.normal(), startVector.normal(), sweep);
    } catch (const cad::Error&) {
        // No arc through these points.
    }
}

// ---- PolygonJig ----------------------------------------------------------------------------

Point3d PolygonJig::basePoint() const
{
    // The last vertex given (the one before the moving vertex).
    if (m_vertices.size() >= 2)
        return m_vertices[m_vertices.size() - 2];
    return m_vertices.empty() ? m_current : m_vertices.back();
}

void PolygonJig::setValue(const Point3d& point)
{
    DwgJig::setValue(point);
    if (m_vertices.empty())
        return;
    // Overwrites the last vertex, so whoever fills vertices() must append a place for the moving
    // point first, or a fixed vertex is lost.
    m_vertices.back() = point;
    if (!m_extra)
        return;
    cad::ge::Extents3d textBox;
    if (!m_extra->getGeomExtents(textBox))
        return;
    cad::ge::Extents3d box;
    for (const Point3d& p : m_vertices)
        box.addPoint(p);
    // Moves the extra entity itself. A text box centred on (1, 1) in vertices spanning (0, 0) to
    // (10, 6) shifts by (4, 2). Both centres have z 0, so its height stays, and measuring anew on
    // each call keeps shifts from adding up.
    m_extra->transformBy(Matrix3d::translation(boxCenter(box) - boxCenter(textBox)));
}

void PolygonJig::drawPreview(cad::gi::WorldDraw* wd) const
{
    if (m_vertices.size() < 2)
        return;
    wd->subEntityTraits().setFillType(cad::gi::kFillNever);
    wd->geometry().polygon(int(m_vertices.size()), m_vertices.data());
}

// ---- DimJig --------------------------------------------------------------------------------

Point3d DimJig::basePoint() const { return m_dimension ? m_dimension->xLine2Point() : m_current; }

void DimJig::setValue(const Point3d& point)
{
    // Changes the dimension object itself, which is why it has to stay outside the drawing.
    if (m_dimension)
        m_dimension->setDimLinePoint(point);
    DwgJig::setValue(point);
}

void DimJig::drawPreview(cad::gi::WorldDraw* wd) const
{
    if (m_dimension)
        wd->geometry().draw(m_dimension.get());
}

// ---- MirrorJig -----------------------------------------------------------------------------

MirrorJig::MirrorJig(cad::db::EntityPtrArray entities, const Point3d& firstPoint)
    : m_entities(std::move(entities)), m_first(firstPoint)
{
    m_current = firstPoint;
    setKeptEntities(m_entities);
}

Matrix3d MirrorJig::transform() const
{
    // Two points this close give no dependable direction for a mirror line.
    if (m_first.distanceTo(m_current) < 1e-6)
        return Matrix3d();
    return Matrix3d::mirroring(cad::ge::Line3d::through(m_first, m_current));
}

void MirrorJig::drawPreview(cad::gi::WorldDraw* wd) const { drawLine(wd, m_first, m_current); }

// ---- RotateJig, ScaleJig -------------------------------------------------------------------

RotateJig::RotateJig(cad::db::EntityPtrArray entities, const Point3d& base)
    : m_entities(std::move(entities)), m_base(base)
{
    m_current = base;
    setKeptEntities(m_entities);
}

void RotateJig::setValue(const Point3d& point)
{
    DwgJig::setValue(point);
    const Vector3d v = point - m_base;
    double angle = std::atan2(v.y, v.x);
    // atan2 gives -π to π; negative angles are turned into the range up to 2π, so a cursor
    // straight below the base gives 3π/2 instead of -π/2. On the base point itself the angle is 0.
    if (angle < 0.0)
        angle += 2.0 * std::numbers::pi;
    m_xform = Matrix3d::rotation(angle, Vector3d(0, 0, 1), m_base);
}

void RotateJig::drawPreview(cad::gi::WorldDraw* wd) const { drawLine(wd, m_base, m_current); }

ScaleJig::ScaleJig(cad::db::EntityPtrArray entities, const Point3d& base)
    : m_entities(std::move(entities)), m_base(base)
{
    m_current = base;
    setKeptEntities(m_entities);
}

void ScaleJig::setValue(const Point3d& point)
{
    DwgJig::setValue(point);
    double factor = point.distanceTo(m_base);
    // The distance in drawing units is the factor: 2.5 units away gives 2.5. Near the base point 1
    // is used, since a factor of almost zero would collapse everything onto that point.
    if (factor > -1e-6 && factor < 1e-6)
        factor = 1.0;
    m_factor = factor;
    m_xform = Matrix3d::scaling(factor, m_base);
}

void ScaleJig::drawPreview(cad::gi::WorldDraw* wd) const { drawLine(wd, m_base, m_current); }
