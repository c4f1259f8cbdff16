/*
 * Saves the recording switch and the unrecorded-change mark, then restores both on exit, so an
 * inner scope hands the outer one its state back.
 */
#include "cad/db/NoUndoScope.h"

#include "cad/db/Database.h"
#include "cad/db/detail/UndoManager.h"

namespace cad::db {

NoUndoScope::NoUndoScope(Database& db)
    : m_db(db), m_wasDisabled(db.isUndoRecordingDisabled()),
      m_hadUnrecordedChange(db.undoManager().hasUnrecordedChange())
{
    m_db.disableUndoRecording(true);
}

NoUndoScope::~NoUndoScope()
{
    m_db.disableUndoRecording(m_wasDisabled);
    m_db.undoManager().setUnrecordedChange(m_hadUnrecordedChange);
}

} // namespace cad::db
