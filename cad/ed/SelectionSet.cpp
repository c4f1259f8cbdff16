#include "cad/ed/SelectionSet.h"

#include <algorithm>

namespace cad::ed {

SelectionSetPtr SelectionSet::create(const db::DatabasePtr& database)
{
    return SelectionSetPtr(new SelectionSet(database));
}

SelectionSet::SelectionSet(const db::DatabasePtr& database) : m_database(database) {}

SelectionSetPtr SelectionSet::clone() const
{
    SelectionSetPtr copy = create(m_database);
    for (const Member& m : m_members) {
        if (m.id.isNull())
            continue;
        copy->m_index.emplace(m.id, copy->m_members.size());
        copy->m_members.push_back(m);
    }
    copy->m_count = m_count;
    return copy;
}

db::ObjectIdArray SelectionSet::objectIds() const
{
    db::ObjectIdArray ids;
    ids.reserve(m_count);
    for (const Member& m : m_members)
        if (!m.id.isNull())
            ids.push_back(m.id);
    return ids;
}

const SelectionSet::Member* SelectionSet::find(const db::ObjectId& id) const
{
    if (id.isNull())
        return nullptr;
    auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_members[it->second];
}

SelectionSet::Member* SelectionSet::find(const db::ObjectId& id)
{
    return const_cast<Member*>(static_cast<const SelectionSet*>(this)->find(id));
}

bool SelectionSet::isMember(const db::ObjectId& id) const { return find(id) != nullptr; }

bool SelectionSet::isMember(const SelectionPath& path) const
{
    const Member* m = find(path.topId());
    return m && std::find(m->paths.begin(), m->paths.end(), path) != m->paths.end();
}

SelectionSet::Member& SelectionSet::ensure(const db::ObjectId& id, int64_t marker, bool& added)
{
    if (Member* m = find(id)) {
        added = false;
        return *m;
    }
    added = true;
    m_index.emplace(id, m_members.size());
    m_members.push_back(Member{id, marker, {}});
    ++m_count;
    return m_members.back();
}

bool SelectionSet::append(const db::ObjectId& id, int64_t marker)
{
    if (id.isNull())
        return false;
    bool added = false;
    ensure(id, marker, added);
    return added;
}

bool SelectionSet::append(const SelectionPath& path)
{
    if (path.ids.empty() || path.topId().isNull())
        return false;
    bool added = false;
    Member& m = ensure(path.topId(), path.marker, added);
    if (std::find(m.paths.begin(), m.paths.end(), path) != m.paths.end())
        return false;
    m.paths.push_back(path);
    return true;
}

void SelectionSet::eraseMember(const db::ObjectId& id)
{
    auto it = m_index.find(id);
    Member& m = m_members[it->second];
    m.id = db::ObjectId();
    m.paths.clear();
    m_index.erase(it);
    --m_count;
    // Gaps are squeezed out once they outnumber the members, so removal stays cheap.
    if (m_members.size() > 16 && m_members.size() > 2 * m_count)
        compact();
}

void SelectionSet::compact()
{
    std::vector<Member> kept;
    kept.reserve(m_count);
    m_index.clear();
    for (Member& m : m_members) {
        if (m.id.isNull())
            continue;
        m_index.emplace(m.id, kept.size());
        kept.push_back(std::move(m));
    }
    m_members = std::move(kept);
}

bool SelectionSet::remove(const db::ObjectId& id)
{
    if (!find(id))
        return false;
    eraseMember(id);
    return true;
}

bool SelectionSet::remove(const SelectionPath& path)
{
    Member* m = find(path.topId());
    if (!m)
        return false;
    auto it = std::find(m->paths.begin(), m->paths.end(), path);
    if (it == m->paths.end())
        return false;
    m->paths.erase(it);
    if (m->paths.empty())
        eraseMember(path.topId());
    return true;
}

void SelectionSet::clear()
{
    m_members.clear();
    m_index.clear();
    m_count = 0;
}

std::vector<SelectionPath> SelectionSet::subentities(const db::ObjectId& id) const
{
    const Member* m = find(id);
    return m ? m->paths : std::vector<SelectionPath>();
}

size_t SelectionSet::numSubentities(const db::ObjectId& id) const
{
    const Member* m = find(id);
    return m ? m->paths.size() : 0;
}

int64_t SelectionSet::marker(const db::ObjectId& id) const
{
    const Member* m = find(id);
    return m ? m->marker : 0;
}

} // namespace cad::ed
