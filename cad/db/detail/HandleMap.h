#pragma once

// A map from non-zero handle values to values, open addressing with linear probing in one
// array: adding allocates nothing but the array, a lookup touches one cache line. Entries
// are never removed; handle 0 (null) marks an empty slot.
//
// Handles of a drawing are mostly dense, so a handle below the capacity takes the slot of
// its own value (walks then follow handle order); the bits above the capacity are mixed in
// so that larger or strided handles still spread.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace cad::db::detail {

template <class V>
class HandleMap {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    V* find(uint64_t handle)
    {
        const size_t i = indexOf(handle);
        return i == kNone ? nullptr : &m_slots[i].value;
    }

    const V* find(uint64_t handle) const
    {
        const size_t i = indexOf(handle);
        return i == kNone ? nullptr : &m_slots[i].value;
    }

    bool contains(uint64_t handle) const { return indexOf(handle) != kNone; }

    // The value of a handle, added default-constructed if missing (handle != 0).
    V& operator[](uint64_t handle)
    {
        if (V* v = find(handle))
            return *v;
        return insertNew(handle, V());
    }

    // Adds a handle that is not in the map yet (handle != 0).
    V& insertNew(uint64_t handle, V value)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow(m_size + 1);
        ++m_size;
        return place(handle, std::move(value));
    }

    // Room for n handles without growing.
    void reserve(size_t n)
    {
        if (n * 2 > m_slots.size())
            grow(n);
    }

    // Every (handle, value) in slot order.
    template <class F>
    void forEach(F&& fn) const
    {
        for (const Slot& s : m_slots)
            if (s.handle)
                fn(s.handle, s.value);
    }

    template <class F>
    void forEach(F&& fn)
    {
        for (Slot& s : m_slots)
            if (s.handle)
                fn(s.handle, s.value);
    }

    void clear()
    {
        std::vector<Slot>().swap(m_slots);
        m_size = 0;
        m_mask = 0;
        m_bits = 0;
    }

private:
    static constexpr size_t kNone = ~size_t(0);

    struct Slot {
        uint64_t handle = 0;
        V value{};
    };

    size_t slotOf(uint64_t handle) const
    {
        const uint64_t high = handle >> m_bits;
        return size_t((handle ^ (high * 0x9E3779B97F4A7C15ull)) & m_mask);
    }

    size_t indexOf(uint64_t handle) const
    {
        if (m_slots.empty() || handle == 0)
            return kNone;
        for (size_t i = slotOf(handle);; i = (i + 1) & m_mask) {
            if (m_slots[i].handle == handle)
                return i;
            if (m_slots[i].handle == 0)
                return kNone;
        }
    }

    V& place(uint64_t handle, V&& value)
    {
        size_t i = slotOf(handle);
        while (m_slots[i].handle != 0)
            i = (i + 1) & m_mask;
        m_slots[i].handle = handle;
        m_slots[i].value = std::move(value);
        return m_slots[i].value;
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
        m_slots.resize(cap);
        m_mask = cap - 1;
        m_bits = bits;
        for (Slot& s : old)
            if (s.handle)
                place(s.handle, std::move(s.value));
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
    size_t m_mask = 0;
    unsigned m_bits = 0;
};

} // namespace cad::db::detail

namespace cad::db::detail {

// A set of non-zero handle values (see HandleMap).
class HandleSet {
public:
    size_t size() const { return m_map.size(); }
    // True when the handle was not in the set yet.
    bool insert(uint64_t handle)
    {
        if (m_map.contains(handle))
            return false;
        m_map.insertNew(handle, 1);
        return true;
    }
    size_t count(uint64_t handle) const { return m_map.contains(handle) ? 1 : 0; }
    void reserve(size_t n) { m_map.reserve(n); }

private:
    HandleMap<uint8_t> m_map;
};

} // namespace cad::db::detail
