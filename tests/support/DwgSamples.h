#pragma once

// The shared DWG drawings the suites read, and the names they count objects by.

#include <QString>
#include <QStringList>

namespace cad::db {
class Object;
}

namespace dwgsamples {

// The DWG files below dir and its subfolders, sorted; none when dir is empty or missing.
QStringList dwgFilesUnder(const QString& dir);

// The DXF name an object goes by; for a proxy the name of the class it stands for.
QString kindOf(const cad::db::Object* o);

} // namespace dwgsamples
