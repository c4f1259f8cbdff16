#include "cad/db/Scale.h"

#include "cad/db/detail/Setters.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Scale, Object, "AcDbScale", "SCALE")

CAD_DB_SETTER(Scale, setScaleName, const QString&, m_name)
CAD_DB_SETTER(Scale, setPaperUnits, double, m_paperUnits)
CAD_DB_SETTER(Scale, setDrawingUnits, double, m_drawingUnits)
CAD_DB_SETTER(Scale, setIsUnitScale, bool, m_unitScale)
CAD_DB_SETTER(Scale, setFlags, int, m_flags)

} // namespace cad::db
