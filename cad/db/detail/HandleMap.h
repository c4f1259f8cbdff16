#pragma once

// A map from non-zero handle values to values without a node per entry. Handles of a
// drawing are mostly dense, so a handle below the size of the direct array takes the slot
// of its own value: no probing, and walks follow handle order. Larger (sparse, strided or
// far) handles go to a second table, open addressing with linear probing and a
// multiplicative hash, so that they never pile up in the dense runs of the first. Entries
// are never removed; handle 0 (null) marks an empty slot.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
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
        Slot* s = slotIn(*this, handle);
        return s ? &s->value : nullptr;
    }

    const V* find(uint64_t handle) const
    {
        const Slot* s = slotIn(*this, handle);
        return s ? &s->value : nullptr;
    }

    bool contains(uint64_t handle) const { return find(handle) != nullptr; }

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
        // A handle just past the direct slots extends them while at least half of them
        // stays used; a far one goes to the hashed table.
        if (handle >= m_direct.size() && handle < 2 * (m_size + 1) + 16)
            growDirect(size_t(handle) + 1);
        ++m_size;
        if (handle < m_direct.size()) {
            Slot& s = m_direct[size_t(handle)];
            s.handle = handle;
            s.value = std::move(value);
            return s.value;
        }
        if ((m_sparseCount + 1) * 2 > m_sparse.size())
            growSparse(m_sparseCount + 1);
        ++m_sparseCount;
        return placeSparse(handle, std::move(value));
    }

    // Room for n handles without growing; dense handles below 2n need no probing.
    void reserve(size_t n)
    {
        if (n * 2 > m_direct.size())
            growDirect(n * 2);
    }

    // Room for n handles of which the largest is maxHandle. Where they fill at least half
    // of 1..maxHandle, the direct slots cover exactly that range and no more.
    void reserve(size_t n, uint64_t maxHandle)
    {
        if (maxHandle >= 2 * n + 16)
            reserve(n);
        else if (maxHandle >= m_direct.size())
            growDirect(size_t(maxHandle) + 1, true);
    }

    // Every (handle, value): the direct array in handle order, then the others.
    template <class F>
    void forEach(F&& fn) const
    {
        for (const Slot& s : m_direct)
            if (s.handle)
                fn(s.handle, s.value);
        for (const Slot& s : m_sparse)
            if (s.handle)
                fn(s.handle, s.value);
    }

    template <class F>
    void forEach(F&& fn)
    {
        for (Slot& s : m_direct)
            if (s.handle)
                fn(s.handle, s.value);
        for (Slot& s : m_sparse)
            if (s.handle)
                fn(s.handle, s.value);
    }

    void clear()
    {
        std::vector<Slot>().swap(m_direct);
        std::vector<Slot>().swap(m_sparse);
        m_size = 0;
        m_sparseCount = 0;
        m_sparseBits = 0;
    }

private:
    struct Slot {
        uint64_t handle = 0;
        V value{};
    };

    size_t sparseHome(uint64_t handle) const { return size_t((handle * 0x9E3779B97F4A7C15ull) >> (64 - m_sparseBits)); }

    // The slot of a handle in a map or a const map; null when missing.
    template <class Self>
    static auto* slotIn(Self& self, uint64_t handle)
    {
        using SlotRef = decltype(self.m_direct[0]);
        std::remove_reference_t<SlotRef>* none = nullptr;
        if (handle < self.m_direct.size()) {
            SlotRef s = self.m_direct[size_t(handle)];
            return s.handle ? &s : none; // slot 0 stays empty
        }
        if (self.m_sparse.empty())
            return none;
        const size_t mask = self.m_sparse.size() - 1;
        for (size_t i = self.sparseHome(handle);; i = (i + 1) & mask) {
            SlotRef s = self.m_sparse[i];
            if (s.handle == handle)
                return &s;
            if (s.handle == 0)
                return none;
        }
    }

    V& placeSparse(uint64_t handle, V&& value)
    {
        const size_t mask = m_sparse.size() - 1;
        size_t i = sparseHome(handle);
        while (m_sparse[i].handle != 0)
            i = (i + 1) & mask;
        m_sparse[i].handle = handle;
        m_sparse[i].value = std::move(value);
        return m_sparse[i].value;
    }

    // A direct array of at least minSlots slots, and half as many again as now unless
    // exact; sparse entries that now fit move into it.
    void growDirect(size_t minSlots, bool exact = false)
    {
        size_t cap = minSlots;
        if (!exact)
            cap = std::max(cap, std::max<size_t>(16, m_direct.size() + m_direct.size() / 2));
        // a fresh array of exactly cap slots: resize() would double the capacity
        std::vector<Slot> grown(cap);
        std::move(m_direct.begin(), m_direct.end(), grown.begin());
        m_direct.swap(grown);
        if (m_sparseCount == 0)
            return;
        std::vector<Slot> old;
        old.swap(m_sparse);
        m_sparseCount = 0;
        m_sparseBits = 0;
        size_t left = 0;
        for (const Slot& s : old)
            if (s.handle >= cap)
                ++left;
        if (left)
            growSparse(left);
        for (Slot& s : old) {
            if (!s.handle)
                continue;
            if (s.handle < cap) {
                m_direct[size_t(s.handle)].handle = s.handle;
                m_direct[size_t(s.handle)].value = std::move(s.value);
            } else {
                ++m_sparseCount;
                placeSparse(s.handle, std::move(s.value));
            }
        }
    }

    // A sparse table of at least 2n slots, a power of two.
    void growSparse(size_t n)
    {
        size_t cap = 16;
        unsigned bits = 4;
        while (cap < n * 2) {
            cap *= 2;
            ++bits;
        }
        std::vector<Slot> old;
        old.swap(m_sparse);
        m_sparse.resize(cap);
        m_sparseBits = bits;
        for (Slot& s : old)
            if (s.handle)
                placeSparse(s.handle, std::move(s.value));
    }

    std::vector<Slot> m_direct; // slot h holds handle h or nothing
    std::vector<Slot> m_sparse;
    size_t m_size = 0;
    size_t m_sparseCount = 0;
    unsigned m_sparseBits = 0;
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
