/*
 * Folds the command stack's notices into one undo step for the outermost command. commandWillStart
 * opens the undo record at depth 0, the end notices count the depth back down, and a cancel or
 * failure that reaches 0 again rolls the record back. The database is watched separately and only
 * until its first change, so the roll-back takes its database from the context and not from
 * m_database.
 */
#include "view/CmdReactor.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/NoUndoScope.h"
#include "cad/ed/Command.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/CommandStack.h"
#include "view/CDwgViewCtrl.h"

#include <QDebug>
#include <QMessageBox>

CmdReactor::CmdReactor(cad::ed::CommandContext* context, CDwgViewCtrl* view) : m_context(context), m_view(view)
{
    cad::ed::commandStack().addReactor(this);
    m_database = context ? context->database() : nullptr;
    if (m_database)
        m_database->addReactor(this);
}

CmdReactor::~CmdReactor()
{
    cad::ed::commandStack().removeReactor(this);
    detachDatabase();
}

void CmdReactor::detachDatabase()
{
    if (m_database) {
        m_database->removeReactor(this);
        m_database = nullptr;
    }
}

void CmdReactor::commandWillStart(cad::ed::Command* command, cad::ed::CommandContext* context)
{
    m_commandName = m_commandName.toUpper();
    // The outermost command sees 0 and goes on; one it starts sees 1 and returns, so its changes
    // belong to the record already open.
    if (m_runDepth++ > 0)
        return;
    m_undoStarted = false;
    cad::db::Database* db = m_context ? m_context->database() : nullptr;
    if (db && !(command->flags() & cad::ed::Command::kNoUndoMarker)) {
        m_recordingWasOff = db->isUndoRecordingDisabled();
        db->startUndoRecord();
        m_undoStarted = true;
    }
}

void CmdReactor::commandOver()
{
    if (m_runDepth > 0)
        --m_runDepth;
}

void CmdReactor::commandEnded(cad::ed::Command*, cad::ed::CommandContext*) { commandOver(); }

void CmdReactor::commandCancelled(cad::ed::Command*, cad::ed::CommandContext*)
{
    commandOver();
    // A cancelled inner command takes the depth from 2 to 1 and undoes nothing here; how the outer
    // one ends decides.
    if (m_runDepth == 0)
        undoCommand();
}

void CmdReactor::commandFailed(cad::ed::Command*, cad::ed::CommandContext*)
{
    commandOver();
    if (m_runDepth == 0)
        undoCommand();
}

void CmdReactor::undoCommand()
{
    cad::db::Database* db = m_context ? m_context->database() : nullptr;
    if (!db || !m_undoStarted)
        return;
    // Cleared first, so a second call finds no record to undo, even when this undo throws.
    m_undoStarted = false;
    try {
        // The roll-back takes back the command's own switching of recording too.
        db->disableUndoRecording(m_recordingWasOff);
        const cad::db::NoUndoScope noUndo(*db);
        db->undo();
    } catch (const cad::Error& e) {
        qDebug() << e.description();
    } catch (...) {
        QMessageBox::critical(nullptr, QObject::tr("Can't repair database"), QObject::tr("Unknown error occurred..."));
    }
}

cad::ed::CommandPtr CmdReactor::unknownCommand(const QString& name, cad::ed::CommandContext* context)
{
    if (m_view) {
        if (cad::ed::CommandPtr command = m_view->lookupCommand(name))
            return command;
    }
    cad::ed::CommandContext* ctx = context ? context : m_context;
    if (ctx)
        ctx->putString(CDwgViewCtrl::unknownCommandMessage(name));
    return cad::ed::CommandPtr();
}

void CmdReactor::objectOpenedForModify(const cad::db::Database*, const cad::db::Object*)
{
    m_modified = true;
    // The first change is all that counts.
    detachDatabase();
}

void CmdReactor::goodbye(const cad::db::Database* db)
{
    // A database that is going away is forgotten, so the destructor does not call removeReactor on
    // it.
    if (db == m_database)
        m_database = nullptr;
}
