#pragma once

namespace cad::db {

class Database;

// While one lives, changes to the database are not recorded for undo; when it goes, however
// the scope is left, recording is as it was before, and a database that was unmodified counts
// as saved again (what was changed under it needs no saving). Scopes nest.
class NoUndoScope {
public:
    explicit NoUndoScope(Database& db);
    ~NoUndoScope();
    NoUndoScope(const NoUndoScope&) = delete;
    NoUndoScope& operator=(const NoUndoScope&) = delete;

private:
    Database& m_db;
    bool m_wasDisabled;
    bool m_wasModified;
};

} // namespace cad::db
