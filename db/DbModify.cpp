#include "db/DbModify.h"

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/IdMapping.h"
#include "cad/db/MText.h"
#include "cad/db/SymbolTables.h"
#include "cad/ge/Line3d.h"
#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/Progress.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbQuery.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

using namespace cad::db;
using cad::ge::Extents3d;
using cad::ge::Matrix3d;
using cad::ge::Point3d;
using cad::ge::Point3dArray;

Point3dArray DbModify::rectOutline(const Point3d& c, double width, double height)
{
    return {Point3d(c.x, c.y, c.z), Point3d(c.x + width, c.y, 0), Point3d(c.x + width, c.y + height, 0),
            Point3d(c.x, c.y + height, 0), Point3d(c.x, c.y, c.z)};
}

Point3dArray DbModify::rectOutline(double x, double y, double width, double height)
{
    return rectOutline(Point3d(x, y, 0), width, height);
}

Point3dArray DbModify::rectOutline(const QRectF& rect)
{
    return rectOutline(rect.left(), rect.top(), rect.width(), rect.height());
}

Point3dArray DbModify::translatePoints(const cad::ge::Vector3d& offset, const Point3dArray& points)
{
    Point3dArray out;
    out.reserve(points.size());
    for (const Point3d& p : points)
        out.push_back(p + offset);
    return out;
}

Extents3d DbModify::pointsExtents(const Point3dArray& points)
{
    if (points.empty())
        return Extents3d();
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point3d& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double z = points[0].z;
    return Extents3d(Point3d(minX, minY, z), Point3d(maxX, maxY, z));
}

Point3d DbModify::entityCenter(const EntityPtr& entity)
{
    Extents3d ext;
    if (entity)
        entity->getGeomExtents(ext);
    return Point3d((ext.minPoint().x + ext.maxPoint().x) / 2, (ext.minPoint().y + ext.maxPoint().y) / 2, 0);
}

void DbModify::transformIds(const Matrix3d& xform, const ObjectIdArray& ids, Progress* progress)
{
    qsizetype done = 0;
    for (const ObjectId& id : ids) {
        if (progress && !progress->step(done++))
            return;
        transformId(xform, id);
    }
}

void DbModify::transformId(const Matrix3d& xform, const ObjectId& id)
{
    id.open<Entity>(kForWrite)->transformBy(xform);
}

void DbModify::transformEntities(const Matrix3d& xform, const EntityPtrArray& entities, Progress* progress)
{
    qsizetype done = 0;
    for (const EntityPtr& e : entities) {
        if (progress && !progress->step(done++))
            return;
        if (!e)
            continue;
        if (!e->isWriteEnabled())
            e->upgradeOpen();
        e->transformBy(xform);
    }
}

void DbModify::mirrorIds(const Point3d& p1, const Point3d& p2, const ObjectIdArray& ids, Progress* progress)
{
    if (p1.distanceTo(p2) < 1e-6)
        return;
    const Matrix3d m = Matrix3d::mirroring(cad::ge::Line3d::through(p1, p2));
    transformIds(m, ids, progress);
}

void DbModify::mirrorEntities(const Point3d& p1, const Point3d& p2, const EntityPtrArray& entities, Progress* progress)
{
    if (p1.distanceTo(p2) < 1e-6)
        return;
    transformEntities(Matrix3d::mirroring(cad::ge::Line3d::through(p1, p2)), entities, progress);
}

void DbModify::setVisible(const ObjectIdArray& ids, bool visible)
{
    for (const ObjectId& id : ids)
        id.open<Entity>(kForWrite)->setVisibility(visible ? kVisible : kInvisible, true);
}

void DbModify::eraseIds(const ObjectIdArray& ids, Progress* progress)
{
    qsizetype done = 0;
    for (const ObjectId& id : ids) {
        if (progress && !progress->step(done++))
            return;
        eraseId(id);
    }
}

void DbModify::eraseId(const ObjectId& id) { id.open<Entity>(kForWrite)->erase(); }

EntityPtrArray DbModify::openIds(const ObjectIdArray& ids, OpenMode mode)
{
    EntityPtrArray out;
    out.reserve(ids.size());
    for (const ObjectId& id : ids)
        out.push_back(id.open<Entity>(mode));
    return out;
}

EntityPtrArray DbModify::cloneEntities(const ObjectIdArray& ids, Progress* progress)
{
    EntityPtrArray out;
    out.reserve(ids.size());
    for (const ObjectId& id : ids) {
        if (progress && !progress->step(qsizetype(out.size())))
            break;
        out.push_back(id.open<Entity>(kForRead)->cloneEntity());
    }
    return out;
}

void DbModify::appendChangedCopies(cad::db::Database* db, const ObjectIdArray& ids,
                                   const std::function<void(const EntityPtrArray&, Progress*)>& change,
                                   Progress& progress)
{
    const qsizetype first = progress.partStart();
    const qsizetype n = qsizetype(ids.size());
    EntityPtrArray copies = cloneEntities(ids, &progress);
    if (progress.cancelled())
        return;
    progress.startPart(first + n);
    change(copies, &progress);
    if (progress.cancelled())
        return;
    progress.startPart(first + 2 * n);
    DbDraw::appendToModelSpace(db, copies, &progress);
}

Extents3d DbModify::extentsOf(const ObjectIdArray& ids)
{
    Extents3d result;
    try {
        for (const ObjectId& id : ids) {
            Extents3d ext;
            if (id.open<Entity>(kForRead)->getGeomExtents(ext))
                result.addExt(ext);
        }
    } catch (const cad::Error& e) {
        qDebug() << "extents of the objects:" << e.description();
    }
    return result;
}

Point3dArray DbModify::polylinePoints(const ObjectPtr<Polyline>& polyline)
{
    Point3dArray out;
    if (!polyline)
        return out;
    out.reserve(polyline->numVerts());
    for (unsigned i = 0; i < polyline->numVerts(); ++i)
        out.push_back(polyline->getPointAt(i));
    return out;
}

bool DbModify::setPolylinePoints(const ObjectId& id, const Point3dArray& points)
{
    return setPolylinePoints(id.open<Polyline>(kForWrite), points);
}

bool DbModify::setPolylinePoints(const ObjectPtr<Polyline>& pl, const Point3dArray& points)
{
    if (!pl || points.empty())
        return false;
    if (!pl->isWriteEnabled())
        pl->upgradeOpen();
    while (pl->numVerts() > 1)
        pl->removeVertexAt(pl->numVerts() - 1);
    if (pl->numVerts() == 0)
        pl->addVertexAt(0, cad::ge::Point2d(points[0].x, points[0].y), 0.0, -1.0, -1.0);
    else
        pl->setPointAt(0, cad::ge::Point2d(points[0].x, points[0].y));
    for (size_t i = 1; i < points.size(); ++i)
        pl->addVertexAt(unsigned(i), cad::ge::Point2d(points[i].x, points[i].y), 0.0, -1.0, -1.0);
    return true;
}

bool DbModify::resizeRect(const ObjectPtr<Polyline>& pl, double width, double height)
{
    if (!pl)
        return false;
    Extents3d ext;
    if (!pl->getGeomExtents(ext))
        return false;
    return setPolylinePoints(pl, rectOutline(ext.minPoint(), width, height));
}

bool DbModify::resizeRect(const ObjectId& id, double width, double height)
{
    return resizeRect(id.open<Polyline>(kForWrite), width, height);
}

bool DbModify::setHatchPolygon(const ObjectPtr<Hatch>& hatch, const Point3dArray& points)
{
    if (!hatch)
        return false;
    if (!hatch->isWriteEnabled())
        hatch->upgradeOpen();
    std::vector<cad::ge::Point2d> vertices;
    for (const Point3d& p : points)
        vertices.emplace_back(p.x, p.y);
    hatch->appendLoop(Hatch::kPolyline, vertices, std::vector<double>(vertices.size(), 0.0));
    hatch->evaluateHatch(false);
    return true;
}

bool DbModify::setHatchBoundary(const ObjectPtr<Hatch>& hatch, const ObjectIdArray& ids)
{
    if (!hatch)
        return false;
    if (!hatch->isWriteEnabled())
        hatch->upgradeOpen();
    hatch->removeAssocObjIds();
    hatch->setAssociative(true);
    hatch->appendLoop(Hatch::kPolyline, ids);
    hatch->evaluateHatch(false);
    return true;
}

bool DbModify::setHatchBoundary(const ObjectPtr<Hatch>& hatch, const ObjectId& id)
{
    return setHatchBoundary(hatch, ObjectIdArray{id});
}

QRectF DbModify::textExtents(const QString& text, const ObjectId& style, double height) const
{
    ObjectPtr<MText> mtext = MText::createObject();
    DatabasePtr db = document ? document->database() : DatabasePtr();
    if (db)
        mtext->setDatabaseDefaults(db.get());
    if (height > 0)
        mtext->setTextHeight(height);
    if (style.isValid())
        mtext->setTextStyle(style);
    mtext->setLocation(Point3d());
    mtext->setContents(toOdString(text));
    Extents3d ext;
    if (!mtext->getGeomExtents(ext) || !ext.isValidExtents())
        return QRectF();
    return extentsToRect(ext);
}

QRectF DbModify::textExtents(const QString& text, const QString& styleName, double height) const
{
    return textExtents(text, textStyleId(styleName), height);
}

ObjectId DbModify::textStyleId(const QString& name) const
{
    DatabasePtr db = document ? document->database() : DatabasePtr();
    if (!db)
        return ObjectId();
    ObjectPtr<TextStyleTable> table = db->getTextStyleTableId().open<TextStyleTable>(kForRead);
    return table->getAt(toOdString(name));
}

QStringList DbModify::textStyleNames() const
{
    QStringList names;
    DatabasePtr db = document ? document->database() : DatabasePtr();
    if (!db)
        return names;
    ObjectPtr<TextStyleTable> table = db->getTextStyleTableId().open<TextStyleTable>(kForRead);
    for (SymbolTableIterator it(table.get()); !it.done(); it.step()) {
        const QString name = toQString(it.getRecord(kForRead)->getName());
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

ObjectPtr<SortentsTable> DbModify::sortentsTable(const ObjectId& target) const
{
    ObjectId blockId;
    if (target.isNull()) {
        DatabasePtr db = document ? document->database() : DatabasePtr();
        if (!db)
            return ObjectPtr<SortentsTable>();
        blockId = db->getModelSpaceId();
    } else {
        blockId = target.safeOpenObject(kForRead)->ownerId();
    }
    ObjectPtr<BlockTableRecord> block = blockId.open<BlockTableRecord>(kForRead);
    ObjectPtr<SortentsTable> table = block->getSortentsTable(false, kForWrite);
    if (table)
        return table;
    block->upgradeOpen();
    return block->getSortentsTable(true, kForWrite);
}

bool DbModify::moveToTop(const ObjectIdArray& ids)
{
    ObjectPtr<SortentsTable> table = sortentsTable(ObjectId());
    if (!table)
        return false;
    table->moveToTop(ids);
    return true;
}

bool DbModify::moveToTop(const ObjectId& id) { return moveToTop(ObjectIdArray{id}); }

bool DbModify::moveToBottom(const ObjectIdArray& ids)
{
    ObjectPtr<SortentsTable> table = sortentsTable(ObjectId());
    if (!table)
        return false;
    table->moveToBottom(ids);
    return true;
}

bool DbModify::moveToBottom(const ObjectId& id) { return moveToBottom(ObjectIdArray{id}); }

bool DbModify::moveAbove(const ObjectIdArray& ids, const ObjectId& target)
{
    ObjectPtr<SortentsTable> table = sortentsTable(target);
    if (!table)
        return false;
    table->moveAbove(ids, target);
    return true;
}

bool DbModify::moveBelow(const ObjectIdArray& ids, const ObjectId& target)
{
    ObjectPtr<SortentsTable> table = sortentsTable(target);
    if (!table)
        return false;
    table->moveBelow(ids, target);
    return true;
}

ObjectIdArray DbModify::copyToDatabase(const DatabasePtr& destination, const ObjectIdArray& ids)
{
    ObjectIdArray result;
    if (ids.empty() || !destination)
        return result;
    try {
        IdMapping mapping;
        mapping.setDestDb(destination.get());
        Database* source = ids.front().safeOpenObject(kForRead)->database();
        if (!source)
            return result;
        const ObjectId destSpace = destination->getModelSpaceId();
        source->wblockCloneObjects(ids, destSpace, mapping, kDrcIgnore, false);
        for (const ObjectId& id : ids) {
            const ObjectId clone = mapping.lookup(id);
            if (!clone.isValid())
                continue;
            EntityPtr e = clone.tryOpen<Entity>(kForRead);
            if (e && e->ownerId() == destSpace)
                result.push_back(clone);
        }
    } catch (const cad::Error& e) {
        qDebug() << "copying objects into another drawing failed:" << e.description();
    }
    return result;
}

ObjectIdArray DbModify::pasteFromDatabase(const DatabasePtr& source, const DatabasePtr& destination)
{
    const ObjectIdArray ids = modelSpaceIds(source);
    if (ids.empty())
        return {};
    renameSharedNamedParts(source, destination, ids);
    return copyToDatabase(destination, ids);
}

void DbModify::renameSharedNamedParts(const DatabasePtr& source, const DatabasePtr& destination,
                                      const ObjectIdArray& ids)
{
    const Database::XDataReferenceTest test = Database::xDataReferenceTest();
    if (!test || !source || !destination)
        return;
    ObjectPtr<BlockTable> destBlocks = destination->getBlockTableId().tryOpen<BlockTable>(kForRead);
    if (!destBlocks)
        return;
    QSet<ObjectId> renamed;
    for (const ObjectId& id : ids) {
        ObjectPtr<BlockReference> ref = id.tryOpen<BlockReference>(kForRead);
        if (!ref)
            continue;
        const XData& apps = ref->packedXData();
        if (std::none_of(apps.begin(), apps.end(), [&](XDataAppView a) { return test(a.name()); }))
            continue;
        const ObjectId definition = ref->blockTableRecord();
        if (renamed.contains(definition))
            continue;
        ObjectPtr<BlockTableRecord> block = definition.tryOpen<BlockTableRecord>(kForWrite);
        if (!block || block->isAnonymous() || block->isLayout() || !destBlocks->has(block->getName()))
            continue;
        // A definition of that name is there already and would stand in for this one:
        // its parts would not be the parts the reference names.
        QString name;
        do
            name = DbDraw::newName();
        while (destBlocks->has(name));
        block->setName(name);
        renamed.insert(definition);
    }
}
