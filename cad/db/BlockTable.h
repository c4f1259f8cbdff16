#pragma once

#include "cad/db/Entity.h"
#include "cad/db/SymbolTable.h"
#include "cad/ge/Point3d.h"

#include <QByteArray>

namespace cad::db {

class BlockTableRecordIterator;
class SortentsTable;

class BlockTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(BlockTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

inline const QString kModelSpaceName = QStringLiteral("*Model_Space");
inline const QString kPaperSpaceName = QStringLiteral("*Paper_Space");

// A block definition: entities in order, base point, flags. Model and paper space are blocks too.
class BlockTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(BlockTableRecord)
public:
    // Adds an entity not yet in a database; it becomes owned by this block. Returns its id.
    ObjectId appendEntity(const EntityPtr& entity);
    // Entity ids in order.
    ObjectIdArray entityIds(bool skipErased = true) const;
    // The entities that are not erased, first drawn first (after the block's draw order table
    // when it has one).
    ObjectIdArray entityIdsInDrawOrder() const;
    size_t numEntities(bool skipErased = true) const;
    bool isEmpty() const { return numEntities(true) == 0; }
    // For file readers and undo: the stored order as is.
    const ObjectIdArray& rawEntityIds() const { return m_entities; }
    void setRawEntityIds(const ObjectIdArray& ids);
    // Appends the id of an entity already owned by this block (cloning).
    void appendEntityId(const ObjectId& id);
    // Moves an entity of another block into this one (ownership transfer).
    void moveEntityFrom(const ObjectId& entityId);

    const ge::Point3d& origin() const { return m_origin; }
    void setOrigin(const ge::Point3d& p);
    const QString& comments() const { return m_comments; }
    void setComments(const QString& c);
    const QString& pathName() const { return m_xrefPath; }
    void setPathName(const QString& p);

    bool isAnonymous() const;
    bool hasAttributeDefinitions() const { return m_hasAttDefs; }
    void setHasAttributeDefinitions(bool on);
    bool isFromExternalReference() const { return m_xref; }
    void setIsFromExternalReference(bool on);
    bool isLayout() const { return !m_layout.isNull(); }
    ObjectId getLayoutId() const { return m_layout; }
    void setLayoutId(const ObjectId& id);
    bool isModelSpace() const;
    bool isPaperSpace() const;
    bool isExplodable() const { return m_explodable; }
    void setExplodable(bool on);
    // Units of the block's contents (INSUNITS values).
    int blockInsertUnits() const { return m_insertUnits; }
    void setBlockInsertUnits(int units);
    int blockScaling() const { return m_scaling; }
    void setBlockScaling(int s);
    // Preview image stored with the block, as stored.
    const QByteArray& previewIcon() const { return m_preview; }
    void setPreviewIcon(const QByteArray& data);

    // Handles of the block's begin and end markers in the file it was read from (null when it
    // has none of its own: a writer then gives it fresh ones, as it does to a block whose
    // handles another object or block has). Clones made by a database's cloning leave them.
    Handle beginMarkerHandle() const { return m_beginMarker; }
    Handle endMarkerHandle() const { return m_endMarker; }
    void setMarkerHandles(Handle begin, Handle end);

    // References to this block (kept for files that store them; not required to be complete).
    const ObjectIdArray& blockReferenceIds() const { return m_referenceIds; }
    void setBlockReferenceIds(const ObjectIdArray& ids);

    // Extents of the contents.
    bool getGeomExtents(ge::Extents3d& extents) const;

    // Walks the entities in order (a snapshot of the ids taken now).
    BlockTableRecordIterator newIterator(bool atBeginning = true, bool skipErased = true) const;

    // The draw order of this block: the SortentsTable in the extension dictionary under
    // "ACAD_SORTENTS", opened in the given mode; made (with the extension dictionary) when
    // missing and createIfNecessary is true (the block must then be open for write), else null.
    ObjectPtr<SortentsTable> getSortentsTable(bool createIfNecessary = false, OpenMode mode = kForRead);

    void visitReferences(ReferenceVisitor& v) override;

protected:
    bool allowsLeadingAsterisk() const override { return true; }
    void subErase(bool erasing) override;
    ObjectIdArray undoAppend(size_t size) override;
    void redoAppend(const ObjectIdArray& ids) override;

private:
    ObjectIdArray m_entities;
    ge::Point3d m_origin;
    QString m_comments;
    QString m_xrefPath;
    bool m_hasAttDefs = false;
    bool m_xref = false;
    bool m_explodable = true;
    int m_insertUnits = 0;
    int m_scaling = 0;
    ObjectId m_layout;
    QByteArray m_preview;
    ObjectIdArray m_referenceIds;
    Handle m_beginMarker, m_endMarker;
};

// Walks a block's entities in order.
class BlockTableRecordIterator {
public:
    BlockTableRecordIterator(const BlockTableRecord* block, bool atBeginning = true, bool skipErased = true);
    void start(bool atBeginning = true);
    bool done() const;
    void step(bool forward = true);
    ObjectId objectId() const;
    // The entity opened in the given mode; raises cad::Error when it cannot be opened.
    EntityPtr entity(OpenMode mode = kForRead, bool openErased = false) const;
    // Moves to the entity; false (position unchanged) when the iterator does not hold it.
    bool seek(const ObjectId& id);

private:
    ObjectIdArray m_ids;
    long m_pos = 0;
};

} // namespace cad::db
