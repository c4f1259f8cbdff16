/*
 * The live caches form a stack through one namespace-level pointer: construction pushes,
 * destruction pops, and booth() loads an image at its first request.
 */
#include "panel/EntityPropertyReadCache.h"

#include "booth/ExhEntity.h"
#include "common/AppContext.h"

#include <unordered_map>

namespace entitypropertyreadcache_detail {
EntityPropertyReadCache* innermost = nullptr;
}

using namespace entitypropertyreadcache_detail;

struct EntityPropertyReadCache::Private {
    EntityPropertyReadCache* outer = nullptr;
    std::unordered_map<cad::db::ObjectId, ExhEntity> booths;
};

EntityPropertyReadCache::EntityPropertyReadCache() : d(std::make_unique<Private>())
{
    // Linking to the outer cache first lets the destructor restore it, so caches must die in
    // reverse order of construction.
    d->outer = innermost;
    innermost = this;
}

EntityPropertyReadCache::~EntityPropertyReadCache() { innermost = d->outer; }

EntityPropertyReadCache* EntityPropertyReadCache::current() { return innermost; }

const ExhEntity& EntityPropertyReadCache::booth(const cad::db::ObjectPtr<cad::db::BlockReference>& ref)
{
    // Later insertions leave references to map elements valid, so a returned image lasts until
    // clearAll() or the cache's end.
    auto [it, added] = d->booths.try_emplace(ref->objectId(), AppContext::instance()->currentDocument());
    if (added)
        it->second.loadEntity(ref);
    return it->second;
}

void EntityPropertyReadCache::clearAll()
{
    for (EntityPropertyReadCache* c = innermost; c; c = c->d->outer)
        c->d->booths.clear();
}
