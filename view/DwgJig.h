#pragma once

#include "cad/RefPtr.h"
#include "cad/db/Dimension.h"
#include "cad/db/Entity.h"
#include "cad/ed/InputTracker.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Point3d.h"
#include "cad/gi/Drawable.h"
#include "cad/gs/Model.h"

#include <memory>

class PreviewStandIn;

// Jigs: the live previews of point prompts. A jig is the prompt's point tracker (the view
// gives it every cursor position) and a drawable the view draws over the cached scene while
// the prompt waits. A jig never changes what it shows: entities of the drawing are drawn
// through a transform at draw time, shapes are drawn as plain geometry, and copies made for
// a jig never enter the drawing. So nothing of a preview reaches the undo record, the
// reactors or a save.

// Base of the jigs: the current point (the last setValue), an extra entity drawn with the
// jig's own graphics, and the view it was added to.
class DwgJig : public cad::RefCounted, public cad::ed::PointDefTracker, public cad::gi::Drawable {
public:
    DwgJig();
    ~DwgJig() override;
    DwgJig(const DwgJig&) = delete;
    DwgJig& operator=(const DwgJig&) = delete;

    // Adds the jig over the view's scene (drawn with the drawing's layers and styles).
    int addDrawables(cad::gs::View* view) override;
    void removeDrawables(cad::gs::View* view) override;
    void setValue(const cad::ge::Point3d& point) override;
    cad::ge::Point3d basePoint() const override { return cad::ge::Point3d(); }

    const cad::ge::Point3d& currentPoint() const { return m_current; }
    void setExtraEntity(const cad::db::EntityPtr& entity) { m_extra = entity; }
    const cad::db::EntityPtr& extraEntity() const { return m_extra; }

    uint32_t setAttributes(cad::gi::DrawableTraits* traits) const override;
    bool worldDraw(cad::gi::WorldDraw* wd) const override;
    void viewportDraw(cad::gi::ViewportDraw* vd) const override {}

public:
    // Shows the stand-in instead of the entities the jig was given (before the jig is
    // added to a view).
    void setStandIn(std::shared_ptr<const PreviewStandIn> standIn);
    const PreviewStandIn* standIn() const { return m_standIn.get(); }

protected:
    // Entities the jig shows through previewTransform(): drawn as an overlay of their own,
    // vectorised once while the view's scale stays.
    void setKeptEntities(cad::db::EntityPtrArray entities);
    virtual cad::ge::Matrix3d previewTransform() const { return cad::ge::Matrix3d(); }
    // Asks the view for a new frame (the jig changed).
    void changed();
    static void drawLine(cad::gi::WorldDraw* wd, const cad::ge::Point3d& a, const cad::ge::Point3d& b);
    // Draws the entities through a transform (the entities themselves stay as they are).
    static void drawEntities(cad::gi::WorldDraw* wd, const cad::db::EntityPtrArray& entities,
                             const cad::ge::Matrix3d& xform);

    cad::ge::Point3d m_current;
    cad::db::EntityPtr m_extra;

private:
    class KeptEntities;
    cad::gs::View* m_view = nullptr;
    cad::RefPtr<cad::gs::Model> m_model;
    std::unique_ptr<KeptEntities> m_kept;
    std::shared_ptr<const PreviewStandIn> m_standIn;
};

using DwgJigPtr = cad::RefPtr<DwgJig>;

// Base of the jigs that draw their own preview: the extra entity, then the jig's geometry.
class DwgUserDrawJig : public DwgJig {
public:
    bool worldDraw(cad::gi::WorldDraw* wd) const override;

protected:
    // The jig's own geometry.
    virtual void drawPreview(cad::gi::WorldDraw* wd) const = 0;
};

// Drags entities: they are drawn offset by (current point - base point). The entities may
// be the drawing's own (opened for read), copies, or an outline; none of them is changed.
class DwgJigEntity : public DwgUserDrawJig {
public:
    DwgJigEntity(cad::db::EntityPtrArray entities, const cad::ge::Point3d& base);
    void setValue(const cad::ge::Point3d& point) override;
    cad::ge::Point3d basePoint() const override { return m_base; }
    // Moves the grab point: the entities are drawn offset by (current point - new base).
    void setBasePoint(const cad::ge::Point3d& base);
    void setRubberBand(bool on) { m_rubberBand = on; }
    const cad::db::EntityPtrArray& entities() const { return m_entities; }
    // The translation the preview shows.
    cad::ge::Matrix3d transform() const;

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;
    cad::ge::Matrix3d previewTransform() const override { return transform(); }

private:
    cad::db::EntityPtrArray m_entities;
    cad::ge::Point3d m_base;
    bool m_rubberBand = false;
};

// The next point from a base point: the extra entity and, with the flag, a rubber band.
class DwgJigPoint : public DwgJig {
public:
    DwgJigPoint(const cad::ge::Point3d& base, const cad::db::EntityPtr& extra, bool rubberBand);
    cad::ge::Point3d basePoint() const override { return m_base; }
    bool worldDraw(cad::gi::WorldDraw* wd) const override;

private:
    cad::ge::Point3d m_base;
    bool m_rubberBand;
};

// A rectangle from the first corner to the cursor, upright on the screen.
class RectFrameJig : public DwgUserDrawJig {
public:
    explicit RectFrameJig(const cad::ge::Point3d& firstCorner);
    cad::ge::Point3d basePoint() const override { return m_first; }
    void setValue(const cad::ge::Point3d& point) override;
    const cad::ge::Point3d& oppositeCorner() const { return m_opposite; }
    bool worldDraw(cad::gi::WorldDraw* wd) const override;
    void viewportDraw(cad::gi::ViewportDraw* vd) const override;

protected:
    void drawPreview(cad::gi::WorldDraw*) const override {}

private:
    cad::ge::Point3d m_first;
    cad::ge::Point3d m_opposite;
};

// A circle about the centre through the cursor, with its radius line.
class CircleJig : public DwgUserDrawJig {
public:
    explicit CircleJig(const cad::ge::Point3d& center) : m_center(center) {}
    cad::ge::Point3d basePoint() const override { return m_center; }

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;

private:
    cad::ge::Point3d m_center;
};

// An arc from the start point through the cursor to the end point.
class ArcJig : public DwgUserDrawJig {
public:
    ArcJig(const cad::ge::Point3d& start, const cad::ge::Point3d& end) : m_start(start), m_end(end) {}
    cad::ge::Point3d basePoint() const override { return m_end; }

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;

private:
    cad::ge::Point3d m_start;
    cad::ge::Point3d m_end;
};

// A polygon whose last vertex follows the cursor; the extra entity (a name text) stays
// centred in the vertices' box.
class PolygonJig : public DwgUserDrawJig {
public:
    PolygonJig() = default;
    cad::ge::Point3d basePoint() const override;
    void setValue(const cad::ge::Point3d& point) override;
    cad::ge::Point3dArray& vertices() { return m_vertices; }

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;

private:
    cad::ge::Point3dArray m_vertices;
};

// An aligned dimension (outside the drawing) whose dimension line follows the cursor.
class DimJig : public DwgUserDrawJig {
public:
    explicit DimJig(const cad::db::ObjectPtr<cad::db::AlignedDimension>& dimension) : m_dimension(dimension) {}
    cad::ge::Point3d basePoint() const override;
    void setValue(const cad::ge::Point3d& point) override;

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;

private:
    cad::db::ObjectPtr<cad::db::AlignedDimension> m_dimension;
};

// The entities mirrored about the line from the first point to the cursor.
class MirrorJig : public DwgUserDrawJig {
public:
    MirrorJig(cad::db::EntityPtrArray entities, const cad::ge::Point3d& firstPoint);
    cad::ge::Point3d basePoint() const override { return m_first; }
    // The mirroring the preview shows (identity while the points are closer than 1e-6).
    cad::ge::Matrix3d transform() const;

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;
    cad::ge::Matrix3d previewTransform() const override { return transform(); }

private:
    cad::db::EntityPtrArray m_entities;
    cad::ge::Point3d m_first;
};

// The entities turned about the base point by the angle from the X axis to the cursor.
class RotateJig : public DwgUserDrawJig {
public:
    RotateJig(cad::db::EntityPtrArray entities, const cad::ge::Point3d& base);
    cad::ge::Point3d basePoint() const override { return m_base; }
    void setValue(const cad::ge::Point3d& point) override;
    const cad::ge::Matrix3d& transform() const { return m_xform; }

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;
    cad::ge::Matrix3d previewTransform() const override { return m_xform; }

private:
    cad::db::EntityPtrArray m_entities;
    cad::ge::Point3d m_base;
    cad::ge::Matrix3d m_xform;
};

// The entities scaled about the base point by the cursor's distance (1 on the base point).
class ScaleJig : public DwgUserDrawJig {
public:
    ScaleJig(cad::db::EntityPtrArray entities, const cad::ge::Point3d& base);
    cad::ge::Point3d basePoint() const override { return m_base; }
    void setValue(const cad::ge::Point3d& point) override;
    const cad::ge::Matrix3d& transform() const { return m_xform; }
    double factor() const { return m_factor; }

protected:
    void drawPreview(cad::gi::WorldDraw* wd) const override;

private:
    cad::db::EntityPtrArray m_entities;
    cad::ge::Point3d m_base;
    cad::ge::Matrix3d m_xform;
    double m_factor = 1.0;
};
