#include "cad/db/BlockReference.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(BlockReference, Entity, "AcDbBlockReference", "INSERT")
CAD_DB_DEFINE_MEMBERS(MInsertBlock, BlockReference, "AcDbMInsertBlock", "INSERT")

namespace {

ge::Point3d blockRefOrigin(const ObjectId& block)
{
    ObjectPtr<BlockTableRecord> b = block.tryOpen<BlockTableRecord>(kForRead, true);
    return b ? b->origin() : ge::Point3d();
}

struct BlockRefParts {
    ge::Vector3d normal;
    double rotation = 0.0;
    ge::Scale3d scale;
};

// Splits the linear part of a block transformation, seen in the OCS of a normal, into
// rotation and scale factors; false when the axes are skewed. The sign of the y factor
// follows preferPositiveY; the x factor carries a mirror.
bool blockRefDecompose(const ge::Matrix3d& t, const ge::Vector3d& normal, bool preferPositiveY, BlockRefParts& out)
{
    detail::Ocs ocs(normal);
    ge::Vector3d c0 = t * ge::Vector3d(1, 0, 0), c1 = t * ge::Vector3d(0, 1, 0), c2 = t * ge::Vector3d(0, 0, 1);
    auto local = [&](const ge::Vector3d& v) {
        return ge::Vector3d(v.dotProduct(ocs.x), v.dotProduct(ocs.y), v.dotProduct(ocs.z));
    };
    ge::Vector3d l0 = local(c0), l1 = local(c1), l2 = local(c2);
    double size = std::max({c0.length(), c1.length(), c2.length()});
    double tol = 1e-9 * size;
    if (std::fabs(l0.z) > tol || std::fabs(l1.z) > tol || std::hypot(l2.x, l2.y) > tol)
        return false;
    if (std::fabs(l0.x * l1.x + l0.y * l1.y) > 1e-9 * c0.length() * c1.length())
        return false;
    double sx = std::hypot(l0.x, l0.y);
    if (sx <= 0.0)
        return false;
    double th = std::atan2(l0.y, l0.x);
    double sy = l1.x * -std::sin(th) + l1.y * std::cos(th);
    if ((sy < 0.0) == preferPositiveY) {
        th += ge::kPi;
        sx = -sx;
        sy = -sy;
    }
    out.normal = ocs.z;
    out.rotation = ge::normalizeAngle(th);
    out.scale = ge::Scale3d(sx, sy, l2.z);
    return true;
}

bool blockRefAxisAligned(const ge::Matrix3d& t)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j && std::fabs(t.entry[i][j]) > 1e-12 * (std::fabs(t.entry[i][i]) + std::fabs(t.entry[j][j])))
                return false;
    return true;
}

void blockRefEntityExtents(const Entity& e, const ge::Matrix3d& t, ge::Extents3d& ext)
{
    ge::Extents3d local;
    if (blockRefAxisAligned(t)) {
        if (e.getGeomExtents(local) && local.isValidExtents()) {
            local.transformBy(t);
            ext.addExt(local);
        }
        return;
    }
    try {
        EntityPtr copy = e.getTransformedCopy(t);
        ge::Extents3d moved;
        if (copy && copy->getGeomExtents(moved) && moved.isValidExtents()) {
            ext.addExt(moved);
            return;
        }
    } catch (const Error&) {
    }
    if (e.getGeomExtents(local) && local.isValidExtents()) {
        local.transformBy(t);
        ext.addExt(local);
    }
}

void blockRefContentsExtents(const ObjectId& block, const ge::Matrix3d& t, ge::Extents3d& ext, int depth)
{
    if (depth > 32)
        return;
    ObjectPtr<BlockTableRecord> b = block.tryOpen<BlockTableRecord>(kForRead);
    if (!b)
        return;
    for (const ObjectId& id : b->entityIds()) {
        ObjectPtr<Entity> e = id.tryOpen<Entity>(kForRead);
        if (!e)
            continue;
        if (auto ref = dynamic_cast<const BlockReference*>(e.get())) {
            for (const ge::Matrix3d& cell : ref->cellTransforms())
                blockRefContentsExtents(ref->blockTableRecord(), t * cell, ext, depth + 1);
            for (const ObjectId& a : ref->attributeIds())
                if (ObjectPtr<Entity> att = a.tryOpen<Entity>(kForRead))
                    blockRefEntityExtents(*att, t, ext);
            continue;
        }
        blockRefEntityExtents(*e, t, ext);
    }
}

bool nestedWalkImpl(const Entity& entity, const NestedVisitor& visitor, const ge::Matrix3d& xform,
                    const ObjectIdArray& outer, int depth);

bool nestedWalkBlock(const ObjectId& blockId, const NestedVisitor& visitor, const ge::Matrix3d& xform,
                     const ObjectIdArray& outer, int depth)
{
    if (depth < 0)
        return true;
    ObjectPtr<BlockTableRecord> b = blockId.tryOpen<BlockTableRecord>(kForRead);
    if (!b)
        return true;
    for (const ObjectId& id : b->entityIds()) {
        ObjectPtr<Entity> e = id.tryOpen<Entity>(kForRead);
        if (e && !nestedWalkImpl(*e, visitor, xform, outer, depth))
            return false;
    }
    return true;
}

bool nestedWalkImpl(const Entity& entity, const NestedVisitor& visitor, const ge::Matrix3d& xform,
                    const ObjectIdArray& outer, int depth)
{
    if (entity.isErased())
        return true;
    auto ref = dynamic_cast<const BlockReference*>(&entity);
    if (!ref) {
        NestedEntity n;
        n.entity = &entity;
        n.xform = xform;
        n.path.reserve(outer.size() + 1);
        n.path.push_back(entity.objectId());
        n.path.insert(n.path.end(), outer.begin(), outer.end());
        return visitor(n);
    }
    ObjectIdArray path;
    path.push_back(entity.objectId());
    path.insert(path.end(), outer.begin(), outer.end());
    for (const ge::Matrix3d& cell : ref->cellTransforms())
        if (!nestedWalkBlock(ref->blockTableRecord(), visitor, xform * cell, path, depth - 1))
            return false;
    for (const ObjectId& a : ref->attributeIds()) {
        ObjectPtr<Entity> att = a.tryOpen<Entity>(kForRead);
        if (!att || att->isErased())
            continue;
        NestedEntity n;
        n.entity = att.get();
        n.xform = xform;
        n.path.push_back(a);
        n.path.insert(n.path.end(), path.begin(), path.end());
        if (!visitor(n))
            return false;
    }
    return true;
}

} // namespace

bool walkNested(const Entity& entity, const NestedVisitor& visitor, const ge::Matrix3d& xform, int maxDepth)
{
    return nestedWalkImpl(entity, visitor, xform, ObjectIdArray(), maxDepth);
}

bool walkBlock(const ObjectId& blockId, const NestedVisitor& visitor, const ge::Matrix3d& xform,
               const ObjectIdArray& outerPath, int maxDepth)
{
    return nestedWalkBlock(blockId, visitor, xform, outerPath, maxDepth);
}

// ---- block reference -----------------------------------------------------------------

CAD_DB_SETTER(BlockReference, setBlockTableRecord, const ObjectId&, m_block)
CAD_DB_SETTER(BlockReference, setPosition, const ge::Point3d&, m_position)
CAD_DB_SETTER(BlockReference, setSeqendId, const ObjectId&, m_seqend)
CAD_DB_SETTER(BlockReference, setAttributeIds, const ObjectIdArray&, m_attributes)

void BlockReference::setScaleFactors(const ge::Scale3d& s)
{
    if (s.sx == 0.0 || s.sy == 0.0 || s.sz == 0.0 || !std::isfinite(s.sx) || !std::isfinite(s.sy)
        || !std::isfinite(s.sz))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("block scale factors must not be zero"));
    assertWriteEnabled();
    m_scale = s;
}

void BlockReference::setRotation(double angle)
{
    assertWriteEnabled();
    m_rotation = ge::normalizeAngle(angle);
}

void BlockReference::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

ge::Matrix3d BlockReference::blockTransform() const
{
    return ge::Matrix3d::translation(m_position.asVector()) * ge::Matrix3d::planeToWorld(m_normal)
           * ge::Matrix3d::rotation(m_rotation, ge::Vector3d::kZAxis()) * ge::Matrix3d::scaling(m_scale)
           * ge::Matrix3d::translation(-blockRefOrigin(m_block).asVector());
}

void BlockReference::setBlockTransform(const ge::Matrix3d& t)
{
    ge::Vector3d n = (t * ge::Vector3d(0, 0, 1)).normal();
    BlockRefParts parts;
    if (n.isZeroLength() || !blockRefDecompose(t, n, true, parts))
        throw Error(ErrorCode::NotApplicable, QStringLiteral("the transformation skews the block"));
    assertWriteEnabled();
    m_position = t * blockRefOrigin(m_block);
    m_normal = parts.normal;
    m_rotation = parts.rotation;
    m_scale = parts.scale;
}

ObjectId BlockReference::appendAttribute(const EntityPtr& attribute)
{
    if (!attribute)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("null attribute"));
    Database* db = isDatabaseResident() ? database() : nullptr;
    if (!db)
        throw Error(ErrorCode::NotApplicable, QStringLiteral("attributes need the block reference in a database"));
    assertWriteEnabled();
    ObjectId id = db->addObject(attribute, objectId());
    attribute->setMissingDefaults(db);
    m_attributes.push_back(id);
    return id;
}

bool BlockReference::getGeomExtents(ge::Extents3d& extents) const
{
    ge::Extents3d ext;
    for (const ge::Matrix3d& cell : cellTransforms())
        blockRefContentsExtents(m_block, cell, ext, 0);
    for (const ObjectId& a : m_attributes)
        if (ObjectPtr<Entity> att = a.tryOpen<Entity>(kForRead))
            if (!att->isErased())
                blockRefEntityExtents(*att, ge::Matrix3d(), ext);
    if (!ext.isValidExtents()) {
        // An empty block: the insertion point.
        ext.addPoint(m_position);
    }
    extents = ext;
    return true;
}

void BlockReference::transformBy(const ge::Matrix3d& x)
{
    ge::Matrix3d t = x * blockTransform();
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    BlockRefParts parts;
    if (!blockRefDecompose(t, n, m_scale.sy > 0.0, parts))
        throw Error(ErrorCode::NotApplicable, QStringLiteral("the transformation skews the block"));
    assertWriteEnabled();
    m_position = x * m_position;
    m_normal = parts.normal;
    m_rotation = parts.rotation;
    m_scale = parts.scale;
    for (const ObjectId& a : m_attributes)
        if (ObjectPtr<Entity> att = a.tryOpen<Entity>(kForWrite))
            att->transformBy(x);
}

void BlockReference::getOsnapPoints(OsnapMode mode, int64_t marker, const ge::Point3d& pick, const ge::Point3d& last,
                                    const ge::Matrix3d& viewXform, ge::Point3dArray& pts) const
{
    if (mode == kOsModeIns) {
        pts.push_back(m_position);
        return;
    }
    walkNested(*this, [&](const NestedEntity& n) {
        ge::Matrix3d inv;
        if (!n.xform.inverse(inv))
            return true;
        ge::Point3dArray local;
        n.entity->getOsnapPoints(mode, marker, inv * pick, inv * last, viewXform, local);
        for (const ge::Point3d& p : local)
            pts.push_back(n.xform * p);
        return true;
    });
}

void BlockReference::getGripPoints(ge::Point3dArray& g) const { g.push_back(m_position); }

void BlockReference::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    for (int i : indices)
        if (i == 0) {
            transformBy(ge::Matrix3d::translation(offset));
            return;
        }
}

void BlockReference::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    walkNested(*this, [&](const NestedEntity& n) {
        try {
            EntityPtr copy = n.entity->getTransformedCopy(n.xform);
            if (copy)
                copy->intersectWith(other, type, points);
        } catch (const Error&) {
        }
        return true;
    });
}

void BlockReference::explode(EntityPtrArray& entities) const
{
    ObjectPtr<BlockTableRecord> b = m_block.tryOpen<BlockTableRecord>(kForRead);
    if (!b)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("block reference without a block"));
    ge::Matrix3d t = blockTransform();
    EntityPtrArray made;
    for (const ObjectId& id : b->entityIds()) {
        ObjectPtr<Entity> e = id.tryOpen<Entity>(kForRead);
        if (!e)
            continue;
        EntityPtr copy = e->getTransformedCopy(t);
        if (copy)
            made.push_back(copy);
    }
    entities.insert(entities.end(), made.begin(), made.end());
}

uint32_t BlockReference::setAttributes(gi::DrawableTraits* traits) const
{
    return Entity::setAttributes(traits) | kDrawableUsesNesting;
}

bool BlockReference::worldDraw(gi::WorldDraw* wd) const
{
    ObjectPtr<BlockTableRecord> b = m_block.tryOpen<BlockTableRecord>(kForRead);
    if (b) {
        std::vector<ObjectPtr<Entity>> contents;
        for (const ObjectId& id : b->entityIdsInDrawOrder())
            if (ObjectPtr<Entity> e = id.tryOpen<Entity>(kForRead))
                contents.push_back(e);
        for (const ge::Matrix3d& cell : cellTransforms()) {
            wd->geometry().pushModelTransform(cell);
            for (const ObjectPtr<Entity>& e : contents) {
                if (wd->regenAbort())
                    break;
                wd->geometry().draw(e.get());
            }
            wd->geometry().popModelTransform();
        }
    }
    for (const ObjectId& a : m_attributes)
        if (ObjectPtr<Entity> att = a.tryOpen<Entity>(kForRead))
            if (!att->isErased())
                wd->geometry().draw(att.get());
    return true;
}

void BlockReference::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_block, ReferenceKind::HardPointer);
    for (ObjectId& id : m_attributes)
        v.visit(id, ReferenceKind::HardOwner);
    v.visit(m_seqend, ReferenceKind::HardOwner);
}

void BlockReference::subErase(bool erasing)
{
    auto eraseOne = [&](const ObjectId& id) {
        ObjectPtr<Object> o = id.openObject(kForWrite, true);
        if (o && o->isErased() != erasing && o->ownerId() == objectId())
            o->erase(erasing);
    };
    for (const ObjectId& id : m_attributes)
        eraseOne(id);
    eraseOne(m_seqend);
}

// ---- minsert -------------------------------------------------------------------------

void MInsertBlock::setColumns(int n)
{
    if (n < 1)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("at least one column"));
    assertWriteEnabled();
    m_columns = n;
}

void MInsertBlock::setRows(int n)
{
    if (n < 1)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("at least one row"));
    assertWriteEnabled();
    m_rows = n;
}

CAD_DB_SETTER(MInsertBlock, setColumnSpacing, double, m_columnSpacing)
CAD_DB_SETTER(MInsertBlock, setRowSpacing, double, m_rowSpacing)

std::vector<ge::Matrix3d> MInsertBlock::cellTransforms() const
{
    ge::Matrix3d base = blockTransform();
    ge::Matrix3d axes =
        ge::Matrix3d::planeToWorld(normal()) * ge::Matrix3d::rotation(rotation(), ge::Vector3d::kZAxis());
    std::vector<ge::Matrix3d> out;
    out.reserve(size_t(m_rows) * size_t(m_columns));
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            ge::Vector3d off = axes * ge::Vector3d(c * m_columnSpacing, r * m_rowSpacing, 0.0);
            out.push_back(ge::Matrix3d::translation(off) * base);
        }
    return out;
}

void MInsertBlock::transformBy(const ge::Matrix3d& x)
{
    double s = detail::uniformScale(x);
    BlockReference::transformBy(x);
    m_columnSpacing *= s;
    m_rowSpacing *= s;
}

void MInsertBlock::explode(EntityPtrArray& entities) const
{
    for (const ge::Matrix3d& cell : cellTransforms()) {
        auto ref = BlockReference::createObject();
        ref->setDatabaseDefaults(database());
        ref->setPropertiesFrom(this);
        ref->setBlockTableRecord(blockTableRecord());
        ref->setBlockTransform(cell);
        entities.push_back(ref);
    }
}

} // namespace cad::db
