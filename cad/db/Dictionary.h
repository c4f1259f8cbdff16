#pragma once

#include "cad/db/IdMapping.h"
#include "cad/db/Object.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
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
    Dictionary(const Dictionary& o);
    Dictionary& operator=(const Dictionary& o);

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
    void reindex() const;

    std::vector<Entry> m_entries;
    mutable QHash<QString, int> m_index; // upper-case key -> position
    // False while entries appended by a reader (or copied) are not in the index yet.
    mutable std::atomic<bool> m_indexed{true};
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

// How the kept file data of Xrecords decodes; the reader that keeps data gives one that
// lives as long as the program.
class XrecordDataFormat {
public:
    virtual ~XrecordDataFormat() = default;
    // The chain the bytes hold; references become ids of db (null ids without one).
    virtual ResBufChain decode(const QByteArray& bytes, Database* db) const = 0;
};

// An object holding any chain of tagged values.
class Xrecord : public Object {
    CAD_DB_DECLARE_MEMBERS(Xrecord)
public:
    Xrecord() = default;
    // A copy holds the data decoded, its ids those of the original's database.
    Xrecord(const Xrecord& o);
    Xrecord& operator=(const Xrecord& o);

    // The data; kept file data is decoded at the first call.
    const ResBufChain& rbChain() const;
    void setFromRbChain(const ResBufChain& chain);
    void setFromRbChain(ResBufChain&& chain);
    // Keeps the data as a file holds it, decoded by format on first use.
    void setFileData(QByteArray bytes, const XrecordDataFormat* format);
    // The data as the file held it, with its format; null format once the data was set or
    // changed otherwise.
    const QByteArray& fileData() const { return m_fileData; }
    const XrecordDataFormat* fileDataFormat() const { return m_format; }
    DuplicateRecordCloning mergeStyle() const { return m_mergeStyle; }
    void setMergeStyle(DuplicateRecordCloning style);

    void visitReferences(ReferenceVisitor& v) override;

private:
    void decodeFileData() const;
    void dropFileData();

    mutable ResBufChain m_data;
    QByteArray m_fileData;
    const XrecordDataFormat* m_format = nullptr;
    mutable std::atomic<bool> m_decoded{true};
    DuplicateRecordCloning m_mergeStyle = kDrcIgnore;
};

} // namespace cad::db
