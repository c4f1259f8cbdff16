#pragma once

#include "cad/db/Handle.h"
#include "cad/db/OpenMode.h"

#include <functional>
#include <vector>

namespace cad::db {

class Database;
class Object;
template <class T>
class ObjectPtr;

namespace detail {
struct IdStub;
void stubAddRef(IdStub*) noexcept;
void stubRelease(IdStub*) noexcept;
} // namespace detail

// Safe reference to an object of a database. An id outlives its object and its
// database: once either is gone the id reads as invalid and opening it raises
// cad::Error; it never touches freed memory.
class ObjectId {
public:
    ObjectId() noexcept = default;
    ObjectId(const ObjectId& o) noexcept : m_stub(o.m_stub)
    {
        if (m_stub)
            detail::stubAddRef(m_stub);
    }
    ObjectId(ObjectId&& o) noexcept : m_stub(o.m_stub) { o.m_stub = nullptr; }
    ~ObjectId()
    {
        if (m_stub)
            detail::stubRelease(m_stub);
    }
    ObjectId& operator=(const ObjectId& o) noexcept;
    ObjectId& operator=(ObjectId&& o) noexcept;

    static const ObjectId kNull;

    // True for the null id (never assigned).
    bool isNull() const noexcept { return m_stub == nullptr; }
    // True when the id refers to an existing object of a live database (erased objects included).
    bool isValid() const noexcept;
    // True when the object exists and is erased.
    bool isErased() const noexcept;
    Handle getHandle() const noexcept;
    Handle handle() const noexcept { return getHandle(); }
    // The database of the object, null when released.
    Database* database() const noexcept;

    // Opens the object; a null pointer when it cannot be opened.
    ObjectPtr<Object> openObject(OpenMode mode = kForRead, bool openErased = false) const;
    // Opens the object; raises cad::Error when it cannot be opened.
    ObjectPtr<Object> safeOpenObject(OpenMode mode = kForRead, bool openErased = false) const;
    // Opens as a given class; raises cad::Error when it cannot be opened or is of another class.
    template <class T>
    ObjectPtr<T> open(OpenMode mode = kForRead, bool openErased = false) const;
    // Opens as a given class; null when it cannot be opened or is of another class.
    template <class T>
    ObjectPtr<T> tryOpen(OpenMode mode = kForRead, bool openErased = false) const;

    // The object without opening it (null when gone). For the core's own use.
    Object* objectPointer() const noexcept;

    bool operator==(const ObjectId& o) const noexcept { return m_stub == o.m_stub; }
    bool operator!=(const ObjectId& o) const noexcept { return m_stub != o.m_stub; }
    bool operator<(const ObjectId& o) const noexcept;
    explicit operator bool() const noexcept { return isValid(); }

    detail::IdStub* stub() const noexcept { return m_stub; }
    explicit ObjectId(detail::IdStub* s) noexcept : m_stub(s)
    {
        if (m_stub)
            detail::stubAddRef(m_stub);
    }

private:
    detail::IdStub* m_stub = nullptr;
};

using ObjectIdArray = std::vector<ObjectId>;

} // namespace cad::db

template <>
struct std::hash<cad::db::ObjectId> {
    size_t operator()(const cad::db::ObjectId& id) const noexcept
    {
        return std::hash<const void*>()(static_cast<const void*>(id.stub()));
    }
};
