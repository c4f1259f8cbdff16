#pragma once

namespace cad::db {

class Database;

// While one lives, changes to the database are not recorded for undo, and what is changed
// under it does not make the database modified (an undo done under it, the roll-back of a
// command, counts as usual). When it goes, however the scope is left, recording is as it was
// before. Scopes nest.
class NoUndoScope {
public:
    explicit NoUndoScope(Database& db);
    ~NoUndoScope();
    NoUndoScope(const NoUndoScope&) = delete;
    NoUndoScope& operator=(const NoUndoScope&) = delete;

private:
    Database& m_db;
    bool m_wasDisabled;
    bool m_hadUnrecordedChange;
};

} // namespace cad::db
