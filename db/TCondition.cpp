#include "db/TCondition.h"

#include "db/DbDict.h"

using namespace cad::db;

bool TConditionInterface::matchId(const ObjectId& id)
{
    EntityPtr entity = id.open<Entity>(kForRead);
    return match(entity);
}

bool TConditionInterface::matchEntity(const EntityPtr& entity, const TConditionPtr& condition)
{
    return condition && condition->match(entity);
}

bool TConditionInterface::matchObjectId(const ObjectId& id, const TConditionPtr& condition)
{
    return condition && condition->matchId(id);
}

std::shared_ptr<TCondition> TCondition::create(const QString& key, const QString& value)
{
    auto c = std::make_shared<TCondition>();
    c->key = key;
    c->value = value;
    return c;
}

std::shared_ptr<TCondition> TCondition::create(const QString& key, const ObjectId& id)
{
    auto c = std::make_shared<TCondition>();
    c->key = key;
    c->id = id;
    return c;
}

std::shared_ptr<TCondition> TCondition::create(const QString& layerName)
{
    auto c = std::make_shared<TCondition>();
    c->layerName = layerName;
    return c;
}

bool TCondition::match(const EntityPtr& entity)
{
    if (!entity)
        return false;
    if (!layerName.isEmpty())
        return entity->layer() == layerName;
    if (key.isEmpty())
        return false;
    if (id.isValid()) {
        DbDict dict;
        dict.setDocument(document);
        return dict.getXDataId(entity, key) == id;
    }
    return DbDict::xDataTextIs(entity.get(), key, value);
}

std::shared_ptr<TConditionAnd> TConditionAnd::create(const TConditionPtr& first, const TConditionPtr& second)
{
    auto c = std::make_shared<TConditionAnd>();
    c->first = first;
    c->second = second;
    return c;
}

bool TConditionAnd::match(const EntityPtr& entity)
{
    if (first && !first->match(entity))
        return false;
    return !second || second->match(entity);
}

void TConditionAnd::setDocument(DbDocument* doc)
{
    if (first)
        first->setDocument(doc);
    if (second)
        second->setDocument(doc);
    TConditionInterface::setDocument(doc);
}

std::shared_ptr<TConditionOr> TConditionOr::create(const TConditionPtr& first, const TConditionPtr& second)
{
    auto c = std::make_shared<TConditionOr>();
    c->first = first;
    c->second = second;
    return c;
}

bool TConditionOr::match(const EntityPtr& entity)
{
    if (!first && !second)
        return true;
    if (!first)
        return second->match(entity);
    if (!second)
        return first->match(entity);
    return first->match(entity) || second->match(entity);
}

void TConditionOr::setDocument(DbDocument* doc)
{
    if (first)
        first->setDocument(doc);
    if (second)
        second->setDocument(doc);
    TConditionInterface::setDocument(doc);
}
