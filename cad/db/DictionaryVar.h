#pragma once

#include "cad/db/Object.h"

#include <QString>

namespace cad::db {

// A named drawing setting kept as text in the "AcDbVariableDictionary" dictionary.
class DictionaryVar : public Object {
    CAD_DB_DECLARE_MEMBERS(DictionaryVar)
public:
    DictionaryVar() = default;

    const QString& value() const { return m_value; }
    void setValue(const QString& value);
    int schema() const { return m_schema; }
    void setSchema(int schema);

private:
    QString m_value;
    int m_schema = 0;
};

// An object without data; dictionaries use it as a named entry of their own
// (e.g. the "Normal" plot style name).
class PlaceHolder : public Object {
    CAD_DB_DECLARE_MEMBERS(PlaceHolder)
public:
    PlaceHolder() = default;
};

} // namespace cad::db
