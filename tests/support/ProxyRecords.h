#pragma once

// The record kept for an object the reader could not read or whose class it does not model.

#include "cad/db/ProxyEntity.h"

namespace proxyrecords {

// Null for an object read as its own kind.
inline const cad::db::ProxyData* proxyDataOf(const cad::db::Object* o)
{
    if (auto* e = dynamic_cast<const cad::db::ProxyEntity*>(o))
        return &e->proxyData();
    if (auto* p = dynamic_cast<const cad::db::ProxyObject*>(o))
        return &p->proxyData();
    return nullptr;
}

} // namespace proxyrecords
