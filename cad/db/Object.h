#pragma once

#include "cad/RefPtr.h"
#include "cad/db/ClassInfo.h"
#include "cad/db/ObjectId.h"
#include "cad/db/ObjectPtr.h"
#include "cad/db/ResBuf.h"
#include "cad/db/XData.h"

#include <QString>
#include <vector>

namespace cad::db {

class Database;
class IdMapping;
class Object;
class ReferenceVisitor;

namespace detail {
struct DatabaseAnchor;
class ObjectAccess;
} // namespace detail

// Kinds of reference an object holds to another (drives deep cloning).
enum class ReferenceKind {
    HardOwner,
    SoftOwner,
    HardPointer,
    SoftPointer,
    Reactor, // a persistent reactor: dropped by clones unless cloned along
};

// Visits the object references held in an object's data; a visitor may rewrite them.
class ReferenceVisitor {
public:
    virtual ~ReferenceVisitor() = default;
    virtual void visit(ObjectId& id, ReferenceKind kind) = 0;
};

// Base of every object of a drawing database.
//
// Life cycle: an object made with createObject() belongs to its ObjectPtr until it is
// added to a database (Database::addObject, BlockTableRecord::appendEntity,
// SymbolTable::add, Dictionary::setAt); from then on the database owns it and
// pointers only keep it open. Changes go through setters that call
// assertWriteEnabled(), which records undo and schedules the change notification
// that is sent when the object is closed.
class Object {
public:
    static const ClassInfo& desc();
    virtual const ClassInfo& isA() const;

    virtual ~Object();

    // Identity
    ObjectId objectId() const;
    Handle getHandle() const;
    Handle handle() const { return getHandle(); }
    // The database the object lives in, or the one it was made from (clones,
    // objects given database defaults); null when none.
    Database* database() const;
    bool isDatabaseResident() const { return m_stub != nullptr; }
    const ObjectId& ownerId() const { return m_ownerId; }
    virtual void setOwnerId(const ObjectId& owner);

    // Open state
    OpenMode openMode() const { return m_openMode; }
    bool isReadEnabled() const;
    bool isWriteEnabled() const;
    bool isNotifyEnabled() const { return m_openMode == kForNotify; }
    bool isNotifying() const { return m_notifying; }
    bool isModified() const { return m_pendingModify; }
    bool isNewObject() const { return m_pendingAppend; }
    void upgradeOpen();
    void downgradeOpen();
    void assertReadEnabled() const;
    // Raises cad::Error unless open for write; records undo and schedules the
    // modification notice.
    void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);

    // Erase state
    bool isErased() const { return m_erased; }
    void erase(bool erasing = true);

    // XData. xData(app) gives the chain [1001 app, items...] of one application, or an
    // empty chain; xData() gives all applications in order.
    ResBufChain xData(const QString& regappName = QString()) const;
    // Sets the XData of every application present in the chain (each starting with a
    // 1001 head); an application given without items is removed. Other applications
    // stay as they are.
    void setXData(const ResBufChain& chain);
    // Every application, decoded; packedXData() reads them in place.
    std::vector<XDataApp> xDataApps() const { return m_xdata.apps(); }
    const XData& packedXData() const { return m_xdata; }
    void setXDataApps(const std::vector<XDataApp>& apps);
    void setPackedXData(XData xdata);
    bool hasXData(const QString& regappName) const { return m_xdata.has(regappName); }

    // Extension dictionary
    const ObjectId& extensionDictionary() const { return m_extDict; }
    bool createExtensionDictionary();
    void setExtensionDictionary(const ObjectId& id);
    bool releaseExtensionDictionary();

    // Persistent reactors (objects told about changes of this one)
    const ObjectIdArray& getPersistentReactors() const { return m_reactors; }
    void addPersistentReactor(const ObjectId& id);
    void removePersistentReactor(const ObjectId& id);
    bool hasPersistentReactor(const ObjectId& id) const;

    // Called on a persistent reactor when an object it follows changes.
    virtual void modifiedNotify(const Object* obj);
    virtual void erasedNotify(const Object* obj, bool erasing);

    // A copy outside any database, with the data of this one (owner, extension
    // dictionary and persistent reactors cleared). The copy keeps this object's
    // database as its reference for layers and styles.
    ObjectPtr<Object> clone() const;

    // References held in the object's data, for cloning and id translation.
    virtual void visitReferences(ReferenceVisitor& visitor);

    // Sets the database a non-resident object refers to (layers, styles); for entities
    // also the database's current layer, linetype and colour.
    virtual void setDatabaseDefaults(Database* db);

    // Class name (run-time) helpers
    bool isKindOf(const ClassInfo& cls) const { return isA().isDerivedFrom(cls); }
    template <class T>
    bool isKindOf() const
    {
        return isA().isDerivedFrom(T::desc());
    }

protected:
    Object();
    Object(const Object& other);
    Object& operator=(const Object& other);

    // Copy support generated by CAD_DB_DEFINE_MEMBERS.
    virtual Object* cloneData() const = 0;
    virtual void assignData(const Object& other) = 0;

    // For objects that keep a list of ids: assertWriteEnabled() before ids are appended to
    // the end of the list, which holds size ids now. Undo then cuts the list back instead
    // of keeping a copy of it, so the class implements both of these: undoAppend cuts the
    // list back to size ids and returns the ids cut off, redoAppend appends them again.
    void assertWriteEnabledForAppend(size_t size);
    virtual ObjectIdArray undoAppend(size_t size);
    virtual void redoAppend(const ObjectIdArray& ids);

    // Hooks for subclasses.
    virtual void subErase(bool erasing);
    virtual void subClose();

private:
    friend class Database;
    friend class detail::ObjectAccess;
    friend void detail::objectAddRef(Object*) noexcept;
    friend void detail::objectRelease(Object*) noexcept;

    void close();
    void notifyPersistentReactors(bool erased, bool erasing);
    // What undo keeps of a change about to be made.
    enum class UndoNote { None, Snapshot, Erase, Append };
    void prepareWrite(UndoNote note, bool recordModified, size_t size = 0);

    // Identity and open state: never copied.
    detail::IdStub* m_stub = nullptr;
    int m_ptrRefs = 0;
    OpenMode m_openMode = kNotOpen;
    bool m_pendingModify = false;
    bool m_pendingAppend = false;
    bool m_notifying = false;

    // Data: copied by copies and undo snapshots.
    RefPtr<detail::DatabaseAnchor> m_dbAnchor;
    ObjectId m_ownerId;
    ObjectId m_extDict;
    ObjectIdArray m_reactors;
    XData m_xdata;
    bool m_erased = false;
};

using ObjectPtrArray = std::vector<ObjectPtr<Object>>;

template <class T>
ObjectPtr<T> ObjectId::open(OpenMode mode, bool openErased) const
{
    return ObjectPtr<T>::castThrow(safeOpenObject(mode, openErased));
}

template <class T>
ObjectPtr<T> ObjectId::tryOpen(OpenMode mode, bool openErased) const
{
    return ObjectPtr<T>::cast(openObject(mode, openErased));
}

} // namespace cad::db
