#pragma once

#include "cad/Error.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace cad::db {

class Object;

namespace detail {
void objectAddRef(Object*) noexcept;
void objectRelease(Object*) noexcept;
} // namespace detail

// Smart pointer to an open object. While any pointer to a database-resident object
// exists the object stays open; releasing the last one closes it (and sends the
// pending notifications). An object that belongs to no database is deleted with its
// last pointer.
template <class T>
class ObjectPtr {
public:
    ObjectPtr() noexcept = default;
    ObjectPtr(std::nullptr_t) noexcept {}
    explicit ObjectPtr(T* p) noexcept : m_p(p)
    {
        if (m_p)
            detail::objectAddRef(base());
    }
    ObjectPtr(const ObjectPtr& o) noexcept : m_p(o.m_p)
    {
        if (m_p)
            detail::objectAddRef(base());
    }
    ObjectPtr(ObjectPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ObjectPtr(const ObjectPtr<U>& o) noexcept : m_p(o.get())
    {
        if (m_p)
            detail::objectAddRef(base());
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ObjectPtr(ObjectPtr<U>&& o) noexcept : m_p(o.detach())
    {
    }
    ~ObjectPtr()
    {
        if (m_p)
            detail::objectRelease(base());
    }

    ObjectPtr& operator=(const ObjectPtr& o) noexcept
    {
        ObjectPtr(o).swap(*this);
        return *this;
    }
    ObjectPtr& operator=(ObjectPtr&& o) noexcept
    {
        ObjectPtr(std::move(o)).swap(*this);
        return *this;
    }
    ObjectPtr& operator=(std::nullptr_t) noexcept
    {
        ObjectPtr().swap(*this);
        return *this;
    }

    void swap(ObjectPtr& o) noexcept { std::swap(m_p, o.m_p); }
    void reset() noexcept { ObjectPtr().swap(*this); }
    // Gives up ownership of the reference without closing.
    T* detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool isNull() const noexcept { return m_p == nullptr; }

    // Non-throwing cast: null when the object is not a T.
    template <class U>
    static ObjectPtr cast(const ObjectPtr<U>& o) noexcept
    {
        return ObjectPtr(dynamic_cast<T*>(o.get()));
    }
    // Throwing cast: cad::Error (wrong class) when the object is not a T; null stays null.
    template <class U>
    static ObjectPtr castThrow(const ObjectPtr<U>& o)
    {
        if (!o)
            return ObjectPtr();
        T* p = dynamic_cast<T*>(o.get());
        if (!p)
            throw Error(ErrorCode::NotThatKindOfClass);
        return ObjectPtr(p);
    }

    friend bool operator==(const ObjectPtr& a, const ObjectPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const ObjectPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    Object* base() const noexcept { return static_cast<Object*>(const_cast<std::remove_const_t<T>*>(m_p)); }
    T* m_p = nullptr;
};

// Non-throwing cast of an object pointer.
template <class T, class U>
ObjectPtr<T> cast(const ObjectPtr<U>& o) noexcept
{
    return ObjectPtr<T>::cast(o);
}
// Throwing cast of an object pointer (cad::Error for the wrong class).
template <class T, class U>
ObjectPtr<T> castThrow(const ObjectPtr<U>& o)
{
    return ObjectPtr<T>::castThrow(o);
}

} // namespace cad::db
