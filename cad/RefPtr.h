/*
 * Keeps shared objects alive by a count held in the object itself. RefPtr adds a reference when it
 * takes a raw pointer or a copy, and gives it back when it is destroyed or reassigned; the release
 * that brings the count to zero deletes the object. Because the count lives in the object, a
 * second RefPtr made from the same raw pointer shares it.
 */
#pragma once

#include <cstddef>
#include <utility>

namespace cad {

// Base of intrusively reference-counted objects. Single-threaded: the core runs on the GUI thread.
class RefCounted {
public:
    RefCounted() = default;
    // A copy is a new object that no RefPtr holds yet, so its count starts at zero; assignment
    // likewise leaves both counts alone.
    RefCounted(const RefCounted&) : m_refs(0) {}
    RefCounted& operator=(const RefCounted&) { return *this; }

    void addRef() const noexcept { ++m_refs; }
    void release() const noexcept
    {
        if (--m_refs == 0)
            delete this;
    }
    int refCount() const noexcept { return m_refs; }

protected:
    virtual ~RefCounted() = default;

private:
    mutable int m_refs = 0;
};

// Smart pointer over a RefCounted object.
template <class T>
class RefPtr {
public:
    RefPtr() noexcept = default;
    RefPtr(std::nullptr_t) noexcept {}
    RefPtr(T* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->addRef();
    }
    RefPtr(const RefPtr& o) noexcept : m_p(o.m_p)
    {
        if (m_p)
            m_p->addRef();
    }
    RefPtr(RefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& o) noexcept : m_p(o.get())
    {
        if (m_p)
            m_p->addRef();
    }
    ~RefPtr()
    {
        if (m_p)
            m_p->release();
    }

    RefPtr& operator=(const RefPtr& o) noexcept
    {
        // The temporary takes its reference before the old one is dropped, so self-assignment at
        // count 1 goes to 2 and back to 1 instead of deleting the object.
        RefPtr(o).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept
    {
        RefPtr(std::move(o)).swap(*this);
        return *this;
    }
    RefPtr& operator=(T* p) noexcept
    {
        RefPtr(p).swap(*this);
        return *this;
    }

    void swap(RefPtr& o) noexcept { std::swap(m_p, o.m_p); }
    void reset() noexcept { RefPtr().swap(*this); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool isNull() const noexcept { return m_p == nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace cad
