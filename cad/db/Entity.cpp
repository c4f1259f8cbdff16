#include "cad/db/Entity.h"

#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

namespace cad::db {

CAD_DB_DEFINE_ABSTRACT(Entity, Object, "AcDbEntity")
CAD_DB_DEFINE_ABSTRACT(Curve, Entity, "AcDbCurve")

namespace {
QString recordName(const ObjectId& id)
{
    ObjectPtr<SymbolTableRecord> r = ObjectPtr<SymbolTableRecord>::cast(id.openObject(kForRead, true));
    return r ? r->getName() : QString();
}
} // namespace

QString Entity::layer() const { return recordName(m_layer); }

void Entity::setLayer(const ObjectId& layer, bool, bool)
{
    if (layer == m_layer)
        return;
    assertWriteEnabled();
    m_layer = layer;
}

void Entity::setLayer(const QString& name, bool doSubents, bool allowHiddenLayer)
{
    Database* db = database();
    if (!db)
        throw Error(ErrorCode::InvalidInput,
                    QStringLiteral("entity has no database to look up layer \"%1\"").arg(name));
    ObjectPtr<LayerTable> table = db->getLayerTableId().open<LayerTable>(kForRead);
    ObjectId id = table->getAt(name);
    if (id.isNull())
        throw Error(ErrorCode::KeyNotFound, QStringLiteral("No layer \"%1\"").arg(name));
    setLayer(id, doSubents, allowHiddenLayer);
}

void Entity::setColor(const cm::Color& color, bool)
{
    if (color == m_color)
        return;
    assertWriteEnabled();
    m_color = color;
}

void Entity::setColorIndex(int index, bool doSubents) { setColor(cm::Color::fromIndex(index), doSubents); }

QString Entity::linetype() const { return recordName(m_linetype); }

void Entity::setLinetype(const ObjectId& id, bool)
{
    if (id == m_linetype)
        return;
    assertWriteEnabled();
    m_linetype = id;
}

void Entity::setLinetype(const QString& name, bool doSubents)
{
    Database* db = database();
    if (!db)
        throw Error(ErrorCode::InvalidInput,
                    QStringLiteral("entity has no database to look up linetype \"%1\"").arg(name));
    ObjectPtr<LinetypeTable> table = db->getLinetypeTableId().open<LinetypeTable>(kForRead);
    ObjectId id = table->getAt(name);
    if (id.isNull())
        throw Error(ErrorCode::KeyNotFound, QStringLiteral("No linetype \"%1\"").arg(name));
    setLinetype(id, doSubents);
}

void Entity::setLinetypeScale(double scale, bool)
{
    assertWriteEnabled();
    m_linetypeScale = scale;
}

void Entity::setLineWeight(LineWeight lw, bool)
{
    assertWriteEnabled();
    m_lineWeight = lw;
}

void Entity::setVisibility(Visibility v, bool)
{
    if (v == m_visibility)
        return;
    assertWriteEnabled();
    m_visibility = v;
}

void Entity::setMaterial(const ObjectId& id, bool)
{
    assertWriteEnabled();
    m_material = id;
}

void Entity::setPlotStyleName(const ObjectId& id, bool)
{
    assertWriteEnabled();
    m_plotStyle = id;
}

void Entity::setTransparency(uint32_t t, bool)
{
    assertWriteEnabled();
    m_transparency = t;
}

CAD_DB_SETTER(Entity, setShadowFlags, int, m_shadows)

void Entity::setDatabaseDefaults(Database* db)
{
    Object::setDatabaseDefaults(db);
    if (!db)
        return;
    assertWriteEnabled();
    m_layer = db->getCLAYER();
    if (m_layer.isNull())
        m_layer = db->getLayerZeroId();
    m_linetype = db->getCELTYPE();
    if (m_linetype.isNull())
        m_linetype = db->getLinetypeByLayerId();
    m_color = db->getCECOLOR();
    m_linetypeScale = db->getCELTSCALE();
    m_lineWeight = LineWeight(db->getCELWEIGHT());
}

void Entity::setMissingDefaults(Database* db)
{
    if (!db)
        return;
    bool layerOk = !m_layer.isNull() && m_layer.database() == db;
    bool ltOk = !m_linetype.isNull() && m_linetype.database() == db;
    if (layerOk && ltOk)
        return;
    assertWriteEnabled();
    if (!layerOk) {
        m_layer = db->getCLAYER();
        if (m_layer.isNull())
            m_layer = db->getLayerZeroId();
    }
    if (!ltOk)
        m_linetype = db->getLinetypeByLayerId();
}

void Entity::setPropertiesFrom(const Entity* other, bool)
{
    if (!other)
        return;
    assertWriteEnabled();
    m_layer = other->m_layer;
    m_color = other->m_color;
    m_linetype = other->m_linetype;
    m_linetypeScale = other->m_linetypeScale;
    m_lineWeight = other->m_lineWeight;
    m_visibility = other->m_visibility;
    m_material = other->m_material;
    m_plotStyle = other->m_plotStyle;
    m_transparency = other->m_transparency;
}

bool Entity::getGeomExtents(ge::Extents3d&) const { return false; }

void Entity::transformBy(const ge::Matrix3d&)
{
    throw Error(ErrorCode::NotApplicable, QStringLiteral("%1 cannot be transformed").arg(QLatin1String(isA().name)));
}

EntityPtr Entity::getTransformedCopy(const ge::Matrix3d& xform) const
{
    EntityPtr copy = cloneEntity();
    copy->transformBy(xform);
    return copy;
}

void Entity::getOsnapPoints(OsnapMode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                            ge::Point3dArray&) const
{
}

void Entity::getGripPoints(ge::Point3dArray&) const {}
void Entity::moveGripPointsAt(const std::vector<int>&, const ge::Vector3d&) {}
void Entity::getStretchPoints(ge::Point3dArray& pts) const { getGripPoints(pts); }
void Entity::moveStretchPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    moveGripPointsAt(indices, offset);
}
void Entity::intersectWith(const Entity*, Intersect, ge::Point3dArray&) const {}
void Entity::explode(EntityPtrArray&) const {}

uint32_t Entity::setAttributes(gi::DrawableTraits* traits) const
{
    if (traits) {
        traits->setLayer(m_layer);
        traits->setTrueColor(m_color);
        traits->setLineType(m_linetype);
        traits->setLineTypeScale(m_linetypeScale);
        traits->setLineWeight(m_lineWeight);
    }
    uint32_t flags = kDrawableIsAnEntity;
    if (m_visibility != kVisible)
        flags |= kDrawableIsInvisible;
    return flags;
}

bool Entity::worldDraw(gi::WorldDraw*) const { return true; }
void Entity::viewportDraw(gi::ViewportDraw*) const {}

EntityPtr Entity::cloneEntity() const { return EntityPtr::cast(clone()); }

void Entity::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    v.visit(m_layer, ReferenceKind::HardPointer);
    v.visit(m_linetype, ReferenceKind::HardPointer);
    v.visit(m_material, ReferenceKind::HardPointer);
    v.visit(m_plotStyle, ReferenceKind::HardPointer);
}

// ---- curve ---------------------------------------------------------------------------

ge::Point3d Curve::getPointAtParam(double param) const
{
    double s = getStartParam(), e = getEndParam();
    double t = e == s ? 0.0 : (param - s) / (e - s);
    ge::Point3d a = getStartPoint(), b = getEndPoint();
    return a + (b - a) * t;
}

double Curve::getParamAtPoint(const ge::Point3d& p) const
{
    ge::Point3d a = getStartPoint(), b = getEndPoint();
    double l2 = (b - a).lengthSqrd();
    double t = l2 == 0.0 ? 0.0 : (p - a).dotProduct(b - a) / l2;
    return getStartParam() + t * (getEndParam() - getStartParam());
}

double Curve::getDistAtParam(double param) const
{
    // Length along the sampled curve up to the parameter.
    ge::Point3dArray pts = samplePoints(1e-4);
    double total = 0.0;
    for (size_t i = 1; i < pts.size(); ++i)
        total += pts[i - 1].distanceTo(pts[i]);
    double s = getStartParam(), e = getEndParam();
    return e == s ? 0.0 : total * (param - s) / (e - s);
}

double Curve::getParamAtDist(double dist) const
{
    double len = getLength();
    double s = getStartParam(), e = getEndParam();
    return len == 0.0 ? s : s + (e - s) * dist / len;
}

ge::Vector3d Curve::getFirstDeriv(double param) const
{
    double s = getStartParam(), e = getEndParam();
    double h = (e - s) * 1e-6;
    if (h == 0.0)
        return ge::Vector3d();
    double a = std::max(s, param - h), b = std::min(e, param + h);
    return (getPointAtParam(b) - getPointAtParam(a)) / (b - a);
}

ge::Point3d Curve::getClosestPointTo(const ge::Point3d& p, bool) const
{
    ge::Point3dArray pts = samplePoints(1e-3);
    ge::Point3d best = getStartPoint();
    double bestD = p.distanceTo(best);
    for (size_t i = 1; i < pts.size(); ++i) {
        ge::Vector3d d = pts[i] - pts[i - 1];
        double l2 = d.lengthSqrd();
        double t = l2 == 0.0 ? 0.0 : std::clamp((p - pts[i - 1]).dotProduct(d) / l2, 0.0, 1.0);
        ge::Point3d q = pts[i - 1] + d * t;
        double dq = p.distanceTo(q);
        if (dq < bestD) {
            bestD = dq;
            best = q;
        }
    }
    return best;
}

ge::Point3dArray Curve::samplePoints(double) const { return {getStartPoint(), getEndPoint()}; }

} // namespace cad::db
