#include "db/DbQuery.h"

#include "cad/db/BlockTable.h"
#include "db/DbDocument.h"

using namespace cad::db;

DvQueryResult DbQuery::query(const TConditionPtr& condition) const
{
    DvQueryResult result;
    result.setDocument(document);
    DatabasePtr db = document ? document->database() : DatabasePtr();
    if (!db)
        return result;
    // One walk over model space's own list (erased entities do not open): no copy of
    // the ids, so each entity's memory is visited once.
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().open<BlockTableRecord>(kForRead);
    if (condition)
        condition->setDocument(document);
    for (const ObjectId& id : ms->rawEntityIds()) {
        if (!id.openObject(kForRead))
            continue;
        if (!condition || TConditionInterface::matchObjectId(id, condition))
            result.push_back(id);
    }
    return result;
}

DvQueryResult DbQuery::query(const ObjectIdArray& ids, const TConditionPtr& condition) const
{
    DvQueryResult result;
    result.setDocument(document);
    if (condition)
        condition->setDocument(document);
    for (const ObjectId& id : ids)
        if (!condition || TConditionInterface::matchObjectId(id, condition))
            result.push_back(id);
    return result;
}

ObjectIdArray modelSpaceIds(const DatabasePtr& db)
{
    if (!db)
        return {};
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().open<BlockTableRecord>(kForRead);
    return ms->entityIds(true);
}
