#pragma once

// The handle -> stub table of a database (see HandleMap).

#include "cad/db/detail/HandleMap.h"

namespace cad::db::detail {

struct IdStub;

class StubTable {
public:
    size_t size() const { return m_map.size(); }

    IdStub* find(uint64_t handle) const
    {
        IdStub* const* s = m_map.find(handle);
        return s ? *s : nullptr;
    }

    // Adds a handle that is not in the table yet (handle != 0).
    void insert(uint64_t handle, IdStub* stub) { m_map.insertNew(handle, stub); }
    void reserve(size_t n) { m_map.reserve(n); }

    // Every (handle, stub) in slot order.
    template <class F>
    void forEach(F&& fn) const
    {
        m_map.forEach([&](uint64_t h, IdStub* s) { fn(h, s); });
    }

    void clear() { m_map.clear(); }

private:
    HandleMap<IdStub*> m_map;
};

} // namespace cad::db::detail
