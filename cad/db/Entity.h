#pragma once

#include "cad/cm/Color.h"
#include "cad/db/LineWeight.h"
#include "cad/db/Object.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gi/Drawable.h"

#include <vector>

namespace cad::db {

class Entity;
using EntityPtr = ObjectPtr<Entity>;
using EntityPtrArray = std::vector<EntityPtr>;

// Object snap modes.
enum OsnapMode {
    kOsModeEnd = 1,
    kOsModeMid = 2,
    kOsModeCen = 3,
    kOsModeNode = 4,
    kOsModeQuad = 5,
    kOsModeIntersec = 6,
    kOsModeIns = 7,
    kOsModePerp = 8,
    kOsModeTan = 9,
    kOsModeNear = 10,
    kOsModeApint = 11,
    kOsModePar = 12,
    kOsModeStart = 13,
};

// How intersections are computed.
enum Intersect { kOnBothOperands = 0, kExtendThis = 1, kExtendArg = 2, kExtendBoth = 3 };

// Base of everything drawn: layer, colour, linetype and its scale, lineweight,
// visibility, and the protocols of geometry (extents, transforms, snap points, grips,
// intersections, drawing).
class Entity : public Object, public gi::Drawable {
    CAD_DB_DECLARE_ABSTRACT(Entity)
public:
    // Layer
    const ObjectId& layerId() const { return m_layer; }
    // Name of the layer, resolved in the entity's database (empty when none).
    QString layer() const;
    void setLayer(const ObjectId& layer, bool doSubents = true, bool allowHiddenLayer = false);
    // Sets the layer by name; raises cad::Error when the database has no such layer.
    void setLayer(const QString& name, bool doSubents = true, bool allowHiddenLayer = false);

    // Colour
    const cm::Color& color() const { return m_color; }
    int colorIndex() const { return m_color.colorIndex(); }
    void setColor(const cm::Color& color, bool doSubents = true);
    void setColorIndex(int index, bool doSubents = true);

    // Linetype
    const ObjectId& linetypeId() const { return m_linetype; }
    QString linetype() const;
    void setLinetype(const ObjectId& id, bool doSubents = true);
    void setLinetype(const QString& name, bool doSubents = true);
    double linetypeScale() const { return m_linetypeScale; }
    void setLinetypeScale(double scale, bool doSubents = true);

    LineWeight lineWeight() const { return m_lineWeight; }
    void setLineWeight(LineWeight lw, bool doSubents = true);
    Visibility visibility() const { return m_visibility; }
    void setVisibility(Visibility v, bool doSubents = true);
    bool isVisible() const { return m_visibility == kVisible; }

    const ObjectId& materialId() const { return m_material; }
    void setMaterial(const ObjectId& id, bool doSubents = true);
    const ObjectId& plotStyleNameId() const { return m_plotStyle; }
    void setPlotStyleName(const ObjectId& id, bool doSubents = true);
    // Transparency as stored in drawings (0: ByLayer).
    uint32_t transparency() const { return m_transparency; }
    void setTransparency(uint32_t t, bool doSubents = true);
    bool castShadows() const { return m_shadows & 1; }
    bool receiveShadows() const { return m_shadows & 2; }
    int shadowFlags() const { return m_shadows; }
    void setShadowFlags(int f);

    // Owner block (the model space for most entities).
    ObjectId blockId() const { return ownerId(); }

    // The database's current layer, linetype, colour, linetype scale and lineweight.
    void setDatabaseDefaults(Database* db) override;
    // Gives a layer and a linetype of the database where they are missing or belong to
    // another database; the other properties stay.
    void setMissingDefaults(Database* db);
    // Copies layer, colour, linetype, scale, lineweight and visibility from another entity.
    void setPropertiesFrom(const Entity* other, bool doSubents = true);

    // Geometry protocols. Subclasses override what applies to them.
    // Extents in world coordinates; false when the entity has none.
    virtual bool getGeomExtents(ge::Extents3d& extents) const;
    // Applies a transformation; raises cad::Error when the entity cannot take it.
    virtual void transformBy(const ge::Matrix3d& xform);
    // A transformed copy (outside any database) for transformations transformBy refuses.
    virtual EntityPtr getTransformedCopy(const ge::Matrix3d& xform) const;
    // Object snap points of one mode. pickPoint and lastPoint are world points; xform is the
    // transformation from the entity's coordinates to world (block references nest).
    virtual void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                                const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                                ge::Point3dArray& snapPoints) const;
    virtual void getGripPoints(ge::Point3dArray& gripPoints) const;
    virtual void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset);
    virtual void getStretchPoints(ge::Point3dArray& stretchPoints) const;
    virtual void moveStretchPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset);
    // Intersection points with another entity.
    virtual void intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const;
    // Simpler entities that make up this one (block references: their contents).
    virtual void explode(EntityPtrArray& entities) const;

    // Drawing
    uint32_t setAttributes(gi::DrawableTraits* traits) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void viewportDraw(gi::ViewportDraw* vd) const override;
    ObjectId drawableId() const override { return objectId(); }
    bool isPersistent() const override { return isDatabaseResident(); }

    // Clone as an entity.
    EntityPtr cloneEntity() const;

    void visitReferences(ReferenceVisitor& v) override;

protected:
    Entity() = default;

private:
    ObjectId m_layer;
    cm::Color m_color;
    ObjectId m_linetype;
    double m_linetypeScale = 1.0;
    LineWeight m_lineWeight = kLnWtByLayer;
    Visibility m_visibility = kVisible;
    ObjectId m_material;
    ObjectId m_plotStyle;
    uint32_t m_transparency = 0;
    int m_shadows = 0;
};

// Base of curves: start, end, parameters and distances along the curve.
class Curve : public Entity {
    CAD_DB_DECLARE_ABSTRACT(Curve)
public:
    virtual bool isClosed() const { return false; }
    virtual bool isPeriodic() const { return false; }
    virtual double getStartParam() const { return 0.0; }
    virtual double getEndParam() const { return 1.0; }
    virtual ge::Point3d getStartPoint() const = 0;
    virtual ge::Point3d getEndPoint() const = 0;
    virtual ge::Point3d getPointAtParam(double param) const;
    virtual double getParamAtPoint(const ge::Point3d& p) const;
    virtual double getDistAtParam(double param) const;
    virtual double getParamAtDist(double dist) const;
    virtual double getLength() const { return getDistAtParam(getEndParam()); }
    virtual ge::Vector3d getFirstDeriv(double param) const;
    virtual ge::Point3d getClosestPointTo(const ge::Point3d& p, bool extend = false) const;
    // Area enclosed (closed curves), 0 otherwise.
    virtual double getArea() const { return 0.0; }
    // Points along the curve for drawing and geometric tests.
    virtual ge::Point3dArray samplePoints(double deviation) const;

protected:
    Curve() = default;
};

} // namespace cad::db
