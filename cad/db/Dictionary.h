#pragma once

#include "cad/db/IdMapping.h"
#include "cad/db/Object.h"

#include <QHash>
#include <QString>
#include <vector>

namespace cad::db {

// Named entries pointing at objects, in insertion order. Keys compare without regard to case.
class Dictionary : public Object {
    CAD_DB_DECLARE_MEMBERS(Dictionary)
public:
    struct Entry {
        QString name;
        ObjectId id;
    };

    Dictionary() = default;

    // Id of the entry, null when missing (or erased unless asked for).
    ObjectId getAt(const QString& name, bool getErased = false) const;
    ObjectPtr<Object> getAt(const QString& name, OpenMode mode) const;
    bool has(const QString& name) const { return !getAt(name).isNull(); }
    bool has(const ObjectId& id) const;
    // Key of an entry, empty when the id is not an entry.
    QString nameAt(const ObjectId& id) const;

    // Stores the object under the name; an object not yet in a database is added to this
    // dictionary's database with the dictionary as its owner. An entry of that name is
    // replaced, and its object erased.
    ObjectId setAt(const QString& name, const ObjectPtr<Object>& obj);
    // Removes an entry without erasing its object.
    bool remove(const QString& name);
    bool remove(const ObjectId& id);
    bool setName(const QString& oldName, const QString& newName);

    // Entries whose objects are not erased.
    size_t numEntries() const;
    std::vector<Entry> entries(bool skipErased = true) const;
    const std::vector<Entry>& rawEntries() const { return m_entries; }
    // For file readers: appends an entry as stored, without checks.
    void appendRawEntry(const QString& name, const ObjectId& id);

    bool isTreatElementsAsHard() const { return m_hardOwner; }
    void setTreatElementsAsHard(bool hard);
    DuplicateRecordCloning mergeStyle() const { return m_mergeStyle; }
    void setMergeStyle(DuplicateRecordCloning style);

    void visitReferences(ReferenceVisitor& v) override;

protected:
    void subErase(bool erasing) override;

private:
    int indexOf(const QString& name) const;
    void reindex();

    std::vector<Entry> m_entries;
    QHash<QString, int> m_index; // upper-case key -> position
    bool m_hardOwner = false;
    DuplicateRecordCloning m_mergeStyle = kDrcIgnore;
};

// Dictionary with a default entry (plot style names and similar).
class DictionaryWithDefault : public Dictionary {
    CAD_DB_DECLARE_MEMBERS(DictionaryWithDefault)
public:
    ObjectId defaultId() const { return m_default; }
    void setDefaultId(const ObjectId& id);
    void visitReferences(ReferenceVisitor& v) override;

private:
    ObjectId m_default;
};

// An object holding any chain of tagged values.
class Xrecord : public Object {
    CAD_DB_DECLARE_MEMBERS(Xrecord)
public:
    const ResBufChain& rbChain() const { return m_data; }
    void setFromRbChain(const ResBufChain& chain);
    void setFromRbChain(ResBufChain&& chain);
    DuplicateRecordCloning mergeStyle() const { return m_mergeStyle; }
    void setMergeStyle(DuplicateRecordCloning style);

    void visitReferences(ReferenceVisitor& v) override;

private:
    ResBufChain m_data;
    DuplicateRecordCloning m_mergeStyle = kDrcIgnore;
};

} // namespace cad::db
