#include "cad/db/SortentsTable.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(SortentsTable, Object, "AcDbSortentsTable", "SORTENTSTABLE")

void SortentsTable::setBlockId(const ObjectId& id)
{
    assertWriteEnabled();
    m_block = id;
}

void SortentsTable::setOrder(const ObjectIdArray& order)
{
    // Every entity of the block is listed; the sort handles are the entities' own handles in
    // ascending order, so entities appended later (higher handles) are drawn on top.
    std::vector<Handle> handles;
    handles.reserve(order.size());
    for (const ObjectId& id : order)
        handles.push_back(id.getHandle());
    std::sort(handles.begin(), handles.end());
    assertWriteEnabled();
    m_entries.clear();
    for (size_t i = 0; i < order.size(); ++i)
        m_entries.emplace_back(handles[i], order[i]);
}

ObjectIdArray SortentsTable::getFullDrawOrder() const
{
    ObjectPtr<BlockTableRecord> block = m_block.tryOpen<BlockTableRecord>(kForRead);
    if (!block)
        return {};
    const ObjectIdArray ents = block->entityIds(true);
    std::unordered_map<ObjectId, Handle> key;
    for (const auto& [h, id] : m_entries)
        key.emplace(id, h);
    struct Item {
        Handle key;
        unsigned rank; // a listed entity goes before an unlisted one of the same key
        ObjectId id;
    };
    std::vector<Item> items;
    items.reserve(ents.size());
    for (const ObjectId& id : ents) {
        auto it = key.find(id);
        items.push_back({it != key.end() ? it->second : id.getHandle(), it != key.end() ? 0u : 1u, id});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.key != b.key ? a.key < b.key : a.rank < b.rank; });
    ObjectIdArray out;
    out.reserve(items.size());
    for (const Item& i : items)
        out.push_back(i.id);
    return out;
}

void SortentsTable::getRelativeDrawOrder(ObjectIdArray& ids) const
{
    const ObjectIdArray order = getFullDrawOrder();
    std::unordered_map<ObjectId, size_t> pos;
    for (size_t i = 0; i < order.size(); ++i)
        pos[order[i]] = i;
    std::stable_sort(ids.begin(), ids.end(), [&](const ObjectId& a, const ObjectId& b) {
        auto pa = pos.find(a), pb = pos.find(b);
        size_t ia = pa == pos.end() ? order.size() : pa->second;
        size_t ib = pb == pos.end() ? order.size() : pb->second;
        return ia < ib;
    });
}

bool SortentsTable::firstEntityIsDrawnBeforeSecond(const ObjectId& first, const ObjectId& second) const
{
    const ObjectIdArray order = getFullDrawOrder();
    auto a = std::find(order.begin(), order.end(), first);
    auto b = std::find(order.begin(), order.end(), second);
    if (a == order.end() || b == order.end())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("entity is not in the block of the draw order"));
    return a < b;
}

ObjectIdArray SortentsTable::checkedIds(const ObjectIdArray& ids, const ObjectIdArray& order) const
{
    std::unordered_set<ObjectId> inOrder(order.begin(), order.end());
    std::unordered_set<ObjectId> wanted;
    for (const ObjectId& id : ids)
        if (!inOrder.count(id))
            throw Error(ErrorCode::InvalidInput,
                        QStringLiteral("entity %1 is not in the block of the draw order").arg(id.getHandle().ascii()));
        else
            wanted.insert(id);
    // In their current order.
    ObjectIdArray out;
    for (const ObjectId& id : order)
        if (wanted.count(id))
            out.push_back(id);
    return out;
}

void SortentsTable::moveToTop(const ObjectIdArray& ids)
{
    ObjectIdArray order = getFullDrawOrder();
    ObjectIdArray moved = checkedIds(ids, order);
    std::unordered_set<ObjectId> m(moved.begin(), moved.end());
    order.erase(std::remove_if(order.begin(), order.end(), [&](const ObjectId& id) { return m.count(id) != 0; }),
                order.end());
    order.insert(order.end(), moved.begin(), moved.end());
    setOrder(order);
}

void SortentsTable::moveToBottom(const ObjectIdArray& ids)
{
    ObjectIdArray order = getFullDrawOrder();
    ObjectIdArray moved = checkedIds(ids, order);
    std::unordered_set<ObjectId> m(moved.begin(), moved.end());
    order.erase(std::remove_if(order.begin(), order.end(), [&](const ObjectId& id) { return m.count(id) != 0; }),
                order.end());
    order.insert(order.begin(), moved.begin(), moved.end());
    setOrder(order);
}

void SortentsTable::moveNextTo(const ObjectIdArray& ids, const ObjectId& target, bool above)
{
    ObjectIdArray order = getFullDrawOrder();
    ObjectIdArray moved = checkedIds(ids, order);
    if (std::find(order.begin(), order.end(), target) == order.end())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("target is not in the block of the draw order"));
    std::unordered_set<ObjectId> m(moved.begin(), moved.end());
    if (m.count(target))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("target is one of the entities moved"));
    order.erase(std::remove_if(order.begin(), order.end(), [&](const ObjectId& id) { return m.count(id) != 0; }),
                order.end());
    auto at = std::find(order.begin(), order.end(), target);
    if (above)
        ++at;
    order.insert(at, moved.begin(), moved.end());
    setOrder(order);
}

void SortentsTable::moveAbove(const ObjectIdArray& ids, const ObjectId& target) { moveNextTo(ids, target, true); }
void SortentsTable::moveBelow(const ObjectIdArray& ids, const ObjectId& target) { moveNextTo(ids, target, false); }

void SortentsTable::swapOrder(const ObjectId& a, const ObjectId& b)
{
    ObjectIdArray order = getFullDrawOrder();
    auto ia = std::find(order.begin(), order.end(), a);
    auto ib = std::find(order.begin(), order.end(), b);
    if (ia == order.end() || ib == order.end())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("entity is not in the block of the draw order"));
    std::iter_swap(ia, ib);
    setOrder(order);
}

void SortentsTable::setSortHandles(const std::vector<std::pair<Handle, ObjectId>>& pairs)
{
    assertWriteEnabled();
    m_entries = pairs;
}

void SortentsTable::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    v.visit(m_block, ReferenceKind::SoftPointer);
    bool changed = false;
    for (auto& [h, id] : m_entries) {
        ObjectId before = id;
        v.visit(id, ReferenceKind::SoftPointer);
        changed = changed || id != before;
    }
    if (!changed)
        return;
    // Translated into clones (other handles): keep the order, take the new entities' handles.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e.second.isNull(); }),
                    m_entries.end());
    std::vector<Handle> handles;
    for (const auto& e : m_entries)
        handles.push_back(e.second.getHandle());
    std::sort(handles.begin(), handles.end());
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].first = handles[i];
}

} // namespace cad::db
