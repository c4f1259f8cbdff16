#pragma once

// Internal records shared by ids, objects and databases.

#include "cad/RefPtr.h"
#include "cad/db/Handle.h"
#include "cad/db/ObjectId.h"

#include <atomic>

namespace cad::db {
class Database;
class Object;
} // namespace cad::db

namespace cad::db::detail {

// One per handle of a database. Ids, the database and undo records hold references;
// the database clears db and object when it goes away, so stale ids stay safe. The count is
// atomic: ids are copied by worker threads that read the database (the DWG writer).
struct IdStub {
    std::atomic<int> refs{0};
    Handle handle;
    Database* db = nullptr;
    Object* object = nullptr;
};

// Weak reference to a database, cleared when the database is destroyed.
struct DatabaseAnchor : RefCounted {
    Database* db = nullptr;
};

// Access to the private state of objects for the database's own code.
class ObjectAccess {
public:
    static IdStub* stub(const Object* o);
    static void setStub(Object* o, IdStub* s);
    static int ptrRefs(const Object* o);
    static void setPendingAppend(Object* o, bool on);
    static void setErasedRaw(Object* o, bool erased);
    static void setAnchor(Object* o, const RefPtr<DatabaseAnchor>& a);
    static void setOpenMode(Object* o, int mode);
    static void setOwnerRaw(Object* o, const ObjectId& owner);
    static void removeNullReactors(Object* o);
    static Object* cloneData(const Object* o);
    static void assignData(Object* o, const Object& from);
    static ObjectIdArray undoAppend(Object* o, size_t size);
    static void redoAppend(Object* o, const ObjectIdArray& ids);
};

} // namespace cad::db::detail
