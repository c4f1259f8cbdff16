#include "cad/db/NoUndoScope.h"

#include "cad/db/Database.h"

namespace cad::db {

NoUndoScope::NoUndoScope(Database& db)
    : m_db(db), m_wasDisabled(db.isUndoRecordingDisabled()), m_wasModified(db.isModified())
{
    m_db.disableUndoRecording(true);
}

NoUndoScope::~NoUndoScope()
{
    m_db.disableUndoRecording(m_wasDisabled);
    if (!m_wasModified)
        m_db.setSaved();
}

} // namespace cad::db
