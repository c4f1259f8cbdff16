/*
 * Defines the class registration and the write-checked setters for a text-valued drawing variable
 * and for a data-free placeholder object.
 */
#include "cad/db/DictionaryVar.h"

#include "cad/db/detail/Setters.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(DictionaryVar, Object, "AcDbDictionaryVar", "DICTIONARYVAR")
CAD_DB_DEFINE_MEMBERS(PlaceHolder, Object, "AcDbPlaceHolder", "ACDBPLACEHOLDER")

CAD_DB_SETTER(DictionaryVar, setValue, const QString&, m_value)
CAD_DB_SETTER(DictionaryVar, setSchema, int, m_schema)

} // namespace cad::db
