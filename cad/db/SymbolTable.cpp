/*
 * Keeps named records in two structures that must agree: a list of ids in table order, and a hash
 * from upper-case name to the ids of that name, erased ones included. Adding a record checks its
 * class and name first, hands it to the database, then writes both structures. A rename starts at
 * the record, which opens its owner table and has it move the id to the new key. Undo and redo of
 * appends cut or extend the list and mend the hash. Iterators work on a copy of the ids.
 */
#include "cad/db/SymbolTable.h"

#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_ABSTRACT(SymbolTable, Object, "AcDbSymbolTable")
CAD_DB_DEFINE_ABSTRACT(SymbolTableRecord, Object, "AcDbSymbolTableRecord")

bool isValidSymbolName(const QString& name, bool allowLeadingAsterisk)
{
    if (name.isEmpty() || name.size() > kMaxSymbolNameLength)
        return false;
    static const QString forbidden = QStringLiteral("<>/\\\":;?*|,=`");
    for (int i = 0; i < name.size(); ++i) {
        QChar c = name.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        // The exemption must come before the forbidden test, as '*' is in that set too: with the
        // flag on, "*Active" passes while "A*" fails at index 1.
        if (c == QLatin1Char('*') && i == 0 && allowLeadingAsterisk)
            continue;
        if (forbidden.contains(c))
            return false;
    }
    return true;
}

void validateSymbolName(const QString& name, bool allowLeadingAsterisk)
{
    if (!isValidSymbolName(name, allowLeadingAsterisk))
        throw Error(ErrorCode::InvalidSymbolTableName, QStringLiteral("Invalid symbol table name \"%1\"").arg(name));
}

// ---- table ---------------------------------------------------------------------------

ObjectId SymbolTable::getAt(const QString& name, bool getErased) const
{
    auto it = m_index.constFind(name.toUpper());
    if (it == m_index.constEnd())
        return ObjectId();
    // A name can have several records when earlier ones were erased. For [erased A, live B] the
    // answer is B; for [erased A] alone it is A with getErased and null without.
    ObjectId erased;
    for (const ObjectId& id : it.value()) {
        if (!id.isErased())
            return id;
        if (erased.isNull())
            erased = id;
    }
    return getErased ? erased : ObjectId();
}

ObjectPtr<SymbolTableRecord> SymbolTable::getAt(const QString& name, OpenMode mode, bool getErased) const
{
    return ObjectPtr<SymbolTableRecord>::cast(getAt(name, getErased).openObject(mode, getErased));
}

bool SymbolTable::has(const ObjectId& id) const
{
    return std::find(m_records.begin(), m_records.end(), id) != m_records.end();
}

// The checks run before the first change, so a refused record leaves the list and the index as
// they were.
ObjectId SymbolTable::add(const ObjectPtr<SymbolTableRecord>& record)
{
    if (!record)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("null record"));
    if (!acceptsRecord(record.get()))
        throw Error(ErrorCode::NotThatKindOfClass, QStringLiteral("record of the wrong class for this table"));
    Database* db = database();
    if (!db || !isDatabaseResident())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("table is not in a database"));
    if (record->isDatabaseResident())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("record is already in a database"));
    const QString& name = record->getName();
    validateSymbolName(name, record->allowsLeadingAsterisk());
    // Erased records do not count here, so the name of an erased record can be used again.
    if (has(name))
        throw Error(ErrorCode::DuplicateKey, QStringLiteral("Duplicate record name \"%1\"").arg(name));
    // Passes the count before the append, the size to which undoAppend can cut the list back.
    assertWriteEnabledForAppend(m_records.size());
    // a layer made without a linetype draws Continuous, as every layer has a linetype
    if (auto* layer = dynamic_cast<LayerTableRecord*>(record.get()); layer && layer->linetypeObjectId().isNull())
        layer->setLinetypeObjectId(db->getLinetypeContinuousId());
    ObjectId id = db->addObject(record, objectId());
    m_records.push_back(id);
    m_index[name.toUpper()].push_back(id);
    return id;
}

ObjectIdArray SymbolTable::recordIds(bool skipErased) const
{
    if (!skipErased)
        return m_records;
    // Besides erased records this leaves out ids that are not valid; the unfiltered list keeps
    // both.
    ObjectIdArray out;
    out.reserve(m_records.size());
    for (const ObjectId& id : m_records)
        if (!id.isErased() && id.isValid())
            out.push_back(id);
    return out;
}

size_t SymbolTable::numRecords(bool skipErased) const { return skipErased ? recordIds(true).size() : m_records.size(); }

// The name must be the one the record carries, since renames and undo look the id up by it.
void SymbolTable::appendRawRecord(const ObjectId& id, const QString& name)
{
    m_records.push_back(id);
    m_index[name.toUpper()].push_back(id);
}

void SymbolTable::recordRenamed(const ObjectId& id, const QString& oldName, const QString& newName)
{
    assertWriteEnabled();
    auto it = m_index.find(oldName.toUpper());
    if (it != m_index.end()) {
        // Only this id leaves the bucket, as erased records may share the old name.
        it.value().erase(std::remove(it.value().begin(), it.value().end(), id), it.value().end());
        if (it.value().empty())
            m_index.erase(it);
    }
    m_index[newName.toUpper()].push_back(id);
}

ObjectIdArray SymbolTable::undoAppend(size_t size)
{
    if (size >= m_records.size())
        return {};
    // The ids keep their order, so redoAppend can put them back as they stood: with five records
    // and a size of 3, the fourth and fifth are cut.
    ObjectIdArray cut(m_records.begin() + std::ptrdiff_t(size), m_records.end());
    m_records.resize(size);
    bool indexed = true;
    for (const ObjectId& id : cut) {
        // Indexed under the name it has now, unless a rename came in between.
        auto r = ObjectPtr<SymbolTableRecord>::cast(id.openObject(kForRead, true));
        auto it = r ? m_index.find(r->getName().toUpper()) : m_index.end();
        auto at = it == m_index.end() ? ObjectIdArray::iterator() : std::find(it.value().begin(), it.value().end(), id);
        if (it == m_index.end() || at == it.value().end()) {
            // The id may still sit under another key, so the whole index is rebuilt from the
            // shortened list after the loop.
            indexed = false;
            continue;
        }
        it.value().erase(at);
        if (it.value().empty())
            m_index.erase(it);
    }
    if (!indexed)
        reindex();
    return cut;
}

void SymbolTable::redoAppend(const ObjectIdArray& ids)
{
    for (const ObjectId& id : ids) {
        m_records.push_back(id);
        if (auto r = ObjectPtr<SymbolTableRecord>::cast(id.openObject(kForRead, true)))
            m_index[r->getName().toUpper()].push_back(id);
    }
}

void SymbolTable::reindex()
{
    m_index.clear();
    for (const ObjectId& id : m_records)
        if (ObjectPtr<SymbolTableRecord> r = ObjectPtr<SymbolTableRecord>::cast(id.openObject(kForRead, true)))
            m_index[r->getName().toUpper()].push_back(id);
}

void SymbolTable::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    for (ObjectId& id : m_records)
        v.visit(id, ReferenceKind::SoftOwner);
}

void SymbolTable::subErase(bool) {}

// ---- record --------------------------------------------------------------------------

void SymbolTableRecord::setName(const QString& name)
{
    validateSymbolName(name, allowsLeadingAsterisk());
    if (name == m_name)
        return;
    ObjectPtr<SymbolTable> table;
    if (isDatabaseResident()) {
        if (Database* db = database(); db && db->isRenameProtected(objectId()))
            throw Error(ErrorCode::CannotBeRenamed, QStringLiteral("\"%1\" cannot be renamed").arg(m_name));
        // Opened for write because recordRenamed asserts it.
        table = ownerId().tryOpen<SymbolTable>(kForWrite);
        if (table) {
            ObjectId other = table->getAt(name);
            // Finding this record itself is no clash, so a change of case such as "Walls" to
            // "WALLS" goes through.
            if (!other.isNull() && other != objectId())
                throw Error(ErrorCode::DuplicateKey, QStringLiteral("Duplicate record name \"%1\"").arg(name));
        }
    }
    assertWriteEnabled();
    // Copied before the overwrite, as the table needs the old name to find the bucket to leave.
    QString old = m_name;
    m_name = name;
    if (table)
        table->recordRenamed(objectId(), old, name);
}

void SymbolTableRecord::setFlags(int flags)
{
    assertWriteEnabled();
    m_flags = flags;
}

// ---- iterator ------------------------------------------------------------------------

SymbolTableIterator::SymbolTableIterator(const SymbolTable* table, bool atBeginning, bool skipErased)
    : m_ids(table ? table->recordIds(skipErased) : ObjectIdArray())
{
    // The ids were copied from the table, so records added later are not part of this walk.
    start(atBeginning);
}

// From the end, an empty list gives -1, which done() takes as finished; hence the signed position.
// With three ids the walk starts at 2.
void SymbolTableIterator::start(bool atBeginning) { m_pos = atBeginning ? 0 : long(m_ids.size()) - 1; }
bool SymbolTableIterator::done() const { return m_pos < 0 || m_pos >= long(m_ids.size()); }
void SymbolTableIterator::step(bool forward) { m_pos += forward ? 1 : -1; }
ObjectId SymbolTableIterator::getRecordId() const { return done() ? ObjectId() : m_ids[size_t(m_pos)]; }

ObjectPtr<SymbolTableRecord> SymbolTableIterator::getRecord(OpenMode mode) const
{
    return ObjectPtr<SymbolTableRecord>::castThrow(getRecordId().safeOpenObject(mode));
}

} // namespace cad::db
