#pragma once

#include "cad/db/BlockReference.h"

#include <memory>

class ExhEntity;

// While one lives, getEntityProperty loads each booth once and answers the booth's further
// keys from that image, so a property tree over many booths reads each booth once rather
// than once per key. Every write through setEntityProperty or applyEntityProperty empties
// it; other changes to booths while it lives are not seen, so keep it for one pass of
// reads. GUI thread only; the innermost one is used.
class EntityPropertyReadCache {
public:
    EntityPropertyReadCache();
    ~EntityPropertyReadCache();
    EntityPropertyReadCache(const EntityPropertyReadCache&) = delete;
    EntityPropertyReadCache& operator=(const EntityPropertyReadCache&) = delete;

    // The cache in use, or null.
    static EntityPropertyReadCache* current();
    // The booth image of the open reference, loaded on first use.
    const ExhEntity& booth(const cad::db::ObjectPtr<cad::db::BlockReference>& ref);
    // Empties every cache alive.
    static void clearAll();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
