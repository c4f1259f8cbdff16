#pragma once

// Vertex objects a heavy polyline or mesh owns: the owner keeps their data itself and
// copies changes to the objects while it is in a database.

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"

#include <vector>

namespace cad::db::detail {

// Adds a vertex object to the owner's database (when resident), owned by it.
template <class V, class P>
ObjectId ownedVertexAppend(P* owner, const ObjectPtr<V>& vertex, ObjectIdArray& ids)
{
    if (!vertex)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("null vertex"));
    ObjectId id;
    if (Database* db = owner->isDatabaseResident() ? owner->database() : nullptr) {
        id = db->addObject(vertex, owner->objectId());
        vertex->setPropertiesFrom(owner);
    }
    ids.push_back(id);
    return id;
}

template <class V, class D>
void ownedVertexSync(const ObjectIdArray& ids, const std::vector<D>& data)
{
    for (size_t i = 0; i < ids.size() && i < data.size(); ++i) {
        ObjectPtr<V> v = ids[i].template tryOpen<V>(kForWrite, true);
        if (v && !(v->data() == data[i]))
            v->setData(data[i]);
    }
}

// Erases or unerases the objects among ids that the owner owns.
inline void ownedVertexErase(const Object* owner, const std::vector<const ObjectIdArray*>& lists,
                             const ObjectId& seqend, bool erasing)
{
    auto eraseOne = [&](const ObjectId& id) {
        ObjectPtr<Object> o = id.openObject(kForWrite, true);
        if (o && o->isErased() != erasing && o->ownerId() == owner->objectId())
            o->erase(erasing);
    };
    for (const ObjectIdArray* ids : lists)
        for (const ObjectId& id : *ids)
            eraseOne(id);
    eraseOne(seqend);
}

} // namespace cad::db::detail
