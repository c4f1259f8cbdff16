#pragma once

#include "cad/db/DatabaseReactor.h"
#include "cad/ed/CommandStackReactor.h"

#include <QString>

namespace cad::db {
class Database;
}
namespace cad::ed {
class CommandContext;
}
class CDwgViewCtrl;

// Watches one run of a command line: starts the undo record of the command (unless its
// flags have 0x1000000), undoes the run when the command is cancelled or fails, notes
// whether an object was opened for change, and offers the view's own commands for names
// the command stack does not know. It attaches itself to the command stack and to the
// context's database while it lives.
class CmdReactor : public cad::ed::CommandStackReactor, public cad::db::DatabaseReactor {
public:
    CmdReactor(cad::ed::CommandContext* context, CDwgViewCtrl* view);
    ~CmdReactor() override;
    CmdReactor(const CmdReactor&) = delete;
    CmdReactor& operator=(const CmdReactor&) = delete;

    void setCommandName(const QString& name) { m_commandName = name; }
    const QString& commandName() const { return m_commandName; }
    // True when an object was opened for change during the run.
    bool sawModification() const { return m_modified; }
    // True when an undo record was started for the run.
    bool startedUndoRecord() const { return m_undoStarted; }
    // Undoes back to the undo record of the run (nothing when the run started none).
    void undoCommand();
    // Stops watching the database: later changes do not count as the command's.
    void stopWatching() { detachDatabase(); }

    // CommandStackReactor
    void commandWillStart(cad::ed::Command* command, cad::ed::CommandContext* context) override;
    void commandEnded(cad::ed::Command* command, cad::ed::CommandContext* context) override;
    void commandCancelled(cad::ed::Command* command, cad::ed::CommandContext* context) override;
    void commandFailed(cad::ed::Command* command, cad::ed::CommandContext* context) override;
    cad::ed::CommandPtr unknownCommand(const QString& name, cad::ed::CommandContext* context) override;

    // DatabaseReactor
    void objectOpenedForModify(const cad::db::Database* db, const cad::db::Object* obj) override;
    void goodbye(const cad::db::Database* db) override;

private:
    void detachDatabase();
    void commandOver();

    cad::ed::CommandContext* m_context;
    bool m_modified = false;
    QString m_commandName;
    CDwgViewCtrl* m_view;
    cad::db::Database* m_database = nullptr;
    // Runs seen and not yet over: a command the running one starts itself is part of it.
    int m_runDepth = 0;
    bool m_undoStarted = false;
    // Whether undo recording was off when the run started its undo record.
    bool m_recordingWasOff = false;
};
