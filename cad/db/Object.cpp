/*
 * Keeps the state common to database objects and runs their write cycle. A setter calls
 * assertWriteEnabled(), which leads to prepareWrite(): it checks the open mode, lets undo note the
 * state and marks the object as pending modify. When the last pointer goes, objectRelease() calls
 * close(), which turns the pending mark into one notice to the database and the persistent
 * reactors. Setters must make the call before they touch data, or undo would note the changed
 * value. An object without a stub skips the checks and notices.
 */
#include "cad/db/Object.h"

#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/detail/Stubs.h"
#include "cad/db/detail/UndoManager.h"

#include <QDebug>
#include <algorithm>

namespace cad::db {

// ---- detail access -------------------------------------------------------------------

namespace detail {

// The raw setters in this group write the field and nothing more: no open check, undo note or
// notice, so the caller answers for these.
IdStub* ObjectAccess::stub(const Object* o) { return o->m_stub; }
void ObjectAccess::setStub(Object* o, IdStub* s) { o->m_stub = s; }
int ObjectAccess::ptrRefs(const Object* o) { return o->m_ptrRefs; }
void ObjectAccess::setPendingAppend(Object* o, bool on) { o->m_pendingAppend = on; }
void ObjectAccess::setErasedRaw(Object* o, bool erased) { o->m_erased = erased; }
void ObjectAccess::setAnchor(Object* o, const RefPtr<DatabaseAnchor>& a) { o->m_dbAnchor = a; }
void ObjectAccess::setOpenMode(Object* o, int mode) { o->m_openMode = OpenMode(mode); }
Object* ObjectAccess::cloneData(const Object* o) { return o->cloneData(); }
void ObjectAccess::setOwnerRaw(Object* o, const ObjectId& owner) { o->m_ownerId = owner; }
void ObjectAccess::removeNullReactors(Object* o)
{
    o->m_reactors.erase(
        std::remove_if(o->m_reactors.begin(), o->m_reactors.end(), [](const ObjectId& id) { return id.isNull(); }),
        o->m_reactors.end());
}
void ObjectAccess::assignData(Object* o, const Object& from) { o->assignData(from); }
ObjectIdArray ObjectAccess::undoAppend(Object* o, size_t size) { return o->undoAppend(size); }
void ObjectAccess::redoAppend(Object* o, const ObjectIdArray& ids) { o->redoAppend(ids); }

// The count is a plain int, unlike the atomic count of id stubs, so pointers to one object must
// not be copied or dropped on two threads at once.
void objectAddRef(Object* o) noexcept { ++o->m_ptrRefs; }

// At zero, an object without a stub is deleted, since its pointers owned it; a resident one is
// only closed. The function is noexcept, so an exception leaving it would end the program; a
// std::exception from a notice is logged instead.
void objectRelease(Object* o) noexcept
{
    if (--o->m_ptrRefs > 0)
        return;
    if (!o->m_stub) {
        delete o;
        return;
    }
    try {
        o->close();
    } catch (const std::exception& e) {
        qWarning() << "error while closing an object:" << e.what();
    }
}

} // namespace detail

// ---- class ---------------------------------------------------------------------------

const ClassInfo& Object::desc()
{
    static const ClassInfo info{"AcDbObject", "", nullptr, nullptr};
    return info;
}

const ClassInfo& Object::isA() const { return desc(); }

Object::Object() = default;

// Stub, reference count, open mode and pending flags keep their defaults, so the copy starts as a
// non-resident object. A resident source may have no anchor of its own; the copy then takes one
// from the source's database.
Object::Object(const Object& o)
    : m_dbAnchor(o.m_dbAnchor ? o.m_dbAnchor
                              : (o.database() ? o.database()->anchor() : RefPtr<detail::DatabaseAnchor>())),
      m_ownerId(o.m_ownerId), m_extDict(o.m_extDict), m_reactors(o.m_reactors), m_xdata(o.m_xdata), m_erased(o.m_erased)
{
}

// m_dbAnchor is left out: the target keeps its own database reference.
Object& Object::operator=(const Object& o)
{
    if (this != &o) {
        m_ownerId = o.m_ownerId;
        m_extDict = o.m_extDict;
        m_reactors = o.m_reactors;
        m_xdata = o.m_xdata;
        m_erased = o.m_erased;
    }
    return *this;
}

Object::~Object() = default;

// ---- identity ------------------------------------------------------------------------

ObjectId Object::objectId() const { return ObjectId(m_stub); }

Handle Object::getHandle() const { return m_stub ? m_stub->handle : Handle(); }

Database* Object::database() const
{
    // A stub decides alone: when its db is null the result is null, even if m_dbAnchor is set.
    if (m_stub)
        return m_stub->db;
    return m_dbAnchor ? m_dbAnchor->db : nullptr;
}

void Object::setOwnerId(const ObjectId& owner)
{
    // Setting the same owner returns before the write check, so it also works on an object open
    // for read.
    if (owner == m_ownerId)
        return;
    assertWriteEnabled();
    m_ownerId = owner;
}

// ---- open state ----------------------------------------------------------------------

bool Object::isReadEnabled() const { return !m_stub || m_openMode != kNotOpen; }

bool Object::isWriteEnabled() const { return !m_stub || m_openMode == kForWrite; }

// Changes the mode only. Undo and notices wait for the first prepareWrite().
void Object::upgradeOpen()
{
    if (m_stub && m_openMode != kForWrite)
        m_openMode = kForWrite;
}

void Object::downgradeOpen()
{
    if (!m_stub || m_openMode != kForWrite)
        return;
    // close() sends the pending notice now, while pointers still hold the object. With references
    // left it does not reset the mode, so the step down to read is made here.
    close();
    if (m_ptrRefs > 0)
        m_openMode = kForRead;
}

void Object::assertReadEnabled() const
{
    if (m_stub && m_openMode == kNotOpen)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("object is not open"));
}

void Object::assertWriteEnabled(bool autoUndo, bool recordModified)
{
    prepareWrite(autoUndo ? UndoNote::Snapshot : UndoNote::None, recordModified);
}

void Object::assertWriteEnabledForAppend(size_t size) { prepareWrite(UndoNote::Append, true, size); }

// Must run before the data changes. A None note still marks an unrecorded change in the undo
// manager; the other kinds pass the object on to be recorded. The size is used for Append alone.
void Object::prepareWrite(UndoNote note, bool recordModified, size_t size)
{
    if (!m_stub)
        return;
    if (m_openMode != kForWrite)
        throw Error(ErrorCode::NotOpenForWrite);
    Database* db = m_stub->db;
    if (!db)
        return;
    detail::UndoManager& undo = db->undoManager();
    if (note == UndoNote::None)
        undo.markUnrecordedChange();
    else if (!m_pendingAppend) // a new object is covered by its creation
        switch (note) {
        case UndoNote::Snapshot: undo.recordModify(this); break;
        case UndoNote::Erase: undo.recordErase(this); break;
        case UndoNote::Append: undo.recordAppend(this, size); break;
        case UndoNote::None: break;
        }
    // m_pendingModify lets one notice through per open period: three setters in a row notify on
    // the first, and close() clears the flag. It is set before the call, so a write made from
    // inside the notice does not notify again.
    if (recordModified && !m_notifying && !m_pendingAppend && !m_pendingModify && !db->isUndoing()) {
        m_pendingModify = true;
        db->notifyOpenedForModify(this);
    }
}

// Reached when a class calls assertWriteEnabledForAppend() without overriding this pair.
ObjectIdArray Object::undoAppend(size_t)
{
    throw Error(ErrorCode::Internal, QStringLiteral("%1 keeps no list").arg(QLatin1String(isA().name)));
}

void Object::redoAppend(const ObjectIdArray&)
{
    throw Error(ErrorCode::Internal, QStringLiteral("%1 keeps no list").arg(QLatin1String(isA().name)));
}

void Object::close()
{
    // A reactor may open and drop this very object during its notice, taking the count from 0 to 1
    // and back, which calls close() again. This return stops the recursion.
    if (m_notifying)
        return;
    Database* db = m_stub ? m_stub->db : nullptr;
    // The flags are taken and cleared first, so that a change made from here on counts as a new
    // one.
    bool appended = m_pendingAppend;
    bool modified = m_pendingModify;
    m_pendingAppend = false;
    m_pendingModify = false;
    if (db && (appended || modified)) {
        m_notifying = true;
        OpenMode saved = m_openMode;
        // While notices run, the object is no longer open for write, so a setter called on it
        // throws unless it is opened for write again. The saved mode comes back on both ways out.
        m_openMode = kForNotify;
        try {
            db->notifyAppendedOrModified(this, appended);
            // A newly added object is reported to the database but not to its persistent reactors.
            if (!appended)
                notifyPersistentReactors(false, false);
        } catch (...) {
            m_notifying = false;
            m_openMode = saved;
            throw;
        }
        m_notifying = false;
        m_openMode = saved;
    }
    subClose();
    if (m_ptrRefs == 0)
        m_openMode = kNotOpen;
}

void Object::subClose() {}

// ---- erase ---------------------------------------------------------------------------

void Object::erase(bool erasing)
{
    if (m_erased == erasing)
        return;
    Database* db = m_stub ? m_stub->db : nullptr;
    // Protection is checked for erasing only; erase(false) passes.
    if (erasing && db && db->isEraseProtected(objectId()))
        throw Error(ErrorCode::CannotBeErasedByCaller,
                    QStringLiteral("%1 %2 cannot be erased").arg(QLatin1String(isA().name), getHandle().ascii()));
    // Erasing is a change: it is recorded for undo and reported as an open for modify, but
    // the notice sent is objectErased, not objectModified.
    bool tellOpened = db && !m_notifying && !m_pendingAppend && !m_pendingModify && !db->isUndoing();
    // Throws before subErase() when the object is not open for write, leaving it unchanged.
    // Passing false keeps m_pendingModify clear, so close() has no modified notice to send for the
    // erase.
    prepareWrite(UndoNote::Erase, false);
    if (tellOpened)
        db->notifyOpenedForModify(this);
    subErase(erasing);
    m_erased = erasing;
    if (db) {
        db->notifyErased(this, erasing);
        notifyPersistentReactors(true, erasing);
    }
}

void Object::subErase(bool) {}

void Object::notifyPersistentReactors(bool erased, bool erasing)
{
    if (m_reactors.empty())
        return;
    // The depth is shared by all objects and ends cycles such as two objects that react to each
    // other: 33 nested calls run, and the next returns at once.
    static int depth = 0;
    if (depth > 32)
        return;
    ++depth;
    // Iterates over a copy, because a reactor may add or remove entries in m_reactors, which would
    // invalidate the loop's iterators.
    const ObjectIdArray reactors = m_reactors;
    for (const ObjectId& id : reactors) {
        ObjectPtr<Object> r = id.openObject(kForNotify);
        if (!r)
            continue;
        try {
            if (erased)
                r->erasedNotify(this, erasing);
            else
                r->modifiedNotify(this);
        } catch (const std::exception& e) {
            qWarning() << "persistent reactor failed:" << e.what();
        }
    }
    --depth;
}

void Object::modifiedNotify(const Object*) {}
void Object::erasedNotify(const Object*, bool) {}

// ---- XData ---------------------------------------------------------------------------

ResBufChain Object::xData(const QString& regappName) const
{
    ResBufChain out;
    for (XDataAppView a : m_xdata) {
        if (!regappName.isEmpty() && !a.isNamed(regappName))
            continue;
        out.emplace_back(kDxfRegAppName, a.name());
        for (XDataItem i : a)
            out.push_back(i.toResBuf());
    }
    return out;
}

// Items before the first head are skipped. Example: with A and B stored, the chain [1001 A, 1001
// C, item] removes A, whose head is followed directly by another, leaves B alone and appends C. If
// an application comes twice in the chain, the later group wins.
void Object::setXData(const ResBufChain& chain)
{
    assertWriteEnabled();
    std::vector<XDataApp> apps = m_xdata.apps();
    size_t i = 0;
    while (i < chain.size()) {
        if (chain[i].restype() != kDxfRegAppName) {
            ++i;
            continue;
        }
        XDataApp app;
        app.app = chain[i].getString();
        ++i;
        while (i < chain.size() && chain[i].restype() != kDxfRegAppName)
            app.items.push_back(chain[i++]);
        auto it =
            std::find_if(apps.begin(), apps.end(), [&](const XDataApp& a) { return sameXDataApp(a.app, app.app); });
        if (app.items.empty()) {
            if (it != apps.end())
                apps.erase(it);
        } else if (it != apps.end()) {
            it->items = std::move(app.items);
        } else {
            apps.push_back(std::move(app));
        }
    }
    m_xdata = XData::pack(apps);
}

void Object::setXDataApps(const std::vector<XDataApp>& apps)
{
    assertWriteEnabled();
    m_xdata = XData::pack(apps);
}

void Object::setPackedXData(XData xdata)
{
    assertWriteEnabled();
    m_xdata = std::move(xdata);
}

// ---- extension dictionary ------------------------------------------------------------

bool Object::createExtensionDictionary()
{
    // An erased dictionary counts as none, so a new one replaces it.
    if (m_extDict.isValid() && !m_extDict.isErased())
        return false;
    Database* db = m_stub ? m_stub->db : nullptr;
    if (!db)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("object is not in a database"));
    assertWriteEnabled();
    ObjectPtr<Dictionary> dict = Dictionary::createObject();
    dict->setTreatElementsAsHard(true);
    ObjectId id = db->addObject(dict, objectId());
    // Makes this object a persistent reactor of the dictionary, so it is told when the dictionary
    // changes or is erased.
    dict->addPersistentReactor(objectId());
    m_extDict = id;
    return true;
}

void Object::setExtensionDictionary(const ObjectId& id)
{
    assertWriteEnabled();
    m_extDict = id;
}

bool Object::releaseExtensionDictionary()
{
    if (!m_extDict.isValid())
        return false;
    // The pointer is null if the dictionary is erased or the object is of another class; the id is
    // then just cleared. A dictionary with entries is kept and the result is false.
    ObjectPtr<Dictionary> d = m_extDict.tryOpen<Dictionary>(kForWrite);
    if (d && d->numEntries() > 0)
        return false;
    assertWriteEnabled();
    if (d)
        d->erase();
    m_extDict = ObjectId();
    return true;
}

// ---- persistent reactors -------------------------------------------------------------

void Object::addPersistentReactor(const ObjectId& id)
{
    if (hasPersistentReactor(id))
        return;
    // Recorded for undo, but with no modified notice: a change of followers is not reported as a
    // change of the object.
    assertWriteEnabled(true, false);
    m_reactors.push_back(id);
}

void Object::removePersistentReactor(const ObjectId& id)
{
    auto it = std::find(m_reactors.begin(), m_reactors.end(), id);
    if (it == m_reactors.end())
        return;
    assertWriteEnabled(true, false);
    m_reactors.erase(it);
}

bool Object::hasPersistentReactor(const ObjectId& id) const
{
    return std::find(m_reactors.begin(), m_reactors.end(), id) != m_reactors.end();
}

// ---- copies --------------------------------------------------------------------------

ObjectPtr<Object> Object::clone() const
{
    // cloneData() copies the links too, so they are cleared here; otherwise the copy would claim
    // the original's owner and extension dictionary.
    Object* c = cloneData();
    c->m_ownerId = ObjectId();
    c->m_extDict = ObjectId();
    c->m_reactors.clear();
    c->m_erased = false;
    if (!c->m_dbAnchor && database())
        c->m_dbAnchor = database()->anchor();
    return ObjectPtr<Object>(c);
}

void Object::visitReferences(ReferenceVisitor& v)
{
    // The owner is not visited: whoever moves or clones an object sets it.
    if (!m_extDict.isNull())
        v.visit(m_extDict, ReferenceKind::HardOwner);
    // The visitor gets the stored id itself and may set it to null. The slot then remains until
    // ObjectAccess::removeNullReactors() drops it.
    for (ObjectId& r : m_reactors)
        v.visit(r, ReferenceKind::Reactor);
}

// Matters only without a stub, since database() prefers the stub. Null drops the reference.
void Object::setDatabaseDefaults(Database* db) { m_dbAnchor = db ? db->anchor() : RefPtr<detail::DatabaseAnchor>(); }

} // namespace cad::db
