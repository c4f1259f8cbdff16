#include "cad/db/detail/UndoManager.h"

#include "cad/db/Database.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/Object.h"
#include "cad/db/detail/Stubs.h"

namespace cad::db::detail {

namespace {
// Sets and clears the undoing flag around a restore, exceptions included.
struct UndoingScope {
    bool& flag;
    explicit UndoingScope(bool& f) : flag(f) { flag = true; }
    ~UndoingScope() { flag = false; }
};
} // namespace

bool UndoManager::recording() const { return !m_disabled && !m_undoing; }

UndoManager::Record& UndoManager::current()
{
    if (m_undo.empty())
        m_undo.emplace_back();
    return m_undo.back();
}

void UndoManager::touch(Record& r)
{
    r.stateId = ++m_counter;
    m_redo.clear();
}

void UndoManager::startRecord()
{
    if (!m_undo.empty() && m_undo.back().empty())
        return;
    m_undo.emplace_back();
}

void UndoManager::closeRecord()
{
    if (!m_undo.empty() && m_undo.back().empty())
        m_undo.pop_back();
}

void UndoManager::recordModify(Object* obj)
{
    if (m_undoing)
        return;
    if (m_disabled) {
        m_unrecordedDirty = true;
        return;
    }
    Record& r = current();
    IdStub* s = ObjectAccess::stub(obj);
    if (r.seen.insert(s->handle.value())) {
        Entry e;
        e.id = ObjectId(s);
        e.before.reset(ObjectAccess::cloneData(obj));
        r.entries.push_back(std::move(e));
    }
    touch(r);
}

void UndoManager::recordCreate(Object* obj)
{
    if (m_undoing)
        return;
    if (m_disabled) {
        m_unrecordedDirty = true;
        return;
    }
    Record& r = current();
    IdStub* s = ObjectAccess::stub(obj);
    if (r.seen.insert(s->handle.value())) {
        Entry e;
        e.id = ObjectId(s);
        r.entries.push_back(std::move(e));
    }
    touch(r);
}

void UndoManager::recordHeader(const std::map<QString, ResBuf>& before)
{
    if (m_undoing)
        return;
    if (m_disabled) {
        m_unrecordedDirty = true;
        return;
    }
    Record& r = current();
    if (!r.headerBefore)
        r.headerBefore = before;
    touch(r);
}

void UndoManager::restore(Entry& e, bool toBefore)
{
    Object* obj = e.id.objectPointer();
    if (!obj)
        return;
    bool wasErased = obj->isErased();
    if (toBefore) {
        e.after.reset(ObjectAccess::cloneData(obj));
        if (e.before)
            ObjectAccess::assignData(obj, *e.before);
        else
            ObjectAccess::setErasedRaw(obj, true);
    } else if (e.after) {
        ObjectAccess::assignData(obj, *e.after);
    }
    bool isErased = obj->isErased();
    ChangeKind kind = ChangeKind::Modified;
    if (!wasErased && isErased)
        kind = ChangeKind::Erased;
    else if (wasErased && !isErased)
        kind = e.before ? ChangeKind::Unerased : ChangeKind::Appended;
    m_db->notifyObservers(obj, kind);
}

void UndoManager::undo()
{
    // Records left without changes (commands that changed nothing) are no undo steps of
    // their own: they are dropped, and the last record with changes is undone. While
    // recording is disabled, undo is the roll-back of the current command: a trailing empty
    // record means that command changed nothing, and nothing earlier is touched.
    bool droppedEmpty = false;
    while (!m_undo.empty() && m_undo.back().empty()) {
        m_undo.pop_back();
        droppedEmpty = true;
    }
    if (m_undo.empty() || (droppedEmpty && m_disabled))
        return;
    Record r = std::move(m_undo.back());
    m_undo.pop_back();
    {
        UndoingScope scope(m_undoing);
        for (auto it = r.entries.rbegin(); it != r.entries.rend(); ++it)
            restore(*it, true);
        if (r.headerBefore) {
            r.headerAfter = m_db->sysVars();
            for (const auto& [name, value] : *r.headerBefore)
                m_db->setSysVar(name, value);
            for (const auto& [name, value] : *r.headerAfter)
                if (!r.headerBefore->count(name))
                    m_db->setSysVar(name, ResBuf());
        }
    }
    // A roll-back is no step the user can redo: the command is gone.
    if (!m_disabled)
        m_redo.push_back(std::move(r));
    m_db->notifyUndoRedoDone();
}

void UndoManager::redo()
{
    if (m_redo.empty())
        return;
    Record r = std::move(m_redo.back());
    m_redo.pop_back();
    {
        UndoingScope scope(m_undoing);
        for (auto& e : r.entries)
            restore(e, false);
        if (r.headerAfter) {
            for (const auto& [name, value] : *r.headerAfter)
                m_db->setSysVar(name, value);
            for (const auto& [name, value] : *r.headerBefore)
                if (!r.headerAfter->count(name))
                    m_db->setSysVar(name, ResBuf());
        }
    }
    m_undo.push_back(std::move(r));
    m_db->notifyUndoRedoDone();
}

bool UndoManager::hasUndo() const
{
    for (const Record& r : m_undo)
        if (!r.empty())
            return true;
    return false;
}

void UndoManager::clear()
{
    m_undo.clear();
    m_redo.clear();
}

uint64_t UndoManager::currentState() const
{
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
        if (!it->empty())
            return it->stateId;
    return 0;
}

bool UndoManager::isModified() const { return m_unrecordedDirty || currentState() != m_savedState; }

void UndoManager::setSaved()
{
    m_unrecordedDirty = false;
    m_savedState = currentState();
}

} // namespace cad::db::detail
