#include "cad/db/detail/UndoManager.h"

#include "cad/db/Database.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/Object.h"
#include "cad/db/detail/Stubs.h"

#include <limits>

namespace cad::db::detail {

namespace {
// Tells the process's undo progress of one undo or redo: begin, steps, end.
class ProgressScope {
public:
    ProgressScope(UndoProgress::Kind kind, size_t total) : m_sink(Database::undoProgress())
    {
        if (m_sink)
            m_sink->begin(kind, total);
    }
    ~ProgressScope()
    {
        if (m_sink)
            m_sink->end();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    void step(size_t done) const
    {
        if (m_sink)
            m_sink->step(done);
    }

private:
    UndoProgress* m_sink;
};

// Sets and clears the undoing flag around a restore, exceptions included.
struct UndoingScope {
    bool& flag;
    explicit UndoingScope(bool& f) : flag(f) { flag = true; }
    ~UndoingScope() { flag = false; }
};

uint64_t handleOf(const Object* obj) { return ObjectAccess::stub(obj)->handle.value(); }
} // namespace

UndoManager::Record& UndoManager::current()
{
    if (m_undo.empty())
        m_undo.emplace_back();
    return m_undo.back();
}

UndoManager::Record* UndoManager::recordingRecord()
{
    if (m_undoing)
        return nullptr;
    if (m_disabled) {
        m_unrecordedDirty = true;
        return nullptr;
    }
    return &current();
}

void UndoManager::touch(Record& r)
{
    r.stateId = ++m_counter;
    dropRedo();
}

void UndoManager::dropRedo()
{
    if (m_redo.empty())
        return;
    for (Record& r : m_redo)
        m_dropped.push_back(std::move(r));
    m_redo.clear();
}

bool UndoManager::freeDropped(size_t most)
{
    size_t done = 0;
    while (!m_dropped.empty() && done < most) {
        Record& r = m_dropped.back();
        while (!r.entries.empty() && done < most) {
            freeCreation(r.entries.back());
            r.entries.pop_back();
            ++done;
        }
        if (r.entries.empty())
            m_dropped.pop_back();
    }
    return !m_dropped.empty();
}

void UndoManager::freeCreation(const Entry& e)
{
    if (e.kind == Kind::Created && m_db->canDestroy(e.id))
        m_db->destroy(e.id);
}

void UndoManager::freeCreations(const Record& r)
{
    for (const Entry& e : r.entries)
        freeCreation(e);
}

void UndoManager::startRecord()
{
    if (!m_undo.empty() && m_undo.back().empty())
        return;
    // What the closed record holds of each object is needed only while it records.
    if (!m_undo.empty())
        m_undo.back().held.clear();
    m_undo.emplace_back();
}

void UndoManager::closeRecord()
{
    if (!m_undo.empty() && m_undo.back().empty())
        m_undo.pop_back();
}

UndoManager::Entry& UndoManager::add(Record& r, Object* obj, Kind kind)
{
    Entry& e = r.entries.emplace_back();
    e.id = ObjectId(ObjectAccess::stub(obj));
    e.kind = kind;
    return e;
}

void UndoManager::recordModify(Object* obj)
{
    Record* r = recordingRecord();
    if (!r)
        return;
    uint8_t& held = r->held[handleOf(obj)];
    if (!(held & kWhole)) {
        // Taken now, after any notes of this record: undo restores it first and the
        // notes then go back from this state.
        add(*r, obj, Kind::Snapshot).state.reset(ObjectAccess::cloneData(obj));
        held |= kWhole;
    }
    touch(*r);
}

void UndoManager::recordCreate(Object* obj)
{
    Record* r = recordingRecord();
    if (!r)
        return;
    uint8_t& held = r->held[handleOf(obj)];
    if (!(held & kWhole)) {
        add(*r, obj, Kind::Created);
        held |= kWhole;
    }
    touch(*r);
}

void UndoManager::recordErase(Object* obj)
{
    Record* r = recordingRecord();
    if (!r)
        return;
    uint8_t& held = r->held[handleOf(obj)];
    if (!(held & (kWhole | kEraseNote))) {
        add(*r, obj, Kind::Erased).erased = obj->isErased();
        held |= kEraseNote;
    }
    touch(*r);
}

void UndoManager::recordAppend(Object* obj, size_t size)
{
    Record* r = recordingRecord();
    if (!r)
        return;
    uint8_t& held = r->held[handleOf(obj)];
    if (!(held & (kWhole | kAppendNote))) {
        Entry& e = add(*r, obj, Kind::Appended);
        e.appendNote = std::make_unique<AppendNote>();
        e.appendNote->sizeBefore = size;
        held |= kAppendNote;
    }
    touch(*r);
}

void UndoManager::recordHeader(const std::map<QString, ResBuf>& before)
{
    Record* r = recordingRecord();
    if (!r)
        return;
    if (!r->headerBefore)
        r->headerBefore = before;
    touch(*r);
}

namespace {
ChangeKind changeKind(bool wasErased, bool isErased, bool created)
{
    if (!wasErased && isErased)
        return ChangeKind::Erased;
    if (wasErased && !isErased)
        return created ? ChangeKind::Appended : ChangeKind::Unerased;
    return ChangeKind::Modified;
}
} // namespace

void UndoManager::swapEntry(Entry& e, bool undoing)
{
    Object* obj = e.id.objectPointer();
    if (!obj)
        return;
    const bool wasErased = obj->isErased();
    switch (e.kind) {
    case Kind::Snapshot: {
        std::unique_ptr<Object> now(ObjectAccess::cloneData(obj));
        ObjectAccess::assignData(obj, *e.state);
        e.state = std::move(now);
        break;
    }
    case Kind::Created:
        ObjectAccess::setErasedRaw(obj, undoing ? true : e.erased);
        e.erased = wasErased;
        break;
    case Kind::Erased:
        ObjectAccess::setErasedRaw(obj, e.erased);
        e.erased = wasErased;
        break;
    case Kind::Appended:
        if (undoing) {
            e.appendNote->appended = ObjectAccess::undoAppend(obj, e.appendNote->sizeBefore);
        } else {
            ObjectAccess::redoAppend(obj, e.appendNote->appended);
            e.appendNote->appended = ObjectIdArray();
        }
        break;
    }
    m_db->notifyObservers(obj, changeKind(wasErased, obj->isErased(), !undoing && e.kind == Kind::Created));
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
    r.held.clear();
    const ProgressScope progress(m_disabled ? UndoProgress::Kind::RollBack : UndoProgress::Kind::Undo,
                                 r.entries.size());
    {
        UndoingScope scope(m_undoing);
        size_t done = 0;
        for (auto it = r.entries.rbegin(); it != r.entries.rend(); ++it) {
            swapEntry(*it, true);
            progress.step(++done);
        }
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
    else
        freeCreations(r);
    m_db->notifyUndoRedoDone();
}

void UndoManager::redo()
{
    if (m_redo.empty())
        return;
    Record r = std::move(m_redo.back());
    m_redo.pop_back();
    const ProgressScope progress(UndoProgress::Kind::Redo, r.entries.size());
    {
        UndoingScope scope(m_undoing);
        size_t done = 0;
        for (auto& e : r.entries) {
            swapEntry(e, false);
            progress.step(++done);
        }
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
    dropRedo();
    freeDropped(std::numeric_limits<size_t>::max());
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
