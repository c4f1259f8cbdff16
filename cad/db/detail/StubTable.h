#pragma once

// The handle -> stub table of a database: open addressing with linear probing in one
// array, so that adding a handle allocates nothing and a lookup touches one cache line.
// Handles are never removed; handle 0 (null) marks an empty slot.
//
// Handles of a drawing are mostly dense, so a handle below the capacity takes the slot of
// its own value (lookups and walks then follow handle order); the bits above the capacity
// are mixed in so that larger or strided handles still spread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cad::db::detail {

struct IdStub;

class StubTable {
public:
    size_t size() const { return m_size; }

    IdStub* find(uint64_t handle) const
    {
        if (m_slots.empty() || handle == 0)
            return nullptr;
        for (size_t i = slotOf(handle);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.handle == handle)
                return s.stub;
            if (s.handle == 0)
                return nullptr;
        }
    }

    // Adds a handle that is not in the table yet (handle != 0).
    void insert(uint64_t handle, IdStub* stub)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow(m_size + 1);
        place(handle, stub);
        ++m_size;
    }

    // Room for n handles without growing.
    void reserve(size_t n)
    {
        if (n * 2 > m_slots.size())
            grow(n);
    }

    // Every (handle, stub) in slot order.
    template <class F>
    void forEach(F&& fn) const
    {
        for (const Slot& s : m_slots)
            if (s.handle)
                fn(s.handle, s.stub);
    }

    void clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_size = 0;
        m_mask = 0;
        m_bits = 0;
    }

private:
    struct Slot {
        uint64_t handle = 0;
        IdStub* stub = nullptr;
    };

    size_t slotOf(uint64_t handle) const
    {
        const uint64_t high = m_bits >= 64 ? 0 : handle >> m_bits;
        return size_t((handle ^ (high * 0x9E3779B97F4A7C15ull)) & m_mask);
    }

    void place(uint64_t handle, IdStub* stub)
    {
        size_t i = slotOf(handle);
        while (m_slots[i].handle != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{handle, stub};
    }

    // At least twice n slots, a power of two.
    void grow(size_t n)
    {
        size_t cap = 16;
        unsigned bits = 4;
        while (cap < n * 2) {
            cap *= 2;
            ++bits;
        }
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(cap, Slot{});
        m_mask = cap - 1;
        m_bits = bits;
        for (const Slot& s : old)
            if (s.handle)
                place(s.handle, s.stub);
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
    size_t m_mask = 0;
    unsigned m_bits = 0;
};

} // namespace cad::db::detail
