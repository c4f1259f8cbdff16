#include "cad/db/IdMapping.h"

namespace cad::db {

bool IdMapping::byHandle(const ObjectId& key) const
{
    return key.getHandle().value() != 0 && key.database() == m_keyDb;
}

size_t IdMapping::indexOf(const ObjectId& key) const
{
    if (byHandle(key)) {
        const size_t* i = m_byHandle.find(key.getHandle().value());
        return i ? *i : kNone;
    }
    auto it = m_others.find(key);
    return it == m_others.end() ? kNone : it->second;
}

void IdMapping::assign(const IdPair& pair)
{
    if (!m_keyDb && m_pairs.empty())
        m_keyDb = pair.key.database();
    const size_t i = indexOf(pair.key);
    if (i != kNone) {
        m_pairs[i] = pair;
        return;
    }
    if (byHandle(pair.key))
        m_byHandle[pair.key.getHandle().value()] = m_pairs.size();
    else
        m_others[pair.key] = m_pairs.size();
    m_pairs.push_back(pair);
}

bool IdMapping::compute(IdPair& pair) const
{
    const size_t i = indexOf(pair.key);
    if (i == kNone)
        return false;
    pair = m_pairs[i];
    return true;
}

ObjectId IdMapping::lookup(const ObjectId& key) const
{
    const size_t i = indexOf(key);
    return i == kNone ? ObjectId() : m_pairs[i].value;
}

void IdMapping::del(const ObjectId& key)
{
    const size_t i = indexOf(key);
    if (i == kNone)
        return;
    if (byHandle(key))
        m_byHandle[key.getHandle().value()] = kNone;
    else
        m_others.erase(key);
    m_pairs.erase(m_pairs.begin() + long(i));
    auto shift = [i](uint64_t, size_t& idx) {
        if (idx != kNone && idx > i)
            --idx;
    };
    m_byHandle.forEach(shift);
    for (auto& [k, idx] : m_others)
        shift(0, idx);
}

} // namespace cad::db
