#include "cad/db/Group.h"

#include "cad/db/Dictionary.h"
#include "cad/db/detail/Setters.h"

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Group, Object, "AcDbGroup", "GROUP")

CAD_DB_SETTER(Group, setDescription, const QString&, m_description)
CAD_DB_SETTER(Group, setSelectable, bool, m_selectable)
CAD_DB_SETTER(Group, setAnonymous, bool, m_anonymous)

QString Group::name() const
{
    ObjectPtr<Dictionary> d = ownerId().tryOpen<Dictionary>(kForRead);
    return d ? d->nameAt(objectId()) : QString();
}

void Group::follow(const ObjectId& id, bool on)
{
    if (!isDatabaseResident())
        return;
    ObjectPtr<Object> o = id.openObject(kForWrite, true);
    if (!o)
        return;
    if (on)
        o->addPersistentReactor(objectId());
    else
        o->removePersistentReactor(objectId());
}

void Group::append(const ObjectId& id)
{
    if (id.isNull() || has(id))
        return;
    assertWriteEnabled();
    m_members.push_back(id);
    follow(id, true);
}

void Group::append(const ObjectIdArray& ids)
{
    for (const ObjectId& id : ids)
        append(id);
}

void Group::insertAt(size_t index, const ObjectId& id)
{
    if (id.isNull() || has(id))
        return;
    assertWriteEnabled();
    m_members.insert(m_members.begin() + long(std::min(index, m_members.size())), id);
    follow(id, true);
}

void Group::remove(const ObjectId& id)
{
    auto it = std::find(m_members.begin(), m_members.end(), id);
    if (it == m_members.end())
        return;
    assertWriteEnabled();
    m_members.erase(it);
    follow(id, false);
}

void Group::clear()
{
    assertWriteEnabled();
    ObjectIdArray old = std::move(m_members);
    m_members.clear();
    for (const ObjectId& id : old)
        follow(id, false);
}

bool Group::has(const ObjectId& id) const
{
    return std::find(m_members.begin(), m_members.end(), id) != m_members.end();
}

void Group::erasedNotify(const Object* obj, bool erasing)
{
    if (!erasing || !obj)
        return;
    ObjectId id = obj->objectId();
    auto it = std::find(m_members.begin(), m_members.end(), id);
    if (it == m_members.end())
        return;
    upgradeOpen();
    assertWriteEnabled();
    m_members.erase(it);
}

void Group::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    for (ObjectId& id : m_members)
        v.visit(id, ReferenceKind::HardPointer);
}

} // namespace cad::db
