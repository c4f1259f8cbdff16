#pragma once

// The handle -> stub table of a database (see HandleMap).

#include "cad/db/detail/HandleMap.h"

namespace cad::db::detail {

struct IdStub;
// Stubs are made in page-sized blocks; a block is freed when its last stub goes, so ids
// that outlive the database keep theirs.
struct StubBlock;
// A new stub without references, in the block `current`, which moves on to a new block
// when full. The holder of `current` keeps that block alive until stubBlockRelease.
IdStub* newStub(StubBlock*& current);
void stubBlockRelease(StubBlock* current) noexcept;

class StubTable {
public:
    StubTable() = default;
    StubTable(const StubTable&) = delete;
    StubTable& operator=(const StubTable&) = delete;
    ~StubTable() { stubBlockRelease(m_block); }

    size_t size() const { return m_map.size(); }

    IdStub* find(uint64_t handle) const
    {
        IdStub* const* s = m_map.find(handle);
        return s ? *s : nullptr;
    }

    // Adds a handle that is not in the table yet (handle != 0).
    void insert(uint64_t handle, IdStub* stub) { m_map.insertNew(handle, stub); }
    // A new stub, not in the table yet, next to the last one made.
    IdStub* make() { return newStub(m_block); }
    void reserve(size_t n, uint64_t maxHandle) { m_map.reserve(n, maxHandle); }

    // Every (handle, stub) in slot order.
    template <class F>
    void forEach(F&& fn) const
    {
        m_map.forEach([&](uint64_t h, IdStub* s) { fn(h, s); });
    }

    void clear()
    {
        m_map.clear();
        stubBlockRelease(m_block);
        m_block = nullptr;
    }

private:
    HandleMap<IdStub*> m_map;
    StubBlock* m_block = nullptr; // where the next stub is made
};

} // namespace cad::db::detail
