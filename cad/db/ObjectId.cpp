/*
 * Implements ids as counted references to small stubs that lead to the object and its database.
 * Stubs are placed one after another in aligned pages, and a page is freed once its stubs and its
 * maker have let go. Opening goes from the id through the stub to the object, so an id whose
 * object or database is gone is noticed before anything is touched.
 */
#include "cad/db/ObjectId.h"

#include "cad/Error.h"
#include "cad/db/Object.h"
#include "cad/db/detail/Stubs.h"

#include <cstdint>
#include <new>

namespace cad::db {

namespace detail {

// A page of stubs: `live` counts the stubs not yet released, plus one while a stub table
// still makes its stubs here.
struct StubBlock {
    uint32_t live = 0;
    uint32_t used = 0;
};

namespace {
constexpr size_t kStubBlockBytes = 4096;
// Rounds the header size up to the stub alignment: 8 bytes stay 8 for an alignment of 8 and become
// 16 for 16.
constexpr size_t kStubsOffset = (sizeof(StubBlock) + alignof(IdStub) - 1) / alignof(IdStub) * alignof(IdStub);
constexpr uint32_t kStubsPerBlock = uint32_t((kStubBlockBytes - kStubsOffset) / sizeof(IdStub));

// Works because blocks are aligned to their own size: clearing the low 12 bits of 0x12345 gives
// the block at 0x12000.
StubBlock* blockOfStub(IdStub* s)
{
    return reinterpret_cast<StubBlock*>(reinterpret_cast<uintptr_t>(s) & ~uintptr_t(kStubBlockBytes - 1));
}

void dropStubBlockRef(StubBlock* b) noexcept
{
    if (--b->live == 0) {
        b->~StubBlock();
        ::operator delete(static_cast<void*>(b), std::align_val_t(kStubBlockBytes));
    }
}
} // namespace

// Slots are not reused, as used only grows. When a page is full the maker's reference moves to a
// new one, and the old page lives until its last stub goes.
IdStub* newStub(StubBlock*& current)
{
    if (!current || current->used == kStubsPerBlock) {
        void* mem = ::operator new(kStubBlockBytes, std::align_val_t(kStubBlockBytes));
        auto* b = new (mem) StubBlock;
        b->live = 1; // the maker's reference
        if (current)
            dropStubBlockRef(current);
        current = b;
    }
    auto* at = reinterpret_cast<unsigned char*>(current) + kStubsOffset + size_t(current->used) * sizeof(IdStub);
    ++current->used;
    ++current->live;
    return new (at) IdStub;
}

void stubBlockRelease(StubBlock* current) noexcept
{
    if (current)
        dropStubBlockRef(current);
}

void stubAddRef(IdStub* s) noexcept { s->refs.fetch_add(1, std::memory_order_relaxed); }
void stubRelease(IdStub* s) noexcept
{
    if (s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        StubBlock* b = blockOfStub(s);
        s->~IdStub();
        dropStubBlockRef(b);
    }
}
} // namespace detail

const ObjectId ObjectId::kNull;

ObjectId& ObjectId::operator=(const ObjectId& o) noexcept
{
    // Adding before releasing keeps self-assignment sound: a count of 1 goes to 2 and back, not to
    // 0.
    if (o.m_stub)
        detail::stubAddRef(o.m_stub);
    if (m_stub)
        detail::stubRelease(m_stub);
    m_stub = o.m_stub;
    return *this;
}

ObjectId& ObjectId::operator=(ObjectId&& o) noexcept
{
    if (this != &o) {
        if (m_stub)
            detail::stubRelease(m_stub);
        m_stub = o.m_stub;
        o.m_stub = nullptr;
    }
    return *this;
}

bool ObjectId::isValid() const noexcept { return m_stub && m_stub->db && m_stub->object; }

bool ObjectId::isErased() const noexcept { return isValid() && m_stub->object->isErased(); }

Handle ObjectId::getHandle() const noexcept { return m_stub ? m_stub->handle : Handle(); }

Database* ObjectId::database() const noexcept { return m_stub ? m_stub->db : nullptr; }

Object* ObjectId::objectPointer() const noexcept { return isValid() ? m_stub->object : nullptr; }

bool ObjectId::operator<(const ObjectId& o) const noexcept
{
    Handle a = getHandle(), b = o.getHandle();
    if (a != b)
        return a < b;
    // Ids with equal handles but different stubs still get an order, in line with operator==.
    return m_stub < o.m_stub;
}

ObjectPtr<Object> ObjectId::openObject(OpenMode mode, bool openErased) const
{
    if (!isValid())
        return ObjectPtr<Object>();
    Object* obj = m_stub->object;
    if (obj->isErased() && !openErased)
        return ObjectPtr<Object>();
    ObjectPtr<Object> p(obj);
    int current = obj->openMode();
    // The mode belongs to the object and is shared by its pointers. A request can raise it, from
    // read to notify or write, but does not lower it: opening for read what is open for write
    // leaves it writable.
    if (mode == kForWrite || current == kNotOpen || (mode == kForNotify && current == kForRead))
        detail::ObjectAccess::setOpenMode(obj, current == kForWrite ? kForWrite : mode);
    return p;
}

ObjectPtr<Object> ObjectId::safeOpenObject(OpenMode mode, bool openErased) const
{
    // Tests the cases one by one so that each failure raises its own error; openObject() would
    // return null for all three.
    if (isNull())
        throw Error(ErrorCode::NullObjectId);
    if (!isValid())
        throw Error(ErrorCode::InvalidObjectId, QStringLiteral("Invalid object id %1").arg(getHandle().ascii()));
    if (m_stub->object->isErased() && !openErased)
        throw Error(ErrorCode::WasErased, QStringLiteral("Object %1 was erased").arg(getHandle().ascii()));
    return openObject(mode, openErased);
}

} // namespace cad::db
