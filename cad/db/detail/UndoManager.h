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

// Undo records of one database. Each record holds, per object changed inside it, a
// snapshot of the object as it was before its first change (or a note that the object
// was created), and the header variables as they were.
class UndoManager {
public:
    explicit UndoManager(Database* db) : m_db(db) {}

    void startRecord();
    void closeRecord();
    void recordModify(Object* obj);
    void recordCreate(Object* obj);
    void recordHeader(const std::map<QString, ResBuf>& before);
    // A change that undo does not cover (recording disabled) still marks the database modified.
    void markUnrecordedChange() { m_unrecordedDirty = true; }

    void undo();
    void redo();
    bool hasUndo() const;
    bool hasRedo() const { return !m_redo.empty(); }
    void disable(bool d) { m_disabled = d; }
    bool isDisabled() const { return m_disabled; }
    bool isUndoing() const { return m_undoing; }
    void clear();

    bool isModified() const;
    void setSaved();

private:
    struct Entry {
        ObjectId id;
        std::unique_ptr<Object> before; // null: the object was created in this record
        std::unique_ptr<Object> after;  // filled when undone, for redo
    };
    struct Record {
        std::vector<Entry> entries;
        HandleSet seen; // handles of the objects with an entry
        std::optional<std::map<QString, ResBuf>> headerBefore;
        std::optional<std::map<QString, ResBuf>> headerAfter;
        uint64_t stateId = 0;
        bool empty() const { return entries.empty() && !headerBefore; }
    };

    Record& current();
    bool recording() const;
    void touch(Record& r);
    uint64_t currentState() const;
    void restore(Entry& e, bool toBefore);

    Database* m_db;
    std::vector<Record> m_undo;
    std::vector<Record> m_redo;
    bool m_disabled = false;
    bool m_undoing = false;
    bool m_unrecordedDirty = false;
    uint64_t m_counter = 0;
    uint64_t m_savedState = 0;
};

} // namespace cad::db::detail
