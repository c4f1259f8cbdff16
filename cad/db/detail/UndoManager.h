#pragma once

#include "cad/db/ObjectId.h"
#include "cad/db/ResBuf.h"
#include "cad/db/detail/HandleMap.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace cad::db {
class Database;
class Object;
} // namespace cad::db

namespace cad::db::detail {

// Undo records of one database. A record is a journal of what changed in it, kept as
// small as the change: per object a snapshot of its data as it was before its first
// change, or, for changes that need no copy, a note: the object was created (undone by
// erasing it), its erase flag changed, or ids were appended to its list (undone by
// cutting the list back). Undo walks a record backwards, redo forwards, so a snapshot
// taken after such a note restores the state at its own time and the note goes on from
// there. The header variables as they were are kept once per record. Objects whose
// creation was undone are freed with a roll-back, which leaves nothing to redo; records
// that leave the redo stack (the first change after an undo) are set aside and freed, with
// the objects whose creation they hold, by freeDropped in parts (or by clear), so that the
// change that drops them does not wait for it.
class UndoManager {
public:
    explicit UndoManager(Database* db) : m_db(db) {}

    void startRecord();
    void closeRecord();
    void recordModify(Object* obj);
    void recordCreate(Object* obj);
    // The object's erase flag is about to change; nothing else of it changes unless
    // recordModify says so.
    void recordErase(Object* obj);
    // Ids are about to be appended to the end of the object's list, which holds size ids
    // now (see Object::undoAppend).
    void recordAppend(Object* obj, size_t size);
    void recordHeader(const std::map<QString, ResBuf>& before);
    // A change that undo does not cover (recording disabled) still marks the database modified.
    void markUnrecordedChange() { m_unrecordedDirty = true; }
    bool hasUnrecordedChange() const { return m_unrecordedDirty; }
    // Puts back whether such a change is pending (a no-undo scope ending).
    void setUnrecordedChange(bool pending) { m_unrecordedDirty = pending; }

    void undo();
    void redo();
    bool hasUndo() const;
    bool hasRedo() const { return !m_redo.empty(); }
    void disable(bool d) { m_disabled = d; }
    bool isDisabled() const { return m_disabled; }
    bool isUndoing() const { return m_undoing; }
    // Everything undo and redo keep goes; the records set aside are freed now.
    void clear();
    // Frees at most `most` entries of the records set aside; answers whether any are left.
    bool freeDropped(size_t most);
    bool hasDropped() const { return !m_dropped.empty(); }

    bool isModified() const;
    void setSaved();

private:
    enum class Kind : uint8_t { Snapshot, Created, Erased, Appended };
    struct AppendNote {
        size_t sizeBefore = 0;
        ObjectIdArray appended; // filled while undone
    };
    // Each entry holds the other state of what it covers: before the record while the
    // record is on the undo stack, after it while on the redo stack; undo and redo swap.
    struct Entry {
        ObjectId id;
        Kind kind = Kind::Snapshot;
        bool erased = false;           // Created (once undone), Erased: the other erase flag
        std::unique_ptr<Object> state; // Snapshot: the other data
        std::unique_ptr<AppendNote> appendNote;
    };
    // What a record already holds of an object (bits).
    enum Held : uint8_t { kWhole = 1, kEraseNote = 2, kAppendNote = 4 };
    struct Record {
        std::vector<Entry> entries;
        HandleMap<uint8_t> held; // Held bits per handle
        std::optional<std::map<QString, ResBuf>> headerBefore;
        std::optional<std::map<QString, ResBuf>> headerAfter;
        uint64_t stateId = 0;
        bool empty() const { return entries.empty() && !headerBefore; }
    };

    Record& current();
    // The current record, or null when nothing is recorded now.
    Record* recordingRecord();
    void touch(Record& r);
    void dropRedo();
    // An object whose creation was undone can no longer come back: it is freed.
    void freeCreation(const Entry& e);
    void freeCreations(const Record& r);
    uint64_t currentState() const;
    void swapEntry(Entry& e, bool undoing);
    Entry& add(Record& r, Object* obj, Kind kind);

    Database* m_db;
    std::vector<Record> m_undo;
    std::vector<Record> m_redo;
    std::vector<Record> m_dropped; // left the redo stack, not yet freed
    bool m_disabled = false;
    bool m_undoing = false;
    bool m_unrecordedDirty = false;
    uint64_t m_counter = 0;
    uint64_t m_savedState = 0;
};

} // namespace cad::db::detail
