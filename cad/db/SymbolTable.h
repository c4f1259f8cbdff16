#pragma once

#include "cad/db/Object.h"

#include <QHash>
#include <QString>
#include <vector>

namespace cad::db {

class SymbolTableRecord;

// Checks a symbol name; raises cad::Error (invalid symbol table name) when it is empty,
// longer than kMaxSymbolNameLength, holds a control character or one of <>/\":;?*|,=`
// (a leading '*' is allowed where the table has such names: "*Model_Space", anonymous
// blocks, "*Active").
inline constexpr int kMaxSymbolNameLength = 255;
void validateSymbolName(const QString& name, bool allowLeadingAsterisk = false);
bool isValidSymbolName(const QString& name, bool allowLeadingAsterisk = false);

// Named records in order. Names compare without regard to case.
class SymbolTable : public Object {
    CAD_DB_DECLARE_ABSTRACT(SymbolTable)
public:
    // Id of the record, null when missing (erased ones only when asked for).
    ObjectId getAt(const QString& name, bool getErased = false) const;
    ObjectPtr<SymbolTableRecord> getAt(const QString& name, OpenMode mode, bool getErased = false) const;
    bool has(const QString& name) const { return !getAt(name).isNull(); }
    bool has(const ObjectId& id) const;

    // Adds a record (not yet in a database) to this table's database; raises cad::Error for
    // an invalid or duplicate name.
    ObjectId add(const ObjectPtr<SymbolTableRecord>& record);
    // Record ids in table order.
    ObjectIdArray recordIds(bool skipErased = true) const;
    size_t numRecords(bool skipErased = true) const;
    // For file readers: appends a record id as stored, without checks.
    void appendRawRecord(const ObjectId& id, const QString& name);

    // Called by a record when its name changes.
    void recordRenamed(const ObjectId& id, const QString& oldName, const QString& newName);

    void visitReferences(ReferenceVisitor& v) override;

protected:
    SymbolTable() = default;
    // Class a record must have to be added.
    virtual bool acceptsRecord(const SymbolTableRecord* record) const = 0;
    void subErase(bool erasing) override;
    ObjectIdArray undoAppend(size_t size) override;
    void redoAppend(const ObjectIdArray& ids) override;

private:
    void reindex();

    ObjectIdArray m_records;
    QHash<QString, ObjectIdArray> m_index; // upper-case name -> records of that name
};

// Base of the records of the symbol tables.
class SymbolTableRecord : public Object {
    CAD_DB_DECLARE_ABSTRACT(SymbolTableRecord)
public:
    const QString& getName() const { return m_name; }
    const QString& name() const { return m_name; }
    // Sets the name; raises cad::Error for an invalid name or one the table already has.
    void setName(const QString& name);
    // For file readers: sets the name without checks.
    void setNameRaw(const QString& name) { m_name = name; }
    bool isDependent() const { return m_name.contains(QLatin1Char('|')); }
    bool isResolved() const { return true; }
    // Record flags as stored in drawings (xref dependent bits, anonymous, ...).
    int flags() const { return m_flags; }
    void setFlags(int flags);

protected:
    SymbolTableRecord() = default;
    virtual bool allowsLeadingAsterisk() const { return false; }

private:
    friend class SymbolTable;

    QString m_name;
    int m_flags = 0;
};

// Walks a table's records in order.
class SymbolTableIterator {
public:
    SymbolTableIterator(const SymbolTable* table, bool atBeginning = true, bool skipErased = true);
    void start(bool atBeginning = true);
    bool done() const;
    void step(bool forward = true);
    ObjectId getRecordId() const;
    ObjectPtr<SymbolTableRecord> getRecord(OpenMode mode = kForRead) const;

private:
    ObjectIdArray m_ids;
    long m_pos = 0;
};

} // namespace cad::db
