#include "cad/db/BlockTable.h"

#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SortentsTable.h"
#include "cad/db/detail/Setters.h"

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(BlockTable, SymbolTable, "AcDbBlockTable", "BLOCK_CONTROL")
CAD_DB_DEFINE_MEMBERS(BlockTableRecord, SymbolTableRecord, "AcDbBlockTableRecord", "BLOCK_RECORD")

bool BlockTable::acceptsRecord(const SymbolTableRecord* r) const { return dynamic_cast<const BlockTableRecord*>(r); }

ObjectId BlockTableRecord::appendEntity(const EntityPtr& entity)
{
    if (!entity)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("null entity"));
    Database* db = database();
    if (!db || !isDatabaseResident())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("block is not in a database"));
    if (entity->isDatabaseResident())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("entity is already in a database"));
    assertWriteEnabledForAppend(m_entities.size());
    entity->setMissingDefaults(db);
    ObjectId id = db->addObject(entity, objectId());
    m_entities.push_back(id);
    return id;
}

ObjectIdArray BlockTableRecord::entityIds(bool skipErased) const
{
    if (!skipErased)
        return m_entities;
    ObjectIdArray out;
    out.reserve(m_entities.size());
    for (const ObjectId& id : m_entities)
        if (id.isValid() && !id.isErased())
            out.push_back(id);
    return out;
}

ObjectIdArray BlockTableRecord::entityIdsInDrawOrder() const
{
    if (ObjectPtr<Dictionary> dict = extensionDictionary().tryOpen<Dictionary>(kForRead)) {
        ObjectPtr<SortentsTable> table = dict->getAt(QStringLiteral("ACAD_SORTENTS")).tryOpen<SortentsTable>(kForRead);
        if (table && table->blockId() == objectId())
            return table->getFullDrawOrder();
    }
    return entityIds();
}

size_t BlockTableRecord::numEntities(bool skipErased) const
{
    if (!skipErased)
        return m_entities.size();
    return size_t(std::count_if(m_entities.begin(), m_entities.end(),
                                [](const ObjectId& id) { return id.isValid() && !id.isErased(); }));
}

CAD_DB_SETTER(BlockTableRecord, setRawEntityIds, const ObjectIdArray&, m_entities)

void BlockTableRecord::appendEntityId(const ObjectId& id)
{
    assertWriteEnabledForAppend(m_entities.size());
    m_entities.push_back(id);
}

ObjectIdArray BlockTableRecord::undoAppend(size_t size)
{
    if (size >= m_entities.size())
        return {};
    ObjectIdArray cut(m_entities.begin() + std::ptrdiff_t(size), m_entities.end());
    m_entities.resize(size);
    return cut;
}

void BlockTableRecord::redoAppend(const ObjectIdArray& ids)
{
    m_entities.insert(m_entities.end(), ids.begin(), ids.end());
}

void BlockTableRecord::moveEntityFrom(const ObjectId& entityId)
{
    EntityPtr ent = entityId.open<Entity>(kForWrite);
    if (ent->ownerId() == objectId())
        return;
    if (ObjectPtr<BlockTableRecord> old = ent->ownerId().tryOpen<BlockTableRecord>(kForWrite)) {
        ObjectIdArray ids = old->rawEntityIds();
        ids.erase(std::remove(ids.begin(), ids.end(), entityId), ids.end());
        old->setRawEntityIds(ids);
    }
    assertWriteEnabledForAppend(m_entities.size());
    m_entities.push_back(entityId);
    ent->setOwnerId(objectId());
}

CAD_DB_SETTER(BlockTableRecord, setOrigin, const ge::Point3d&, m_origin)
CAD_DB_SETTER(BlockTableRecord, setComments, const QString&, m_comments)
CAD_DB_SETTER(BlockTableRecord, setPathName, const QString&, m_xrefPath)
CAD_DB_SETTER(BlockTableRecord, setHasAttributeDefinitions, bool, m_hasAttDefs)
CAD_DB_SETTER(BlockTableRecord, setIsFromExternalReference, bool, m_xref)
CAD_DB_SETTER(BlockTableRecord, setLayoutId, const ObjectId&, m_layout)
CAD_DB_SETTER(BlockTableRecord, setExplodable, bool, m_explodable)
CAD_DB_SETTER(BlockTableRecord, setBlockInsertUnits, int, m_insertUnits)
CAD_DB_SETTER(BlockTableRecord, setBlockScaling, int, m_scaling)
CAD_DB_SETTER(BlockTableRecord, setPreviewIcon, const QByteArray&, m_preview)
CAD_DB_SETTER(BlockTableRecord, setBlockReferenceIds, const ObjectIdArray&, m_referenceIds)

void BlockTableRecord::setMarkerHandles(Handle begin, Handle end)
{
    assertWriteEnabled();
    m_beginMarker = begin;
    m_endMarker = end;
}

bool BlockTableRecord::isAnonymous() const
{
    return (flags() & 1) || (getName().startsWith(QLatin1Char('*')) && !isModelSpace() && !isPaperSpace());
}

bool BlockTableRecord::isModelSpace() const { return getName().compare(kModelSpaceName, Qt::CaseInsensitive) == 0; }

bool BlockTableRecord::isPaperSpace() const { return getName().startsWith(kPaperSpaceName, Qt::CaseInsensitive); }

bool BlockTableRecord::getGeomExtents(ge::Extents3d& extents) const
{
    ge::Extents3d ext;
    bool any = false;
    for (const ObjectId& id : m_entities) {
        EntityPtr e = id.tryOpen<Entity>(kForRead);
        ge::Extents3d ee;
        if (e && e->getGeomExtents(ee)) {
            ext.addExt(ee);
            any = true;
        }
    }
    if (any)
        extents = ext;
    return any;
}

BlockTableRecordIterator BlockTableRecord::newIterator(bool atBeginning, bool skipErased) const
{
    return BlockTableRecordIterator(this, atBeginning, skipErased);
}

ObjectPtr<SortentsTable> BlockTableRecord::getSortentsTable(bool createIfNecessary, OpenMode mode)
{
    static const QString kKey = QStringLiteral("ACAD_SORTENTS");
    ObjectId dictId = extensionDictionary();
    ObjectPtr<Dictionary> dict = dictId.tryOpen<Dictionary>(kForRead);
    if (dict) {
        ObjectId id = dict->getAt(kKey);
        if (!id.isNull())
            return id.open<SortentsTable>(mode);
    }
    if (!createIfNecessary)
        return ObjectPtr<SortentsTable>();
    if (!dict) {
        createExtensionDictionary();
        dict = extensionDictionary().open<Dictionary>(kForWrite);
    } else {
        dict->upgradeOpen();
    }
    ObjectPtr<SortentsTable> table = SortentsTable::createObject();
    table->setBlockId(objectId());
    dict->setAt(kKey, ObjectPtr<Object>(table));
    if (mode != kForWrite)
        table->downgradeOpen();
    return table;
}

void BlockTableRecord::visitReferences(ReferenceVisitor& v)
{
    SymbolTableRecord::visitReferences(v);
    for (ObjectId& id : m_entities)
        v.visit(id, ReferenceKind::HardOwner);
    v.visit(m_layout, ReferenceKind::HardPointer);
    for (ObjectId& id : m_referenceIds)
        v.visit(id, ReferenceKind::SoftPointer);
}

void BlockTableRecord::subErase(bool erasing)
{
    for (const ObjectId& id : m_entities) {
        ObjectPtr<Object> e = id.openObject(kForWrite, true);
        if (e && e->isErased() != erasing && e->ownerId() == objectId())
            e->erase(erasing);
    }
}

// ---- iterator ------------------------------------------------------------------------

BlockTableRecordIterator::BlockTableRecordIterator(const BlockTableRecord* block, bool atBeginning, bool skipErased)
    : m_ids(block ? block->entityIds(skipErased) : ObjectIdArray())
{
    start(atBeginning);
}

void BlockTableRecordIterator::start(bool atBeginning) { m_pos = atBeginning ? 0 : long(m_ids.size()) - 1; }
bool BlockTableRecordIterator::done() const { return m_pos < 0 || m_pos >= long(m_ids.size()); }
void BlockTableRecordIterator::step(bool forward) { m_pos += forward ? 1 : -1; }
ObjectId BlockTableRecordIterator::objectId() const { return done() ? ObjectId() : m_ids[size_t(m_pos)]; }

EntityPtr BlockTableRecordIterator::entity(OpenMode mode, bool openErased) const
{
    return objectId().open<Entity>(mode, openErased);
}

bool BlockTableRecordIterator::seek(const ObjectId& id)
{
    auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it == m_ids.end())
        return false;
    m_pos = long(it - m_ids.begin());
    return true;
}

} // namespace cad::db
