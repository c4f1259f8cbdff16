#pragma once

#include "cad/db/Entity.h"
#include "db/DbBase.h"
#include "db/TCondition.h"

#include <vector>

// The ids a query found, in the order found, with the document they came from.
class DvQueryResult : public std::vector<cad::db::ObjectId>, public DbBase {
public:
    DvQueryResult() = default;
    explicit DvQueryResult(const cad::db::ObjectIdArray& ids) : std::vector<cad::db::ObjectId>(ids) {}
    DvQueryResult(const DvQueryResult&) = default;
    DvQueryResult(DvQueryResult&&) noexcept = default;
    DvQueryResult& operator=(const DvQueryResult&) = default;
    DvQueryResult& operator=(DvQueryResult&&) noexcept = default;
    virtual ~DvQueryResult() = default;

    const cad::db::ObjectIdArray& ids() const { return *this; }
    // The ids that pass the condition, in order (a copy for a null condition).
    DvQueryResult filter(const TConditionPtr& condition) const;
    // Each id opened for read as an entity; cad::Error for one that cannot be.
    cad::db::EntityPtrArray openObjects() const;
};
